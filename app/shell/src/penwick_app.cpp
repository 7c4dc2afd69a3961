#include "shell/penwick_app.h"

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <unicode/locid.h>

#include "foundation/utf8_text.h"
#include "document/former_projects.h"
#include "document/app_context.h"
#include "document/open_document.h"
#include "document/pw_settings.h"
#include "fpbase/atomic_file.h"
#include "fpbase/cache_file.h"
#include "pagectl/pdf_printing.h"
#include "pdfwriter/pdf_settings.h"
#include "pdfoutput/document_pdf_output.h"
#include "pdfoutput/pw_pdf_linearizer.h"
#include "pdfoutput/pw_layoutscan.h"
#include "foundation/cux_error.h"
#include "foundation/batch_process.h"
#include "datatray/tray_package.h"
#include "shell/sheet_converter.h"
#include "foundation/resource_strings.h"
#include "textformat/text_formatter.h"
#include "uicommon/qxm_geometry.h"
#include "uicommon/qxm_resource.h"
#include "uicommon/qxm_trace.h"
#include "win32/print_job.h"
#include "win32/registry.h"
#include "win32/winspool.h"

using fpcore::Utf8;

#ifndef FORMPEN_INSTALL_PREFIX
#define FORMPEN_INSTALL_PREFIX "/usr/local"
#endif

namespace {

using icu::UnicodeString;

CPenwickApp* g_app = nullptr;

const char16_t kMakerKey[] = u"Corvane";
const char16_t kProfileName[] = u"Formpen";

UnicodeString profileKey(const UnicodeString& section) {
  return UnicodeString(u"Software\\") + kMakerKey + u"\\" + kProfileName + u"\\5.0\\" + section;
}

const ::QXMFCCommon::ResourceFunctions& programStrings() {
  static const ::QXMFCCommon::ResourceFunctions table(FormpenHasString, FormpenLoadString);
  return table;
}

struct HelpPage {
  int id;
  const char* page;
};
const HelpPage kHelpPages[] = {
    {192, "DataSource.htm"},     {197, "SealFormDate.htm"},   {220, "OutPages.htm"},
    {198, "SealFormSeal.htm"},   {24005, "PdfSetGeneral.htm"}, {24009, "SealFormImage.htm"},
    {24008, "PdfSetInfo.htm"},   {224, "SelectPdfPage.htm"},  {24007, "PdfSetOpen.htm"},
    {211, "SetPaper.htm"},       {24006, "PdfSetSecurity.htm"}, {201, "TextFormat.htm"},
    {229, "Placement.htm"},      {202, "TextFormula.htm"},    {24011, "Position.htm"},
    {196, "DataTray.htm"},       {1538, "PrintDlgOrd.htm"},   {116, "ToolOption.htm"},
    {1539, "PrnSetupDlgOrd.htm"}, {115, "ToolOptionGeneral.htm"}, {118, "ToolOptionIccprofile.htm"},
    {117, "ToolOptionSave.htm"}, {24012, "TrimingRange.htm"},
};

// Reads one line of the stream, with the terminal's echo off while it is read.
bool readSecretLine(std::istream& in, bool terminal, std::ostream* prompt, const UnicodeString& text,
                    UnicodeString& line) {
  termios saved {};
  bool echoOff = false;
  if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // A run ended by a signal while the echo is off puts it back on.
    pwprocess::KeepTerminalSettings(STDIN_FILENO);
    echoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    if (!echoOff) pwprocess::ForgetTerminalSettings();
  }
  if (prompt && terminal) *prompt << Utf8(text) << std::flush;
  std::string bytes;
  bool ok = static_cast<bool>(std::getline(in, bytes));
  if (echoOff) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    pwprocess::ForgetTerminalSettings();
  }
  if (prompt && terminal) *prompt << "\n" << std::flush;
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  line = UnicodeString::fromUTF8(bytes);
  return ok;
}

// The error of a PDF output that could not be written: where, and why.
CUXError OutputWriteError(const UnicodeString& outputPath, int error, const std::string& refusedLink = {}) {
  if (error == EISDIR) return CUXError(21912, outputPath);
  if (error == ENODEV) return CUXError(21913, outputPath);
  return CUXError(22004,
                  error ? outputPath + u" (" + FormpenWriteFailureReason(error, refusedLink) + u")" : outputPath);
}

// The lines of a detail that are the program's own texts: the libraries'
// messages under them are English and left out.
UnicodeString OwnLines(const UnicodeString& detail) {
  UnicodeString kept;
  int32_t start = 0;
  while (start <= detail.length()) {
    int32_t end = detail.indexOf(u'\n', start);
    if (end < 0) end = detail.length();
    UnicodeString line(detail, start, end - start);
    bool own = false;
    for (int32_t i = 0; i < line.length(); ++i)
      if (line.charAt(i) > 0x7f) own = true;
    if (own) {
      if (!kept.isEmpty()) kept += u'\n';
      kept += line;
    }
    start = end + 1;
  }
  return kept;
}

bool underFolder(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

CPenwickApp::CPenwickApp() {
  m_streams.out = &std::cout;
  m_streams.err = &std::cerr;
  m_streams.in = &std::cin;
  m_streams.inIsTerminal = ::isatty(STDIN_FILENO) == 1;
  if (!g_app) {
    g_app = this;
    // The data tray counts with the program's counters.
    CPWDataTrayProgramHooks& tray = GetDataTrayProgramHooks();
    tray.nextItemId = [this]() -> int32_t& { return m_nNextDataTrayItemId; };
    tray.addRecent = [this](int32_t id) { AddRecentDataTrayItem(id); };
    tray.dropRecent = [this](int32_t id) { m_recentDataTrayItems.remove(id); };
  }
}

CPenwickApp::~CPenwickApp() {
  m_contextScope.reset();
  if (!m_previousLocale.empty()) std::setlocale(LC_ALL, m_previousLocale.c_str());
  if (g_app == this) {
    g_app = nullptr;
    GetDataTrayProgramHooks() = CPWDataTrayProgramHooks();
  }
}

CPenwickApp* CPenwickApp::Get() { return g_app; }

std::string CPenwickApp::GetInstanceSocketPath() const {
  return m_instance && m_instance->IsOwned() ? m_instance->SocketPath() : std::string();
}

int CPenwickApp::Run(const std::vector<std::string>& args) {
  InitInstance(args);
  int32_t code = ExitInstance();
  if (m_exitStatus == 0) m_exitStatus = ExitStatusOfCode(code);
  // A text that did not reach its stream is a failure too (a full disk, a
  // closed pipe): said on the other stream when that one still works.
  bool outFailed = m_streams.out && !m_streams.out->flush();
  bool errFailed = m_streams.err && !m_streams.err->flush();
  if (outFailed || errFailed) {
    if (!errFailed && m_streams.err)
      *m_streams.err << Utf8(FormpenLoadString(pwcmd::kErrorLeader) + FormpenLoadString(21917)) << "\n" << std::flush;
    if (m_exitStatus == 0) m_exitStatus = ExitStatusOfCode(21917);
  }
  return m_exitStatus;
}

void CPenwickApp::WriteError(const UnicodeString& text) {
  if (m_streams.err) *m_streams.err << Utf8(text) << std::flush;
}

namespace {

// A relative path made whole against the current folder; empty and whole paths unchanged.
UnicodeString WholePath(const UnicodeString& path) {
  if (path.isEmpty() || path.startsWith(u"/")) return path;
  std::string name;
  path.toUTF8String(name);
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(name, error);
  return error ? path : UnicodeString::fromUTF8(whole.lexically_normal().string());
}

// Why the run has no folder for its temporaries: the temporary folder and why, then the
// cache's folder tried in its place and why, when it was.
UnicodeString RunFolderFailureText(const pwprocess::RunFolderFailure& failure) {
  UnicodeString text = FormpenLoadString(21914) + UnicodeString::fromUTF8(failure.folder) + u" (" +
                       FormpenErrorReason(failure.error) + u")";
  if (!failure.cache.empty())
    text += u"、" + UnicodeString::fromUTF8(failure.cache) + u" (" + FormpenErrorReason(failure.cacheError) + u")";
  return text;
}

}  // namespace

bool CPenwickApp::InitInstance(const std::vector<std::string>& args) {
  pwshell::InstallSheetConverter();
  // Automatic boxes on papers: the layout analyser, then the raster one.
  InstallPaperSegmentAnalyzers();
  // Every resource text of the program comes from its own table.
  ::QXMFCCommon::qxm_SetResourceModule(&programStrings());
  CUXError::SetStringLoader(&FormpenLoadString);

  // The user's locale, except for numbers: the files the program writes (PDF,
  // XML, settings) keep their decimal points whatever the user's convention.
  if (const char* previous = std::setlocale(LC_ALL, nullptr)) m_previousLocale = previous;
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  m_nUILanguage = std::string(icu::Locale::getDefault().getLanguage()) == "ja" ? 17 : 9;
  ::QXMFCCommon::qxm_InitializeDualMode(0);

  m_cmdInfo.ParseCommandLine(args);
  // The help topics name files of the install folder, also when only help is asked for.
  ReadInstallFolder();

  // Help and a wrong command line are answered whatever another instance or
  // the runtime folder does; so is an output that must not be written.
  std::string out, err;
  bool proceed = ValidateCommandLine(m_cmdInfo, out, err);
  if (m_streams.out && !out.empty()) *m_streams.out << out << std::flush;
  if (m_streams.err && !err.empty()) *m_streams.err << err << std::flush;
  if (!proceed) {
    // A wrong command line is a failure; only help succeeds.
    m_cmdInfo.m_nExitCode = static_cast<int32_t>(m_cmdInfo.m_nFirstError);
    return false;
  }
  if (!m_cmdInfo.IsWindowMode() && !CheckPaths()) return false;
  if (m_cmdInfo.IsWindowMode() && (m_cmdInfo.m_nNotUtf8 & (pwcmd::kWindow | pwcmd::kProject))) {
    // Refused as batch refuses it: its bytes shown, no file of another name
    // opened here or handed to a running instance.
    const UnicodeString& shown =
        m_cmdInfo.m_strFileName.isEmpty() ? m_cmdInfo.m_strProjectPath : m_cmdInfo.m_strFileName;
    const UnicodeString text = CUXError(22006, shown + u" (" + FormpenErrorReason(EILSEQ) + u")").GetMessageText();
    WriteError(FormpenLoadString(pwcmd::kErrorLeader) + text + u"\n");
    m_exitStatus = kExitWindowMode;
    if (m_window) m_window->ShowStartFailure(*this, text);
    return false;
  }
  if (m_cmdInfo.IsWindowMode()) {
    // The file keeps naming the same file from any folder: in the document's
    // name, the recent files, the project's links and another instance.
    m_cmdInfo.m_strFileName = WholePath(m_cmdInfo.m_strFileName);
    m_cmdInfo.m_strProjectPath = WholePath(m_cmdInfo.m_strProjectPath);
  }

  if (!CheckSingleInstance()) return false;

  if (m_cmdInfo.IsWindowMode()) {
    // Without a window side (or a display) the window mode ends here, before
    // anything is opened or written.
    if (!m_window) {
      WriteError(UnicodeString(u"エラー:") + u"ウィンドウ表示はできません。-d と -o を指定してください。\n");
      m_exitStatus = kExitWindowMode;
      return false;
    }
    // The documents' temporary files (their paper copies, the print file, a
    // pasted picture) go in a folder of the run's own, so that a signal ending
    // the window removes them too.
    pwprocess::RunFolderFailure tempFailure;
    const bool runFolder = pwprocess::MakeRunFolder(tempFailure);
    int status = kExitWindowMode;
    if (!m_window->Start(*this, status)) {
      if (runFolder) pwprocess::RemoveRunFolder();
      m_exitStatus = status;
      return false;
    }
    if (!runFolder) {
      // Without one they would lie where someone else may replace them (a
      // paper copy the window shows, saves and prints): the window ends as a
      // job does, saying why where the person sees it.
      const UnicodeString text = RunFolderFailureText(tempFailure);
      WriteError(FormpenLoadString(pwcmd::kErrorLeader) + text + u"\n");
      m_cmdInfo.m_nExitCode = 21914;
      m_window->ShowStartFailure(*this, text);
      return false;
    }
    CreateSettingsFolders();
    LoadPWSettings();
    LoadPdfSettings();
    InstallContext();
    CPWPdfLinearizer::Install();
    InstallDocumentPdfOutput();
    InstallFormerProjectReaders();
    m_exitStatus = m_window->Run(*this);
    return true;
  }

  // The run's temporary files live in a folder of its own, removed at the end
  // and when a signal ends the run.
  pwprocess::RunFolderFailure tempFailure;
  if (!pwprocess::MakeRunFolder(tempFailure)) {
    WriteError(FormpenLoadString(pwcmd::kErrorLeader) + RunFolderFailureText(tempFailure) + u"\n");
    m_cmdInfo.m_nExitCode = 21914;
    return false;
  }

  CreateSettingsFolders();
  LoadPWSettings();
  LoadPdfSettings();
  InstallContext();
  CPWPdfLinearizer::Install();
  InstallDocumentPdfOutput();
  InstallFormerProjectReaders();

  RunBatch();
  return false;
}

bool CPenwickApp::CheckPaths() {
  // A name that is no UTF-8 names no file the program could reach as given.
  struct Named {
    uint32_t bit;
    int32_t code;
    const UnicodeString* path;
  };
  for (const Named& n : {Named{pwcmd::kProject, 22006, &m_cmdInfo.m_strProjectPath},
                         Named{pwcmd::kDataSource, 22001, &m_cmdInfo.m_strDataSourcePath},
                         Named{pwcmd::kOutput, 22004, &m_cmdInfo.m_strOutputPath}}) {
    if (!(m_cmdInfo.m_nNotUtf8 & n.bit)) continue;
    WriteError(CUXError(n.code, *n.path + u" (" + FormpenErrorReason(EILSEQ) + u")")
                   .GetMessageText(FormpenLoadString(pwcmd::kErrorLeader)) +
               u"\n");
    m_cmdInfo.m_nExitCode = n.code;
    return false;
  }
  const UnicodeString& printer = m_cmdInfo.m_strPrinterName;
  const bool pdf = !m_cmdInfo.m_strOutputPath.isEmpty() &&
                   (printer.isEmpty() || printer.caseCompare(FormpenLoadString(pwcmd::kPrinterPdf), U_FOLD_CASE_DEFAULT) == 0);
  fpbase::OutputTarget target;
  if (pdf) target = fpbase::ResolveOutputTarget(Utf8(m_cmdInfo.m_strOutputPath));
  int32_t code = 0;
  int reason = 0;
  std::string refusedLink;
  switch (target.kind) {
    case fpbase::OutputTarget::kMissing:
      break;
    case fpbase::OutputTarget::kDirectory:
      code = 21912;
      break;
    case fpbase::OutputTarget::kSpecial:
      code = 21913;
      break;
    case fpbase::OutputTarget::kUnreachable:
      code = 22004;
      reason = target.error;
      break;
    case fpbase::OutputTarget::kForeignLink:
      code = 22004;
      reason = target.error;
      refusedLink = target.path;
      break;
    case fpbase::OutputTarget::kRegular:
      // The same file under any name (a link, a hard link, "./p.fpjx").
      for (const UnicodeString* input : {&m_cmdInfo.m_strProjectPath, &m_cmdInfo.m_strDataSourcePath}) {
        struct stat st {};
        if (!input->isEmpty() && ::stat(Utf8(*input).c_str(), &st) == 0 && st.st_dev == target.device &&
            st.st_ino == target.inode)
          code = 21911;
      }
      break;
  }
  if (code == 0 && !m_cmdInfo.m_strDataSourcePath.isEmpty()) {
    // The data file: a file there, reached through no link of another user
    // where others may write. CSV and text files are read as they are;
    // the spreadsheet converter turns a workbook, or a text of any other
    // extension, into CSV (and says why when it cannot).
    const UnicodeString& data = m_cmdInfo.m_strDataSourcePath;
    struct stat st {};
    UnicodeString why;
    const fpbase::OutputTarget reached = fpbase::ResolveOutputTarget(Utf8(data));
    if (reached.kind == fpbase::OutputTarget::kForeignLink)
      why = FormpenWriteFailureReason(reached.error, reached.path);
    else if (::stat(Utf8(data).c_str(), &st) != 0)
      why = FormpenErrorReason(errno);
    else if (S_ISDIR(st.st_mode))
      why = FormpenLoadString(21941);
    if (!why.isEmpty()) {
      WriteError(CUXError(22001, data + u" (" + why + u")").GetMessageText(FormpenLoadString(pwcmd::kErrorLeader)) +
                 u"\n");
      m_cmdInfo.m_nExitCode = 22001;
      return false;
    }
  }
  if (code == 0) return true;
  UnicodeString detail = m_cmdInfo.m_strOutputPath;
  if (reason) detail += u" (" + FormpenWriteFailureReason(reason, refusedLink) + u")";
  WriteError(CUXError(code, detail).GetMessageText(FormpenLoadString(pwcmd::kErrorLeader)) + u"\n");
  m_cmdInfo.m_nExitCode = code;
  return false;
}

bool CPenwickApp::CheckSingleInstance() {
  m_instance = std::make_unique<fpwin32::InstanceLock>("FormpenApplication");
  switch (m_instance->Acquire()) {
    case fpwin32::InstanceLock::kOwned:
      return true;
    case fpwin32::InstanceLock::kFailed: {
      const UnicodeString text = FormpenLoadString(kRuntimeFolderError) +
                                 UnicodeString::fromUTF8(m_instance->FailedFolder()) + u" (" +
                                 FormpenErrorReason(m_instance->Error()) + u")";
      WriteError(FormpenLoadString(pwcmd::kErrorLeader) + text + u"\n");
      m_instance.reset();
      m_exitStatus = kExitWindowMode;
      if (m_cmdInfo.IsWindowMode() && m_window) m_window->ShowStartFailure(*this, text);
      return false;
    }
    case fpwin32::InstanceLock::kHeldByOther:
      break;
  }
  const std::string socket = m_instance->SocketPath();
  m_instance.reset();
  if (m_cmdInfo.IsWindowMode()) {
    // The running instance opens the file (or just comes to the front).
    if (!m_cmdInfo.m_strFileName.isEmpty()) {
      WriteProfileString(FormpenLoadString(39600), u"Temp", m_cmdInfo.m_strFileName);
      if (!fpwin32::SendInstanceMessage(socket, fpwin32::kInstanceOpenTempFile)) {
        // The running instance did not take the file (it does not listen,
        // or does not answer): the start says so rather than lose it unseen.
        const UnicodeString text = u"起動中のアプリケーションにファイルを渡せませんでした。: " + m_cmdInfo.m_strFileName;
        WriteError(FormpenLoadString(pwcmd::kErrorLeader) + text + u"\n");
        if (m_window) m_window->ShowStartFailure(*this, text);
      }
    } else {
      fpwin32::SendInstanceMessage(socket, fpwin32::kInstanceShowWindow);
    }
    return false;
  }
  WriteError(FormpenLoadString(pwcmd::kErrorLeader) + u"アプリケーションは既に起動中です。二重起動はできません。\n");
  m_exitStatus = kExitAlreadyRunning;
  return false;
}

void CPenwickApp::ReadInstallFolder() {
  m_strInstallFolder.remove();
  HKEY key = nullptr;
  UnicodeString path = UnicodeString(u"SOFTWARE\\") + kMakerKey + u"\\" + kProfileName + u"\\5.0\\AppID\\";
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.getTerminatedBuffer(), 0, KEY_READ, &key) == 0) {
    char16_t buffer[260] = {};
    DWORD size = sizeof buffer - sizeof(char16_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, u"AppPath", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == 0 &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
      m_strInstallFolder = UnicodeString(buffer);
    RegCloseKey(key);
  }
  // Without the value, the folder the program was installed into.
  if (m_strInstallFolder.isEmpty()) m_strInstallFolder = UnicodeString::fromUTF8(FORMPEN_INSTALL_PREFIX "/share/formpen");
  if (!m_strInstallFolder.isEmpty() && !m_strInstallFolder.endsWith(u"/") && !m_strInstallFolder.endsWith(u"\\"))
    m_strInstallFolder += u'/';
}

void CPenwickApp::CreateSettingsFolders() {
  m_strSettingsFolder = ::QXMFCCommon::qxm_GetAppDataFolderPath(kMakerKey, kProfileName, u"5.0");
  m_strOldSettingsFolder = ::QXMFCCommon::qxm_GetAppDataFolderPath(kMakerKey, kProfileName, u"3.0");
  // The PDF settings' folder under the rule of the settings: the user's own, 0700.
  CPWPdfSettings::CreateSettingsFolder();
}

UnicodeString CPenwickApp::GetProfileString(const UnicodeString& section, const UnicodeString& entry) const {
  HKEY key = nullptr;
  UnicodeString path = profileKey(section);
  UnicodeString value;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.getTerminatedBuffer(), 0, KEY_READ, &key) != 0) return value;
  DWORD size = 0, type = 0;
  UnicodeString name = entry;
  if (RegQueryValueExW(key, name.getTerminatedBuffer(), nullptr, &type, nullptr, &size) == 0 && type == REG_SZ &&
      size >= 2) {
    std::u16string buffer(size / 2, u'\0');
    if (RegQueryValueExW(key, name.getTerminatedBuffer(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) == 0)
      value = UnicodeString(buffer.c_str());
  }
  RegCloseKey(key);
  return value;
}

bool CPenwickApp::WriteProfileString(const UnicodeString& section, const UnicodeString& entry,
                                     const UnicodeString& value) {
  HKEY key = nullptr;
  UnicodeString path = profileKey(section);
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.getTerminatedBuffer(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != 0)
    return false;
  UnicodeString name = entry, data = value;
  LSTATUS status = RegSetValueExW(key, name.getTerminatedBuffer(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(data.getTerminatedBuffer()),
                                  static_cast<DWORD>((data.length() + 1) * 2));
  RegCloseKey(key);
  return status == 0;
}

UnicodeString CPenwickApp::AskPassword(const UnicodeString& prompt) {
  UnicodeString password;
  if (m_streams.in) readSecretLine(*m_streams.in, m_streams.inIsTerminal, m_streams.err, prompt + u" ", password);
  return password;
}

void CPenwickApp::InstallContext() {
  m_contextScope.reset();
  m_context = std::make_unique<AppContext>();
  AppContext& c = *m_context;
  c.hasMainWindow = false;
  c.batchFlags = m_cmdInfo.m_nFlags;
  c.settings = m_pSettings.get();
  c.pdfSettings = m_pPdfSettings.get();
  c.settingsFolder = Utf8(m_strSettingsFolder);
  c.errorStream = m_streams.err;
  // The bound on what a project package unpacks to, in MiB: a profile value
  // of the settings section, 512 when absent.
  const std::string limit = Utf8(GetProfileString(FormpenLoadString(39600), u"MaxUnpackedMB"));
  char* end = nullptr;
  const unsigned long long mib = limit.empty() ? 0 : std::strtoull(limit.c_str(), &end, 10);
  if (mib > 0 && mib < (1ull << 24) && end && *end == '\0') c.maxUnpackedBytes = static_cast<uint64_t>(mib) << 20;
  // The password: "-k", else the environment; "-q" asks on the terminal or
  // reads standard input when neither gave one.
  c.commandLinePassword = m_cmdInfo.m_strPassword;
  if (!(m_cmdInfo.m_nFlags & pwcmd::kPassword))
    if (const char* env = std::getenv(kPasswordEnvironment)) c.commandLinePassword = UnicodeString::fromUTF8(env);
  if ((m_cmdInfo.m_nFlags & pwcmd::kAskPassword) && c.commandLinePassword.isEmpty())
    c.askPassword = [this](const UnicodeString& prompt, UnicodeString& password) {
      if (!m_streams.in || !*m_streams.in) return false;
      password = AskPassword(prompt);
      return static_cast<bool>(*m_streams.in);
    };
  m_contextScope = std::make_unique<ScopedAppContext>(c);
}

void CPenwickApp::RunBatch() {
  // Opening the project (the shell command).
  if (!m_documents) {
    CUXError e(22000);
    WriteError(FormpenLoadString(pwcmd::kErrorLeader) + e.GetMessageText() + u"\n");
    m_cmdInfo.m_nExitCode = 22000;
    return;
  }
  if (!m_cmdInfo.m_strFileName.isEmpty()) {
    const UnicodeString password = GetAppContext().commandLinePassword;
    CPWBatchDocuments::PasswordPrompt prompt;
    if (auto ask = GetAppContext().askPassword)
      prompt = [ask](UnicodeString& entered) { return ask(FormpenLoadString(22500), entered); };
    try {
      m_documents->OpenProject(m_cmdInfo.m_strFileName, password, prompt);
      // A suite tool's link file that was opened becomes the active link.
      OpenSuiteToolLinkFile(m_cmdInfo.m_strFileName);
    } catch (const CPWReportedFailure& f) {
      m_cmdInfo.m_nExitCode = f.code ? f.code : 22000;
      return;
    } catch (const CUXError& e) {
      WriteError(FormpenLoadString(pwcmd::kErrorLeader) + FormpenLoadString(21901) + e.GetMessageText() + u"\n");
      m_cmdInfo.m_nExitCode = e.GetCode() ? e.GetCode() : 22000;
      return;
    } catch (...) {
      WriteError(FormpenLoadString(pwcmd::kErrorLeader) + FormpenLoadString(21901) +
                 CUXError(22000).GetMessageText() + u"\n");
      m_cmdInfo.m_nExitCode = 22000;
      return;
    }
  }
  try {
    RunCommandLineJob();
  } catch (const CUXError& e) {
    m_cmdInfo.m_nExitCode = e.GetCode();
    WriteError(e.GetMessageText(FormpenLoadString(pwcmd::kErrorLeader)) + u"\n");
  } catch (...) {
    m_cmdInfo.m_nExitCode = 22000;
    WriteError(CUXError(22000).GetMessageText(FormpenLoadString(pwcmd::kErrorLeader)) + u"\n");
  }
  m_documents->CloseAll();
}

void CPenwickApp::RunCommandLineJob() {
  m_cmdInfo.m_nExitCode = 0;
  // Without an opened project there is nothing to output ("-p" without "-d").
  if (!m_documents->HasActiveDocument()) throw CUXError(pwcmd::kWrongOption);
  UnicodeString printer = m_cmdInfo.m_strPrinterName;
  const UnicodeString pdf = FormpenLoadString(pwcmd::kPrinterPdf);
  const UnicodeString stdprn = FormpenLoadString(pwcmd::kPrinterDefault);
  if (printer.isEmpty() || printer.caseCompare(pdf, U_FOLD_CASE_DEFAULT) == 0) {
    // The PDF is written beside the target and put in place only when whole.
    // A link at the output leads to the file that is replaced (unless another
    // user left it in a shared folder: that is refused).
    fpbase::AtomicFile output(Utf8(m_cmdInfo.m_strOutputPath));
    if (!output.open() || !output.close())
      throw OutputWriteError(m_cmdInfo.m_strOutputPath, output.error(), output.refusedLink());
    const unsigned long failuresBefore = fpbase::LastWriteFailure().count;
    try {
      m_documents->ExecuteBatchJob(m_cmdInfo.m_strDataSourcePath, UnicodeString::fromUTF8(output.tempPath()));
    } catch (const CUXError& e) {
      if (e.GetCode() != 21902) throw;
      // The output's own texts speak of the writer's internals; say which
      // file could not be written, and why, when a write failed.
      const fpbase::WriteFailure w = fpbase::LastWriteFailure();
      if (w.count == failuresBefore) throw CUXError(21902, OwnLines(e.GetText()));
      const std::string runFolder = pwprocess::RunFolder();
      if (underFolder(w.path, runFolder)) {
        UnicodeString folder = UnicodeString::fromUTF8(runFolder.substr(0, runFolder.rfind('/')));
        if (w.error == ENOSPC || w.error == EDQUOT || w.error == EFBIG) throw CUXError(21916, folder);
        throw CUXError(21914, folder + u" (" + FormpenErrorReason(w.error) + u")");
      }
      throw OutputWriteError(m_cmdInfo.m_strOutputPath, w.error, w.refusedLink);
    }
    if (!output.commit()) throw OutputWriteError(m_cmdInfo.m_strOutputPath, output.error());
    // The suite tool hears of the finished file (under its own name, not the
    // temporary one it was written as).
    AppendLineToLogFile(m_cmdInfo.m_strOutputPath);
    return;
  }

  if (printer.caseCompare(stdprn, U_FOLD_CASE_DEFAULT) == 0) {
    UnicodeString name = m_spooler ? m_spooler->DefaultPrinter() : UnicodeString();
    if (!name.isEmpty()) printer = name;
  }
  m_cmdInfo.m_nBatchPrinting = 1;
  m_cmdInfo.FreePrinterHandles();
  bool found = ::QXMFCCommon::qxm_GetPrinterDevice(printer.getTerminatedBuffer(), &m_cmdInfo.m_hDevNames,
                                                  &m_cmdInfo.m_hDevMode) != 0;
  struct FreeHandles {
    CPWCommandLineInfo& info;
    ~FreeHandles() { info.FreePrinterHandles(); }
  } freeHandles{m_cmdInfo};
  // No printer at all cannot print either; that is an error, not a success.
  if (!found || !m_spooler) throw CUXError(22009, printer);

  // In the run's own folder, which no one else can move away or fill.
  std::string folder = pwprocess::RunFolder();
  if (folder.empty())
    folder = std::getenv("TMPDIR") && std::getenv("TMPDIR")[0] == '/' ? std::getenv("TMPDIR") : "/tmp";
  std::string tmpl = folder + "/formpen-printXXXXXX.pdf";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) throw CUXError(22004, UnicodeString::fromUTF8(tmpl));
  ::close(fd);
  std::string path(name.data());
  struct RemoveFile {
    std::string path;
    ~RemoveFile() { ::unlink(path.c_str()); }
  } remove{path};
  m_documents->ExecuteBatchJob(m_cmdInfo.m_strDataSourcePath, UnicodeString::fromUTF8(path));
  std::string title = Utf8(m_cmdInfo.m_strProjectPath);
  if (auto slash = title.rfind('/'); slash != std::string::npos) title = title.substr(slash + 1);
  if (!m_spooler->PrintFile(printer, path, title)) throw CUXError(22009, printer);
}

int32_t CPenwickApp::ExitInstance() {
  ::QXMFCCommon::qxm_DebugTrace(0, "ExitInstance");
  m_contextScope.reset();
  // A file of the user's that cannot be written at the end is said on the error stream, with why.
  const auto said = [this](const UnicodeString& path, unsigned long failuresBefore) {
    const fpbase::WriteFailure w = fpbase::LastWriteFailure();
    if (w.count != failuresBefore && (w.error || !w.refusedLink.empty()))
      WriteError(OutputWriteError(path, w.error, w.refusedLink).GetMessageText(FormpenLoadString(pwcmd::kErrorLeader)) +
                 u"\n");
  };
  unsigned long failuresBefore = fpbase::LastWriteFailure().count;
  SavePWSettings();
  said(m_strSettingsFolder + u"PWSettings.xml", failuresBefore);
  failuresBefore = fpbase::LastWriteFailure().count;
  const UnicodeString pdfSettings = m_pPdfSettings ? m_pPdfSettings->GetFilePath() : UnicodeString();
  SavePdfSettings();
  said(pdfSettings, failuresBefore);
  failuresBefore = fpbase::LastWriteFailure().count;
  SaveDataTrayInfo();
  said(GetDataTrayPath(), failuresBefore);
  CTextFormatter::TermLocaleInfo();
  pwprocess::RemoveRunFolder();
  if (m_instance) m_instance.reset();
  return m_cmdInfo.m_nExitCode;
}

UnicodeString CPenwickApp::GetUnitText() const {
  return m_pSettings && m_pSettings->m_unitType != 0 ? UnicodeString(u"in") : UnicodeString(u"mm");
}

void CPenwickApp::AddRecentDataTrayItem(int32_t id) {
  m_recentDataTrayItems.remove(id);
  if (m_recentDataTrayItems.size() > 9) m_recentDataTrayItems.pop_back();
  m_recentDataTrayItems.push_front(id);
}

const char* CPenwickApp::HelpPageOfDialog(int dialogId) {
  for (const HelpPage& p : kHelpPages)
    if (p.id == dialogId) return p.page;
  return "index.htm";
}

UnicodeString CPenwickApp::GetHelpFilePath() const {
  UnicodeString folder = m_strInstallFolder.isEmpty() ? ::QXMFCCommon::qxm_GetModuleFolderPath() : m_strInstallFolder;
  if (!folder.isEmpty() && !folder.endsWith(u"/") && !folder.endsWith(u"\\")) folder += u'/';
  return folder + FormpenLoadString(41513);
}

UnicodeString CPenwickApp::GetHelpTopicPath(int dialogId) const {
  return GetHelpFilePath() + FormpenLoadString(41514) + UnicodeString::fromUTF8(HelpPageOfDialog(dialogId));
}

void CPenwickApp::ShowHelp(int dialogId) { ::QXMFCCommon::qxm_FindAndShellExecute(GetHelpTopicPath(dialogId)); }

bool CPenwickApp::OpenSuiteToolLinkFile(const UnicodeString& path) {
  if (!m_strSuiteLinkFile.isEmpty() && m_strSuiteLinkFile.caseCompare(path, U_FOLD_CASE_DEFAULT) == 0) return true;
  const UnicodeString ext = FormpenLoadString(41523);
  if (path.length() < ext.length() ||
      UnicodeString(path, path.length() - ext.length()).caseCompare(ext, U_FOLD_CASE_DEFAULT) != 0)
    return false;
  // The link file as the opening of the document read it, else opened now by
  // the same walk; its line is later appended through that descriptor.
  const AppContext& app = GetAppContext();
  std::shared_ptr<CPWHeldLinkFile> held =
      app.linkFile && app.linkFilePath == path ? app.linkFile : OpenLinkFile(Utf8(path));
  std::string head;
  if (!held || !held->ReadHead(head, 64 * 1024)) return false;
  std::string line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  m_strSuiteMasterFile = UnicodeString::fromUTF8(line);
  if (!line.empty()) {
    m_strSuiteLinkFile = path;
    m_suiteLinkFile = held;
  }
  return true;
}

bool CPenwickApp::CheckSuiteToolLink() {
  if (m_strSuiteLinkFile.isEmpty()) return false;
  if (m_suiteLinkFile && m_suiteLinkFile->Exists()) return true;
  m_strSuiteLinkFile.remove();
  m_suiteLinkFile.reset();
  return false;
}

bool CPenwickApp::AppendLineToLogFile(const UnicodeString& text) {
  if (m_strSuiteLinkFile.isEmpty() || text.isEmpty() || !CheckSuiteToolLink()) return false;
  // Only into the user's own link file, through the descriptor it was read by.
  return m_suiteLinkFile->Append(Utf8(text) + "\n");
}

namespace {

// The settings as their file would hold them, made in memory; empty when they cannot be.
std::string settingsBytes(CPWSettings& settings) {
  try {
    return settings.XmlBytes();
  } catch (...) {
    return std::string();
  }
}

}  // namespace

void CPenwickApp::LoadPWSettings() {
  m_pSettings = std::make_unique<CPWSettings>();
  m_pSettings->m_profileFolder = ::QXMFCCommon::qxm_GetProfileFolderPath();
  UnicodeString path = m_strSettingsFolder + u"PWSettings.xml";
  // Only the user's own file: another's, even in the user's folder, is not read.
  const int own = m_strSettingsFolder.isEmpty() ? -1 : fpbase::OpenOwnFile(Utf8(path), Utf8(m_strSettingsFolder));
  if (own >= 0) {
    ::close(own);
    m_pSettings->LoadFromXml(path);
  }
  // A batch job writes the settings back only when it changed them.
  if (IsCommandLineMode()) m_loadedSettings = settingsBytes(*m_pSettings);
}

void CPenwickApp::SavePWSettings() {
  if (!m_pSettings) return;
  const bool unchanged =
      IsCommandLineMode() && !m_loadedSettings.empty() && settingsBytes(*m_pSettings) == m_loadedSettings;
  if (!m_strSettingsFolder.isEmpty() && !unchanged) {
    try {
      m_pSettings->SaveToXml(m_strSettingsFolder + u"PWSettings.xml");
    } catch (...) {
      ::QXMFCCommon::qxm_DebugTrace(0, "PWSettings.xml not written");
    }
  }
  m_pSettings.reset();
}

void CPenwickApp::LoadPdfSettings() {
  m_pPdfSettings = std::make_unique<CPWPdfSettings>(1);
  // A missing file, or one that is not the user's own, leaves the defaults.
  m_pPdfSettings->Load();
}

void CPenwickApp::SavePdfSettings() {
  if (!m_pPdfSettings) return;
  // A batch job leaves the file (and a missing one) alone unless it changed the settings.
  if (!IsCommandLineMode() || m_pPdfSettings->m_bModified) m_pPdfSettings->Save();
  m_pPdfSettings.reset();
}

namespace {

class SystemPrintSpooler : public CPWPrintSpooler {
public:
  UnicodeString DefaultPrinter() override {
    for (const auto& d : fpwin32::GetPrinterDestinations())
      if (d.isDefault) return UnicodeString(d.name.c_str());
    return UnicodeString();
  }
  bool PrintFile(const UnicodeString& name, const std::string& path, const std::string& title) override {
    std::string reason;
    // A queue that takes only PostScript gets the pages as PostScript of our
    // own: the print system's conversion would make each page with anything
    // translucent on it one picture. Any other gets the file.
    for (const auto& d : fpwin32::GetPrinterDestinations()) {
      if (UnicodeString(d.name.c_str()).caseCompare(name, U_FOLD_CASE_DEFAULT) != 0) continue;
      if (Viewkit::PrintPdfFile(UnicodeString::fromUTF8(path), d.name, title, &reason)) return true;
      ::QXMFCCommon::qxm_DebugTrace(0, "print refused: %s", reason.c_str());
      return false;
    }
    if (fpwin32::SubmitPrintFile(Utf8(name), path, title, &reason) != 0) return true;
    ::QXMFCCommon::qxm_DebugTrace(0, "print refused: %s", reason.c_str());
    return false;
  }
};

}  // namespace

std::unique_ptr<CPWPrintSpooler> CreateSystemPrintSpooler() { return std::make_unique<SystemPrintSpooler>(); }
