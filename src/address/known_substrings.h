// RemoveKnownSubstrings: strips a spam-trap word that someone put into an
// address to fool harvesters (john.REMOVE@example.org, john(remove)@example.org,
// john@nospam4me.example.org).
//
// The pass works on short lines only (at most 90 UTF-16 units after trimming)
// and only when the line looks like one address: a single "@" without blanks,
// or an address between "<" and ">". It first deletes a fixed set of well-known
// trap substrings, then collapses "@." to "@", and then cuts the line into runs
// of characters of one class (small letters, capitals, digits, brackets...) to
// find at most one word-like token that holds a trap word ("remove", "spam",
// "del"...). That token, grown over the separators around it, is removed.
// Because the heuristic can hit a legitimate word, callers offer it as an
// option that may damage valid addresses.
//
// Pure function over the caller's string; no shared state; thread-safe.
// There is no failure: a line that the pass does not recognise is left as it
// is, except that leading blanks/tabs/vertical tabs and trailing blanks, tabs,
// vertical tabs, "." and ";" are always trimmed. The line never grows.
#ifndef PLK_ADDRESS_KNOWN_SUBSTRINGS_H_
#define PLK_ADDRESS_KNOWN_SUBSTRINGS_H_

#include <cstddef>
#include <string>

namespace plk {

// Longest line (after trimming) that RemoveKnownSubstrings analyses; longer
// lines are only trimmed.
inline constexpr std::size_t kKnownSubstringsMaxLine = 90;

// Trims the line and removes a spam-trap substring or token in place.
void RemoveKnownSubstrings(std::u16string& line);

}  // namespace plk

#endif  // PLK_ADDRESS_KNOWN_SUBSTRINGS_H_
