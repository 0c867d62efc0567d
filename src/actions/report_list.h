// ReportList (Action::kReport): a report on the source list that never
// writes the list.
//
// Loads the list (the loader's parse on every worker, the list's .plkcache
// used and written as for the other actions), then makes one line pass over
// it that counts, for every line: empty, valid (named or bare) or invalid;
// whether its address appeared before (a duplicate); its domain, top-level
// domain and role mailbox (roles.txt, loaded like the domain lists); what
// correct would make of it with the stored correct options (changed, not
// repairable) and whether the stored filter would drop it. With the report's
// mail-domain check (check_mail_domains) the domains are first checked as
// the filter checks them (DNS, with the mail-domain cache) and the report
// counts the domains and lines that cannot receive mail; a stored filter
// that deletes such lines then counts them as dropped too.
//
// The figures go into the job's JobTally::report (engine/list_report.h);
// JobTally::lines_read and invalid_lines are set too. The result is the same
// on one worker and on several.
//
// Runs on the job's worker thread. Returns true when the whole list was
// reported on; false (nothing in JobTally::report) when the list or a domain
// list the dry runs need could not be loaded, the source could not be read
// to its end, the DNS resolver could not be set up, or the job was stopped.
// A role-mailbox list that cannot be loaded or a stored filter that cannot be
// used is logged, and the report goes on without those figures.
#ifndef PLK_ACTIONS_REPORT_LIST_H_
#define PLK_ACTIONS_REPORT_LIST_H_

#include "engine/job_context.h"

namespace plk {

bool ReportList(JobContext& job);

}  // namespace plk

#endif  // PLK_ACTIONS_REPORT_LIST_H_
