#include "lists/md5.h"

#include <fcntl.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/text.h"

namespace plk {
namespace {

// The 0x0A bytes among `size` bytes: a plain counting loop, which the
// compiler turns into vector code.
std::uint64_t CountLineFeedBytes(const char* data, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  std::uint64_t found = 0;
  for (std::size_t i = 0; i < size; ++i) found += p[i] == '\n';
  return found;
}

// OpenSSL sets up its library context and looks the digest up on first use.
// When memory runs out during that set-up it is left half made, and a later
// digest crashes inside OpenSSL instead of failing. So the digest is looked
// up once, by Prepare - before a job's tables and threads take the memory -
// and kept for the life of the process; null when it could not be had.
const EVP_MD* Md5Algorithm() {
  static const EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md5;
}

}  // namespace

CQFSMD5::CQFSMD5(FileSystem* fs) : fs_(fs != nullptr ? fs : &RealFileSystem()) { Prepare(); }
CQFSMD5::~CQFSMD5() = default;

void CQFSMD5::Prepare() { Md5Algorithm(); }

bool CQFSMD5::HashFile(const std::u16string& path, Digest& digest, std::uint64_t* line_feeds,
                       const std::atomic<bool>* cancel) {
  int error = 0;
  std::unique_ptr<FileHandle> file = fs_->Open(PathFromUtf16(path), O_RDONLY, 0, &error);
  if (!file) return false;
  const EVP_MD* md5 = Md5Algorithm();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  // Neither is missing but for want of memory.
  if (md5 == nullptr || !context) throw std::bad_alloc();
  if (EVP_DigestInit_ex(context.get(), md5, nullptr) != 1) return false;
  std::vector<char> block(1 << 20);
  std::uint64_t count = 0;
  for (;;) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return false;
    const long n = file->Read(block.data(), block.size(), &error);
    if (n < 0) return false;
    if (n == 0) break;
    if (EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(n)) != 1) {
      return false;
    }
    if (line_feeds != nullptr) {
      count += CountLineFeedBytes(block.data(), static_cast<std::size_t>(n));
    }
  }
  Digest result;
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), result.data(), &length) != 1 || length != result.size()) {
    return false;
  }
  digest = result;
  if (line_feeds != nullptr) *line_feeds = count;
  return true;
}

bool CQFSMD5::CountLineFeeds(const std::u16string& path, std::uint64_t& line_feeds) {
  int error = 0;
  std::unique_ptr<FileHandle> file = fs_->Open(PathFromUtf16(path), O_RDONLY, 0, &error);
  if (!file) return false;
  std::vector<char> block(1 << 20);
  std::uint64_t count = 0;
  for (;;) {
    const long n = file->Read(block.data(), block.size(), &error);
    if (n < 0) return false;
    if (n == 0) break;
    count += CountLineFeedBytes(block.data(), static_cast<std::size_t>(n));
  }
  line_feeds = count;
  return true;
}

std::u16string CQFSMD5::ToHex(const Digest& digest, bool upper_case) {
  const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
  std::u16string hex;
  hex.reserve(32);
  for (unsigned char byte : digest) {
    hex.push_back(static_cast<char16_t>(digits[byte >> 4]));
    hex.push_back(static_cast<char16_t>(digits[byte & 0x0F]));
  }
  return hex;
}

}  // namespace plk
