// The two user-editable domain lists of the address engine, in memory:
//
// FirstLevelDomainSet - the zones (".com", ".org", ".uk"...) a valid address
//   may end in, loaded from Zones.txt. While it holds at least one zone the
//   parser rejects every address whose last label is not in it.
// KnownDomainTable - groups of known domain texts, each group headed by the
//   suffix it lacks (".uk" holding "yahoo.co"), loaded from domains.txt; the
//   Correct action completes a domain that equals an entry with its header.
//
// Both are filled one line at a time by whoever reads the files (the line
// without its line end); they do no file access themselves. Loading never
// fails: lines that are not items are skipped.
//
// Each object is owned by one job. Const lookups may run on several threads at
// once; Clear and the Add functions need exclusive access.
#ifndef PLK_ADDRESS_DOMAIN_LISTS_H_
#define PLK_ADDRESS_DOMAIN_LISTS_H_

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

namespace plk {

class FirstLevelDomainSet {
 public:
  // Longest domain (after the "@") that CheckFirstLevelDomain accepts.
  static constexpr std::size_t kMaxDomainLength = 150;

  void Clear() {
    zones_.clear();
    alternates_.clear();
  }

  // One line of Zones.txt. A line whose very first unit is "." defines a zone:
  // the text up to the first blank or tab, lower-cased (the rest of the line
  // is a comment). Every other line is ignored, and so is a zone already held.
  // An international zone may be written in either form (".рф" or
  // ".xn--p1ai"): its other form is held too, outside size().
  void AddZoneLine(std::u16string_view line);

  // The check is active when at least one zone is held.
  bool active() const { return !zones_.empty(); }
  std::size_t size() const { return zones_.size(); }

  // Whether `zone` (lower case, with its leading dot) is held, exactly, in
  // the form written or the other form of an international zone.
  bool Contains(std::u16string_view zone) const;

  // Whether `address` ends in a held zone. True when the set is not active.
  // Otherwise false when the address has no "@", when the domain after the
  // first "@" is empty, longer than kMaxDomainLength units or without a dot,
  // or when its lower-cased last label with the dot in front of it (".org")
  // is not held. A zone of two labels (".co.uk") is held but never matches.
  bool CheckFirstLevelDomain(std::u16string_view address) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const {
      return std::hash<std::u16string_view>{}(s);
    }
  };
  std::unordered_set<std::u16string, Hash, std::equal_to<>> zones_;
  // The other forms of the international zones.
  std::unordered_set<std::u16string, Hash, std::equal_to<>> alternates_;
};

class KnownDomainTable {
 public:
  // Entries of one group, ordered by UTF-16 units.
  using EntrySet = std::set<std::u16string, std::less<>>;

  // Empties the table; the next entries go to the empty header again.
  void Clear();

  // One line of domains.txt:
  // - an empty line, or one whose very first unit is "#", is skipped (a line
  //   with blanks before its "#" is not a comment);
  // - otherwise blanks, tabs, CR and LF are trimmed from both ends and what is
  //   left, if anything, is lower-cased;
  // - text beginning with "." becomes the current group header (it adds
  //   nothing by itself); any other text is an entry of the current group
  //   (the empty header before the first header line). Duplicates are kept
  //   once.
  void AddLine(std::u16string_view line);

  // True when no entry has been added (header lines alone leave it empty).
  bool empty() const { return groups_.empty(); }

  // The groups, by header in ascending UTF-16 order.
  const std::map<std::u16string, EntrySet, std::less<>>& groups() const { return groups_; }

  // Completes a domain that lost its last label. When the line has an "@"
  // with text after it and a "." somewhere after it, the tail after the first
  // "@" is lower-cased, stripped of trailing blanks and tabs and then of one
  // ">". The first group (ascending header) whose entries hold the tail
  // exactly rewrites the line as: the line up to and including the "@", the
  // tail, the header, and the ">" if one was stripped. Otherwise the line is
  // left unchanged.
  void RecoverByKnownDomains(std::u16string& line) const;

 private:
  std::map<std::u16string, EntrySet, std::less<>> groups_;
  std::u16string current_header_;
};

}  // namespace plk

#endif  // PLK_ADDRESS_DOMAIN_LISTS_H_
