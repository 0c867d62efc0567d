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
// A line whose regular-expression match was given up as too costly is kept
// and logged ("Regular expression too costly on line %d; the line is kept").
// Once more than kMaxGivenUpLines lines were given up, or the matches given up
// took more than kMaxGivenUpTime of processor time together (summed over the
// workers; the wall clock would count the time a busy machine gave others), the run
// ends: the log names the expression and how many lines it gave up on, and
// nothing is committed.
//
// Fails (false, nothing opened) when Zones.txt is needed and cannot be loaded,
// when a switched-on regular expression cannot be compiled or when the DNS
// resolver of the mail-domain check cannot be set up; false, with the
// destination untouched, when the run ends on given-up matches; otherwise
// returns whether the result was committed. Runs on the job's worker thread.
#ifndef PLK_ACTIONS_FILTER_LIST_H_
#define PLK_ACTIONS_FILTER_LIST_H_

#include <chrono>

#include "actions/line_filter.h"
#include "engine/job_context.h"

namespace plk {

// The bounds of a run on given-up matches (see above).
inline constexpr int kMaxGivenUpLines = 20;
inline constexpr std::chrono::seconds kMaxGivenUpTime{3};

bool FilterList(JobContext& job);

// The line filter's part of the filter options.
LineFilterSettings ToLineFilterSettings(const FilterOptions& options);
// The filter settings as the action reads them (engine defaults: 0 / empty).
LineFilterSettings ReadLineFilterSettings(const AppSettings& settings);

}  // namespace plk

#endif  // PLK_ACTIONS_FILTER_LIST_H_
