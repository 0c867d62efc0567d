// DomainTypoTable: the mail domains most lists hold (maildomains.txt), and
// the lookup that says which of them a mistyped domain stands for.
//
// A domain one edit away from an entry - one letter inserted, deleted or
// replaced, or two neighbouring letters swapped - is taken for that entry:
// "gmial.com", "hotmial.com", "yaho.com", "gmail.con", "gmail.cmo" and
// "outlook.co" are one edit from gmail.com, hotmail.com, yahoo.com and
// outlook.com. A domain that is itself an entry, or one added with Keep (the
// known domains), is never taken for another; a domain one edit from two
// entries is ambiguous and left alone.
//
// Every domain within one edit of an entry is worked out when the table is
// built (Build), so that a lookup is one hash probe. Fill the table (AddLine,
// Keep) and call Build on one thread; after that Find is const and may be
// called from any number of threads at once. Any input is safe.
#ifndef PLK_ADDRESS_DOMAIN_TYPO_TABLE_H_
#define PLK_ADDRESS_DOMAIN_TYPO_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plk {

class KnownDomainTable;

class DomainTypoTable {
 public:
  // Empties the table.
  void Clear();

  // One line of maildomains.txt: an empty line, or one whose first unit is
  // "#", is skipped; otherwise blanks and tabs are trimmed from both ends and
  // what is left, lower-cased, is an entry when it is a host name of ASCII
  // letters, digits, "-" and "." with at least one dot. Other lines are
  // ignored.
  void AddLine(std::u16string_view line);

  // A domain (any letter case) that is never replaced.
  void Keep(std::u16string_view domain);

  // Keeps every domain of the known-domain list: each entry as written and
  // completed by its group's suffix.
  void KeepKnownDomains(const KnownDomainTable& known);

  // Works out the domains within one edit of the entries. Call after the
  // last AddLine or Keep, before Find.
  void Build();

  // True when no entry was added.
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // The entry that `domain` (lower-case ASCII) is a typo of, or an empty
  // view: for an entry itself, a kept domain, a domain no entry is one edit
  // from, and one that two entries are one edit from.
  std::string_view Find(std::string_view domain) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  static constexpr std::int32_t kLeaveAlone = -1;

  void Note(const std::string& variant, std::int32_t entry);

  std::vector<std::string> entries_;
  std::vector<std::string> kept_;
  // Every domain one edit from an entry: the entry's index, or kLeaveAlone
  // (an entry itself, a kept domain, or a variant of two entries).
  std::unordered_map<std::string, std::int32_t, Hash, std::equal_to<>> variants_;
};

}  // namespace plk

#endif  // PLK_ADDRESS_DOMAIN_TYPO_TABLE_H_
