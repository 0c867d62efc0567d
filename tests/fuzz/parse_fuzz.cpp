// Fuzzes the parser and the formatter: any line either is rejected or yields a
// record whose spans lie inside the line, whose key is the key of its address,
// and which formats without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "address/address_line.h"
#include "address/formatter.h"
#include "address/parser.h"
#include "app/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string line =
      plk::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  plk::AddressLine record;
  if (!plk::ParseLine(line, record, nullptr)) return 0;
  const std::size_t address_end = std::size_t{record.address_offset} + record.address_length;
  if (address_end > line.size() || record.address_length < 6) std::abort();
  if (record.name_length != 0 &&
      std::size_t{record.name_offset} + record.name_length > line.size()) {
    std::abort();
  }
  const std::u16string_view address =
      std::u16string_view(line).substr(record.address_offset, record.address_length);
  if (record.key != plk::AddressKey(address)) std::abort();
  std::u16string out;
  if (!plk::FormatLine(record, line, out)) std::abort();
  if (out.find(address) == std::u16string::npos) std::abort();
  // The normalised line parses to the same address.
  plk::AddressLine again;
  if (!plk::ParseLine(out, again, nullptr) || again.key != record.key) std::abort();
  return 0;
}
