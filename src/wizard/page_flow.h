// The wizard's part of the action registry (engine/action_registry.h): for
// each action its radio button on the action page, in the order shown, and
// the page that follows its file pages - its option page, or the finish page
// for an action without options. Kept apart from the registry because the
// engine links no Qt.
//
// Constant data; thread-safe.
#ifndef PLK_WIZARD_PAGE_FLOW_H_
#define PLK_WIZARD_PAGE_FLOW_H_

#include <string_view>
#include <vector>

#include "engine/job_spec.h"

namespace plk {

struct WizardAction {
  Action action;
  int control_id;             // the radio button on the action page
  std::u16string_view label;  // its built-in text
  int option_page;            // CWizardSheet page id
};

// In the order of the action page's radio buttons.
const std::vector<WizardAction>& WizardActions();

// The page after the file pages of `action`: its option page, or the finish
// page for an action without options or a number that names no action.
int OptionPageOf(Action action);

}  // namespace plk

#endif  // PLK_WIZARD_PAGE_FLOW_H_
