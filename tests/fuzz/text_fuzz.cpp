// Fuzzes the UTF-8/UTF-16 conversions and the case helpers: any byte string
// must round-trip exactly and nothing may read outside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string wide = plk::Utf8ToUtf16(bytes);
  if (plk::Utf16ToUtf8(wide) != bytes) std::abort();
  const std::u16string lower = plk::ToLower(wide);
  if (!plk::EqualsNoCase(lower, wide)) std::abort();
  if (!wide.empty()) {
    const std::u16string_view needle = std::u16string_view(wide).substr(wide.size() / 2);
    if (plk::FindNoCase(wide, needle) == std::u16string_view::npos) std::abort();
  }
  return 0;
}
