/*
 * Turns an errno value into text and joins it to the first line of a message, letting overload
 * resolution on strerror_r's return type choose how its result is read.
 */
#include "app/system_reason.h"

#include <string.h>

#include "app/message_format.h"
#include "app/string_table.h"
#include "app/text.h"

namespace plk {
namespace {

// strerror_r comes in two kinds; either way the text ends up in a string.
[[maybe_unused]] std::string ReasonText(int result, const char* buffer) {
  return result == 0 ? std::string(buffer) : std::string();
}
// The GNU form may return a pointer to a static string and leave the buffer untouched, so only the
// returned pointer counts here.
[[maybe_unused]] std::string ReasonText(const char* result, const char*) {
  return result != nullptr ? std::string(result) : std::string();
}

}  // namespace

std::u16string SystemReason(int error) {
  char buffer[256] = {};
  std::string text = ReasonText(::strerror_r(error, buffer, sizeof buffer), buffer);
  if (text.empty()) text = "error " + std::to_string(error);
  return Utf8ToUtf16(text);
}

std::u16string WithSystemReason(std::u16string_view message, int error) {
  if (error == 0) return std::u16string(message);
  const std::size_t line_end = message.find(u"\r\n");
  // Without a line break line_end is npos, and substr then takes the whole message.
  const std::u16string_view first = message.substr(0, line_end);
  std::u16string out = FormatMessage(LoadText(ids::kWithSystemReason), first, SystemReason(error));
  if (line_end != std::u16string_view::npos) out.append(message.substr(line_end));
  return out;
}

}  // namespace plk
