/*
 * Searches strings for separators to cut addresses into views and build output paths, without
 * looking at the disk; the stem from FileStem goes into OutputFileName, and JoinOutputPath puts
 * the folder before the result.
 */
#include "actions/split_naming.h"

namespace plk {

AddressParts SplitAddressParts(std::u16string_view address) {
  AddressParts parts;
  const std::size_t at = address.find(u'@');
  parts.mailbox = address.substr(0, at);
  const std::u16string_view domain =
      at == std::u16string_view::npos ? address : address.substr(at + 1);

  const std::size_t last_dot = address.rfind(u'.');
  if (last_dot != std::u16string_view::npos) parts.first_level = address.substr(last_dot + 1);

  const std::size_t domain_last = domain.rfind(u'.');
  std::size_t second_last = std::u16string_view::npos;
  // With the '.' at 0, domain_last - 1 would wrap round to npos and the search would find the same
  // '.' again.
  if (domain_last != std::u16string_view::npos && domain_last > 0) {
    second_last = domain.rfind(u'.', domain_last - 1);
  }
  parts.second_level =
      second_last == std::u16string_view::npos ? domain : domain.substr(second_last + 1);
  return parts;
}

std::u16string FileStem(std::u16string_view path) {
  // The folder is cut off first, so that the '.' in "a.b/list" is not taken for an extension's.
  const std::size_t slash = path.rfind(u'/');
  const std::u16string_view name =
      slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos || dot == 0) return std::u16string(name);
  return std::u16string(name.substr(0, dot));
}

std::u16string OutputFileName(std::u16string_view stem, std::u16string_view suffix) {
  std::u16string name;
  name.reserve(stem.size() + 1 + suffix.size());
  name.append(stem);
  name.push_back(u'-');
  for (char16_t c : suffix) name.push_back(c == u'/' || c == u'\0' ? u'_' : c);
  return name;
}

std::u16string JoinOutputPath(std::u16string_view folder, std::u16string_view name) {
  std::u16string path(folder);
  // back() is undefined on an empty string, so emptiness is tested first.
  if (!path.empty() && path.back() != u'/') path.push_back(u'/');
  path.append(name);
  return path;
}

}  // namespace plk
