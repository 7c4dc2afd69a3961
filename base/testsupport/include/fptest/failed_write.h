#pragma once
// Runs a writer in a child process whose writes fail part-way, and checks that what was in its
// output folder before is still there, byte for byte, with no temporary file left beside it.
//
// kFileSizeLimit: a file-size limit with SIGXFSZ ignored stands for a full disk (it holds for
//   root too); the writer must report its error, and within the time limit.
// kEndingSignal: the limit's SIGXFSZ stands for a signal that ends the process in the middle of a
//   write; its handler does what a program told to end does (fpbase::RemoveUncommittedFiles)
//   and exits.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "fpbase/atomic_file.h"

namespace fptest {

enum class WriteCut { kFileSizeLimit, kEndingSignal };

inline const char* ToString(WriteCut cut) {
  return cut == WriteCut::kFileSizeLimit ? "file-size limit" : "ending signal";
}

// Every regular file under folder with its bytes.
inline std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    all[e.path().lexically_relative(folder).string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return all;
}

namespace failed_write_detail {
inline void EndNow(int) {
  fpbase::RemoveUncommittedFiles();
  ::_exit(3);
}
}  // namespace failed_write_detail

// write() runs in the child and returns true when the writer reported its failure (an error code,
// an exception caught); limit is the largest file in bytes the child may write.
inline void ExpectFailedWriteKeepsFolder(const std::string& folder, WriteCut cut, size_t limit,
                                         const std::function<bool()>& write, int seconds = 15) {
  SCOPED_TRACE(ToString(cut));
  const std::map<std::string, std::string> before = FolderContents(folder);
  // A child forked while another thread held a lock can hang before it writes anything: a run
  // that overruns is tried once more, and only a writer that hangs both times fails.
  int status = 0;
  bool finished = false;
  for (int attempt = 0; attempt < 2 && !finished; ++attempt) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      struct sigaction a {};
      a.sa_handler = cut == WriteCut::kFileSizeLimit ? SIG_IGN : failed_write_detail::EndNow;
      sigemptyset(&a.sa_mask);
      ::sigaction(SIGXFSZ, &a, nullptr);
      rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      ::setrlimit(RLIMIT_FSIZE, &r);
      const bool reported = write();
      std::fflush(nullptr);
      ::_exit(reported ? 0 : 1);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    finished = done == pid;
    if (finished) break;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // What the killed writer left is not the writer's doing: cleared for the next attempt.
    for (const auto& [name, bytes] : FolderContents(folder))
      if (!before.count(name)) std::filesystem::remove(std::filesystem::path(folder) / name);
  }
  if (!finished) {
    ADD_FAILURE() << "the writer still ran after " << seconds << " s, twice";
    return;
  }
  if (cut == WriteCut::kFileSizeLimit) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer reported no error (status " << status
                                                                << ")";
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3)
        << "the signal did not come in the middle of a write (status " << status << ")";
  }
  const std::map<std::string, std::string> after = FolderContents(folder);
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : after) {
    auto it = before.find(name);
    if (it == before.end())
      ADD_FAILURE() << "left behind: " << name;
    else
      EXPECT_TRUE(it->second == bytes) << "changed: " << name;
  }
}

}  // namespace fptest
