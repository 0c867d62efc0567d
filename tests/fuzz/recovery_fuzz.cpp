// Fuzzes the line recovery with any options and any line. Every call must
// return without a read or write outside a string, within the pass limit; a
// line shorter than four units must come back unchanged; and the line may
// only grow by what the rules can add: up to the 300-unit rewrites, plus one
// closing ">" and one blank before a "<" a pass. The result must be the one
// the rules give without the quick answer for clean lines.
//
// Input bytes:
//   0      flags: 1 remove custom, 2 remove subject, 4 add mailbox,
//          8 line as little-endian UTF-16 (else UTF-8), 16 long mailbox
//   1      length of the custom text in bytes (mod 16)
//   2      length of the mailbox in bytes (mod 16)
//   3...   the custom text, the mailbox (UTF-8), then the line
// With the long-mailbox flag the mailbox is repeated up to 280 or more units,
// near the limit of the mailbox rewrite.
//
// With PLK_RECOVERY_FUZZ_CYCLES set in the environment, a line that uses up
// the pass limit without the custom-text option aborts, so that other
// never-ending inputs can be found and looked at.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "address/recovery.h"
#include "app/text.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;

  std::uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string_view Bytes(std::size_t n) {
    n = std::min(n, size);
    const std::string_view bytes(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return bytes;
  }
};

std::u16string DecodeUtf16(std::string_view bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                         (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
  }
  return text;
}

bool FindCycles() {
  static const bool find = std::getenv("PLK_RECOVERY_FUZZ_CYCLES") != nullptr;
  return find;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::uint8_t flags = in.Byte();
  const std::size_t custom_length = in.Byte() % 16;
  const std::size_t mailbox_length = in.Byte() % 16;

  plk::RecoveryOptions options;
  options.remove_custom = (flags & 1) != 0;
  options.remove_subject = (flags & 2) != 0;
  options.add_mailbox = (flags & 4) != 0;
  options.custom = plk::Utf8ToUtf16(in.Bytes(custom_length));
  options.mailbox = plk::Utf8ToUtf16(in.Bytes(mailbox_length));
  if ((flags & 16) != 0 && !options.mailbox.empty()) {
    const std::u16string unit = options.mailbox;
    while (options.mailbox.size() < 280) options.mailbox += unit;
  }
  const std::string_view rest = in.Bytes(in.size);
  const std::u16string input = (flags & 8) != 0 ? DecodeUtf16(rest) : plk::Utf8ToUtf16(rest);

  std::u16string line = input;
  bool refused = false;
  const int passes = plk::RecoverLineCountingPasses(line, options, &refused);
  // A line whose repair would remove a letter or digit comes back as it was.
  if (refused && line != input) std::abort();
  if (passes < 0 || passes > plk::kMaxRecoveryPasses) std::abort();
  if (input.size() < 4 && (passes != 0 || line != input)) std::abort();
  const std::size_t limit = std::max<std::size_t>(input.size(), 305) + 2 * passes;
  if (line.size() > limit) std::abort();
  if (FindCycles() && passes == plk::kMaxRecoveryPasses && !options.remove_custom) std::abort();

  // The quick answer for clean lines must agree with the rules themselves.
  std::u16string by_rules = input;
  bool refused_by_rules = false;
  plk::RecoverLineByRules(by_rules, options, &refused_by_rules);
  if (by_rules != line || refused_by_rules != refused) std::abort();
  return 0;
}
