/*
 * Keeps two lower-cased tables loaded line by line: zones that accept or reject an address by its
 * last label, and known domain names grouped by the ending they lack. The zone check only reads
 * its set, while recovery rewrites the caller's line on an exact hit. Loading the groups depends
 * on line order, because a header line governs the names after it.
 */
#include "address/domain_lists.h"

#include <algorithm>

#include "address/intl_address.h"
#include "app/text.h"

namespace plk {

void FirstLevelDomainSet::AddZoneLine(std::u16string_view line) {
  if (line.empty() || line.front() != u'.') return;
  // The zone ends at the first blank or tab, so ".com commercial" stores ".com"; without either,
  // the whole line is taken.
  const std::size_t end = line.find_first_of(u" \t");
  std::u16string zone(line.substr(0, end));
  ToLowerInPlace(zone);
  // An international zone is held in both its forms (".xn--p1ai" and ".рф"),
  // so that an address matches it however its last label is written.
  if (zone.size() > 1 && NeedsUnicodeWork(zone)) {
    std::u16string other;
    const std::u16string_view label = std::u16string_view(zone).substr(1);
    const bool ace = std::all_of(label.begin(), label.end(), [](char16_t c) { return c < 0x80; });
    // An all-ASCII label is converted to Unicode, any other to ASCII. If conversion fails, only
    // the written form is stored.
    if (ace ? DomainToUnicode(label, other) : DomainToAscii(label, other)) {
      std::u16string alternate = u".";
      alternate += ToLower(other);
      if (alternate != zone) alternates_.insert(std::move(alternate));
    }
  }
  zones_.insert(std::move(zone));
}

// Compares exactly, so the caller passes a lower-cased zone with its leading dot.
bool FirstLevelDomainSet::Contains(std::u16string_view zone) const {
  return zones_.find(zone) != zones_.end() || alternates_.find(zone) != alternates_.end();
}

bool FirstLevelDomainSet::CheckFirstLevelDomain(std::u16string_view address) const {
  // An inactive set accepts any text, even one without an "@".
  if (!active()) return true;
  const std::size_t at = address.find(u'@');
  if (at == std::u16string_view::npos) return false;
  const std::u16string_view domain = address.substr(at + 1);
  if (domain.empty() || domain.size() > kMaxDomainLength) return false;
  // Lower-casing works unit by unit and maps nothing to or from ".", so the
  // last dot is found in the text as written and only the key is lowered.
  const std::size_t dot = domain.rfind(u'.');
  if (dot == std::u16string_view::npos) return false;  // zones all begin with "."
  const std::u16string_view key = domain.substr(dot);
  // The key is a suffix of the domain, whose length was checked above, so it fits this buffer.
  char16_t lowered[kMaxDomainLength];
  for (std::size_t i = 0; i < key.size(); ++i) lowered[i] = ToLowerUnit(key[i]);
  return Contains(std::u16string_view(lowered, key.size()));
}

void KnownDomainTable::Clear() {
  groups_.clear();
  current_header_.clear();
}

namespace {

bool IsTrimmed(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

void KnownDomainTable::AddLine(std::u16string_view line) {
  if (line.empty() || line.front() == u'#') return;
  std::size_t begin = 0;
  std::size_t end = line.size();
  while (end > begin && IsTrimmed(line[end - 1])) --end;
  while (begin < end && IsTrimmed(line[begin])) ++begin;
  if (begin == end) return;
  std::u16string text = ToLower(line.substr(begin, end - begin));
  if (text.front() == u'.') {
    current_header_ = std::move(text);
    return;
  }
  // Names read before any header are filed under the empty header.
  auto group = groups_.find(current_header_);
  if (group == groups_.end()) group = groups_.emplace(current_header_, EntrySet{}).first;
  group->second.insert(std::move(text));
}

void KnownDomainTable::RecoverByKnownDomains(std::u16string& line) const {
  const std::size_t at = line.find(u'@');
  if (at == std::u16string::npos || at + 1 == line.size()) return;
  if (line.find(u'.', at + 1) == std::u16string::npos) return;

  std::u16string tail = ToLower(std::u16string_view(line).substr(at + 1));
  while (!tail.empty() && (tail.back() == u' ' || tail.back() == u'\t')) tail.pop_back();
  // The bracket is set aside for the lookup and put back after the header.
  const bool closing = !tail.empty() && tail.back() == u'>';
  if (closing) tail.pop_back();

  for (const auto& [header, entries] : groups_) {
    if (entries.find(tail) == entries.end()) continue;
    line.resize(at + 1);
    line += tail;
    line += header;
    if (closing) line.push_back(u'>');
    return;
  }
}

}  // namespace plk
