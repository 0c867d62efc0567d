/*
 * Splits a typed NAME=VALUE into section, name and typed value. ParseSettingAssignment cuts the
 * text and gives each side to its own parser; the first one to fail ends the parse.
 */
#include "cli/setting_assignment.h"

#include <charconv>
#include <cstdint>

#include "app/text.h"

namespace plk {

bool ParseSettingName(std::string_view text, std::string& section, std::string& name) {
  // The first dot splits, so "A.B.C" gives section A and name "B.C". Both outputs are written even
  // when the result is false, as for "A.".
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) {
    section.clear();
    name.assign(text);
  } else {
    section.assign(text.substr(0, dot));
    name.assign(text.substr(dot + 1));
    if (section.empty()) return false;
  }
  return !name.empty();
}

std::optional<SettingValue> ParseSettingValue(std::string_view text, std::string& error) {
  if (text.rfind("str:", 0) == 0) return SettingValue(Utf8ToUtf16(text.substr(4)));
  // Only a minus is skipped: "-", "+5" and empty text are not decimal and become strings.
  std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  bool decimal = i < text.size();
  for (std::size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') decimal = false;
  }
  if (!decimal) return SettingValue(Utf8ToUtf16(text));
  std::int32_t number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The text is known to be all digits here, so a failure means range: 2147483648 fails,
  // -2147483648 passes.
  if (ec != std::errc() || end != text.data() + text.size()) {
    error = "the number " + std::string(text) +
            " is outside the 32-bit range (write str:" + std::string(text) + " for a string)";
    return std::nullopt;
  }
  return SettingValue(number);
}

std::optional<SettingAssignment> ParseSettingAssignment(std::string_view text, std::string& error) {
  // Cutting at the first equals sign lets the value hold more: "A=b=c" sets A to "b=c".
  const std::size_t eq = text.find('=');
  SettingAssignment assignment;
  if (eq == std::string_view::npos ||
      !ParseSettingName(text.substr(0, eq), assignment.section, assignment.name)) {
    error = "expected NAME=VALUE, got '" + std::string(text) + "'";
    return std::nullopt;
  }
  auto value = ParseSettingValue(text.substr(eq + 1), error);
  if (!value) return std::nullopt;
  assignment.value = std::move(*value);
  return assignment;
}

std::string DescribeSettingValue(const SettingValue& value) {
  if (std::holds_alternative<std::int32_t>(value)) {
    return std::to_string(std::get<std::int32_t>(value)) + " (integer)";
  }
  return "\"" + Utf16ToUtf8(std::get<std::u16string>(value)) + "\" (string)";
}

}  // namespace plk
