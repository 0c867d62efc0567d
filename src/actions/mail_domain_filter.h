// MailDomainFilter: the Filter action's option "Delete emails whose domain
// cannot receive mail" (DelNoMail).
//
// Before the filter's pass it reads the source once, collects the distinct
// domains (lower case) of the valid addresses, and finds out for each
// whether it can receive mail (MailDomainCheck: host-name check, the cache of
// earlier answers, DNS). It logs the servers asked ("DNS servers asked: %s",
// or that none is configured), then "%i domains checked: %i can receive
// mail, %i cannot, %i unknown" and how many were asked and answered from the
// cache. When the servers did not answer, the check gives up and says so in
// a warning line ("Warning: the DNS servers did not answer, ..."); the job
// goes on. During the pass, Rejects says which lines go: those whose domain
// cannot receive mail, with the reason for the detail line ("NOMX: Line#%d:
// %s (domain does not exist)"). A domain whose answer is unknown (no network,
// time-out, server failure, referral) never costs a line.
//
// Reporting: status "Checking mail domains" with the progress bar counting
// domains; pause holds new queries back (those in flight are answered),
// stop ends the check at once. A cache that was damaged, could not be
// trusted or cannot be written is logged and the run goes on.
//
// The correction's check of mistyped domains asks through CheckDomains the
// same way.
//
// Belongs to one run of the action on the job's worker thread; after
// Prepare, Rejects may be called from any thread.
#ifndef PLK_ACTIONS_MAIL_DOMAIN_FILTER_H_
#define PLK_ACTIONS_MAIL_DOMAIN_FILTER_H_

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "address/address_line.h"
#include "engine/job_context.h"
#include "engine/job_request.h"
#include "lists/list_file.h"
#include "maildomain/mail_domain_check.h"

namespace plk {

// The settings of the check, taken from the filter's options in one place.
struct MailDomainFilterSettings {
  bool enabled = false;  // DelNoMail
  MailDomainCheckOptions check;
};

// DelNoMail, DnsServer (empty: the system's resolvers), DnsParallel,
// DnsTimeout (milliseconds), DnsTries, DnsCacheDays, DnsUnknownMinutes,
// DnsRefresh (see job_request.h).
MailDomainFilterSettings ToMailDomainFilterSettings(const FilterOptions& options);
// The same settings of the correction's typo check (FixDomainTypos and
// TypoMailCheck both on, and the Dns* settings).
MailDomainFilterSettings ToMailDomainFilterSettings(const CorrectOptions& options);

class MailDomainFilter {
 public:
  // Sets up the resolver. False, with the message logged ("Invalid DNS server
  // address: %s" or "Unable to start the DNS resolver: %s"), when it cannot
  // be; the action then fails before opening any file.
  bool Init(JobContext& job, const MailDomainCheckOptions& options);

  // Reads `source` (opened, `total` bytes) from its start to its end,
  // collecting the domains, checks them, logs the tally, and sets the file
  // back to its start. `zones` (may be null) is the filter's first-level
  // check: an address it rejects has no domain to check. False when the job
  // was stopped or reading failed (the failure is logged).
  bool Prepare(JobContext& job, CStdioFileEx& source, std::uint64_t total,
               const FirstLevelDomainSet* zones);

  // Whether the address of `record` (cut from `line`) is in a domain that
  // cannot receive mail; `why` (may be null) then receives the reason for
  // the detail line. `domain` is the caller's work buffer. Reads only what
  // Prepare left, so the workers of a parallel pass may ask at once, each
  // with its own buffer.
  bool Rejects(const AddressLine& record, std::u16string_view line, std::string& domain,
               std::u16string_view* why = nullptr) const;

  // Checks `domains` (distinct, lower case; after Init): sets the status,
  // moves the progress bar by domains, and logs the tally and warnings as
  // Prepare does. `verdicts` and `details` get one entry per domain. False
  // when the job was stopped or the check could not complete.
  bool CheckDomains(JobContext& job, const std::vector<std::string>& domains,
                    std::vector<MailVerdict>& verdicts, std::vector<MailDomainDetail>& details);

 private:
  // The lower-cased domain of the address, in `domain`; false when the
  // address has none.
  static bool DomainOf(const AddressLine& record, std::u16string_view line, std::string& domain);

  MailDomainCheck check_;
  // The domains that cannot receive mail, with the reason; all others pass.
  std::unordered_map<std::string, std::u16string> rejected_;
};

}  // namespace plk

#endif  // PLK_ACTIONS_MAIL_DOMAIN_FILTER_H_
