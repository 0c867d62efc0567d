/*
 * Turns the rows of the action registry into the action page's buttons and works out where each
 * action leads. OptionPageOf makes a default options value for the action and visits it; the type
 * it holds picks the OptionPage overload, and the values in it play no part.
 */
#include "wizard/page_flow.h"

#include <variant>

#include "app/string_table.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

// Added to the action's number: action 3 gets control 503.
constexpr int kFirstActionControl = 500;

// The page after the file pages, one overload per alternative of
// ActionOptions.
int OptionPage(const std::monostate&) { return CWizardSheet::kFinishPage; }
// Having an options struct does not imply a page: this one and PoorOptions go straight to the
// finish page.
int OptionPage(const DedupeOptions&) { return CWizardSheet::kFinishPage; }
int OptionPage(const SplitOptions&) { return CWizardSheet::kSplitPage; }
int OptionPage(const ConcatOptions&) { return CWizardSheet::kMergePage; }
int OptionPage(const ExcludeOptions&) { return CWizardSheet::kExcludePage; }
int OptionPage(const RichOptions&) { return CWizardSheet::kDonorPage; }
int OptionPage(const PoorOptions&) { return CWizardSheet::kFinishPage; }
int OptionPage(const CorrectOptions&) { return CWizardSheet::kCorrectPage; }
int OptionPage(const FilterOptions&) { return CWizardSheet::kFilterPage; }
int OptionPage(const SortOptions&) { return CWizardSheet::kSortPage; }
int OptionPage(const ReportOptions&) { return CWizardSheet::kReportPage; }

}  // namespace

std::vector<WizardAction> WizardActions(const ActionRegistry& actions) {
  std::vector<WizardAction> buttons;
  for (const ActionRow& row : actions.rows()) {
    // A row with title id 0 gets an empty label. The label is a view, so it does not own the text
    // it shows.
    buttons.push_back({row.action, kFirstActionControl + static_cast<int>(row.action),
                       row.title_id != 0 ? LoadText(row.title_id) : std::u16string_view(),
                       OptionPageOf(row.action)});
  }
  return buttons;
}

int OptionPageOf(Action action) {
  return std::visit([](const auto& options) { return OptionPage(options); },
                    DefaultOptionsOf(action, JobDefaults::kAction));
}

}  // namespace plk
