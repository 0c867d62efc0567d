// MailDomainCache: the answers of earlier runs, so that a domain is asked
// about once a week rather than at every run.
//
// File: $XDG_CACHE_HOME/Quillfen/Postlark/mail-domains (XDG_CACHE_HOME
// defaults to ~/.cache). A small text file, one answer a line:
//
//   postlark-mail-domains 1
//   <unix seconds> <c|n> <domain>      c: can receive mail, n: cannot
//   ...
//   end <number of answer lines>
//
// Only kCan and kCannot are kept; kUnknown is never stored. A file that does
// not read exactly like this (a foreign header, a bad line, an invalid host
// name, a missing or wrong end line from a cut-off write) is damaged: all of
// it is ignored, and the next Save writes a sound file in its place.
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
  enum class LoadResult { kLoaded, kMissing, kDamaged };

  // `fs` (not owned; null: RealFileSystem()) writes the file, so that tests
  // can make a write fail; it must outlive the cache.
  explicit MailDomainCache(std::filesystem::path path = DefaultPath(), FileSystem* fs = nullptr);

  // $XDG_CACHE_HOME/Quillfen/Postlark/mail-domains, or the same under
  // ~/.cache; empty when neither an absolute XDG_CACHE_HOME nor HOME is set.
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& path() const { return path_; }

  // Reads the file, replacing what the object held. A missing or damaged
  // file leaves the object empty.
  LoadResult Load();

  // The answer for `domain` (lower case) when it is at most `max_age`
  // seconds old at `now`; an answer from the future (a clock set back) counts
  // as too old.
  std::optional<MailVerdict> Find(std::string_view domain, std::int64_t now,
                                  std::int64_t max_age) const;

  // Records an answer taken at `time`. kUnknown is ignored.
  void Put(const std::string& domain, MailVerdict verdict, std::int64_t time);

  // Writes the answers (merged with the file as it is now) that are at most
  // `max_age` seconds old at `now`. False when the folder or the file cannot
  // be written; the old file then stays as it was.
  bool Save(std::int64_t now, std::int64_t max_age);

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::int64_t time = 0;
    MailVerdict verdict = MailVerdict::kUnknown;
  };
  using EntryMap = std::unordered_map<std::string, Entry>;

  static LoadResult ReadFile(const std::filesystem::path& path, EntryMap& out);

  std::filesystem::path path_;
  FileSystem* fs_;
  EntryMap entries_;
};

}  // namespace plk

#endif  // PLK_MAILDOMAIN_MAIL_DOMAIN_CACHE_H_
