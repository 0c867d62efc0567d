// Fuzzes the decoration removers. None of them may grow the text or leave
// it; each keeps its own promise:
// - RemoveDecorations changes nothing in a text without "@", ":", "&", "/"
//   or "%" (every pattern holds one of them, and none of them has a case);
// - RemoveFakeSuffix only cuts from the end and keeps a closing ">";
// - DecodeSpelledSeparators leaves a line with "@" alone, answers true exactly
//   when it shortened the line.
//
// Input: UTF-8 (stray bytes become escape units), or, after a leading 0xFF
// byte, little-endian UTF-16 unit pairs, so that any unit can reach the passes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "address/decorations.h"
#include "app/text.h"

namespace {

std::u16string Decode(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size == 0 || data[0] != 0xFF) return plk::Utf8ToUtf16(bytes);
  std::u16string text;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return text;
}

void CheckDecorations(const std::u16string& input) {
  std::u16string text = input;
  plk::RemoveDecorations(text);
  if (text.size() > input.size()) std::abort();
  if (input.find_first_of(u"@:&/%") == std::u16string::npos && text != input) std::abort();
}

void CheckFakeSuffix(const std::u16string& input) {
  std::u16string text = input;
  plk::RemoveFakeSuffix(text);
  if (text.size() > input.size()) std::abort();
  const bool closing = !input.empty() && input.back() == u'>';
  std::u16string_view before(input), after(text);
  if (closing) {
    if (after.empty() || after.back() != u'>') std::abort();
    before.remove_suffix(1);
    after.remove_suffix(1);
  }
  if (before.substr(0, after.size()) != after) std::abort();
  const std::size_t cut = before.size() - after.size();
  if (cut != 0 && (after.empty() || cut < 4 || cut > 15)) std::abort();
}

void CheckSpelledSeparators(const std::u16string& input) {
  std::u16string line = input;
  const bool replaced = plk::DecodeSpelledSeparators(line);
  if (input.find(u'@') != std::u16string::npos && (replaced || line != input)) std::abort();
  if (replaced != (line.size() < input.size())) std::abort();
  if (!replaced && line != input) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string input = Decode(data, size);
  CheckDecorations(input);
  CheckFakeSuffix(input);
  CheckSpelledSeparators(input);

  // The recovery runs the three in this order on the same text.
  std::u16string text = input;
  plk::RemoveDecorations(text);
  plk::RemoveFakeSuffix(text);
  plk::DecodeSpelledSeparators(text);
  if (text.size() > input.size()) std::abort();
  return 0;
}
