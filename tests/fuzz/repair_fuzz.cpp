// Fuzzes the bracket and at-sign repair: any text must come back without a
// read or write outside the string, at most one unit longer, and made only of
// units it held before plus the blanks and angle brackets the repair writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "address/repair.h"
#include "app/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string input = plk::Utf8ToUtf16(bytes);
  std::u16string w = input;
  plk::RepairStructure(w);
  if (w.size() > input.size() + 1) std::abort();
  for (const char16_t c : w) {
    if (c == u' ' || c == u'<' || c == u'>') continue;
    if (input.find(c) == std::u16string::npos) std::abort();
  }
  return 0;
}
