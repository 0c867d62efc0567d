// MailVerdict: what is known about a domain's ability to receive mail.
//
// kCan     the domain has a usable MX record, or no MX record but an A or
//          AAAA record (the implicit MX);
// kCannot  the name does not exist, has none of MX, A and AAAA, has only
//          null MX records, or is no valid host name at all;
// kUnknown the question could not be answered (time-out, server failure,
//          refusal, no network, or the check was stopped). An unknown domain
//          never costs a list its line, and is never cached.
#ifndef PLK_MAILDOMAIN_MAIL_VERDICT_H_
#define PLK_MAILDOMAIN_MAIL_VERDICT_H_

#include <cstdint>

namespace plk {

enum class MailVerdict : std::uint8_t { kUnknown = 0, kCan = 1, kCannot = 2 };

}  // namespace plk

#endif  // PLK_MAILDOMAIN_MAIL_VERDICT_H_
