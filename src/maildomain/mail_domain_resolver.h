// MailDomainResolver: asks DNS, in bulk and asynchronously (c-ares), whether
// domains can receive mail.
//
// For each domain it asks for MX records first. A usable MX (any MX whose
// target is not the root ".", so not a null MX) means kCan; only null MX
// records mean kCannot; a name that does not exist (NXDOMAIN) means kCannot.
// Without MX records it asks for A, then for AAAA: an address means kCan
// (the implicit MX); no address under either means kCannot. The answers are
// read by ReadDnsAnswer (dns_answer.h): only records owned by the asked name
// (or the end of its CNAME chain) count, and "no" counts only from a server
// that is authoritative or recursive. Every other outcome - time-out,
// SERVFAIL, REFUSED, a referral, a broken answer, no network - means
// kUnknown, and so does an A failure followed by an AAAA without data.
//
// At most `parallel` queries are in flight at once. Each try waits
// `timeout_ms` and a question is tried `tries` times on each server, so a
// question costs at most timeout x tries per server. A query that fails
// because its connection broke (a TCP connection closed by the server, a
// refused port) is not charged for it: it is tried again alone, on a
// connection of its own, so that one bad answer cannot fail the others.
//
// A server that never answers: while no answer at all has come, once the
// first min(parallel, names) questions have failed (timed out, refused,
// connection errors, SERVFAIL), or any question has failed and timeout x
// tries has passed, the resolver gives up: every domain not yet answered is
// kUnknown (MailReason::kNotChecked) at once, and gave_up() says so.
//
// The servers are those of the system resolver configuration
// (/etc/resolv.conf), or those `server` names: a comma-separated list of
// "address" or "address:port", an IPv6 address in brackets when it has a
// port ("[::1]:53"), tried in turn. Host names are not accepted there: the
// resolver must not depend on a resolver.
//
// The caller passes only valid host names (IsMailHostName); the resolver
// never checks them again.
//
// Not thread-safe: one object belongs to one thread, and Resolve runs its
// whole event loop on the calling thread. The hooks are called on that
// thread.
#ifndef PLK_MAILDOMAIN_MAIL_DOMAIN_RESOLVER_H_
#define PLK_MAILDOMAIN_MAIL_DOMAIN_RESOLVER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "maildomain/mail_verdict.h"

namespace plk {

struct ResolverOptions {
  std::string server;  // comma-separated; empty: the system resolver configuration
  int parallel = 64;
  int timeout_ms = 2000;
  int tries = 2;
  // The system resolver configuration read when `server` is empty; empty:
  // /etc/resolv.conf.
  std::string resolv_conf{};
};

// The bounds the user's settings must keep (outside them the command line
// reports a usage error and the wizard refuses the value).
inline constexpr int kMinDnsTimeoutMs = 100;
inline constexpr int kMaxDnsTimeoutMs = 30000;
inline constexpr int kMinDnsTries = 1;
inline constexpr int kMaxDnsTries = 10;

// What the event loop asks and tells while it runs. Every member may be
// empty.
struct ResolveHooks {
  // Polled between network events (at least every 50 ms); true ends the
  // resolution at once, leaving the domains not yet answered kUnknown.
  std::function<bool()> stop;
  // While it returns true no new query starts; queries in flight go on, but
  // progress is not reported until it returns false again.
  std::function<bool()> paused;
  // After each domain that got its verdict: domains done, domains in all.
  std::function<void(std::size_t done, std::size_t total)> progress;
};

// A DnsServer text taken apart: family AF_INET or AF_INET6, the address in
// network order (4 or 16 bytes used) and the port (53 when none was given).
struct DnsServerAddress {
  int family = 0;
  unsigned char bytes[16] = {};
  int port = 53;
};

// Parses "address", "address:port", "[v6-address]" or "[v6-address]:port";
// false for anything else (a host name, a port outside 1 to 65535, an IPv6
// address whose last group could be read as a port, "::1:5354", which must
// be written "[::1]:5354" or "[::1:5354]", ...).
bool ParseDnsServer(const std::string& text, DnsServerAddress& out);

// Parses a comma-separated list of ParseDnsServer texts (blanks around the
// commas are allowed); false when any is invalid or the list is empty, with
// the offending entry in `bad`.
bool ParseDnsServerList(const std::string& text, std::vector<DnsServerAddress>& out,
                        std::string& bad);

// "127.0.0.1:53", "[::1]:5354".
std::string DnsServerText(const DnsServerAddress& address);

class MailDomainResolver {
 public:
  MailDomainResolver();
  ~MailDomainResolver();
  MailDomainResolver(const MailDomainResolver&) = delete;
  MailDomainResolver& operator=(const MailDomainResolver&) = delete;

  // Sets up the c-ares channels. False, with a message for the user in
  // `error`, when the server text is invalid or c-ares cannot start. Values
  // out of range are brought into range: parallel 1 to 4096, timeout
  // kMinDnsTimeoutMs to kMaxDnsTimeoutMs, tries kMinDnsTries to kMaxDnsTries.
  bool Init(const ResolverOptions& options, std::string& error);

  // Resolves every name; `verdicts` receives one verdict per name, in order.
  // Returns false when the stop hook ended it early, or when c-ares ran out
  // of memory (out_of_memory(); the unanswered names are kUnknown either
  // way), true otherwise, whatever the answers were.
  bool Resolve(const std::vector<std::string>& names, std::vector<MailVerdict>& verdicts,
               const ResolveHooks& hooks);

  // DNS queries sent by this object so far (each try of MX, A and AAAA
  // counts once per question).
  std::uint64_t queries() const { return queries_; }

  // Why each name of the last Resolve got its verdict, in order.
  const std::vector<MailReason>& reasons() const { return reasons_; }
  // Whether the last Resolve gave up on servers that did not answer.
  bool gave_up() const { return gave_up_; }
  // Whether the last Resolve ended because c-ares could not allocate memory.
  bool out_of_memory() const { return out_of_memory_; }
  // The servers asked, as "127.0.0.1:53, [::1]:53" (after Init).
  const std::string& servers() const { return servers_; }
  // False when the servers are the system's and its configuration names
  // none (c-ares then asks 127.0.0.1:53).
  bool servers_configured() const { return servers_configured_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t queries_ = 0;
  std::vector<MailReason> reasons_;
  bool gave_up_ = false;
  bool out_of_memory_ = false;
  std::string servers_;
  bool servers_configured_ = true;
};

}  // namespace plk

#endif  // PLK_MAILDOMAIN_MAIL_DOMAIN_RESOLVER_H_
