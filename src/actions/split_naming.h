// The pieces the split action takes from an address (mailbox, first-level and
// second-level domain) and the names and paths of its output files.
//
// An output file is named after the source file's stem, "-" and a suffix (a
// number or a value of an address). The suffix comes from the list's data, so
// it is made safe before it becomes part of a path: it can never add a path
// component or leave the output folder.
//
// Pure functions; thread-safe. The views returned point into the argument.
#ifndef PLK_ACTIONS_SPLIT_NAMING_H_
#define PLK_ACTIONS_SPLIT_NAMING_H_

#include <string>
#include <string_view>

namespace plk {

struct AddressParts {
  std::u16string_view mailbox;       // before the '@'
  std::u16string_view first_level;   // after the address's last '.'
  std::u16string_view second_level;  // the domain's last two labels
};

// Splits an address as the parser found it. The second-level domain is the
// text after the domain's second-to-last '.', or the whole domain when it has
// a single '.'. Text without '@' or '.' gives the whole text as mailbox and
// domain, and an empty view where there is nothing.
AddressParts SplitAddressParts(std::u16string_view address);

// The file name of `path` without its last extension; a name whose only '.'
// is its first character keeps it (".list" stays ".list").
std::u16string FileStem(std::u16string_view path);

// `stem` + "-" + `suffix`, where every '/' and NUL of the suffix becomes '_'.
// The name therefore always is one path component other than "." or "..",
// whatever the suffix holds ("..", "a/b", "../x").
std::u16string OutputFileName(std::u16string_view stem, std::u16string_view suffix);

// `folder` + "/" + `name`, without doubling a separator that ends `folder`;
// an empty folder gives `name` alone (relative to the current directory).
std::u16string JoinOutputPath(std::u16string_view folder, std::u16string_view name);

}  // namespace plk

#endif  // PLK_ACTIONS_SPLIT_NAMING_H_
