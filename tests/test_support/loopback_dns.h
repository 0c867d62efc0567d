// A real DNS server on 127.0.0.1 for tests and benchmarks: dnsmasq (Debian
// package dnsmasq-base) on a free port, serving a fixture zone under "test."
// that answers from its own data only - nothing is forwarded anywhere but to
// the two loopback sockets below:
//
//   mx.test           MX 10 mail.mx.test            -> can
//   a-only.test       A 192.0.2.1, no MX            -> can (implicit MX)
//   aaaa-only.test    AAAA 2001:db8::1, no MX       -> can (implicit MX)
//   nullmx.test       MX 0 . (null MX)              -> cannot
//   norecords.test    only a TXT record             -> cannot
//   any other *.test  NXDOMAIN                      -> cannot
//   servfail.test     forwarded to a socket that answers SERVFAIL -> unknown
//   refused.test      forwarded to the same socket, answered REFUSED -> unknown
//   timeout.test      forwarded to a socket that never answers     -> unknown
//
// Extra dnsmasq configuration lines can be added before Start (the
// benchmark adds a hosts file). Stop ends the server; Start may be called
// again afterwards, on a new port.
//
// For one test thread; the SERVFAIL socket is served by a thread of its own.
#ifndef PLK_TESTS_TEST_SUPPORT_LOOPBACK_DNS_H_
#define PLK_TESTS_TEST_SUPPORT_LOOPBACK_DNS_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace plk::testing {

// A UDP socket bound to 127.0.0.1 on a port the system chose.
class LoopbackUdpSocket {
 public:
  LoopbackUdpSocket() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      Close();
      return;
    }
    port_ = ntohs(addr.sin_port);
  }
  ~LoopbackUdpSocket() { Close(); }
  LoopbackUdpSocket(const LoopbackUdpSocket&) = delete;
  LoopbackUdpSocket& operator=(const LoopbackUdpSocket&) = delete;

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Answers every DNS query it receives with an empty reply whose response code
// is REFUSED for names beginning with "refused", else SERVFAIL.
class FailingUpstream {
 public:
  FailingUpstream() {
    thread_ = std::thread([this] { Serve(); });
  }
  ~FailingUpstream() {
    stop_ = true;
    thread_.join();
  }
  int port() const { return socket_.port(); }

 private:
  void Serve() {
    unsigned char packet[1500];
    while (!stop_) {
      pollfd pfd{socket_.fd(), POLLIN, 0};
      if (::poll(&pfd, 1, 20) <= 0) continue;
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = ::recvfrom(socket_.fd(), packet, sizeof packet, 0,
                                   reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 12) continue;
      const bool refused =
          n > 20 && std::string(reinterpret_cast<char*>(packet) + 13, 7) == "refused";
      packet[2] = static_cast<unsigned char>(0x80 | (packet[2] & 0x79));  // QR, keep opcode and RD
      packet[3] = static_cast<unsigned char>(0x80 | (refused ? 5 : 2));   // RA, RCODE
      ::sendto(socket_.fd(), packet, static_cast<std::size_t>(n), 0,
               reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  LoopbackUdpSocket socket_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class LoopbackDnsServer {
 public:
  explicit LoopbackDnsServer(std::filesystem::path work_dir) : dir_(std::move(work_dir)) {}
  ~LoopbackDnsServer() { Stop(); }
  LoopbackDnsServer(const LoopbackDnsServer&) = delete;
  LoopbackDnsServer& operator=(const LoopbackDnsServer&) = delete;

  void AddConfig(const std::string& line) { extra_ += line + "\n"; }

  // Starts dnsmasq and waits until it answers. False with a reason in
  // `error` when it does not.
  bool Start(std::string& error) {
    Stop();
    for (int attempt = 0; attempt < 5; ++attempt) {
      int port = 0;
      {
        LoopbackUdpSocket probe;  // a free port; released just before use
        port = probe.port();
      }
      if (port == 0) continue;
      const std::filesystem::path conf = dir_ / "dnsmasq.conf";
      std::ofstream(conf) << "port=" << port << "\n"
                          << "listen-address=127.0.0.1\n"
                          << "bind-interfaces\n"
                          << "no-resolv\nno-hosts\nno-poll\nno-negcache\ncache-size=0\n"
                          << "local=/test/\n"
                          << "mx-host=mx.test,mail.mx.test,10\n"
                          << "host-record=a-only.test,192.0.2.1\n"
                          << "host-record=aaaa-only.test,2001:db8::1\n"
                          << "dns-rr=nullmx.test,15,000000\n"
                          << "txt-record=norecords.test,\"no mail here\"\n"
                          << "server=/servfail.test/127.0.0.1#" << failing_.port() << "\n"
                          << "server=/refused.test/127.0.0.1#" << failing_.port() << "\n"
                          << "server=/timeout.test/127.0.0.1#" << silent_.port() << "\n"
                          << extra_;
      const std::string conf_arg = "--conf-file=" + conf.string();
      const std::string log_arg = "--log-facility=" + (dir_ / "dnsmasq.log").string();
      // Run as this user: dnsmasq started by root would otherwise read its
      // hosts files as "nobody", which cannot enter the 0700 scratch folder.
      const passwd* me = ::getpwuid(::geteuid());
      const std::string user_arg = std::string("--user=") + (me != nullptr ? me->pw_name : "");
      std::vector<std::string> args = {
          "dnsmasq", "--keep-in-foreground", "--pid-file=", conf_arg, log_arg, user_arg};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      std::string path = "/usr/sbin/dnsmasq";
      if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        error = "cannot start /usr/sbin/dnsmasq (Debian package dnsmasq-base)";
        return false;
      }
      pid_ = pid;
      port_ = port;
      if (WaitUntilAnswering()) return true;
      Stop();
    }
    error = "dnsmasq did not answer on 127.0.0.1; see " + (dir_ / "dnsmasq.log").string();
    return false;
  }

  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    pid_ = 0;
  }

  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  // The DnsServer setting that reaches this server.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // A loopback address where no DNS server listens (the port of a socket
  // that was just closed): queries there are refused at once.
  static std::string DeadAddress() {
    LoopbackUdpSocket probe;
    return "127.0.0.1:" + std::to_string(probe.port());
  }

 private:
  // Sends an MX query for mx.test until an answer comes, for at most 5 s.
  bool WaitUntilAnswering() {
    static const unsigned char kQuery[] = {0x12, 0x34, 0x01, 0x00, 0,   1,   0,   0, 0, 0,  0, 0, 2,
                                           'm',  'x',  4,    't',  'e', 's', 't', 0, 0, 15, 0, 1};
    LoopbackUdpSocket client;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(static_cast<std::uint16_t>(port_));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;  // it ended (for example the port was taken meanwhile)
        return false;
      }
      ::sendto(client.fd(), kQuery, sizeof kQuery, 0, reinterpret_cast<sockaddr*>(&server),
               sizeof server);
      pollfd pfd{client.fd(), POLLIN, 0};
      if (::poll(&pfd, 1, 100) > 0) {
        unsigned char reply[512];
        if (::recv(client.fd(), reply, sizeof reply, 0) <= 0) continue;
        // An answer while our dnsmasq ends (it could not bind the port)
        // would come from another one: make sure ours is still there.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = 0;
          return false;
        }
        return true;
      }
    }
    return false;
  }

  std::filesystem::path dir_;
  std::string extra_;
  FailingUpstream failing_;
  LoopbackUdpSocket silent_;
  pid_t pid_ = 0;
  int port_ = 0;
};

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_LOOPBACK_DNS_H_
