#include "address/domain_typo_table.h"

#include <string_view>

#include "address/address_chars.h"
#include "address/domain_lists.h"

namespace plk {
namespace {

// The units an edit may insert or put in place of another: those of a host
// name.
constexpr std::string_view kHostUnits = "abcdefghijklmnopqrstuvwxyz0123456789-.";

// Lower-cased ASCII of `text` trimmed of blanks and tabs; empty when the text
// holds a unit outside ASCII.
std::string TrimmedLowerAscii(std::u16string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
  while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t' ||
                         text[end - 1] == u'\r' || text[end - 1] == u'\n')) {
    --end;
  }
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char16_t c = text[i];
    if (c >= 0x80) return std::string();
    out.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c));
  }
  return out;
}

// A host name with at least one dot, of letters, digits, "-" and ".", with no
// empty label.
bool IsMailDomain(std::string_view d) {
  if (d.empty() || d.front() == '.' || d.back() == '.' || d.find('.') == std::string_view::npos) {
    return false;
  }
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (kHostUnits.find(d[i]) == std::string_view::npos) return false;
    if (d[i] == '.' && d[i + 1] == '.') return false;
  }
  return true;
}

}  // namespace

void DomainTypoTable::Clear() {
  entries_.clear();
  kept_.clear();
  variants_.clear();
}

void DomainTypoTable::AddLine(std::u16string_view line) {
  if (line.empty() || line.front() == u'#') return;
  std::string domain = TrimmedLowerAscii(line);
  if (!IsMailDomain(domain)) return;
  for (const std::string& entry : entries_) {
    if (entry == domain) return;
  }
  entries_.push_back(std::move(domain));
}

void DomainTypoTable::Keep(std::u16string_view domain) {
  std::string d = TrimmedLowerAscii(domain);
  if (!d.empty()) kept_.push_back(std::move(d));
}

void DomainTypoTable::KeepKnownDomains(const KnownDomainTable& known) {
  for (const auto& [header, entries] : known.groups()) {
    for (const std::u16string& entry : entries) {
      Keep(entry);
      Keep(entry + header);
    }
  }
}

void DomainTypoTable::Note(const std::string& variant, std::int32_t entry) {
  const auto [it, added] = variants_.try_emplace(variant, entry);
  if (!added && it->second != entry) it->second = kLeaveAlone;
}

void DomainTypoTable::Build() {
  variants_.clear();
  std::string v;
  for (std::int32_t e = 0; e < static_cast<std::int32_t>(entries_.size()); ++e) {
    const std::string& d = entries_[e];
    for (std::size_t i = 0; i < d.size(); ++i) {  // a unit left out
      v = d;
      v.erase(i, 1);
      Note(v, e);
    }
    for (std::size_t i = 0; i + 1 < d.size(); ++i) {  // two neighbours swapped
      if (d[i] == d[i + 1]) continue;
      v = d;
      std::swap(v[i], v[i + 1]);
      Note(v, e);
    }
    for (std::size_t i = 0; i < d.size(); ++i) {  // a unit typed for another
      for (const char c : kHostUnits) {
        if (c == d[i]) continue;
        v = d;
        v[i] = c;
        Note(v, e);
      }
    }
    for (std::size_t i = 0; i <= d.size(); ++i) {  // a unit typed in addition
      for (const char c : kHostUnits) {
        v = d;
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), c);
        Note(v, e);
      }
    }
  }
  // The entries and the kept domains are right as they are, whatever they
  // are one edit from.
  for (const std::string& d : entries_) variants_.insert_or_assign(d, kLeaveAlone);
  for (const std::string& d : kept_) variants_.insert_or_assign(d, kLeaveAlone);
}

std::string_view DomainTypoTable::Find(std::string_view domain) const {
  const auto it = variants_.find(domain);
  if (it == variants_.end() || it->second == kLeaveAlone) return std::string_view();
  return entries_[static_cast<std::size_t>(it->second)];
}

}  // namespace plk
