#include "maildomain/mail_domain_resolver.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace plk {
namespace {

constexpr int kClassIn = 1;
constexpr int kTypeA = 1;
constexpr int kTypeMx = 15;
constexpr int kTypeAaaa = 28;
// Longest wait in the event loop, so that the stop and pause hooks are
// looked at often enough.
constexpr int kMaxWaitMs = 50;

enum class Stage : std::uint8_t { kMx, kA, kAaaa };

bool LibraryReady() {
  static std::once_flag once;
  static int status = ARES_SUCCESS;
  std::call_once(once, [] { status = ares_library_init(ARES_LIB_INIT_ALL); });
  return status == ARES_SUCCESS;
}

bool ParsePort(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) {
    return false;
  }
  port = value;
  return true;
}

// Whether an MX answer holds a target other than the root (a null MX,
// "0 .", has the root as its target; c-ares gives the root as "").
enum class MxAnswer { kUsable, kOnlyNull, kNone, kBroken };

MxAnswer ReadMxAnswer(const unsigned char* answer, int length) {
  ares_mx_reply* replies = nullptr;
  const int status = ares_parse_mx_reply(answer, length, &replies);
  if (status == ARES_ENODATA) return MxAnswer::kNone;
  if (status != ARES_SUCCESS) return MxAnswer::kBroken;
  MxAnswer result = replies == nullptr ? MxAnswer::kNone : MxAnswer::kOnlyNull;
  for (const ares_mx_reply* mx = replies; mx != nullptr; mx = mx->next) {
    if (mx->host != nullptr && mx->host[0] != '\0' && std::strcmp(mx->host, ".") != 0) {
      result = MxAnswer::kUsable;
      break;
    }
  }
  ares_free_data(replies);
  return result;
}

// Whether an A or AAAA answer holds at least one address; false for an
// answer without one (for example only a CNAME) and for a broken answer.
bool HasAddress(Stage stage, const unsigned char* answer, int length) {
  hostent* host = nullptr;
  int count = 1;
  int status;
  if (stage == Stage::kA) {
    ares_addrttl ttl[1];
    status = ares_parse_a_reply(answer, length, &host, ttl, &count);
  } else {
    ares_addr6ttl ttl[1];
    status = ares_parse_aaaa_reply(answer, length, &host, ttl, &count);
  }
  if (host != nullptr) ares_free_hostent(host);
  return status == ARES_SUCCESS && count > 0;
}

// No answer at all for the question, as opposed to a failure.
bool NoSuchData(int status) { return status == ARES_ENODATA || status == ARES_ENOTFOUND; }

}  // namespace

bool ParseDnsServer(const std::string& text, DnsServerAddress& out) {
  std::string_view rest(text);
  std::string address;
  int port = 53;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return false;
    address = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':' || !ParsePort(rest.substr(1), port)) return false;
    }
    if (::inet_pton(AF_INET6, address.c_str(), out.bytes) != 1) return false;
    out.family = AF_INET6;
    out.port = port;
    return true;
  }
  const std::size_t first_colon = rest.find(':');
  if (first_colon != std::string_view::npos && rest.find(':', first_colon + 1) != rest.npos) {
    // More than one colon: a bare IPv6 address without a port.
    address = std::string(rest);
    if (::inet_pton(AF_INET6, address.c_str(), out.bytes) != 1) return false;
    out.family = AF_INET6;
    out.port = port;
    return true;
  }
  address = std::string(rest.substr(0, first_colon));
  if (first_colon != std::string_view::npos && !ParsePort(rest.substr(first_colon + 1), port)) {
    return false;
  }
  if (::inet_pton(AF_INET, address.c_str(), out.bytes) != 1) return false;
  out.family = AF_INET;
  out.port = port;
  return true;
}

struct MailDomainResolver::Impl {
  // One name on its way through MX, A and AAAA.
  struct Pending {
    Impl* impl = nullptr;
    std::size_t index = 0;
    Stage stage = Stage::kMx;
    bool a_failed = false;
  };

  ares_channel channel = nullptr;
  int parallel = 64;
  bool cancelling = false;

  // The run in progress.
  const std::vector<std::string>* names = nullptr;
  std::vector<MailVerdict>* verdicts = nullptr;
  std::vector<Pending> pending;
  std::size_t in_flight = 0;
  std::size_t done = 0;
  std::uint64_t* queries = nullptr;

  ~Impl() {
    if (channel != nullptr) {
      cancelling = true;
      ares_destroy(channel);
    }
  }

  void Ask(Pending& p) {
    const int type = p.stage == Stage::kMx ? kTypeMx : p.stage == Stage::kA ? kTypeA : kTypeAaaa;
    ++*queries;
    ares_query(channel, (*names)[p.index].c_str(), kClassIn, type, &Impl::OnAnswer, &p);
  }

  void Finish(Pending& p, MailVerdict verdict) {
    (*verdicts)[p.index] = verdict;
    --in_flight;
    ++done;
  }

  static void OnAnswer(void* arg, int status, int /*timeouts*/, unsigned char* answer, int length) {
    Pending& p = *static_cast<Pending*>(arg);
    Impl& impl = *p.impl;
    if (impl.verdicts == nullptr) return;  // the channel is being destroyed after a run
    if (impl.cancelling || status == ARES_ECANCELLED || status == ARES_EDESTRUCTION) {
      impl.Finish(p, MailVerdict::kUnknown);
      return;
    }
    switch (p.stage) {
      case Stage::kMx: {
        if (status == ARES_ENOTFOUND) return impl.Finish(p, MailVerdict::kCannot);
        MxAnswer mx = MxAnswer::kBroken;
        if (status == ARES_SUCCESS) {
          mx = ReadMxAnswer(answer, length);
        } else if (status == ARES_ENODATA) {
          mx = MxAnswer::kNone;
        }
        if (mx == MxAnswer::kUsable) return impl.Finish(p, MailVerdict::kCan);
        if (mx == MxAnswer::kOnlyNull) return impl.Finish(p, MailVerdict::kCannot);
        if (mx == MxAnswer::kBroken) return impl.Finish(p, MailVerdict::kUnknown);
        p.stage = Stage::kA;
        return impl.Ask(p);
      }
      case Stage::kA:
        if (status == ARES_SUCCESS && HasAddress(Stage::kA, answer, length)) {
          return impl.Finish(p, MailVerdict::kCan);
        }
        p.a_failed = status != ARES_SUCCESS && !NoSuchData(status);
        p.stage = Stage::kAaaa;
        return impl.Ask(p);
      case Stage::kAaaa:
        if (status == ARES_SUCCESS && HasAddress(Stage::kAaaa, answer, length)) {
          return impl.Finish(p, MailVerdict::kCan);
        }
        if ((status == ARES_SUCCESS || NoSuchData(status)) && !p.a_failed) {
          return impl.Finish(p, MailVerdict::kCannot);
        }
        return impl.Finish(p, MailVerdict::kUnknown);
    }
  }

  // Waits for the channel's sockets (at most kMaxWaitMs) and lets c-ares
  // read answers and handle time-outs.
  void Step() {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    pollfd fds[ARES_GETSOCK_MAXNUM];
    nfds_t count = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      const bool readable = ARES_GETSOCK_READABLE(bits, i);
      const bool writable = ARES_GETSOCK_WRITABLE(bits, i);
      if (!readable && !writable) continue;
      fds[count].fd = sockets[i];
      fds[count].events = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
      fds[count].revents = 0;
      ++count;
    }
    timeval max_wait{0, kMaxWaitMs * 1000};
    timeval wait{};
    const timeval* next = ares_timeout(channel, &max_wait, &wait);
    const int wait_ms =
        next == nullptr ? kMaxWaitMs : static_cast<int>(next->tv_sec * 1000 + next->tv_usec / 1000);
    const int ready = ::poll(fds, count, std::max(wait_ms, 0));
    bool processed = false;
    if (ready > 0) {
      for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        const bool in = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        const bool out = (fds[i].revents & POLLOUT) != 0;
        ares_process_fd(channel, in ? fds[i].fd : ARES_SOCKET_BAD,
                        out ? fds[i].fd : ARES_SOCKET_BAD);
        processed = true;
      }
    }
    // Time-outs are handled by every call; make one when no socket was ready.
    if (!processed) ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
  }
};

MailDomainResolver::MailDomainResolver() = default;
MailDomainResolver::~MailDomainResolver() = default;

bool MailDomainResolver::Init(const ResolverOptions& options, std::string& error) {
  impl_.reset();
  DnsServerAddress server;
  if (!options.server.empty() && !ParseDnsServer(options.server, server)) {
    error = "Invalid DNS server address: " + options.server;
    return false;
  }
  if (!LibraryReady()) {
    error = "The DNS resolver library could not be started";
    return false;
  }
  auto impl = std::make_unique<Impl>();
  impl->parallel = std::clamp(options.parallel, 1, 4096);

  ares_options ao{};
  int mask = ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
  // Names are asked exactly as given: no search domains, no HOSTALIASES.
  ao.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES;
  ao.timeout = std::clamp(options.timeout_ms, 10, 60000);
  ao.tries = std::clamp(options.tries, 1, 10);
  const int status = ares_init_options(&impl->channel, &ao, mask);
  if (status != ARES_SUCCESS) {
    impl->channel = nullptr;
    error = std::string("The DNS resolver could not be set up: ") + ares_strerror(status);
    return false;
  }
  if (!options.server.empty()) {
    ares_addr_port_node node{};
    node.family = server.family;
    if (server.family == AF_INET) {
      std::memcpy(&node.addr.addr4, server.bytes, 4);
    } else {
      std::memcpy(&node.addr.addr6, server.bytes, 16);
    }
    node.udp_port = server.port;
    node.tcp_port = server.port;
    const int set = ares_set_servers_ports(impl->channel, &node);
    if (set != ARES_SUCCESS) {
      error = std::string("The DNS server could not be set: ") + ares_strerror(set);
      return false;
    }
  }
  impl_ = std::move(impl);
  return true;
}

bool MailDomainResolver::Resolve(const std::vector<std::string>& names,
                                 std::vector<MailVerdict>& verdicts, const ResolveHooks& hooks) {
  verdicts.assign(names.size(), MailVerdict::kUnknown);
  if (!impl_ || names.empty()) return !(hooks.stop && hooks.stop());
  Impl& impl = *impl_;
  impl.names = &names;
  impl.verdicts = &verdicts;
  impl.pending.assign(names.size(), Impl::Pending{});
  impl.in_flight = 0;
  impl.done = 0;
  impl.cancelling = false;
  impl.queries = &queries_;

  std::size_t next = 0;
  std::size_t reported = 0;
  bool stopped = false;
  while (impl.done < names.size()) {
    if (hooks.stop && hooks.stop()) {
      stopped = true;
      impl.cancelling = true;
      ares_cancel(impl.channel);  // calls back every query in flight
      break;
    }
    const bool paused = hooks.paused && hooks.paused();
    while (!paused && next < names.size() &&
           impl.in_flight < static_cast<std::size_t>(impl.parallel)) {
      Impl::Pending& p = impl.pending[next];
      p.impl = &impl;
      p.index = next++;
      ++impl.in_flight;
      impl.Ask(p);  // may call back at once (for example without any server)
    }
    if (impl.in_flight == 0) {
      if (paused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
      impl.Step();
    }
    if (hooks.progress && impl.done != reported) {
      reported = impl.done;
      hooks.progress(impl.done, names.size());
    }
  }
  impl.names = nullptr;
  impl.verdicts = nullptr;
  return !stopped;
}

}  // namespace plk
