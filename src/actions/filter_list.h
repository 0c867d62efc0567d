// FilterList (Action::kFilter): copies the source list line by line, leaving out the
// lines that the filters of the job settings reject (see line_filter.h):
// contain / not-contain patterns (substrings, a regular expression or
// wildcards) on the address or the whole line, more than five digits in the
// mailbox, with DelNoMail addresses whose domain cannot receive mail (see
// mail_domain_filter.h), and - with DelInvalid - lines without a valid
// address, which with FirstLevel include addresses in zones missing from
// Zones.txt. Kept lines are written exactly as read; every line left out gets
// a FIL detail line.
//
// Fails (false, nothing opened) when Zones.txt is needed and cannot be loaded,
// when a switched-on regular expression cannot be compiled or when the DNS
// resolver of the mail-domain check cannot be set up; otherwise
// returns whether the result was committed. Runs on the job's worker thread.
#ifndef PLK_ACTIONS_FILTER_LIST_H_
#define PLK_ACTIONS_FILTER_LIST_H_

#include "actions/line_filter.h"
#include "engine/processing_thread.h"

namespace plk {

bool FilterList(CProcessingThread& job);

// The line filter's part of the filter options.
LineFilterSettings ToLineFilterSettings(const FilterOptions& options);
// The filter settings as the action reads them (engine defaults: 0 / empty).
LineFilterSettings ReadLineFilterSettings(const JobSettings& settings);

}  // namespace plk

#endif  // PLK_ACTIONS_FILTER_LIST_H_
