// Table-driven removers of the decorations that people and web pages put
// around addresses: doubled or garbled at signs, spam-trap domains, "mailto:",
// HTML entities and tags, "%20", fake top-level suffixes such as ".nospam",
// and spelled-out separators such as "_at_" or " [dot] ".
//
// All three are pure functions that edit the caller's string in place; none
// of them ever makes the text longer, and none allocates. No shared state;
// thread-safe. There is no failure: text without decorations is left as it is.
// Case-insensitive matching compares UTF-16 units after ToLowerUnit.
#ifndef PLK_ADDRESS_DECORATIONS_H_
#define PLK_ADDRESS_DECORATIONS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace plk {

// Applies the replacement table ("@@" -> "@", "mailto:" removed, "&quot;" ->
// '"', "%20" -> ' ', "@subject=" -> "?subject=", ...), row by row; each row is
// repeated until its pattern no longer occurs anywhere in the text.
void RemoveDecorations(std::u16string& text);

// Cuts off at most one fake suffix (".nospam", ".invalid", ".no.spam.please",
// ...) from the end of the text, the first of the table that matches and is
// shorter than the text. A closing ">" stays in place.
void RemoveFakeSuffix(std::u16string& text);

// How many units RemoveFakeSuffix would cut from `text` (0: none).
std::size_t FakeSuffixLength(std::u16string_view text);

// Decodes spelled-out separators ("_at_", "[at]", " [dot] ", "-dot-", ...) in
// a line that has no "@". Returns true when at least one was replaced; a line
// that already holds an "@" is left alone and false is returned.
bool DecodeSpelledSeparators(std::u16string& line);

}  // namespace plk

#endif  // PLK_ADDRESS_DECORATIONS_H_
