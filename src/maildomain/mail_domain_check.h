// MailDomainCheck: the verdict for each of a list's domains, from the
// host-name check, the cache of earlier answers and, for the rest, DNS.
//
// For each domain: a name that is no valid host name (IsMailHostName) is
// kCannot without any query; a cached answer of the same servers young
// enough is taken as it is (kCan and kCannot for `cache_days`, kUnknown for
// `unknown_minutes`); every other domain is asked about
// (MailDomainResolver). The new answers are added to the cache, which is
// then saved; kUnknown only when `unknown_minutes` is above 0, and never the
// domains left unasked because the servers did not answer. With
// `cache_days` 0 or less the cache is neither read nor written; with
// `refresh` it is not read, but written.
//
// Not thread-safe: one object belongs to one thread; Run calls the hooks on
// that thread. Failures are values: Init reports a bad server setting;
// Run's result tells whether it was stopped, and the tally whether the cache
// could be written.
#ifndef PLK_MAILDOMAIN_MAIL_DOMAIN_CHECK_H_
#define PLK_MAILDOMAIN_MAIL_DOMAIN_CHECK_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "maildomain/mail_domain_cache.h"
#include "maildomain/mail_domain_resolver.h"
#include "maildomain/mail_verdict.h"

namespace plk {

struct MailDomainCheckOptions {
  ResolverOptions resolver;
  int cache_days = 7;
  int unknown_minutes = 60;
  bool refresh = false;  // ask every domain again
  // Empty: MailDomainCache::DefaultPath().
  std::filesystem::path cache_path;
};

struct MailDomainTally {
  std::size_t can = 0;
  std::size_t cannot = 0;
  std::size_t unknown = 0;
  std::size_t from_cache = 0;
  std::size_t asked = 0;    // domains sent to DNS
  std::size_t invalid = 0;  // not host names: kCannot without a query
  std::uint64_t queries = 0;
  bool gave_up = false;        // the servers did not answer: the rest left unasked
  bool out_of_memory = false;  // the resolver ran out of memory: the run ended
  bool cache_used = false;
  bool cache_damaged = false;  // the file was ignored and is being rebuilt
  bool cache_unsafe = false;   // the file could not be trusted; it is being rebuilt
  bool cache_saved = false;    // false also when the cache was not used
};

// Why a domain got its verdict, and when a cached answer was taken.
struct MailDomainDetail {
  MailReason reason = MailReason::kNotAnswered;
  bool cached = false;
  std::int64_t cached_time = 0;  // unix seconds
};

class MailDomainCheck {
 public:
  // False, with a message in `error`, when the resolver cannot be set up
  // (an invalid server address, no resolver configuration).
  bool Init(const MailDomainCheckOptions& options, std::string& error);

  // `domains`: distinct, lower case. `verdicts` receives one verdict per
  // domain, in order, and `details` (may be null) why. The progress hook
  // counts domains, those answered by the checks and the cache included.
  // Returns false when the stop hook ended the run, or when the resolver ran
  // out of memory (tally.out_of_memory); what was answered until then is
  // still cached.
  bool Run(const std::vector<std::string>& domains, std::vector<MailVerdict>& verdicts,
           const ResolveHooks& hooks, MailDomainTally& tally,
           std::vector<MailDomainDetail>* details = nullptr);

  const std::filesystem::path& cache_path() const { return cache_path_; }
  // The servers asked (MailDomainResolver::servers) and whether any was
  // configured (MailDomainResolver::servers_configured).
  const std::string& servers() const { return resolver_.servers(); }
  bool servers_configured() const { return resolver_.servers_configured(); }

 private:
  MailDomainCheckOptions options_;
  std::filesystem::path cache_path_;
  std::string cache_servers_;  // who answers, as the cache names it
  MailDomainResolver resolver_;
};

}  // namespace plk

#endif  // PLK_MAILDOMAIN_MAIL_DOMAIN_CHECK_H_
