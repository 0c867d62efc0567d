// MailVerdict: what is known about a domain's ability to receive mail, and
// MailReason: why.
//
// kCan     the domain has a usable MX record, or no MX record but an A or
//          AAAA record (the implicit MX);
// kCannot  the name does not exist, has none of MX, A and AAAA, has only
//          null MX records, or is no valid host name at all - each known
//          only from a server that speaks for the name (authoritative or
//          recursive);
// kUnknown the question could not be answered (time-out, server failure,
//          refusal, a referral or other answer without authority, no
//          network, or the check was stopped). An unknown domain never costs
//          a list its line.
#ifndef PLK_MAILDOMAIN_MAIL_VERDICT_H_
#define PLK_MAILDOMAIN_MAIL_VERDICT_H_

#include <cstdint>

namespace plk {

enum class MailVerdict : std::uint8_t { kUnknown = 0, kCan = 1, kCannot = 2 };

enum class MailReason : std::uint8_t {
  kNotAnswered = 0,  // unknown: no conclusive answer came
  kNotChecked,       // unknown: not asked, because the servers did not answer
  kMx,               // can: a usable MX record
  kAddress,          // can: an A or AAAA record
  kNoSuchDomain,     // cannot: the name does not exist
  kNullMx,           // cannot: only null MX records
  kNoMailRecords,    // cannot: none of MX, A and AAAA
  kInvalidName,      // cannot: no valid host name
};

}  // namespace plk

#endif  // PLK_MAILDOMAIN_MAIL_VERDICT_H_
