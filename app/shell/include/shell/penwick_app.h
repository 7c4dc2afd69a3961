// The application object: start-up and shut-down, the batch job of the
// command line, the single instance, the settings of the whole run, help
// topics, the suite tool link and the data tray's place in the program.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "shell/command_line.h"
#include "win32/instance.h"

class CPWSettings;
class CPWPdfSettings;
class CPWDataTrayFolder;
class CPWDataTrayFactory;
struct CPWHeldLinkFile;
class AppContext;
class CPenwickApp;
class ScopedAppContext;

// The document side of a batch job: opening the project as the active
// document and the document's command-line job. Failures are CUXError.
class CPWBatchDocuments {
public:
  virtual ~CPWBatchDocuments() = default;
  // Asks for a project's password: false when the entry was abandoned.
  using PasswordPrompt = std::function<bool(icu::UnicodeString& password)>;
  // Opens the project; password: the one given (empty: none), prompt: the
  // entry to ask with when none was given (null: no entry). Protected
  // projects without a matching password are 22002, an abandoned entry
  // 22006; other failures are the open's own codes (22003, 22005, 22006,
  // 22007; anything else counts as 22000).
  virtual void OpenProject(const icu::UnicodeString& path, const icu::UnicodeString& password,
                           const PasswordPrompt& prompt) = 0;
  virtual bool HasActiveDocument() const = 0;
  // Loads the data source (22001 with its path when it cannot), sets up the
  // merge records and writes the PDF of every record to outputPath.
  virtual void ExecuteBatchJob(const icu::UnicodeString& dataSourcePath, const icu::UnicodeString& outputPath) = 0;
  virtual void CloseAll() = 0;
};

// A failure the document side has already reported on the error stream;
// only its code is left to record.
struct CPWReportedFailure {
  int32_t code = 22000;
};

// Hands a finished PDF to a print queue.
class CPWPrintSpooler {
public:
  virtual ~CPWPrintSpooler() = default;
  // The default queue's name; empty when there is none.
  virtual icu::UnicodeString DefaultPrinter() = 0;
  // Queues the file (a queue that takes only PostScript gets its pages as
  // PostScript); false when the queue refused it.
  virtual bool PrintFile(const icu::UnicodeString& name, const std::string& path, const std::string& title) = 0;
};

// The print queues of the print system (CUPS).
std::unique_ptr<CPWPrintSpooler> CreateSystemPrintSpooler();

// The window side of the program: the window system, the main window and
// its message loop. The program installs one; without it (tests) the window
// mode ends at once with kExitWindowMode.
class CPWWindowShell {
public:
  virtual ~CPWWindowShell() = default;
  // Readies the window system before anything is loaded; false, with the
  // message written to the app's error stream and the exit status in status,
  // when there is none.
  virtual bool Start(CPenwickApp& app, int& status) = 0;
  // The main window until it closes; answers the exit status.
  virtual int Run(CPenwickApp& app) = 0;
  // A refusal that ends the window mode before it starts, said where a
  // person who started the program from a menu sees it: in a message box,
  // when the window system is there. The error stream has it already.
  virtual void ShowStartFailure(CPenwickApp& /*app*/, const icu::UnicodeString& /*text*/) {}
};

class CPenwickApp {
public:
  // Where the run's texts go and where an asked password comes from.
  struct Streams {
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    std::istream* in = nullptr;
    // Whether "in" is a terminal (the password is then asked without echo).
    bool inIsTerminal = false;
  };

  CPenwickApp();
  ~CPenwickApp();
  CPenwickApp(const CPenwickApp&) = delete;
  CPenwickApp& operator=(const CPenwickApp&) = delete;

  // The program: InitInstance with the arguments (program name left out),
  // then ExitInstance; answers the process exit status.
  int Run(const std::vector<std::string>& args);
  bool InitInstance(const std::vector<std::string>& args);
  // Answers the run's result code (0, or the first error's code).
  int32_t ExitInstance();
  // The exit status of the run that InitInstance and ExitInstance made.
  int ExitStatus() const { return m_exitStatus; }

  void SetStreams(const Streams& streams) { m_streams = streams; }
  void SetBatchDocuments(CPWBatchDocuments* documents) { m_documents = documents; }
  void SetPrintSpooler(CPWPrintSpooler* spooler) { m_spooler = spooler; }
  void SetWindowShell(CPWWindowShell* shell) { m_window = shell; }
  // Where a second instance's message arrives (the window mode listens);
  // empty while this process holds no instance lock.
  std::string GetInstanceSocketPath() const;
  // A text on the run's error stream, as it is.
  void WriteError(const icu::UnicodeString& text);
  // Makes data tray folders (the data tray's own classes); none: the tray
  // is not used.
  void SetDataTrayFactory(CPWDataTrayFactory* factory) { m_trayFactory = factory; }

  static CPenwickApp* Get();
  bool IsCommandLineMode() const { return !m_cmdInfo.IsWindowMode(); }
  CPWCommandLineInfo& GetCommandLineInfo() { return m_cmdInfo; }

  icu::UnicodeString GetUnitText() const;
  void AddRecentDataTrayItem(int32_t id);

  // Help: the topic address of a dialog, and opening it.
  icu::UnicodeString GetHelpFilePath() const;
  icu::UnicodeString GetHelpTopicPath(int dialogId) const;
  void ShowHelp(int dialogId);
  static const char* HelpPageOfDialog(int dialogId);

  // Suite tool link.
  bool OpenSuiteToolLinkFile(const icu::UnicodeString& path);
  bool CheckSuiteToolLink();
  bool AppendLineToLogFile(const icu::UnicodeString& text);

  // Settings of the run.
  void LoadPWSettings();
  void SavePWSettings();
  void LoadPdfSettings();
  void SavePdfSettings();
  CPWSettings* GetSettings() const { return m_pSettings.get(); }
  CPWPdfSettings* GetPdfSettings() const { return m_pPdfSettings.get(); }

  // Data tray: built from its files on first use, written whenever an entry
  // changes (WriteDataTrayInfo, the tray kept) and at exit (SaveDataTrayInfo,
  // the tray released).
  void LoadDataTrayDat();
  bool WriteDataTrayInfo();
  void SaveDataTrayInfo();
  // Empty without a settings folder.
  icu::UnicodeString GetDataTrayPath() const {
    return m_strSettingsFolder.isEmpty() ? icu::UnicodeString() : m_strSettingsFolder + u"datatray.dat";
  }
  icu::UnicodeString GetOldDataTrayPath() const {
    return m_strOldSettingsFolder.isEmpty() ? icu::UnicodeString() : m_strOldSettingsFolder + u"datatray.dat";
  }

  // Profile values of the maker's key: "5.0\<section>".
  icu::UnicodeString GetProfileString(const icu::UnicodeString& section, const icu::UnicodeString& entry) const;
  bool WriteProfileString(const icu::UnicodeString& section, const icu::UnicodeString& entry,
                          const icu::UnicodeString& value);

  // Members.
  icu::UnicodeString m_strInstallFolder;
  int m_nUILanguage = 17;
  CPWCommandLineInfo m_cmdInfo;
  icu::UnicodeString m_strSettingsFolder;
  icu::UnicodeString m_strOldSettingsFolder;
  std::unique_ptr<CPWPdfSettings> m_pPdfSettings;
  std::unique_ptr<CPWDataTrayFolder> m_pDataTrayRoot;
  int32_t m_nNextDataTrayItemId = 1;
  std::list<int32_t> m_recentDataTrayItems;
  std::unique_ptr<CPWSettings> m_pSettings;
  icu::UnicodeString m_strSuiteLinkFile;
  icu::UnicodeString m_strSuiteMasterFile;
  // The active link file, held open since it was read.
  std::shared_ptr<CPWHeldLinkFile> m_suiteLinkFile;
  icu::UnicodeString m_strElementPrefix;

private:
  bool CheckSingleInstance();
  // Refuses an output that is one of the inputs, a folder or a special file,
  // and a data file that is missing, a folder or of a kind not read.
  bool CheckPaths();
  void ReadInstallFolder();
  void CreateSettingsFolders();
  void RunCommandLineJob();
  void RunBatch();
  icu::UnicodeString AskPassword(const icu::UnicodeString& prompt);
  void InstallContext();

  Streams m_streams;
  CPWBatchDocuments* m_documents = nullptr;
  CPWPrintSpooler* m_spooler = nullptr;
  CPWWindowShell* m_window = nullptr;
  CPWDataTrayFactory* m_trayFactory = nullptr;
  std::unique_ptr<fpwin32::InstanceLock> m_instance;
  // What the document side reads of the run (mode, settings, passwords).
  std::unique_ptr<AppContext> m_context;
  std::unique_ptr<ScopedAppContext> m_contextScope;
  int m_exitStatus = 0;
  std::string m_previousLocale;
  // The settings as loaded (batch runs), to see whether the run changed them.
  std::string m_loadedSettings;
};

// The environment variable that can carry the project password of a batch
// job instead of "-k", which other users can read in the process list.
inline constexpr const char* kPasswordEnvironment = "FORMPEN_PASSWORD";
