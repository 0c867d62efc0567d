// The wizard's part of the action registry (engine/action_registry.h): for
// each row of the registry its radio button on the action page, in the
// registry's order, and for each options struct the page that follows the
// action's file pages - its option page, or the finish page for an action
// without options.
//
// The radio button of action N has the control id 500 + N and the action's
// title as its built-in text. The option page comes from one overload per
// alternative of ActionOptions (page_flow.cpp), so that an options struct
// without its page fails to build; a row whose number has no options struct
// goes to the finish page.
//
// Pure functions of their arguments; thread-safe.
#ifndef PLK_WIZARD_PAGE_FLOW_H_
#define PLK_WIZARD_PAGE_FLOW_H_

#include <string_view>
#include <vector>

#include "engine/action_registry.h"
#include "engine/job_request.h"

namespace plk {

struct WizardAction {
  Action action;
  int control_id;             // the radio button on the action page
  std::u16string_view label;  // its built-in text
  int option_page;            // CWizardSheet page id
};

// The action page's radio buttons: one per row of `actions`, in its order.
std::vector<WizardAction> WizardActions(const ActionRegistry& actions);

// The page after the file pages of `action`: its option page, or the finish
// page for an action without options or a number that names no action.
int OptionPageOf(Action action);

}  // namespace plk

#endif  // PLK_WIZARD_PAGE_FLOW_H_
