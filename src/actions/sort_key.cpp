#include "actions/sort_key.h"

#include <algorithm>

#include "app/text.h"

namespace plk {
namespace {

bool IsLineEndBlank(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t'; }
bool IsAddressEndBlank(char16_t c) { return IsLineEndBlank(c) || c == u'>'; }

// Shortens [offset, offset + length) of `line` by the trailing units that
// `trim` accepts.
template <typename Trim>
SortKeySpan TrimEnd(std::u16string_view line, std::size_t offset, std::size_t length, Trim trim) {
  while (length > 0 && trim(line[offset + length - 1])) --length;
  return {offset, length};
}

// The domain text: from after the first '@' at or after the address's start
// to the end of the line, without trailing blanks and '>'. Empty when the
// line holds no such '@'.
SortKeySpan DomainText(std::u16string_view line, const AddressLine& record) {
  const std::size_t start = std::min<std::size_t>(record.address_offset, line.size());
  const std::size_t at = line.find(u'@', start);
  if (at == std::u16string_view::npos) return {line.size(), 0};
  return TrimEnd(line, at + 1, line.size() - at - 1, IsAddressEndBlank);
}

bool IsLabelStart(char16_t c) { return c == u'.' || c == u'@'; }

}  // namespace

SortKeySpan FindSortKey(SortKey sort_type, std::u16string_view line, const AddressLine& record) {
  switch (sort_type) {
    case SortKey::kLine:
      return TrimEnd(line, 0, line.size(), IsLineEndBlank);
    case SortKey::kAddress: {
      const std::size_t offset = std::min<std::size_t>(record.address_offset, line.size());
      const std::size_t length = std::min<std::size_t>(record.address_length, line.size() - offset);
      return TrimEnd(line, offset, length, IsAddressEndBlank);
    }
    case SortKey::kDomain:
      return DomainText(line, record);
    case SortKey::kFirstLevel: {
      // Everything after the last '.' or '@'; the first unit of the domain
      // text is looked at too.
      const SortKeySpan domain = DomainText(line, record);
      const std::size_t end = domain.offset + domain.length;
      for (std::size_t i = end; i > domain.offset; --i) {
        if (IsLabelStart(line[i - 1])) return {i, end - i};
      }
      return domain;
    }
    case SortKey::kSecondLevel: {
      // Backwards from the end: an '@' before any '.' ends the scan; after
      // the first '.' the scan goes on to the next '.' or '@'. A scan that
      // reaches the first unit of the domain text keeps all of it.
      const SortKeySpan domain = DomainText(line, record);
      const std::size_t end = domain.offset + domain.length;
      bool dot_seen = false;
      for (std::size_t i = end - 1; domain.length > 0 && i > domain.offset; --i) {
        const char16_t c = line[i];
        if (c == u'@' || (c == u'.' && dot_seen)) return {i + 1, end - i - 1};
        if (c == u'.') dot_seen = true;
      }
      return domain;
    }
    default:
      return {0, 0};
  }
}

void MakeSortKey(SortKey sort_type, std::u16string_view line, const AddressLine& record,
                 std::u16string& key) {
  const SortKeySpan span = FindSortKey(sort_type, line, record);
  key.assign(line.substr(span.offset, span.length));
  ToLowerInPlace(key);
}

int CompareSortKeys(std::u16string_view a, std::u16string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i])
      return static_cast<std::uint16_t>(a[i]) < static_cast<std::uint16_t>(b[i]) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace plk
