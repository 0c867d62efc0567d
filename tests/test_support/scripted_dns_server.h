// A small DNS server of the tests' own on 127.0.0.1 (UDP and TCP on the same
// port), answering from a table of names, with the misbehaviours real
// servers show: referrals, records owned by another name, silence, SERVFAIL,
// answers truncated over UDP, TCP connections closed under a query. It
// speaks as an authoritative server (AA set, RA clear), as a recursive one
// (RA set, AA clear) or as one that is neither (a cache speaking out of turn,
// both clear), as the test chooses.
//
// Names not in the table get NXDOMAIN. A name's CNAME is answered with the
// CNAME record followed by the target's records of the asked type (the
// target in the table) or NXDOMAIN (not in it).
//
// Set the table before Start; the server runs on a thread of its own until
// it is destroyed. Only loopback traffic: it binds 127.0.0.1.
#ifndef PLK_TESTS_TEST_SUPPORT_SCRIPTED_DNS_SERVER_H_
#define PLK_TESTS_TEST_SUPPORT_SCRIPTED_DNS_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plk::testing {

class ScriptedDnsServer {
 public:
  enum class Kind {
    kAnswer,    // the records below
    kReferral,  // NOERROR, no answer, NS in the authority section, AA clear
    kSilent,    // no answer at all
    kServFail,  // SERVFAIL
    kTcpClose,  // over UDP truncated; over TCP the connection is closed
  };
  struct Name {
    Kind kind = Kind::kAnswer;
    std::vector<std::pair<int, std::string>> mx{};  // preference, target ("": the root)
    bool a = false;
    bool aaaa = false;
    std::string cname{};     // answered as a CNAME to this name
    std::string mx_owner{};  // MX records owned by this name instead
    bool truncate = false;   // over UDP truncated, over TCP answered
  };
  enum class Role { kAuthoritative, kRecursive, kNeither };

  explicit ScriptedDnsServer(Role role = Role::kAuthoritative) : role_(role) {}
  ~ScriptedDnsServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (udp_ >= 0) ::close(udp_);
    if (tcp_ >= 0) ::close(tcp_);
  }
  ScriptedDnsServer(const ScriptedDnsServer&) = delete;
  ScriptedDnsServer& operator=(const ScriptedDnsServer&) = delete;

  void Set(const std::string& name, Name entry) { names_[name] = std::move(entry); }
  // Every query unanswered, whatever the table holds.
  void SetSilent(bool silent) { silent_ = silent; }

  // Binds UDP and TCP on one free port and starts serving. False when no
  // port could be had.
  bool Start() {
    for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
      udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof addr;
      if (::bind(udp_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
          ::getsockname(udp_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        ::close(udp_);
        udp_ = -1;
        continue;
      }
      tcp_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const int one = 1;
      ::setsockopt(tcp_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      if (::bind(tcp_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
          ::listen(tcp_, 16) != 0) {
        ::close(udp_);
        ::close(tcp_);
        udp_ = tcp_ = -1;
        continue;
      }
      port_ = ntohs(addr.sin_port);
    }
    if (port_ == 0) return false;
    thread_ = std::thread([this] { Serve(); });
    return true;
  }

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Queries received so far, over UDP and TCP.
  int queries() const { return queries_; }

 private:
  struct Connection {
    int fd;
    std::string in;
  };

  void Serve() {
    std::vector<Connection> connections;
    while (!stop_) {
      std::vector<pollfd> fds = {{udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
      for (const Connection& c : connections) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents != 0) ServeUdp();
      if (fds[1].revents != 0) {
        const int fd = ::accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) connections.push_back({fd, {}});
      }
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        Connection& c = connections[i - 2];
        if (!ServeTcp(c)) {
          ::close(c.fd);
          c.fd = -1;
        }
      }
      std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
    }
    for (const Connection& c : connections) ::close(c.fd);
  }

  void ServeUdp() {
    unsigned char packet[1500];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n =
        ::recvfrom(udp_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 12) return;
    ++queries_;
    std::string reply;
    if (!Answer(std::string(reinterpret_cast<char*>(packet), static_cast<std::size_t>(n)), false,
                reply)) {
      return;
    }
    ::sendto(udp_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
  }

  // False: close the connection.
  bool ServeTcp(Connection& c) {
    char buffer[4096];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    c.in.append(buffer, static_cast<std::size_t>(n));
    while (c.in.size() >= 2) {
      const std::size_t size =
          (static_cast<unsigned char>(c.in[0]) << 8) | static_cast<unsigned char>(c.in[1]);
      if (c.in.size() < 2 + size) break;
      const std::string query = c.in.substr(2, size);
      c.in.erase(0, 2 + size);
      ++queries_;
      std::string reply;
      if (Lookup(QuestionName(query)).kind == Kind::kTcpClose) {
        // Let the other queries sent on this connection arrive, so that the
        // close breaks them too.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
      }
      if (!Answer(query, true, reply)) continue;
      const std::string framed = std::string{static_cast<char>(reply.size() >> 8),
                                             static_cast<char>(reply.size() & 0xFF)} +
                                 reply;
      if (::send(c.fd, framed.data(), framed.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(framed.size())) {
        return false;
      }
    }
    return true;
  }

  static std::string QuestionName(const std::string& query) {
    std::string name;
    std::size_t at = 12;
    while (at < query.size()) {
      const std::size_t len = static_cast<unsigned char>(query[at]);
      if (len == 0 || at + 1 + len > query.size()) break;
      if (!name.empty()) name.push_back('.');
      for (std::size_t i = 0; i < len; ++i) {
        char ch = query[at + 1 + i];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        name.push_back(ch);
      }
      at += 1 + len;
    }
    return name;
  }

  const Name& Lookup(const std::string& name) const {
    static const Name kMissing{Kind::kAnswer, {}, false, false, "\x01missing", {}, false};
    const auto it = names_.find(name);
    return it == names_.end() ? kMissing : it->second;
  }

  static void PutName(std::string& out, const std::string& name) {
    std::size_t start = 0;
    while (start < name.size()) {
      std::size_t dot = name.find('.', start);
      if (dot == std::string::npos) dot = name.size();
      out.push_back(static_cast<char>(dot - start));
      out.append(name, start, dot - start);
      start = dot + 1;
    }
    out.push_back('\0');
  }
  static void Put16(std::string& out, int value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
  }
  static void PutRecord(std::string& out, const std::string& owner, int type,
                        const std::string& data) {
    PutName(out, owner);
    Put16(out, type);
    Put16(out, 1);
    out.append({0, 0, 0, 60});
    Put16(out, static_cast<int>(data.size()));
    out.append(data);
  }

  // The records of `type` that `name` holds, appended; false when it does
  // not exist.
  bool AddRecords(std::string& out, int& count, const std::string& name, int type) const {
    const auto it = names_.find(name);
    if (it == names_.end()) return false;
    const Name& entry = it->second;
    if (type == 15) {
      for (const auto& [preference, target] : entry.mx) {
        std::string data;
        Put16(data, preference);
        PutName(data, target);
        PutRecord(out, entry.mx_owner.empty() ? name : entry.mx_owner, 15, data);
        ++count;
      }
    }
    if (type == 1 && entry.a) {
      PutRecord(out, name, 1, std::string("\xC0\x00\x02\x01", 4));
      ++count;
    }
    if (type == 28 && entry.aaaa) {
      PutRecord(out, name, 28, std::string("\x20\x01\x0d\xb8", 4) + std::string(11, '\0') + "\x01");
      ++count;
    }
    return true;
  }

  // The reply to `query`; false: none.
  bool Answer(const std::string& query, bool tcp, std::string& reply) const {
    if (silent_) return false;
    const std::string name = QuestionName(query);
    std::size_t question_end = 12;
    while (question_end < query.size() && query[question_end] != 0) {
      question_end += 1 + static_cast<unsigned char>(query[question_end]);
    }
    question_end += 5;
    if (question_end > query.size()) return false;
    const int type = (static_cast<unsigned char>(query[question_end - 4]) << 8) |
                     static_cast<unsigned char>(query[question_end - 3]);
    const Name& entry = Lookup(name);
    if (entry.kind == Kind::kSilent) return false;

    const bool authoritative = role_ == Role::kAuthoritative;
    int rcode = 0;
    bool aa = authoritative;
    bool truncated = false;
    int answers = 0;
    int authority = 0;
    std::string body;
    std::string authority_body;
    if (entry.kind == Kind::kServFail) {
      rcode = 2;
      aa = false;
    } else if (entry.kind == Kind::kReferral) {
      aa = false;
      PutRecord(authority_body, name, 2, [] {
        std::string data;
        PutName(data, "ns.lame.invalid");
        return data;
      }());
      authority = 1;
    } else if (!tcp && (entry.truncate || entry.kind == Kind::kTcpClose)) {
      truncated = true;
    } else if (!entry.cname.empty() && entry.cname[0] != '\x01') {
      std::string data;
      PutName(data, entry.cname);
      PutRecord(body, name, 5, data);
      answers = 1;
      if (!AddRecords(body, answers, entry.cname, type)) rcode = 3;
    } else if (!AddRecords(body, answers, name, type)) {
      rcode = 3;
    }
    // A negative answer carries the zone's SOA, as authoritative ones do.
    if (entry.kind == Kind::kAnswer && !truncated &&
        answers == (entry.cname.empty() || entry.cname[0] == '\x01' ? 0 : 1)) {
      std::string data;
      PutName(data, "ns.test");
      PutName(data, "admin.test");
      data.append(20, '\0');
      PutRecord(authority_body, "test", 6, data);
      authority = 1;
    }
    reply = query.substr(0, question_end);
    reply[2] =
        static_cast<char>(0x80 | (aa ? 0x04 : 0) | (truncated ? 0x02 : 0) | (query[2] & 0x01));
    reply[3] = static_cast<char>((role_ == Role::kRecursive ? 0x80 : 0) | rcode);
    reply[4] = 0;
    reply[5] = 1;
    reply[6] = 0;
    reply[7] = static_cast<char>(answers);
    reply[8] = 0;
    reply[9] = static_cast<char>(authority);
    reply[10] = reply[11] = 0;
    reply += body;
    reply += authority_body;
    return true;
  }

  Role role_;
  std::map<std::string, Name> names_;
  std::atomic<bool> silent_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> queries_{0};
  int udp_ = -1;
  int tcp_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_SCRIPTED_DNS_SERVER_H_
