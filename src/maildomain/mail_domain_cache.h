// MailDomainCache: the answers of earlier runs, so that a domain is asked
// about once a week rather than at every run.
//
// File: Quillfen/Postlark/mail-domains in CacheHome() (app/user_folders.h:
// $XDG_CACHE_HOME, else ~/.cache). A small text file, one answer a line:
//
//   postlark-mail-domains 2
//   <unix seconds> <c|n|u> <servers> <domain>
//   ...
//   end <number of answer lines>
//
// c: can receive mail, n: cannot, u: unknown (kept only for a short time, so
// that a re-run soon after does not wait for the same silent servers again).
// <servers> names who answered: kSystemServers for the system's resolvers,
// else the DnsServer list without blanks; an answer is found only for the
// servers it came from. A file that does not read exactly like this (a
// foreign header or an older format, a bad line, an invalid host name, a
// missing or wrong end line from a cut-off write) is damaged: all of it is
// ignored, and the next Save writes a sound file in its place.
//
// The file is trusted only when it is a regular file owned by this user and
// writable by nobody else; it is opened without following a link and
// without blocking (a FIFO there cannot hold the run). Anything else at the
// path is unsafe: it is not read, and Save removes it (a link itself, never
// its target) before writing a new file with mode 0600.
//
// Save merges: under an advisory lock on the folder it reads the file again,
// keeps the newer answer of each domain (another run may have written
// meanwhile), drops answers older than the maximum age, and writes everything
// with WriteFileReplacing (app/replacing_file.h), so a crash never leaves a
// half-written cache. A new file gets mode 0600, the folder 0700.
//
// Not thread-safe; safe across processes.
#ifndef PLK_MAILDOMAIN_MAIL_DOMAIN_CACHE_H_
#define PLK_MAILDOMAIN_MAIL_DOMAIN_CACHE_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/file_system.h"
#include "maildomain/mail_verdict.h"

namespace plk {

class MailDomainCache {
 public:
  enum class LoadResult { kLoaded, kMissing, kDamaged, kUnsafe };

  // A cached answer and when it was taken.
  struct Answer {
    MailVerdict verdict = MailVerdict::kUnknown;
    std::int64_t time = 0;
  };

  // `fs` (not owned; null: RealFileSystem()) writes the file, so that tests
  // can make a write fail; it must outlive the cache.
  explicit MailDomainCache(std::filesystem::path path = DefaultPath(), FileSystem* fs = nullptr);

  // Quillfen/Postlark/mail-domains in CacheHome(); empty when there is no
  // such folder (no absolute XDG_CACHE_HOME and no home folder).
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& path() const { return path_; }

  // Reads the file, replacing what the object held. A missing, damaged or
  // unsafe file leaves the object empty.
  LoadResult Load();

  // The answer `servers` gave for `domain` (lower case) when it is at most
  // `max_age` seconds old at `now` (`unknown_max_age` for kUnknown); an
  // answer from the future (a clock set back) counts as too old.
  std::optional<Answer> Find(std::string_view domain, std::string_view servers, std::int64_t now,
                             std::int64_t max_age, std::int64_t unknown_max_age) const;
  // The same for the system's resolvers, kUnknown never found.
  std::optional<MailVerdict> Find(std::string_view domain, std::int64_t now,
                                  std::int64_t max_age) const;

  // Records the answer `servers` gave at `time`. `servers` must hold no
  // blank; `domain` must be a host name.
  void Put(const std::string& domain, std::string_view servers, MailVerdict verdict,
           std::int64_t time);
  // The same for the system's resolvers; kUnknown is ignored.
  void Put(const std::string& domain, MailVerdict verdict, std::int64_t time);

  // Writes the answers (merged with the file as it is now) that are at most
  // `max_age` seconds old at `now`, unknown ones at most `unknown_max_age`.
  // False when the folder or the file cannot be written; the old file then
  // stays as it was (an unsafe one is removed all the same).
  bool Save(std::int64_t now, std::int64_t max_age, std::int64_t unknown_max_age = 0);

  std::size_t size() const { return entries_.size(); }

  // The <servers> of answers from the system's resolvers.
  static constexpr std::string_view kSystemServers = "system";

 private:
  struct Entry {
    std::int64_t time = 0;
    MailVerdict verdict = MailVerdict::kUnknown;
  };
  // Keyed by "<servers> <domain>".
  using EntryMap = std::unordered_map<std::string, Entry>;

  static LoadResult ReadFile(const std::filesystem::path& path, EntryMap& out);

  std::filesystem::path path_;
  FileSystem* fs_;
  EntryMap entries_;
};

}  // namespace plk

#endif  // PLK_MAILDOMAIN_MAIL_DOMAIN_CACHE_H_
