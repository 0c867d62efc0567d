/*
 * Ties the DNS flags of a subcommand to one DnsCommandOptions and later judges what was typed.
 * Parsing writes the values straight into that struct, and the option pointers stored beside them
 * tell the check which flags were given. So the order is declare, parse, check. Numeric ranges are
 * enforced while parsing; the server text is left to the check.
 */
#include "cli/dns_command_options.h"

#include <cstdio>

#include "maildomain/mail_domain_resolver.h"

namespace plk {

// The parser keeps references to the fields of `dns`, so the struct must stay alive and in place
// until parsing is over. Defaults must be set before this call, because capture_default_str takes
// the field's value at that moment.
void AddDnsOptions(CLI::App* command, DnsCommandOptions& dns) {
  dns.server_option =
      command
          ->add_option("--dns-server", dns.server,
                       "The DNS servers to ask, tried in turn: ADDRESS or ADDRESS:PORT, an IPv6 "
                       "address with a port as [ADDRESS]:PORT, several separated by commas "
                       "(default: the system's resolvers)")
          ->type_name("ADDRESSES");
  dns.options.push_back(dns.server_option);
  dns.options.push_back(
      command->add_option("--dns-parallel", dns.parallel, "DNS queries in flight at once")
          ->check(CLI::Range(1, 4096))
          ->capture_default_str());
  dns.options.push_back(
      command
          ->add_option("--dns-timeout", dns.timeout, "Milliseconds to wait for each try of a query")
          ->type_name("MS")
          ->check(CLI::Range(kMinDnsTimeoutMs, kMaxDnsTimeoutMs))
          ->capture_default_str());
  dns.options.push_back(
      command
          ->add_option("--dns-tries", dns.tries,
                       "Tries of each query on each server; a query waits at most MS times "
                       "this")
          ->check(CLI::Range(kMinDnsTries, kMaxDnsTries))
          ->capture_default_str());
  dns.options.push_back(command
                            ->add_option("--dns-cache-days", dns.cache_days,
                                         "Days an answer is taken from the cache; 0: no cache")
                            ->type_name("DAYS")
                            ->check(CLI::Range(0, 36500))
                            ->capture_default_str());
  // The upper limit of 10080 minutes is seven days.
  dns.options.push_back(
      command
          ->add_option("--dns-unknown-minutes", dns.unknown_minutes,
                       "Minutes a domain that got no answer is not asked again; 0: always ask "
                       "again")
          ->type_name("MINUTES")
          ->check(CLI::Range(0, 10080))
          ->capture_default_str());
  dns.options.push_back(command->add_flag(
      "--dns-refresh", dns.refresh,
      "Check again: ask every domain, whatever the cache holds (the answers are still cached)"));
}

bool CheckDnsOptions(const DnsCommandOptions& dns, bool check_on, const char* command_name,
                     const char* check_option, std::string& error) {
  // count() separates a typed value from a default: an empty default passes, while an explicit
  // empty argument is refused.
  if (dns.server_option->count() > 0) {
    std::vector<DnsServerAddress> servers;
    std::string bad;
    // The parsed list serves only this verdict and is dropped; CopyDnsOptions hands on the text
    // itself.
    if (!ParseDnsServerList(dns.server, servers, bad)) {
      error = dns.server.empty()
                  ? "--dns-server: no address given (leave the option out for the system's "
                    "resolvers)"
                  : "--dns-server: invalid DNS server address '" + bad +
                        "' (an IPv6 address with a port needs brackets: [::1]:5353)";
      return false;
    }
  }
  // Comes after the server check, so a malformed address is refused even while the check is off.
  if (!check_on) {
    for (const CLI::Option* option : dns.options) {
      // Goes by presence, not value: typing `--dns-tries 2` warns even when 2 is the default.
      if (option->count() > 0) {
        std::fprintf(stderr, "plk-cli %s: warning: %s has no effect without %s\n", command_name,
                     option->get_name().c_str(), check_option);
      }
    }
  }
  return true;
}

}  // namespace plk
