/*
 * Copies text in one pass, looking one unit ahead to drop CRs.
 */
#include "engine/line_end.h"

namespace plk {

std::u16string WithLfLineBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone or final CR stays; CR CR LF becomes CR LF.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace plk
