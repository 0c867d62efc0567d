// A real authoritative server on 127.0.0.1 for tests: nsd (Debian package
// nsd) on a free port, serving the zone "mail.test." from a zone file the
// test gives. It answers authoritatively (AA set, no recursion), delegations
// as referrals.
//
// Start writes the configuration and the zone into the test's folder, starts
// nsd in the foreground and waits until it answers; the destructor ends it.
// For one test thread.
#ifndef PLK_TESTS_TEST_SUPPORT_LOOPBACK_NSD_H_
#define PLK_TESTS_TEST_SUPPORT_LOOPBACK_NSD_H_

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support/loopback_dns.h"

namespace plk::testing {

class LoopbackNsd {
 public:
  explicit LoopbackNsd(std::filesystem::path work_dir) : dir_(std::move(work_dir)) {}
  ~LoopbackNsd() { Stop(); }
  LoopbackNsd(const LoopbackNsd&) = delete;
  LoopbackNsd& operator=(const LoopbackNsd&) = delete;

  // `zone`: the records of mail.test. after its SOA and NS (the zone file's
  // $ORIGIN is mail.test.). False with a reason in `error` when nsd does not
  // answer.
  bool Start(const std::string& zone, std::string& error) {
    Stop();
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "mail.test.zone") << "$ORIGIN mail.test.\n$TTL 60\n"
                                           << "@ IN SOA ns.mail.test. admin.mail.test. 1 3600 "
                                              "600 86400 60\n"
                                           << "@ IN NS ns.mail.test.\nns IN A 127.0.0.1\n"
                                           << zone;
    for (int attempt = 0; attempt < 5; ++attempt) {
      int port = 0;
      {
        LoopbackUdpSocket probe;  // a free port; released just before use
        port = probe.port();
      }
      if (port == 0) continue;
      const std::string d = dir_.string();
      std::ofstream(dir_ / "nsd.conf")
          << "server:\n  ip-address: 127.0.0.1\n  port: " << port << "\n"
          << "  do-ip6: no\n  username: \"\"\n  chroot: \"\"\n  server-count: 1\n"
          << "  zonesdir: \"" << d << "\"\n  database: \"\"\n"
          << "  pidfile: \"" << d << "/nsd.pid\"\n  xfrdfile: \"" << d << "/xfrd.state\"\n"
          << "  xfrdir: \"" << d << "\"\n  zonelistfile: \"" << d << "/zone.list\"\n"
          << "  logfile: \"" << d << "/nsd.log\"\n  verbosity: 1\n"
          << "remote-control:\n  control-enable: no\n"
          << "zone:\n  name: \"mail.test\"\n  zonefile: \"mail.test.zone\"\n";
      std::vector<std::string> args = {"nsd", "-d", "-c", (dir_ / "nsd.conf").string()};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      if (::posix_spawn(&pid, "/usr/sbin/nsd", nullptr, nullptr, argv.data(), environ) != 0) {
        error = "cannot start /usr/sbin/nsd (Debian package nsd)";
        return false;
      }
      pid_ = pid;
      port_ = port;
      if (WaitUntilAnswering()) return true;
      Stop();
    }
    error = "nsd did not answer on 127.0.0.1; see " + (dir_ / "nsd.log").string();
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

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  // Sends an SOA query for mail.test until an answer comes, for at most 5 s.
  bool WaitUntilAnswering() {
    static const unsigned char kQuery[] = {0x12, 0x34, 0x00, 0x00, 0,   1,   0,   0,   0,
                                           0,    0,    0,    4,    'm', 'a', 'i', 'l', 4,
                                           't',  'e',  's',  't',  0,   0,   6,   0,   1};
    LoopbackUdpSocket client;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(static_cast<std::uint16_t>(port_));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      ::sendto(client.fd(), kQuery, sizeof kQuery, 0, reinterpret_cast<sockaddr*>(&server),
               sizeof server);
      pollfd pfd{client.fd(), POLLIN, 0};
      if (::poll(&pfd, 1, 100) > 0) {
        unsigned char reply[512];
        if (::recv(client.fd(), reply, sizeof reply, 0) > 0) return true;
      }
    }
    return false;
  }

  std::filesystem::path dir_;
  pid_t pid_ = 0;
  int port_ = 0;
};

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_LOOPBACK_NSD_H_
