// ReadDnsAnswer: what one DNS answer message says about one question, read
// strictly enough that a wrong answer never makes a domain look dead.
//
// Only records owned by the question's name, or by the end of the CNAME
// chain that starts there, count as data. A "no such name" or "no data"
// answer is conclusive only when the server speaks for the name: it is
// authoritative (AA) or recursive (RA). Everything else is inconclusive: a
// referral (no data, NS records in the authority section, AA clear), an
// answer from a server that is neither authoritative nor recursive, a
// question that is not the one asked, a failure code, a truncated or broken
// message.
//
// Pure functions; thread-safe.
#ifndef PLK_MAILDOMAIN_DNS_ANSWER_H_
#define PLK_MAILDOMAIN_DNS_ANSWER_H_

#include <cstddef>
#include <string_view>

namespace plk {

inline constexpr int kDnsTypeA = 1;
inline constexpr int kDnsTypeNs = 2;
inline constexpr int kDnsTypeCname = 5;
inline constexpr int kDnsTypeSoa = 6;
inline constexpr int kDnsTypeMx = 15;
inline constexpr int kDnsTypeAaaa = 28;

enum class DnsAnswerKind {
  kData,          // records of the asked type for the name
  kNoData,        // conclusive: the name exists without records of that type
  kNoSuchName,    // conclusive: NXDOMAIN
  kInconclusive,  // referral, mismatch, failure code, broken message, ...
};

struct DnsAnswer {
  DnsAnswerKind kind = DnsAnswerKind::kInconclusive;
  // For kData of an MX question: whether any MX has a target other than the
  // root (a null MX, "0 .", has the root). Only null MX records: false.
  bool usable_mx = false;
};

// Reads `message` (`length` bytes) as the answer to `name` (lower case,
// without the trailing dot), type `type`, class IN.
DnsAnswer ReadDnsAnswer(const unsigned char* message, std::size_t length, std::string_view name,
                        int type);

}  // namespace plk

#endif  // PLK_MAILDOMAIN_DNS_ANSWER_H_
