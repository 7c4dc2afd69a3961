// Running an outside program from an argument vector: no shell, standard input from
// /dev/null, its output collected, and a time limit after which it is killed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QelGraphic {

struct ProgramResult {
  bool started = false;
  bool timedOut = false;
  int status = -1;     // the exit status; -1 when it did not end normally
  std::string output;  // standard output and error, the first 64 KiB
  bool ok() const { return started && !timedOut && status == 0; }
};

// argv[0] is a path, or a name looked up on PATH.
ProgramResult runProgram(const std::vector<std::string>& argv, int timeoutSeconds);

// A private folder (0700, under TMPDIR) for the files of one conversion, removed with its
// contents at the end.
class WorkFolder {
public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  bool ok() const { return !m_path.empty(); }
  const std::string& path() const { return m_path; }
  std::string file(const char* name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

// A whole file; empty when it cannot be read or is larger than the limit.
std::vector<uint8_t> readWholeFile(const std::string& path, size_t limit);
bool writeWholeFile(const std::string& path, const uint8_t* data, size_t size);

}  // namespace QelGraphic
