// CActionPage: the choice of one of the actions (OpType), which decides
// the rest of the path through the wizard. The stored OpType is shown again
// at every activation; the choice is written when the user leaves the page
// with Back or Next. The checked action has the keyboard focus whenever the
// page is shown, so that the arrow keys move between the actions at once.
//
// A stored OpType that no button has shows the first one. Below the actions,
// the box "Accept international addresses" shows and writes IntlAddresses
// the same way; it holds for whichever action is chosen.
//
// GUI thread only.
#ifndef PLK_WIZARD_ACTION_PAGE_H_
#define PLK_WIZARD_ACTION_PAGE_H_

#include <vector>

#include "engine/action_registry.h"
#include "wizard/page_flow.h"
#include "wizard/wizard_page.h"

class QButtonGroup;
class QCheckBox;

namespace plk {

class CActionPage : public WizardPage {
  Q_OBJECT

 public:
  // One button per row of `actions` (not owned; outlives the page).
  CActionPage(SettingsStore* store, const ActionRegistry& actions, QWidget* parent = nullptr);

  void Activate() override;
  void TakeFocus() override;
  bool validatePage() override;
  void cleanupPage() override;
  int nextId() const override;

 protected:
  void LoadSettings() override;

 private:
  void ShowStoredAction();
  void Save();

  // The actions of the buttons, by group id.
  std::vector<WizardAction> rows_;
  QButtonGroup* actions_;
  QCheckBox* intl_addresses_;
};

}  // namespace plk

#endif  // PLK_WIZARD_ACTION_PAGE_H_
