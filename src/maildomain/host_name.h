// IsMailHostName: whether a domain taken from a list is a host name that may
// be asked about in DNS at all. Domains come from the user's data, so nothing
// else ever reaches the resolver.
//
// A valid name: at most 253 characters; at least two labels separated by
// single dots, no dot at either end; each label 1 to 63 characters of ASCII
// letters, digits and '-', neither beginning nor ending with '-'; the last
// label not all digits (so "10.0.0.1" is no host name). Letter case does not
// matter.
//
// Pure function; thread-safe.
#ifndef PLK_MAILDOMAIN_HOST_NAME_H_
#define PLK_MAILDOMAIN_HOST_NAME_H_

#include <string_view>

namespace plk {

inline constexpr std::size_t kMaxHostNameLength = 253;
inline constexpr std::size_t kMaxHostLabelLength = 63;

bool IsMailHostName(std::string_view name);

}  // namespace plk

#endif  // PLK_MAILDOMAIN_HOST_NAME_H_
