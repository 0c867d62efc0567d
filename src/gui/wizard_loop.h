// The program's loop over wizards and runs: show a wizard; when it ends with
// Finish, run the job; then, when the finish page's box "Return to the first
// page when an action is completed" was ticked, show a new wizard starting at
// the action page, else end. Cancel ends the loop at once.
//
// The loop only sequences; what a wizard and a run are is given by the
// caller. Thread: the caller's (the interface thread).
#ifndef PLK_GUI_WIZARD_LOOP_H_
#define PLK_GUI_WIZARD_LOOP_H_

#include <functional>

namespace plk {

// How one wizard ended.
struct WizardPass {
  bool finished = false;       // Finish (false: Cancel)
  bool back_to_first = false;  // the return box as it was at Finish
};

// Shows wizards starting at `first_page`, later ones at `later_page`, runs a
// job after each Finish; returns the number of jobs run.
int RunWizardLoop(const std::function<WizardPass(int start_page)>& show_wizard,
                  const std::function<void()>& run_job, int first_page, int later_page);

}  // namespace plk

#endif  // PLK_GUI_WIZARD_LOOP_H_
