// The page that follows the file pages for each action: the option page of
// the action, or the finish page for the actions without options.
//
// Pure function; thread-safe.
#ifndef PLK_WIZARD_PAGE_FLOW_H_
#define PLK_WIZARD_PAGE_FLOW_H_

#include "wizard/wizard_sheet.h"

namespace plk {

// OpType: 2 append page, 3 exclude page, 4 donor page, 6 correction page,
// 7 filter page, 8 sort page, 1 split page; 0, 5 and any unknown value the
// finish page.
inline int OptionPageOf(int op_type) {
  switch (op_type) {
    case 1:
      return CWizardSheet::kSplitPage;
    case 2:
      return CWizardSheet::kMergePage;
    case 3:
      return CWizardSheet::kExcludePage;
    case 4:
      return CWizardSheet::kDonorPage;
    case 6:
      return CWizardSheet::kCorrectPage;
    case 7:
      return CWizardSheet::kFilterPage;
    case 8:
      return CWizardSheet::kSortPage;
    default:
      return CWizardSheet::kFinishPage;
  }
}

}  // namespace plk

#endif  // PLK_WIZARD_PAGE_FLOW_H_
