/*
 * Keeps mail verdicts with their times in a map that is stored as a text file between runs. The
 * key is the servers, a blank and the domain, the same text that ends each entry's line. Load
 * fills the map from the file, Find and Put touch only the map, and Save merges in what is on
 * disk, drops what is too old and replaces the file. ReadFile serves both Load and Save, so both
 * accept exactly the same files.
 */
#include "maildomain/mail_domain_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/folder_lock.h"
#include "app/make_folders.h"
#include "app/replacing_file.h"
#include "app/text.h"
#include "app/user_folders.h"
#include "maildomain/host_name.h"

namespace plk {
namespace {

// A file with any other first line counts as damaged, so a change to the line format needs a new
// header to keep old files from being misread.
constexpr std::string_view kHeader = "postlark-mail-domains 2";
// A cache larger than this is taken for damaged rather than read into memory.
constexpr off_t kMaxFileSize = off_t{256} << 20;

// Whether a file with these attributes may be believed: a regular file of
// this user that nobody else may write.
bool Trusted(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Reads the whole file; false when it is missing (errno ENOENT), not to be
// trusted (errno EPERM), unreadable or too large. Never follows a link and
// never blocks on opening (a FIFO).
bool ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ELOOP) errno = EPERM;  // a symbolic link
    return false;
  }
  struct stat st {};
  // The open descriptor is examined, not the path, so the file checked is the file that is read.
  if (::fstat(fd, &st) != 0 || !Trusted(st)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    // Set after close(), which may change errno. ReadFile turns EPERM into kUnsafe, while a folder
    // at the path ends as kDamaged.
    errno = folder ? EISDIR : EPERM;
    return false;
  }
  if (st.st_size > kMaxFileSize) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    // Checked again while reading, because the file may have grown since fstat().
    if (out.size() > static_cast<std::size_t>(kMaxFileSize)) {
      ::close(fd);
      errno = EINVAL;
      return false;
    }
  }
  ::close(fd);
  return true;
}

template <typename Int>
bool ParseNumber(std::string_view text, Int& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number that fits: "12x" and an overflowing value both fail.
  return ec == std::errc() && end == text.data() + text.size();
}

// A time later than `now`, as after the clock was set back, is not fresh. The limit itself still
// counts: with time 100 and max_age 60, 160 is fresh and 161 is not.
bool Fresh(std::int64_t time, std::int64_t now, std::int64_t max_age) {
  return time <= now && now - time <= max_age;
}

}  // namespace

// The given file system is used only for the write in Save(); reading and the checks on the old
// file go straight to the system.
MailDomainCache::MailDomainCache(std::filesystem::path path, FileSystem* fs)
    : path_(std::move(path)), fs_(fs != nullptr ? fs : &RealFileSystem()) {}

std::filesystem::path MailDomainCache::DefaultPath() {
  const std::u16string base = CacheHome();
  // With an empty path Load() reports a missing file and Save() returns false.
  if (base.empty()) return {};
  return PathFromUtf16(base) / "Quillfen" / "Postlark" / "mail-domains";
}

MailDomainCache::LoadResult MailDomainCache::ReadFile(const std::filesystem::path& path,
                                                      EntryMap& out) {
  out.clear();
  std::string text;
  if (path.empty()) return LoadResult::kMissing;
  if (!ReadWholeFile(path, text)) {
    // errno must still be the one ReadWholeFile left, so no other call may come between.
    return errno == ENOENT  ? LoadResult::kMissing
           : errno == EPERM ? LoadResult::kUnsafe
                            : LoadResult::kDamaged;
  }
  std::string_view rest(text);
  auto next_line = [&rest](std::string_view& line) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return false;  // every line ends with '\n'
    line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return true;
  };
  std::string_view line;
  if (!next_line(line) || line != kHeader) return LoadResult::kDamaged;
  std::size_t count = 0;
  for (;;) {
    if (!next_line(line)) break;
    if (line.starts_with("end ")) {
      std::size_t expected = 0;
      // The closing line must give the number of entry lines and be the last thing in the file,
      // which exposes a file cut short or continued. Lines are counted, not map entries, so a
      // repeated key does not upset the count.
      if (!ParseNumber(line.substr(4), expected) || expected != count || !rest.empty()) break;
      return LoadResult::kLoaded;
    }
    // <time> <c|n|u> <servers> <domain>
    const std::size_t blank = line.find(' ');
    // In "1700 c s1 example.org" the first blank is at 4, the kind at 5, the next blank at 6, and
    // the key "s1 example.org" starts at 7. The size test comes before line[blank + 2] is read.
    if (blank == std::string_view::npos || blank + 3 > line.size() || line[blank + 2] != ' ') {
      break;
    }
    std::int64_t time = 0;
    if (!ParseNumber(line.substr(0, blank), time) || time < 0) break;
    const char kind = line[blank + 1];
    if (kind != 'c' && kind != 'n' && kind != 'u') break;
    const std::string_view key = line.substr(blank + 3);
    const std::size_t split = key.find(' ');
    if (split == 0 || split == std::string_view::npos) break;
    const std::string_view servers = key.substr(0, split);
    if (servers.find_first_of(std::string_view("\0\t\r", 3)) != std::string_view::npos) break;
    if (!IsMailHostName(key.substr(split + 1))) break;
    Entry& entry = out[std::string(key)];
    // When a key occurs twice the newer time wins, and on equal times the later line.
    if (time >= entry.time) {
      entry.time = time;
      entry.verdict = kind == 'c'   ? MailVerdict::kCan
                      : kind == 'n' ? MailVerdict::kCannot
                                    : MailVerdict::kUnknown;
    }
    ++count;
  }
  // Entries read before the fault are dropped too, so a caller gets a complete file or an empty
  // map.
  out.clear();
  return LoadResult::kDamaged;
}

MailDomainCache::LoadResult MailDomainCache::Load() { return ReadFile(path_, entries_); }

std::optional<MailDomainCache::Answer> MailDomainCache::Find(std::string_view domain,
                                                             std::string_view servers,
                                                             std::int64_t now, std::int64_t max_age,
                                                             std::int64_t unknown_max_age) const {
  std::string key(servers);
  key.push_back(' ');
  key.append(domain);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  const Entry& e = it->second;
  const bool unknown = e.verdict == MailVerdict::kUnknown;
  // Unknown verdicts have their own age limit, and 0 or less turns them off. Without the first
  // test a limit of 0 would still accept an entry made at `now`.
  if ((unknown && unknown_max_age <= 0) ||
      !Fresh(e.time, now, unknown ? unknown_max_age : max_age)) {
    return std::nullopt;
  }
  return Answer{e.verdict, e.time};
}

std::optional<MailVerdict> MailDomainCache::Find(std::string_view domain, std::int64_t now,
                                                 std::int64_t max_age) const {
  // The -1 keeps unknown verdicts out, so callers of this form get a definite verdict or nothing.
  const auto answer = Find(domain, kSystemServers, now, max_age, -1);
  if (!answer) return std::nullopt;
  return answer->verdict;
}

void MailDomainCache::Put(const std::string& domain, std::string_view servers, MailVerdict verdict,
                          std::int64_t time) {
  // Input that would break the line format is ignored silently: a blank in `servers` would shift
  // where the key is split, and a newline would end the entry early. The length 5 is needed
  // because the set contains a NUL.
  if (!IsMailHostName(domain) || servers.empty() ||
      servers.find_first_of(std::string_view(" \0\t\r\n", 5)) != std::string_view::npos) {
    return;
  }
  std::string key(servers);
  key.push_back(' ');
  key.append(domain);
  // Replaces an earlier entry even if that one has a newer time, unlike the merge in Save().
  entries_[key] = Entry{time, verdict};
}

void MailDomainCache::Put(const std::string& domain, MailVerdict verdict, std::int64_t time) {
  if (verdict == MailVerdict::kUnknown) return;
  Put(domain, kSystemServers, verdict, time);
}

bool MailDomainCache::Save(std::int64_t now, std::int64_t max_age, std::int64_t unknown_max_age) {
  if (path_.empty()) return false;
  const std::filesystem::path dir = path_.parent_path();
  if (!MakeFolders(dir)) return false;
  // Held until the function returns, so that reading, merging and writing form one step; a run
  // saving between them could lose its entries. The folder has to exist first.
  FolderLock lock(dir);
  if (!lock.ok()) return false;

  // Whatever is at the path and may not be trusted goes first, so that the
  // new file is created afresh (mode 0600) rather than written through a
  // link or into a file others may change.
  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !Trusted(st)) {
    if (::unlink(path_.c_str()) != 0) return false;
  }

  // What another run wrote since this one loaded; a damaged file adds nothing.
  EntryMap on_disk;
  // The result can be ignored, since ReadFile leaves the map empty on failure.
  ReadFile(path_, on_disk);
  for (auto& [domain, entry] : on_disk) {
    auto [it, added] = entries_.try_emplace(domain, entry);
    // The newer entry wins; on equal times the one in memory stays.
    if (!added && entry.time > it->second.time) it->second = entry;
  }

  std::string text;
  text.reserve(entries_.size() * 32 + 64);
  text.append(kHeader).push_back('\n');
  std::size_t count = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    const bool unknown = it->second.verdict == MailVerdict::kUnknown;
    // The same test as in Find(). Stale entries leave the map as well as the file, even if the
    // write below fails.
    if ((unknown && unknown_max_age <= 0) ||
        !Fresh(it->second.time, now, unknown ? unknown_max_age : max_age)) {
      it = entries_.erase(it);
      continue;
    }
    text.append(std::to_string(it->second.time));
    text.append(unknown ? " u " : it->second.verdict == MailVerdict::kCan ? " c " : " n ");
    text.append(it->first).push_back('\n');
    ++count;
    ++it;
  }
  // Counts the entries written, not those dropped above, to match the check in ReadFile.
  text.append("end ").append(std::to_string(count)).push_back('\n');

  ReplaceOptions options;
  options.new_mode = 0600;
  return WriteFileReplacing(*fs_, path_, text, options) == 0;
}

}  // namespace plk
