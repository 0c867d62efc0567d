/*
 * Alternates wizards and jobs: only the first wizard gets first_page, and a cancelled pass ends
 * the loop without running or counting a job.
 */
#include "gui/wizard_loop.h"

namespace plk {

int RunWizardLoop(const std::function<WizardPass(int start_page)>& show_wizard,
                  const std::function<void()>& run_job, int first_page, int later_page) {
  int runs = 0;
  int start_page = first_page;
  for (;;) {
    const WizardPass pass = show_wizard(start_page);
    if (!pass.finished) break;
    run_job();
    ++runs;
    if (!pass.back_to_first) break;
    start_page = later_page;
  }
  return runs;
}

}  // namespace plk
