/*
 * Fills in-memory tables from text files in the program's data folder. Each loader empties the
 * caller's table first, opens its file through the given file system and codec, and adds the file
 * line by line. A read error empties the table again, so that a partly read list is not left
 * behind. The loaders that take a Job log why a list is unusable; the other two log nothing.
 */
#include "engine/domain_list_files.h"

#include "app/text.h"
#include "engine/folders.h"
#include "engine/job.h"
#include "lists/list_file.h"

namespace plk {

bool LoadFirstLevelDomains(FileSystem& fs, const std::shared_ptr<const TextCodec>& codec,
                           FirstLevelDomainSet& zones) {
  zones.Clear();
  // Without a data folder there is no list (never one in the working folder).
  const std::u16string folder = ProgramDataFolder();
  if (folder.empty()) return false;
  CStdioFileEx file(codec, &fs);
  if (!file.Open(folder + kFirstLevelDomainsFile,
                 CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite | CStdioFileEx::typeText)) {
    return false;
  }
  // Must come before the first ReadLine, so that the whole list is decoded as UTF-8.
  file.SetCodePage(kCodePageUtf8);
  std::u16string line;
  while (file.ReadLine(line)) zones.AddZoneLine(line);
  // The loop also ends on a read error; failed() tells that from the end of the file.
  if (file.failed()) zones.Clear();
  return zones.active();
}

bool LoadKnownDomains(Job& job, FileSystem& fs, const std::shared_ptr<const TextCodec>& codec,
                      KnownDomainTable& table) {
  table.Clear();
  const std::u16string folder = ProgramDataFolder();
  const std::u16string path = folder + kKnownDomainsFile;
  CStdioFileEx file(codec, &fs);
  // With an empty folder the short-circuit skips Open, and the logged path is the bare file name.
  if (folder.empty() || !file.Open(path, CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite |
                                             CStdioFileEx::typeText)) {
    job.Log(ids::kCannotLoadKnownDomains, path);
    return false;
  }
  std::u16string line;
  while (file.ReadLine(line)) table.AddLine(line);
  if (file.failed()) {
    table.Clear();
    job.Log(ids::kCannotLoadKnownDomains, path);
    return false;
  }
  // A file that was read but gave no entries also counts as a failure, with a message of its own
  // that carries no path.
  if (table.empty()) {
    job.Log(ids::kNoKnownDomains);
    return false;
  }
  return true;
}

bool LoadMailDomains(Job& job, FileSystem& fs, const std::shared_ptr<const TextCodec>& codec,
                     DomainTypoTable& table) {
  table.Clear();
  const std::u16string folder = ProgramDataFolder();
  const std::u16string path = folder + kMailDomainsFile;
  CStdioFileEx file(codec, &fs);
  if (folder.empty() || !file.Open(path, CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite |
                                             CStdioFileEx::typeText)) {
    job.Log(ids::kCannotLoadMailDomains, path);
    return false;
  }
  std::u16string line;
  while (file.ReadLine(line)) table.AddLine(line);
  if (file.failed()) {
    table.Clear();
    job.Log(ids::kCannotLoadMailDomains, path);
    return false;
  }
  if (table.empty()) {
    job.Log(ids::kNoMailDomains);
    return false;
  }
  return true;
}

bool LoadRoleMailboxes(Job& job, FileSystem& fs, const std::shared_ptr<const TextCodec>& codec,
                       std::unordered_set<std::u16string>& mailboxes) {
  mailboxes.clear();
  const std::u16string folder = ProgramDataFolder();
  const std::u16string path = folder + kRoleMailboxesFile;
  CStdioFileEx file(codec, &fs);
  if (folder.empty() || !file.Open(path, CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite |
                                             CStdioFileEx::typeText)) {
    job.Log(ids::kCannotLoadRoleMailboxes, path);
    return false;
  }
  file.SetCodePage(kCodePageUtf8);
  std::u16string line;
  while (file.ReadLine(line)) {
    const std::size_t begin = line.find_first_not_of(u" \t\r");
    // The npos test must come first, as it guards the index; blank lines and lines whose first
    // non-blank character is '#' add nothing.
    if (begin == std::u16string::npos || line[begin] == u'#') continue;
    const std::size_t end = line.find_last_not_of(u" \t\r");
    // For " Info " begin is 1 and end is 4, so substr(1, 4) gives "Info", stored as "info".
    // Lookups must therefore use lower-case names; duplicates collapse in the set.
    mailboxes.insert(ToLower(std::u16string_view(line).substr(begin, end + 1 - begin)));
  }
  if (file.failed() || mailboxes.empty()) {
    mailboxes.clear();
    job.Log(ids::kCannotLoadRoleMailboxes, path);
    return false;
  }
  return true;
}

// Returns nothing: after a missing folder, a failed open or a read error the caller just finds the
// table cleared.
void LoadKnownDomainsQuietly(FileSystem& fs, const std::shared_ptr<const TextCodec>& codec,
                             KnownDomainTable& table) {
  table.Clear();
  const std::u16string folder = ProgramDataFolder();
  CStdioFileEx file(codec, &fs);
  if (folder.empty() ||
      !file.Open(folder + kKnownDomainsFile,
                 CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite | CStdioFileEx::typeText)) {
    return;
  }
  std::u16string line;
  while (file.ReadLine(line)) table.AddLine(line);
  if (file.failed()) table.Clear();
}

}  // namespace plk
