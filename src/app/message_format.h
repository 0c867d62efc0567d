// Formatting of the program's messages: printf-style format strings of the
// string table (Windows forms: %s wide string, %d/%i 32-bit, %Ii/%Iu 64-bit,
// %.2f, %%) applied to typed arguments with fmt's type-safe printf.
//
// A format never reads more arguments than it names; extra arguments are
// ignored. A format that names more arguments than given, or is malformed
// (for example a bad translation), yields the format text unformatted instead
// of failing. Paths and line texts are always arguments, never part of a
// format, so a "%" inside them is shown unchanged.
//
// Pure functions; thread-safe.
#ifndef PLK_APP_MESSAGE_FORMAT_H_
#define PLK_APP_MESSAGE_FORMAT_H_

#include <fmt/printf.h>
#include <fmt/xchar.h>

#include <string>
#include <string_view>
#include <type_traits>

namespace plk {

// Rewrites the Windows size prefixes (%Ii, %Iu, %I64d, %I32d ...) into plain
// conversions; fmt takes the width from the argument's type.
std::u16string NormalizePrintfFormat(std::u16string_view format);

namespace internal {
template <typename T>
decltype(auto) MessageArg(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
    return std::u16string_view(value);
  } else {
    return (value);
  }
}
}  // namespace internal

template <typename... Args>
std::u16string FormatMessage(std::u16string_view format, const Args&... args) {
  const std::u16string normalized = NormalizePrintfFormat(format);
  try {
    return fmt::sprintf(normalized, internal::MessageArg(args)...);
  } catch (...) {
    return std::u16string(format);
  }
}

}  // namespace plk

#endif  // PLK_APP_MESSAGE_FORMAT_H_
