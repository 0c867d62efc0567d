// Fuzzes the parsed-list cache reader: any file content is either read as
// records or refused; nothing reads outside its buffers or allocates without
// bound.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/text.h"
#include "lists/list_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/plk-cache-fuzz-" + std::to_string(::getpid());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  plk::ListCacheReader reader(plk::RealFileSystem());
  if (!reader.Open(plk::Utf8ToUtf16(path))) {
    ::unlink(path.c_str());
    return 0;
  }
  std::u16string header;
  std::int32_t count = 0;
  if (!reader.ReadHeader(header) || !reader.ReadCount(count)) {
    ::unlink(path.c_str());
    return 0;
  }
  plk::AddressLine record;
  for (std::int32_t i = 0; i < count && reader.ReadRecord(record); ++i) {
  }
  reader.ReadChecksum();
  reader.AtEnd();
  ::unlink(path.c_str());
  return 0;
}
