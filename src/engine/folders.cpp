#include "engine/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "app/data_files.h"
#include "app/file_system.h"
#include "app/make_folders.h"
#include "app/temp_file_lock.h"
#include "app/temp_file_name.h"
#include "app/text.h"

namespace plk {

std::u16string ProgramDataFolder() {
  const std::u16string base = DataHome();
  return base.empty() ? std::u16string() : base + u"Quillfen/Postlark/";
}

namespace {

// Copies `from` to `to` unless `to` exists; never replaces a file that
// appears meanwhile: the copy is made under a hidden temporary name beside
// `to` and linked into place, and a link never replaces a name. Returns 0 or
// an errno value; the temporary file is removed in every case.
int CopyIfMissing(FileSystem& fs, const std::filesystem::path& from,
                  const std::filesystem::path& to) {
  int error = 0;
  std::string bytes;
  {
    std::unique_ptr<FileHandle> in = fs.Open(from, O_RDONLY, 0, &error);
    if (in == nullptr) return error != 0 ? error : EIO;
    char buffer[65536];
    for (;;) {
      const long got = in->Read(buffer, sizeof buffer, &error);
      if (got < 0) return error != 0 ? error : EIO;
      if (got == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    in->Close();
  }
  const std::filesystem::path temp =
      to.parent_path() / PathFromUtf16(MakeTempFileName(TempFileVisibility::kHidden));
  std::unique_ptr<FileHandle> out =
      fs.Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644, &error);
  if (out == nullptr) return error != 0 ? error : EIO;
  TempFileLock lock;  // no clean-up takes the copy while it is made
  error = lock.Take(temp);
  if (error == 0) error = out->WriteAll(bytes.data(), bytes.size());
  // On the disk before it has its name: after a power loss the list is whole
  // or missing (and copied again), never an empty file taken for the user's.
  if (error == 0) error = out->Sync();
  if (const int closed = out->Close(); error == 0) error = closed;
  bool linked = false;
  if (error == 0) {
    error = fs.Link(temp, to);
    linked = error == 0;
    if (error == EEXIST) error = 0;  // the user's own copy came first: it stays
  }
  fs.Remove(temp);
  if (linked) fs.SyncFolder(to.parent_path());  // the new name, on the disk too
  return error;
}

}  // namespace

bool InstallDefaultDomainLists() { return InstallDefaultDomainLists(RealFileSystem()); }

bool InstallDefaultDomainLists(FileSystem& fs) {
  const std::filesystem::path folder = PathFromUtf16(ProgramDataFolder());
  if (folder.empty()) return false;
  bool ok = true;
  for (const std::u16string_view list :
       {kFirstLevelDomainsFile, kKnownDomainsFile, kMailDomainsFile,
        kRoleMailboxesFile}) {
    const std::string name = Utf16ToUtf8(list);
    const std::filesystem::path target = folder / name;
    if (fs.Stat(target).exists) continue;
    const std::filesystem::path shipped = FindDataFile(name);
    ok = !shipped.empty() && MakeFolders(folder) && CopyIfMissing(fs, shipped, target) == 0 && ok;
  }
  return ok;
}

}  // namespace plk
