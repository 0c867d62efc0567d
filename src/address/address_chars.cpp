#include "address/address_chars.h"

#include "address/unit_search.h"

namespace plk {

void CollapseBlanks(std::u16string& text) {
  if (FindText(text, u"  ") == std::u16string_view::npos) return;
  std::size_t out = 0;
  for (std::size_t in = 0; in < text.size(); ++in) {
    if (text[in] == u' ' && out > 0 && text[out - 1] == u' ') continue;
    text[out++] = text[in];
  }
  text.resize(out);
}

}  // namespace plk
