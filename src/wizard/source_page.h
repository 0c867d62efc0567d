// CSourcePage: the source list (Source) and the box "Save action results in
// another file" (AnotherDest, page default 1).
//
// At every activation it reads OpType: for an action that writes a folder of
// files rather than one result (split) the box is shown cleared and disabled,
// while the user's own choice is kept: Next stores it as AnotherDest
// unchanged, so that the next action finds the box as the user left it. Next
// writes Source and AnotherDest and goes to the option page for such an
// action, else to the destination page (box ticked) or the option page of the
// action; Back goes to the action page and writes nothing.
//
// GUI thread only.
#ifndef PLK_WIZARD_SOURCE_PAGE_H_
#define PLK_WIZARD_SOURCE_PAGE_H_

#include "engine/action_registry.h"
#include "engine/job_request.h"
#include "wizard/file_selection_page.h"

class QCheckBox;

namespace plk {

class CSourcePage : public CFileSelectionPage {
  Q_OBJECT

 public:
  // `actions` (not owned) tell which actions write one result; they outlive
  // the page.
  CSourcePage(SettingsStore* store, const ActionRegistry& actions, QWidget* parent = nullptr);

  void Activate() override;
  bool validatePage() override;
  void cleanupPage() override;
  int nextId() const override;

 protected:
  void LoadSettings() override;

 private:
  // The user's choice: the box's state, or while the box is disabled for
  // split the state it had before.
  bool AnotherDest() const;

  const ActionRegistry& actions_;
  QCheckBox* another_dest_;
  bool user_another_dest_ = true;
  Action action_ = Action::kRemoveDuplicates;
};

}  // namespace plk

#endif  // PLK_WIZARD_SOURCE_PAGE_H_
