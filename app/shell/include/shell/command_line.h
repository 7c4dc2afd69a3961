// The command line of the program: the switches of a batch job, their
// parsing and checking, and the exit status of a run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "win32/global_memory.h"

// Switch bits of CPWCommandLineInfo::m_nFlags.
namespace pwcmd {
inline constexpr uint32_t kProject = 0x1;      // -d
inline constexpr uint32_t kOutput = 0x2;       // -o
inline constexpr uint32_t kDataSource = 0x4;   // -f
inline constexpr uint32_t kPrinter = 0x8;      // -p
inline constexpr uint32_t kVerbose = 0x20;     // -v
inline constexpr uint32_t kPassword = 0x40;    // -k
inline constexpr uint32_t kAskPassword = 0x100;  // -q
inline constexpr uint32_t kHelp = 0x1000;      // -? -h
inline constexpr uint32_t kWindow = 0x2000;    // a plain file, or -w
inline constexpr uint32_t kLauncher = 0x4000;  // the console launcher's marker
inline constexpr uint32_t kWindowWithProject = 0x8000;  // -w

// Resource texts of the command line.
inline constexpr unsigned kErrorLeader = 21900;   // "エラー:"
inline constexpr unsigned kWrongOption = 21903;
inline constexpr unsigned kMissingArgument = 21904;
inline constexpr unsigned kInvalidArgument = 21905;
inline constexpr unsigned kUsage = 23000;
inline constexpr unsigned kPrinterPdf = 41521;     // "@PDF"
inline constexpr unsigned kPrinterDefault = 41520; // "@STDPRN"
}  // namespace pwcmd

class CPWCommandLineInfo {
public:
  // The shell commands of the base record that are used here.
  enum { FileNew = 0, FileOpen = 1, FileNothing = 5 };

  CPWCommandLineInfo() = default;
  ~CPWCommandLineInfo();
  CPWCommandLineInfo(const CPWCommandLineInfo&) = delete;
  CPWCommandLineInfo& operator=(const CPWCommandLineInfo&) = delete;

  // Splits the arguments (without the program name) into parameters: one
  // that starts with "-" is a switch with the text after it; so is one that
  // starts with "/" when the rest is a single character or the launcher's
  // marker ("/d", "/H"), because any longer text after "/" is a path here.
  void ParseCommandLine(const std::vector<std::string>& args);
  // The per-parameter hook.
  void ParseParam(const icu::UnicodeString& param, bool isSwitch, bool isLast);

  // Base record.
  bool m_bShowSplash = true;
  int m_nShellCommand = FileNew;
  icu::UnicodeString m_strFileName;

  // Own members.
  icu::UnicodeString m_strPendingSwitch;
  bool m_bSwitchPending = false;
  uint32_t m_nFlags = 0;
  unsigned m_nFirstError = 0;
  icu::UnicodeString m_strProjectPath;
  icu::UnicodeString m_strPassword;
  icu::UnicodeString m_strOutputPath;
  icu::UnicodeString m_strDataSourcePath;
  icu::UnicodeString m_strPrinterName;
  // The switches (kProject, kOutput, kDataSource...) whose argument is no UTF-8:
  // their text then shows the bytes that are not as \xHH, and names no file.
  uint32_t m_nNotUtf8 = 0;
  int m_nBatchPrinting = 0;
  HGLOBAL m_hDevNames = nullptr;
  HGLOBAL m_hDevMode = nullptr;
  int32_t m_nExitCode = 0;

  bool IsHelp() const { return m_nFlags == pwcmd::kHelp; }
  // No switch and no file, or a file or "-w": the window mode.
  bool IsWindowMode() const { return m_nFlags == 0 || (m_nFlags & pwcmd::kWindow) != 0; }
  // Frees the printer handles.
  void FreePrinterHandles();

private:
  void ProcessSwitch(const icu::UnicodeString& name, const icu::UnicodeString* argument);
  void ProcessFile(const icu::UnicodeString& file);
  void RecordError(unsigned id);
  void BaseParseLast(const icu::UnicodeString& param);
};

// The outcome of checking a parsed command line.
struct CommandLineCheck {
  bool proceed = false;   // start-up goes on
  unsigned error = 0;     // the error recorded (0: none, or help)
};

// Records the option errors of a parsed record that the parser cannot see
// ("-d" without "-o" unless printing; "@PDF" without both paths), then
// answers whether start-up may go on. With an error, "エラー:" and its text
// and a line end go to err; with help, the usage text and a line end go to
// out. Texts are written as UTF-8.
bool ValidateCommandLine(CPWCommandLineInfo& info, std::string& out, std::string& err);

// The process exit status of a result code: 0 for 0, each error code its
// own status (the README's table; 21903 -> 3, 22009 -> 109), 100 for any code
// that is not in the table. kExitWindowMode and kExitAlreadyRunning are the
// start-up's own; a run ended by a signal ends with 128 + its number.
int ExitStatusOfCode(int32_t code);
struct ExitStatusEntry {
  int32_t code;
  int status;
};
// The codes with a status of their own.
const std::vector<ExitStatusEntry>& ExitStatusTable();
inline constexpr int kExitWindowMode = 1;  // also: no runtime folder for the lock (21910)
inline constexpr int kExitAlreadyRunning = 2;
// The window mode without a display to open its window on.
inline constexpr int32_t kNoDisplayError = 21920;
inline constexpr int32_t kRuntimeFolderError = 21910;
