/*
 * Checks a name label by label in one pass, stopping at the first bad label, and judges the label
 * count and the last label at the end.
 */
#include "maildomain/host_name.h"

namespace plk {
namespace {

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsValidLabel(std::string_view label) {
  if (label.empty() || label.size() > kMaxHostLabelLength) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    if (!IsLetterOrDigit(c) && c != '-') return false;
  }
  return true;
}

// True for an empty label too; the caller has already refused those through IsValidLabel.
bool AllDigits(std::string_view label) {
  for (char c : label) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool IsMailHostName(std::string_view name) {
  if (name.empty() || name.size() > kMaxHostNameLength) return false;
  std::size_t labels = 0;
  std::string_view last;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = name.find('.', start);
    const std::string_view label =
        name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Stray dots fail here as empty labels: "a..b" gives one in the middle, "a.b." one at the end.
    if (!IsValidLabel(label)) return false;
    ++labels;
    last = label;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels >= 2 && !AllDigits(last);
}

}  // namespace plk
