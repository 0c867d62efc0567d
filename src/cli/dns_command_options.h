// The --dns-* options of the subcommands that ask DNS whether domains can
// receive mail (filter, correct and report --check-mail-domains): the same
// options, checks and defaults for all of them.
//
// AddDnsOptions declares them on a subcommand; CheckDnsOptions, called when
// the job is filled, refuses an invalid --dns-server (also an empty one, or
// an IPv6 address with a port outside brackets) with a usage error and warns
// on standard error of every --dns-* option given while the check is off (it
// changes nothing then).
#ifndef PLK_CLI_DNS_COMMAND_OPTIONS_H_
#define PLK_CLI_DNS_COMMAND_OPTIONS_H_

#include <string>
#include <vector>

#include "app/text.h"

#include <CLI/CLI.hpp>

namespace plk {

struct DnsCommandOptions {
  std::string server;
  int parallel = 64;
  int timeout = 2000;
  int tries = 2;
  int cache_days = 7;
  int unknown_minutes = 60;
  bool refresh = false;
  std::vector<CLI::Option*> options;  // every --dns-* option, to warn of
  CLI::Option* server_option = nullptr;
};

// Declares the --dns-* options on `command`, their values going to `dns`
// (which keeps its values as the defaults shown).
void AddDnsOptions(CLI::App* command, DnsCommandOptions& dns);

// False with `error` set when --dns-server was given and is invalid; warns of
// --dns-* options given without the check (`check_on` false), naming
// `command_name` ("filter", "correct") and `check_option`.
bool CheckDnsOptions(const DnsCommandOptions& dns, bool check_on, const char* command_name,
                     const char* check_option, std::string& error);

// The --dns-* values with the DNS settings of `options` (an options struct
// with the fields dns_server, dns_parallel, ... of the filter) as defaults.
template <typename Options>
DnsCommandOptions DnsOptionsOf(const Options& options) {
  DnsCommandOptions dns;
  dns.server = Utf16ToUtf8(options.dns_server);
  dns.parallel = options.dns_parallel;
  dns.timeout = options.dns_timeout;
  dns.tries = options.dns_tries;
  dns.cache_days = options.dns_cache_days;
  dns.unknown_minutes = options.dns_unknown_minutes;
  dns.refresh = options.dns_refresh;
  return dns;
}

// Puts the --dns-* values into the DNS settings of `options`.
template <typename Options>
void CopyDnsOptions(const DnsCommandOptions& dns, Options& options) {
  options.dns_server = Utf8ToUtf16(dns.server);
  options.dns_parallel = dns.parallel;
  options.dns_timeout = dns.timeout;
  options.dns_tries = dns.tries;
  options.dns_cache_days = dns.cache_days;
  options.dns_unknown_minutes = dns.unknown_minutes;
  options.dns_refresh = dns.refresh;
}

}  // namespace plk

#endif  // PLK_CLI_DNS_COMMAND_OPTIONS_H_
