// Starts tests/http_server.py on 127.0.0.1 for the life of a test; no test leaves this machine.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace fptest_http {

class LocalHttpServer {
 public:
  // Every failure ends with port 0, which a test must check before using url().
  explicit LocalHttpServer(const std::string& script) {
    int fds[2];
    if (pipe(fds) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
      // Leaves the child without running the exit handlers it inherited from the test.
      _exit(127);
    }
    // With the parent's write end closed, a child that dies early gives end of file instead of a
    // read that never returns.
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    if (out && std::fscanf(out, "PORT %d", &m_port) != 1) m_port = 0;
    if (out) std::fclose(out);
  }
  ~LocalHttpServer() {
    // Must stay guarded: kill with -1 would signal every process it may reach.
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return m_port; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
};

}  // namespace fptest_http
