#pragma once
// Runs part of a test in a child process with a time limit, for cases whose
// outside component can hang the process now and then. A child that overruns
// is killed and the part run again; failures inside a child are printed by
// the child and reported to the caller as kFailed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace fptest {

enum class ChildResult { kPassed, kFailed, kTimedOut };

inline ChildResult RunInChild(const std::function<void()>& body, int seconds, int attempts = 3) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return ChildResult::kFailed;
    if (pid == 0) {
      const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
      const int before = result->total_part_count();
      body();
      bool failed = false;
      for (int i = before; i < result->total_part_count(); ++i) failed = failed || result->GetTestPartResult(i).failed();
      std::fflush(nullptr);
      ::_exit(failed ? 1 : 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildResult::kPassed : ChildResult::kFailed;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  return ChildResult::kTimedOut;
}

}  // namespace fptest
