/*
 * Recognises CR lists by their opening bytes and reduces CR LF inside text.
 */
#include "lists/line_end.h"

namespace plk {

bool IsCrList(std::string_view data, bool utf16) {
  data = data.substr(0, kLineEndSniffBytes);
  int crs = 0;
  const std::size_t step = utf16 ? 2 : 1;
  for (std::size_t i = 0; i + step <= data.size(); i += step) {
    // U+010A has low byte 0A but is no line feed, so the high byte must be 0.
    if (utf16 && data[i + 1] != '\0') continue;
    // One LF settles it.
    if (data[i] == '\n') return false;
    if (data[i] == '\r') ++crs;
  }
  return crs >= 2;
}

std::u16string WithLfLineBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace plk
