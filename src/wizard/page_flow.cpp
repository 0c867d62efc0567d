#include "wizard/page_flow.h"

#include "wizard/wizard_sheet.h"

namespace plk {

const std::vector<WizardAction>& WizardActions() {
  static const std::vector<WizardAction> actions = {
      {Action::kRemoveDuplicates, 500, u"Remove duplicated emails", CWizardSheet::kFinishPage},
      {Action::kSplit, 501, u"Split mailing list", CWizardSheet::kSplitPage},
      {Action::kConcatenate, 502, u"Concatenate two lists", CWizardSheet::kMergePage},
      {Action::kExclude, 503, u"Exclude emails from list", CWizardSheet::kExcludePage},
      {Action::kMakeRich, 504, u"Make the list rich (add user names)", CWizardSheet::kDonorPage},
      {Action::kMakePoor, 505, u"Make the list poor (remove user names)",
       CWizardSheet::kFinishPage},
      {Action::kCorrect, 506, u"Correct emails syntax", CWizardSheet::kCorrectPage},
      {Action::kFilter, 507, u"Filter emails by mask or by regular expression",
       CWizardSheet::kFilterPage},
      {Action::kSort, 508, u"Sort emails in mailing list", CWizardSheet::kSortPage},
  };
  return actions;
}

int OptionPageOf(Action action) {
  for (const WizardAction& row : WizardActions()) {
    if (row.action == action) return row.option_page;
  }
  return CWizardSheet::kFinishPage;
}

}  // namespace plk
