// ListReport: what the report action found in one list - its lines, its
// duplicates, its domains, its role mailboxes - and what the other actions
// would do to it with the stored options. Counts are of lines unless named
// otherwise. Addresses and domains are UTF-8, as the list holds them
// (lower-cased where the report groups them).
//
// Plain data: the report action fills it on the job's thread and leaves it in
// the job's JobTally; the owner of the job reads it after the job has ended
// (plk-cli writes it out, the progress window shows it).
#ifndef PLK_ENGINE_LIST_REPORT_H_
#define PLK_ENGINE_LIST_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plk {

// A name (an address, a domain, a top-level domain, a mailbox) and how many
// lines carry it.
struct ReportEntry {
  std::string name;
  std::uint64_t lines = 0;
};

struct ListReport {
  std::string list_path;  // the list reported on, as the user named it

  // Lines.
  std::uint64_t lines = 0;          // every line of the list
  std::uint64_t empty_lines = 0;    // empty or white space only
  std::uint64_t valid_lines = 0;    // with a valid address
  std::uint64_t invalid_lines = 0;  // not empty, without a valid address
  std::uint64_t named_lines = 0;    // valid, with a user name
  std::uint64_t bare_lines = 0;     // valid, the address alone
  // Valid lines whose address holds a character outside ASCII; counted only
  // when international addresses are accepted.
  std::optional<std::uint64_t> international_lines;

  // Duplicates.
  std::uint64_t duplicate_lines = 0;     // lines whose address appeared before
  std::uint64_t distinct_addresses = 0;  // valid_lines - duplicate_lines
  std::vector<ReportEntry> top_addresses;  // the 10 repeated most, most first

  // Domains.
  std::uint64_t distinct_domains = 0;
  std::vector<ReportEntry> top_domains;        // the 20 largest, largest first
  std::vector<ReportEntry> top_level_domains;  // every one, largest first
  // Lines of the five largest domains, as a share of the valid lines (0-1).
  double top5_domain_share = 0;

  // What the other actions would do with the stored options.
  std::uint64_t dedupe_would_remove = 0;
  std::uint64_t correct_would_change = 0;
  std::uint64_t correct_could_not_repair = 0;
  std::optional<std::uint64_t> filter_would_drop;  // when a filter is stored
  // When the mail-domain check was asked for.
  std::optional<std::uint64_t> domains_without_mail;
  std::optional<std::uint64_t> lines_without_mail;

  // Role and system mailboxes (info@, admin@, noreply@, ...).
  std::uint64_t role_lines = 0;
  std::vector<ReportEntry> top_roles;  // the largest, largest first
};

}  // namespace plk

#endif  // PLK_ENGINE_LIST_REPORT_H_
