// MailDomainResolver: asks DNS, in bulk and asynchronously (c-ares), whether
// domains can receive mail.
//
// For each domain it asks for MX records first. A usable MX (any MX whose
// target is not the root ".", so not a null MX) means kCan; only null MX
// records mean kCannot; a name that does not exist (NXDOMAIN) means kCannot.
// Without MX records it asks for A, then for AAAA: an address means kCan
// (the implicit MX); no address under either means kCannot. Every other
// outcome - time-out, SERVFAIL, REFUSED, a broken answer, no network - means
// kUnknown, and so does an A failure followed by an AAAA without data.
//
// At most `parallel` queries are in flight at once; each try waits
// `timeout_ms` (c-ares doubles it for each further round over the servers)
// and a query is tried `tries` times. The servers are those of the system
// resolver configuration (/etc/resolv.conf), or the one `server` names:
// "address" or "address:port", an IPv6 address in brackets when it has a
// port ("[::1]:53"). Host names are not accepted there: the resolver must
// not depend on a resolver.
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
  std::string server;  // empty: the system resolver configuration
  int parallel = 64;
  int timeout_ms = 2000;
  int tries = 2;
};

// What the event loop asks and tells while it runs. Every member may be
// empty.
struct ResolveHooks {
  // Polled between network events (at least every 50 ms); true ends the
  // resolution at once, leaving the domains not yet answered kUnknown.
  std::function<bool()> stop;
  // While it returns true no new query starts; queries in flight go on.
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
// false for anything else (a host name, a port outside 1 to 65535, ...).
bool ParseDnsServer(const std::string& text, DnsServerAddress& out);

class MailDomainResolver {
 public:
  MailDomainResolver();
  ~MailDomainResolver();
  MailDomainResolver(const MailDomainResolver&) = delete;
  MailDomainResolver& operator=(const MailDomainResolver&) = delete;

  // Sets up the c-ares channel. False, with a message for the user in
  // `error`, when the server text is invalid or c-ares cannot start (for
  // example without any resolver configuration). Values out of range are
  // brought into range: parallel 1 to 4096, timeout 10 ms to 60 s, tries 1
  // to 10.
  bool Init(const ResolverOptions& options, std::string& error);

  // Resolves every name; `verdicts` receives one verdict per name, in order.
  // Returns false when the stop hook ended it early (the unanswered names
  // are then kUnknown), true otherwise, whatever the answers were.
  bool Resolve(const std::vector<std::string>& names, std::vector<MailVerdict>& verdicts,
               const ResolveHooks& hooks);

  // DNS queries sent by this object so far (each try of MX, A and AAAA
  // counts once per question).
  std::uint64_t queries() const { return queries_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t queries_ = 0;
};

}  // namespace plk

#endif  // PLK_MAILDOMAIN_MAIL_DOMAIN_RESOLVER_H_
