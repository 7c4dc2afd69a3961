// Projects of many objects, run in batch as whole processes: the peak memory of
// 200,000 text boxes, and the refusal of objects that would take more memory
// than the process may have.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell_test_util.h"
#include "fptest/cpu_time.h"
#include "fptest/run_command.h"

namespace large_project_test {

using namespace shelltest;

namespace {

struct Job {
  int status = -1;
  long peakKiB = 0;
  std::string err;
};

// formpen with the arguments, standard error kept, under an address-space limit when one is given;
// its exit status and peak resident memory.
Job RunFormpen(const std::vector<std::string>& args, const std::string& errPath, rlim_t addressSpace = 0) {
  Job job;
  const pid_t pid = fork();
  if (pid == 0) {
    if (addressSpace) {
      rlimit r{addressSpace, addressSpace};
      setrlimit(RLIMIT_AS, &r);
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (!freopen(errPath.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
    std::vector<char*> argv{const_cast<char*>(FORMPEN_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(FORMPEN_EXE, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    job.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    job.peakKiB = usage.ru_maxrss;
  }
  job.err = ReadFile(errPath);
  return job;
}

std::string MakeProject(const std::string& dir, int count) {
  const std::string path = dir + "/boxes.fpjx";
  const fptest::CommandOutput made = fptest::RunCommand("python3 '" FORMPEN_SOURCE_DIR
                                                        "/bench/text_boxes/make_project.py' '" +
                                                        path + "' " + std::to_string(count) + " 2>&1");
  EXPECT_EQ(made.status, 0) << made.text;
  return path;
}

}  // namespace

TEST(LargeProject, TwoHundredThousandTextBoxesStayWithinOneGigabyte) {
  if (fptest::kAddressSanitizer) GTEST_SKIP() << "peak memory means nothing under the address sanitizer";
  TestHome home;
  const std::string project = MakeProject(home.root, 200000);
  const std::string out = home.root + "/out.pdf";
  const Job job = RunFormpen({"-d", project, "-o", out}, home.root + "/err.txt");
  ASSERT_EQ(job.status, 0) << job.err;
  EXPECT_LE(job.peakKiB, 1024L * 1024) << "peak " << job.peakKiB << " KiB";
  const fptest::CommandOutput info = fptest::RunCommand("pdfinfo '" + out + "' 2>&1");
  EXPECT_NE(info.text.find("Pages:           1\n"), std::string::npos) << info.text;
}

// The same project under an address-space limit that leaves the program room
// to start and lay out a page, not room for its objects: refused while it is
// read, with the message and status of a project too large, and no output.
TEST(LargeProject, ObjectsBeyondTheMemoryLimitAreRefused) {
  if (fptest::kAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves address space of its own";
  TestHome home;
  const std::string out = home.root + "/out.pdf";
  const std::string sample = FORMPEN_SOURCE_DIR "/examples/order_form.fpjx";
  // The limit: the smallest step in which the sample project runs, and two steps more.
  constexpr rlim_t kStep = rlim_t(64) << 20;
  rlim_t limit = 3 * kStep;
  while (RunFormpen({"-d", sample, "-o", out}, home.root + "/err0.txt", limit).status != 0) {
    limit += kStep;
    ASSERT_LT(limit, rlim_t(4) << 30) << "the sample project does not run under any limit";
  }
  limit += 2 * kStep;
  std::filesystem::remove(out);

  const std::string project = MakeProject(home.root, 200000);
  const Job job = RunFormpen({"-d", project, "-o", out}, home.root + "/err.txt", limit);
  EXPECT_EQ(job.status, 103) << job.err;
  EXPECT_EQ(job.err, "エラー:ファイルオープンに失敗しました。\nオブジェクトが多すぎてメモリーが足りません。: " + project + "\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace large_project_test
