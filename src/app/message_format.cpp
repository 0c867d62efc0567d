#include "app/message_format.h"

namespace plk {

std::u16string NormalizePrintfFormat(std::u16string_view format) {
  std::u16string out;
  out.reserve(format.size());
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    out.push_back(c);
    if (c != u'%') continue;
    if (i + 1 < format.size() && format[i + 1] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    // Copy flags, width and precision; drop a Windows "I", "I32" or "I64"
    // size prefix before the conversion letter.
    std::size_t j = i + 1;
    while (j < format.size() &&
           std::u16string_view(u"-+ #0123456789.*").find(format[j]) != std::u16string_view::npos) {
      out.push_back(format[j++]);
    }
    if (j < format.size() && format[j] == u'I') {
      ++j;
      if (format.substr(j, 2) == u"64" || format.substr(j, 2) == u"32") j += 2;
    }
    i = j - 1;
  }
  return out;
}

}  // namespace plk
