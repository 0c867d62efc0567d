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
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "maildomain/dns_answer.h"

namespace plk {
namespace {

constexpr int kClassIn = 1;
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

bool AllDecimal(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether the system resolver configuration names any server.
bool NamesAServer(const std::string& path) {
  std::ifstream in(path.empty() ? std::string("/etc/resolv.conf") : path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    if (line.compare(start, 10, "nameserver") == 0 && line.size() > start + 10 &&
        (line[start + 10] == ' ' || line[start + 10] == '\t') &&
        line.find_first_not_of(" \t", start + 10) != std::string::npos) {
      return true;
    }
  }
  return false;
}

int TypeOf(Stage stage) {
  return stage == Stage::kMx ? kDnsTypeMx : stage == Stage::kA ? kDnsTypeA : kDnsTypeAaaa;
}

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
    // More than one colon: a bare IPv6 address without a port. When its last
    // group could as well be a port ("::1:5354"), which was meant is unknown:
    // that form needs brackets.
    address = std::string(rest);
    const std::size_t last_colon = rest.rfind(':');
    unsigned char shorter[16];
    if (AllDecimal(rest.substr(last_colon + 1)) &&
        ::inet_pton(AF_INET6, std::string(rest.substr(0, last_colon)).c_str(), shorter) == 1) {
      return false;
    }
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

bool ParseDnsServerList(const std::string& text, std::vector<DnsServerAddress>& out,
                        std::string& bad) {
  out.clear();
  bad.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t first = item.find_first_not_of(" \t");
    const std::size_t last = item.find_last_not_of(" \t");
    item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
    DnsServerAddress address;
    if (!ParseDnsServer(item, address)) {
      bad = item;
      out.clear();
      return false;
    }
    out.push_back(address);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !out.empty();
}

std::string DnsServerText(const DnsServerAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(address.family, address.bytes, text, sizeof text);
  if (address.family == AF_INET6) {
    return "[" + std::string(text) + "]:" + std::to_string(address.port);
  }
  return std::string(text) + ":" + std::to_string(address.port);
}

struct MailDomainResolver::Impl {
  // One name on its way through MX, A and AAAA.
  struct Pending {
    Impl* impl = nullptr;
    std::size_t index = 0;
    Stage stage = Stage::kMx;
    bool a_failed = false;
    bool solo = false;  // on the channel for queries tried alone
    int tries_used = 0;
  };

  // `main` carries the bulk; `solo` one query at a time, for those whose
  // connection broke under them.
  ares_channel main = nullptr;
  ares_channel solo = nullptr;
  int parallel = 64;
  int tries = 2;
  int timeout_ms = 2000;
  bool cancelling = false;

  // The run in progress.
  const std::vector<std::string>* names = nullptr;
  std::vector<MailVerdict>* verdicts = nullptr;
  std::vector<MailReason>* reasons = nullptr;
  std::vector<Pending> pending;
  std::deque<Pending*> solo_queue;
  bool solo_busy = false;
  std::size_t in_flight = 0;
  std::size_t done = 0;
  std::uint64_t* queries = nullptr;
  // Whether any server sent any answer in this run, and how many questions
  // failed without one.
  bool answered = false;
  std::size_t failed = 0;
  bool out_of_memory = false;  // c-ares could not allocate: the run ends

  ~Impl() {
    cancelling = true;
    if (main != nullptr) ares_destroy(main);
    if (solo != nullptr) ares_destroy(solo);
  }

  void Send(ares_channel channel, Pending& p) {
    unsigned char* query = nullptr;
    int length = 0;
    ++*queries;
    // Recursion desired: a recursive server follows the delegations itself.
    const int made = ares_create_query((*names)[p.index].c_str(), kClassIn, TypeOf(p.stage), 0, 1,
                                       &query, &length, 0);
    if (made != ARES_SUCCESS) {
      if (made == ARES_ENOMEM) out_of_memory = true;
      Finish(p, MailVerdict::kUnknown,
             made == ARES_ENOMEM ? MailReason::kNotChecked : MailReason::kNotAnswered);
      return;
    }
    ares_send(channel, query, length, &Impl::OnAnswer, &p);
    ares_free_string(query);
  }

  // Asks the question of the name's current stage, on the bulk channel.
  void Ask(Pending& p) {
    p.solo = false;
    p.tries_used = 0;
    Send(main, p);
  }

  void QueueSolo(Pending& p) {
    p.solo = true;
    solo_queue.push_back(&p);
  }

  // Starts the next query waiting to be tried alone, when none is running.
  void PumpSolo() {
    if (solo_busy || solo_queue.empty()) return;
    Pending& p = *solo_queue.front();
    solo_queue.pop_front();
    solo_busy = true;
    Send(solo, p);
  }

  void Finish(Pending& p, MailVerdict verdict, MailReason reason) {
    (*verdicts)[p.index] = verdict;
    (*reasons)[p.index] = reason;
    --in_flight;
    ++done;
  }

  // The question of the current stage ended without an answer.
  void Failed(Pending& p) {
    ++failed;
    Next(p, DnsAnswer{});
  }

  // Goes on with the answer to the current stage's question.
  void Next(Pending& p, const DnsAnswer& answer) {
    const DnsAnswerKind kind = answer.kind;
    const bool no = kind == DnsAnswerKind::kNoData || kind == DnsAnswerKind::kNoSuchName;
    switch (p.stage) {
      case Stage::kMx:
        if (kind == DnsAnswerKind::kData) {
          return answer.usable_mx ? Finish(p, MailVerdict::kCan, MailReason::kMx)
                                  : Finish(p, MailVerdict::kCannot, MailReason::kNullMx);
        }
        if (kind == DnsAnswerKind::kNoSuchName) {
          return Finish(p, MailVerdict::kCannot, MailReason::kNoSuchDomain);
        }
        if (kind == DnsAnswerKind::kInconclusive) {
          return Finish(p, MailVerdict::kUnknown, MailReason::kNotAnswered);
        }
        p.stage = Stage::kA;
        return Ask(p);
      case Stage::kA:
        if (kind == DnsAnswerKind::kData) return Finish(p, MailVerdict::kCan, MailReason::kAddress);
        p.a_failed = !no;
        p.stage = Stage::kAaaa;
        return Ask(p);
      case Stage::kAaaa:
        if (kind == DnsAnswerKind::kData) return Finish(p, MailVerdict::kCan, MailReason::kAddress);
        if (no && !p.a_failed) return Finish(p, MailVerdict::kCannot, MailReason::kNoMailRecords);
        return Finish(p, MailVerdict::kUnknown, MailReason::kNotAnswered);
    }
  }

  static void OnAnswer(void* arg, int status, int /*timeouts*/, unsigned char* answer, int length) {
    Pending& p = *static_cast<Pending*>(arg);
    Impl& impl = *p.impl;
    if (impl.verdicts == nullptr) return;  // the channel is being destroyed after a run
    if (p.solo) impl.solo_busy = false;
    if (impl.cancelling || status == ARES_ECANCELLED || status == ARES_EDESTRUCTION) {
      impl.Finish(p, MailVerdict::kUnknown, MailReason::kNotChecked);
      return;
    }
    if (status == ARES_ENOMEM) {
      // Not an answer about the domain: the run ends (Resolve).
      impl.out_of_memory = true;
      impl.Finish(p, MailVerdict::kUnknown, MailReason::kNotChecked);
      return;
    }
    switch (status) {
      case ARES_SUCCESS:
        impl.answered = true;
        return impl.Next(p, ReadDnsAnswer(answer, static_cast<std::size_t>(std::max(length, 0)),
                                          (*impl.names)[p.index], TypeOf(p.stage)));
      case ARES_ETIMEOUT:
        if (++p.tries_used < impl.tries) {
          if (p.solo) {
            impl.solo_queue.push_front(&p);
          } else {
            impl.Send(impl.main, p);
          }
          return;
        }
        return impl.Failed(p);
      case ARES_ECONNREFUSED:
        // The connection broke, maybe for another query on it: try again
        // alone, and charge a try only for what fails there.
        if (!p.solo) {
          impl.QueueSolo(p);
          return;
        }
        if (++p.tries_used < impl.tries) {
          impl.solo_queue.push_front(&p);
          return;
        }
        return impl.Failed(p);
      default:  // SERVFAIL, REFUSED, a broken answer, ...
        return impl.Failed(p);
    }
  }

  // Adds the sockets `channel` waits for to `fds`.
  static void AddSockets(ares_channel channel, std::vector<pollfd>& fds) {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      const bool readable = ARES_GETSOCK_READABLE(bits, i);
      const bool writable = ARES_GETSOCK_WRITABLE(bits, i);
      if (!readable && !writable) continue;
      fds.push_back(
          {sockets[i], static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0)), 0});
    }
  }

  // Waits for the channels' sockets (at most kMaxWaitMs) and lets c-ares
  // read answers and handle time-outs.
  void Step() {
    std::vector<pollfd> fds;
    AddSockets(main, fds);
    const std::size_t main_count = fds.size();
    AddSockets(solo, fds);
    timeval max_wait{0, kMaxWaitMs * 1000};
    timeval wait_main{};
    timeval wait_solo{};
    const timeval* next = ares_timeout(main, &max_wait, &wait_main);
    next = ares_timeout(solo, const_cast<timeval*>(next), &wait_solo);
    const int wait_ms =
        next == nullptr ? kMaxWaitMs : static_cast<int>(next->tv_sec * 1000 + next->tv_usec / 1000);
    const int ready = ::poll(fds.data(), fds.size(), std::max(wait_ms, 0));
    bool processed_main = false;
    bool processed_solo = false;
    if (ready > 0) {
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        const bool in = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        const bool out = (fds[i].revents & POLLOUT) != 0;
        const bool is_main = i < main_count;
        ares_process_fd(is_main ? main : solo, in ? fds[i].fd : ARES_SOCKET_BAD,
                        out ? fds[i].fd : ARES_SOCKET_BAD);
        (is_main ? processed_main : processed_solo) = true;
      }
    }
    // Time-outs are handled by every call; make one when no socket was ready.
    if (!processed_main) ares_process_fd(main, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    if (!processed_solo) ares_process_fd(solo, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
  }

  // Ends every query still running or waiting (their names stay kUnknown).
  void CancelAll() {
    cancelling = true;
    ares_cancel(main);  // calls back every query in flight
    ares_cancel(solo);
    for (Pending* p : solo_queue) Finish(*p, MailVerdict::kUnknown, MailReason::kNotChecked);
    solo_queue.clear();
    solo_busy = false;
  }
};

MailDomainResolver::MailDomainResolver() = default;
MailDomainResolver::~MailDomainResolver() = default;

namespace {

// A channel asking `servers` (none: the system configuration).
int MakeChannel(ares_channel* channel, const ResolverOptions& options,
                const std::vector<DnsServerAddress>& servers) {
  ares_options ao{};
  int mask = ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
  // Names are asked exactly as given: no search domains, no HOSTALIASES.
  ao.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES;
  ao.timeout = std::clamp(options.timeout_ms, kMinDnsTimeoutMs, kMaxDnsTimeoutMs);
  // One try a server here: the tries are counted by the resolver, so that
  // c-ares does not double the wait for each further round.
  ao.tries = 1;
  std::string resolv_conf = options.resolv_conf;
  if (!resolv_conf.empty()) {
    mask |= ARES_OPT_RESOLVCONF;
    ao.resolvconf_path = resolv_conf.data();
  }
  int status = ares_init_options(channel, &ao, mask);
  if (status != ARES_SUCCESS) {
    *channel = nullptr;
    return status;
  }
  if (servers.empty()) return ARES_SUCCESS;
  std::vector<ares_addr_port_node> nodes(servers.size());
  for (std::size_t i = 0; i < servers.size(); ++i) {
    ares_addr_port_node& node = nodes[i];
    node.next = i + 1 < servers.size() ? &nodes[i + 1] : nullptr;
    node.family = servers[i].family;
    if (servers[i].family == AF_INET) {
      std::memcpy(&node.addr.addr4, servers[i].bytes, 4);
    } else {
      std::memcpy(&node.addr.addr6, servers[i].bytes, 16);
    }
    node.udp_port = servers[i].port;
    node.tcp_port = servers[i].port;
  }
  return ares_set_servers_ports(*channel, nodes.data());
}

// The servers a channel asks, as text.
std::string ServersOf(ares_channel channel) {
  ares_addr_port_node* nodes = nullptr;
  if (ares_get_servers_ports(channel, &nodes) != ARES_SUCCESS) return {};
  std::string text;
  for (const ares_addr_port_node* n = nodes; n != nullptr; n = n->next) {
    DnsServerAddress address;
    address.family = n->family;
    std::memcpy(address.bytes, &n->addr, n->family == AF_INET ? 4 : 16);
    address.port = n->udp_port != 0 ? n->udp_port : 53;
    if (!text.empty()) text += ", ";
    text += DnsServerText(address);
  }
  ares_free_data(nodes);
  return text;
}

}  // namespace

bool MailDomainResolver::Init(const ResolverOptions& options, std::string& error) {
  impl_.reset();
  std::vector<DnsServerAddress> servers;
  std::string bad;
  if (!options.server.empty() && !ParseDnsServerList(options.server, servers, bad)) {
    error = "Invalid DNS server address: " + (bad.empty() ? options.server : bad);
    return false;
  }
  if (!LibraryReady()) {
    error = "The DNS resolver library could not be started";
    return false;
  }
  auto impl = std::make_unique<Impl>();
  impl->parallel = std::clamp(options.parallel, 1, 4096);
  impl->tries = std::clamp(options.tries, kMinDnsTries, kMaxDnsTries);
  impl->timeout_ms = std::clamp(options.timeout_ms, kMinDnsTimeoutMs, kMaxDnsTimeoutMs);
  for (ares_channel* channel : {&impl->main, &impl->solo}) {
    const int status = MakeChannel(channel, options, servers);
    if (status != ARES_SUCCESS) {
      error = std::string("The DNS resolver could not be set up: ") + ares_strerror(status);
      return false;
    }
  }
  servers_ = ServersOf(impl->main);
  servers_configured_ = !options.server.empty() || NamesAServer(options.resolv_conf);
  impl_ = std::move(impl);
  return true;
}

bool MailDomainResolver::Resolve(const std::vector<std::string>& names,
                                 std::vector<MailVerdict>& verdicts, const ResolveHooks& hooks) {
  verdicts.assign(names.size(), MailVerdict::kUnknown);
  reasons_.assign(names.size(), MailReason::kNotChecked);
  gave_up_ = false;
  out_of_memory_ = false;
  if (!impl_ || names.empty()) return !(hooks.stop && hooks.stop());
  Impl& impl = *impl_;
  impl.names = &names;
  impl.verdicts = &verdicts;
  impl.reasons = &reasons_;
  impl.pending.assign(names.size(), Impl::Pending{});
  impl.solo_queue.clear();
  impl.solo_busy = false;
  impl.in_flight = 0;
  impl.done = 0;
  impl.cancelling = false;
  impl.answered = false;
  impl.failed = 0;
  impl.out_of_memory = false;
  impl.queries = &queries_;

  // While nothing has answered: how many failed questions, or how long,
  // make the servers count as dead.
  const std::size_t dead_after = std::min(names.size(), static_cast<std::size_t>(impl.parallel));
  const auto start = std::chrono::steady_clock::now();
  const auto dead_time = std::chrono::milliseconds(std::int64_t{impl.timeout_ms} * impl.tries);

  std::size_t next = 0;
  std::size_t reported = 0;
  bool stopped = false;
  for (;;) {
    if (hooks.stop && hooks.stop()) {
      stopped = true;
      impl.CancelAll();
      break;
    }
    if (impl.out_of_memory) {
      out_of_memory_ = true;
      impl.CancelAll();
      break;
    }
    if (impl.done == names.size()) {
      // Answered while paused: the end waits for the pause to end too, so
      // that the bar does not jump while the user is asked something.
      if (!(hooks.paused && hooks.paused())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (!impl.answered && impl.failed > 0 &&
        (impl.failed >= dead_after || std::chrono::steady_clock::now() - start >= dead_time)) {
      gave_up_ = true;
      impl.CancelAll();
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
    impl.PumpSolo();
    if (impl.in_flight == 0) {
      if (paused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
      impl.Step();
    }
    // While paused the bar holds still, though answers in flight are taken.
    if (hooks.progress && impl.done != reported && !paused) {
      reported = impl.done;
      hooks.progress(impl.done, names.size());
    }
  }
  // Every question failed and none was answered: the servers gave nothing,
  // even when the list ended before the resolver could give up on them.
  if (!stopped && !impl.answered && impl.failed > 0) gave_up_ = true;
  if (hooks.progress && !stopped && !out_of_memory_ && reported != names.size()) {
    hooks.progress(names.size(), names.size());
  }
  impl.names = nullptr;
  impl.verdicts = nullptr;
  impl.reasons = nullptr;
  return !stopped && !out_of_memory_;
}

}  // namespace plk
