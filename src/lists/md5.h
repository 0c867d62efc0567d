// CQFSMD5: the MD5 digest (RFC 1321) of a file's bytes, through OpenSSL's EVP
// interface, as the parsed-list cache keys its records by it.
//
// HashFile reads the file in large blocks; it can also count the line feeds
// it sees on the way, so that the loader knows how many lines to make room
// for without another pass (or count them alone, CountLineFeeds). Returns
// false (digest unchanged) when the file cannot be read; throws
// std::bad_alloc when memory runs out (as the std::vector of its block does).
// OpenSSL's MD5 is looked up once for the whole process, by Prepare or the
// first object made: before memory gets short, since OpenSSL's own set-up
// crashes when memory runs out during it.
// Not thread-safe per object; use one per thread; Prepare is thread-safe.
#ifndef PLK_LISTS_MD5_H_
#define PLK_LISTS_MD5_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "app/file_system.h"

namespace plk {

class CQFSMD5 {
 public:
  using Digest = std::array<unsigned char, 16>;

  explicit CQFSMD5(FileSystem* fs = nullptr);
  virtual ~CQFSMD5();

  // Fills `digest`; when `line_feeds` is given, counts the 0x0A bytes too.
  // When `cancel` is given and becomes true, gives up (false) at the next
  // block.
  bool HashFile(const std::u16string& path, Digest& digest, std::uint64_t* line_feeds = nullptr,
                const std::atomic<bool>* cancel = nullptr);

  // Looks OpenSSL's MD5 up, once per process (the list loader does when it
  // is made, before any list is read).
  static void Prepare();

  // Counts the 0x0A bytes of the file without hashing it; false when it
  // cannot be read.
  bool CountLineFeeds(const std::u16string& path, std::uint64_t& line_feeds);

  // 32 hexadecimal digits, lower case unless asked for upper case.
  static std::u16string ToHex(const Digest& digest, bool upper_case = false);

 private:
  FileSystem* fs_;
};

}  // namespace plk

#endif  // PLK_LISTS_MD5_H_
