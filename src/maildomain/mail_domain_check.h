// MailDomainCheck: the verdict for each of a list's domains, from the
// host-name check, the cache of earlier answers and, for the rest, DNS.
//
// For each domain: a name that is no valid host name (IsMailHostName) is
// kCannot without any query; a cached answer young enough is taken as it
// is; every other domain is asked about (MailDomainResolver). The new kCan
// and kCannot answers are added to the cache, which is then saved; kUnknown
// is never cached. With `cache_days` 0 or less the cache is neither read nor
// written.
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
  // Empty: MailDomainCache::DefaultPath().
  std::filesystem::path cache_path;
};

struct MailDomainTally {
  std::size_t can = 0;
  std::size_t cannot = 0;
  std::size_t unknown = 0;
  std::size_t from_cache = 0;
  std::size_t invalid = 0;  // not host names: kCannot without a query
  std::uint64_t queries = 0;
  bool cache_used = false;
  bool cache_damaged = false;  // the file was ignored and is being rebuilt
  bool cache_saved = false;    // false also when the cache was not used
};

class MailDomainCheck {
 public:
  // False, with a message in `error`, when the resolver cannot be set up
  // (an invalid server address, no resolver configuration).
  bool Init(const MailDomainCheckOptions& options, std::string& error);

  // `domains`: distinct, lower case. `verdicts` receives one verdict per
  // domain, in order. The progress hook counts domains, those answered by
  // the checks and the cache included. Returns false when the stop hook ended
  // the run; what was answered until then is still cached.
  bool Run(const std::vector<std::string>& domains, std::vector<MailVerdict>& verdicts,
           const ResolveHooks& hooks, MailDomainTally& tally);

  const std::filesystem::path& cache_path() const { return cache_path_; }

 private:
  MailDomainCheckOptions options_;
  std::filesystem::path cache_path_;
  MailDomainResolver resolver_;
};

}  // namespace plk

#endif  // PLK_MAILDOMAIN_MAIL_DOMAIN_CHECK_H_
