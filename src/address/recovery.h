// RecoverLine: rewrites one damaged list line into a line from which the
// parser can take a clean address (and name). Typical damage: HTML and mail
// links around the address ("mailto:", "&lt;", "?subject="), a web address
// after the mail address, "%40" for the at sign, the address in front of the
// angle brackets and the name inside them, two addresses on one line, spam
// decorations (".nospam", "_at_", " [dot] ") and a bare domain where an
// address should be.
//
// The recovery is a fixed sequence of heuristic rules that edit the line in
// place. A rule that rewrites the line deeply (moving the address into the
// brackets, decoding spelled separators, adding a mailbox to a bare domain)
// asks for the whole sequence to run again on the result; the recovery ends
// after the first pass in which none of them fired, or after
// kMaxRecoveryPasses passes, whichever comes first.
//
// The recovery never invents an address: when a rule would remove a letter or
// digit from the address (of any script; the address classes know only
// ASCII, so "jürgen@bücher.de" would become "rgen@bcher.de"), no repair of
// the line is made. The line is then given back exactly as it came and the
// recovery answers false; the caller treats it as a line no rule repairs.
// Rules that delete only noise (blanks, punctuation, brackets, quotes,
// decorations) are not affected.
//
// Pure function of the line and the options; keeps nothing between calls;
// thread-safe. Otherwise there is no failure: a line that no rule improves is
// left as it is (or only trimmed), and the caller's parse decides whether it
// holds a valid address. Any input, of any length or content, is safe.
#ifndef PLK_ADDRESS_RECOVERY_H_
#define PLK_ADDRESS_RECOVERY_H_

#include <string>

namespace plk {

// The user's recovery choices, read once per job from its settings.
struct RecoveryOptions {
  bool remove_custom = false;  // delete every occurrence of `custom`
  std::u16string custom;
  bool remove_subject = false;  // cut a "?subject=...&..." tail after the address
  bool add_mailbox = false;     // turn a bare domain into `mailbox`@domain
  std::u16string mailbox;
};

// Passes after which the recovery stops even when the last pass asked for
// another one (two options can undo each other's work forever, for example
// removing "info@" while adding the mailbox "info").
inline constexpr int kMaxRecoveryPasses = 100;

// Rewrites `line` in place. The line may grow (quotes and brackets around a
// name, a mailbox before a bare domain) or shrink. Returns false, with the
// line unchanged, when a repair would have removed a letter or digit from the
// address; true otherwise.
bool RecoverLine(std::u16string& line, const RecoveryOptions& options);

// The same, returning how many passes ran: 0 for a line shorter than four
// units, otherwise 1 to kMaxRecoveryPasses (counting the pass that refused).
// `refused`, when given, is set to whether the line was given back unrepaired.
// For tests and the fuzzer.
int RecoverLineCountingPasses(std::u16string& line, const RecoveryOptions& options,
                              bool* refused = nullptr);

// The same without the quick answer for clean lines: every line goes through
// the passes of the rules. Must always give the same line (and refusal) as the
// above; the fuzzer and the tests hold the two side by side.
int RecoverLineByRules(std::u16string& line, const RecoveryOptions& options,
                       bool* refused = nullptr);

}  // namespace plk

#endif  // PLK_ADDRESS_RECOVERY_H_
