// The domain list files in the program's data folder, loaded into tables that
// the action using them owns: the zones of Zones.txt (the parser's
// first-level check), the known domains of domains.txt (recovery of
// damaged domains), the mail domains of maildomains.txt (correction of
// mistyped domains) and the role mailboxes of roles.txt (the report).
//
// Both read through `fs` with `codec`; neither keeps anything after it
// returns. On failure the table is left empty.
#ifndef PLK_ENGINE_DOMAIN_LIST_FILES_H_
#define PLK_ENGINE_DOMAIN_LIST_FILES_H_

#include <memory>
#include <string>
#include <unordered_set>

#include "address/domain_lists.h"
#include "address/domain_typo_table.h"
#include "app/file_system.h"

namespace plk {

class Job;
class TextCodec;

// Loads Zones.txt; true when it holds at least one zone. Reports nothing (the
// caller logs the failure).
bool LoadFirstLevelDomains(FileSystem& fs, const std::shared_ptr<const TextCodec>& codec,
                           FirstLevelDomainSet& zones);

// Loads domains.txt; true when it holds at least one domain. Logs why it
// failed through `job` ("Unable to load known domains from file '%s'", or
// the message for an empty list).
bool LoadKnownDomains(Job& job, FileSystem& fs, const std::shared_ptr<const TextCodec>& codec,
                      KnownDomainTable& table);

// Loads maildomains.txt into `table` (not built: the caller adds what it
// keeps and calls Build); true when it holds at least one domain. Logs why it
// failed through `job` ("Unable to load mail domains list: %s", or the
// message for an empty list).
bool LoadMailDomains(Job& job, FileSystem& fs, const std::shared_ptr<const TextCodec>& codec,
                     DomainTypoTable& table);

// Loads domains.txt quietly, for the domains it names that are right as
// they are; an absent or unreadable list leaves `table` empty.
void LoadKnownDomainsQuietly(FileSystem& fs, const std::shared_ptr<const TextCodec>& codec,
                             KnownDomainTable& table);

// Loads roles.txt: one mailbox (the part before the @) a line, kept
// lower-cased; blank lines and lines that begin with '#' are skipped. True
// when it holds at least one mailbox. Logs why it failed through `job`
// ("Unable to load the role mailboxes from file '%s'").
bool LoadRoleMailboxes(Job& job, FileSystem& fs, const std::shared_ptr<const TextCodec>& codec,
                       std::unordered_set<std::u16string>& mailboxes);

}  // namespace plk

#endif  // PLK_ENGINE_DOMAIN_LIST_FILES_H_
