// Deobfuscate: turns an address written out to hide it from harvesters back
// into an address.
//
// A line without an "@" may hold one written-out at sign: "(at)", "[at]",
// "{at}" (blanks allowed inside and around the brackets) or the word "at"
// between blanks, in any letter case. After it, in the domain, the same forms
// of "dot" ("(dot)", "[dot]", "{dot}", " dot ") become ".". A line with one
// "@" may have a domain whose only dot was typed as a comma
// ("john@example,com") or stands after blanks ("john@example .com").
//
// A rewrite is kept only when the line then holds exactly one "@" and the
// parser finds a valid address there that contains every unit the rewrite
// put in; the bracketed forms are tried before the bare word, and when
// several written-out at signs would each give such a line, nothing is
// changed (the line is ambiguous). So a name that holds the word "at"
// ("Kate at Home <kate@example.org>") is never touched: its line already has
// an "@". No letter or digit is ever removed: a rewrite deletes only blanks,
// brackets and the letters of the words "at" and "dot" that it replaces.
//
// Pure function; thread-safe; any input is safe (a line longer than the
// parser takes is left alone).
#ifndef PLK_ADDRESS_DEOBFUSCATION_H_
#define PLK_ADDRESS_DEOBFUSCATION_H_

#include <string>

namespace plk {

// Rewrites `line` in place; true when it was changed.
bool Deobfuscate(std::u16string& line);

}  // namespace plk

#endif  // PLK_ADDRESS_DEOBFUSCATION_H_
