// The domain list files of CProcessingThread, and the parser and formatter as
// the job uses them.
#include "address/formatter.h"
#include "address/parser.h"
#include "engine/folders.h"
#include "engine/list_file.h"
#include "engine/processing_thread.h"

namespace plk {

bool CProcessingThread::LoadFirstLevelDomains() {
  zones_.Clear();
  // Without a data folder there is no list (never one in the working folder).
  const std::u16string folder = ProgramDataFolder();
  if (folder.empty()) return false;
  CStdioFileEx file(codec_, fs_);
  if (!file.Open(folder + kFirstLevelDomainsFile,
                 CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite | CStdioFileEx::typeText)) {
    return false;
  }
  file.SetCodePage(kCodePageUtf8);
  std::u16string line;
  while (file.ReadLine(line)) zones_.AddZoneLine(line);
  if (file.failed()) zones_.Clear();
  return zones_.active();
}

bool CProcessingThread::CheckFirstLevelDomain(std::u16string_view address) const {
  return zones_.CheckFirstLevelDomain(address);
}

bool CProcessingThread::LoadKnownDomains() {
  known_domains_.Clear();
  const std::u16string folder = ProgramDataFolder();
  const std::u16string path = folder + kKnownDomainsFile;
  CStdioFileEx file(codec_, fs_);
  if (folder.empty() || !file.Open(path, CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite |
                                             CStdioFileEx::typeText)) {
    Log(ids::kCannotLoadKnownDomains, path);
    return false;
  }
  std::u16string line;
  while (file.ReadLine(line)) known_domains_.AddLine(line);
  if (file.failed()) {
    known_domains_.Clear();
    Log(ids::kCannotLoadKnownDomains, path);
    return false;
  }
  if (known_domains_.empty()) {
    Log(ids::kNoKnownDomains);
    return false;
  }
  return true;
}

void CProcessingThread::RecoverByKnownDomains(std::u16string& line) const {
  known_domains_.RecoverByKnownDomains(line);
}

bool CProcessingThread::ParseLine(std::u16string_view line, AddressLine& record) const {
  return plk::ParseLine(line, record, zones_.active() ? &zones_ : nullptr);
}

bool CProcessingThread::FormatLine(const AddressLine& record, std::u16string_view line,
                                   std::u16string& out) const {
  return plk::FormatLine(record, line, out);
}

}  // namespace plk
