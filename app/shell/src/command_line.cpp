#include "shell/command_line.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>

#include "foundation/utf8_text.h"
#include "foundation/resource_strings.h"

using fpcore::Utf8;

namespace {

struct SwitchInfo {
  char16_t letter;
  uint32_t bit;
  bool needsArgument;
  icu::UnicodeString CPWCommandLineInfo::*store;
};

const SwitchInfo kSwitches[] = {
    {u'd', pwcmd::kProject, true, &CPWCommandLineInfo::m_strProjectPath},
    {u'o', pwcmd::kOutput, true, &CPWCommandLineInfo::m_strOutputPath},
    {u'f', pwcmd::kDataSource, true, &CPWCommandLineInfo::m_strDataSourcePath},
    {u'p', pwcmd::kPrinter, true, &CPWCommandLineInfo::m_strPrinterName},
    {u'k', pwcmd::kPassword, true, &CPWCommandLineInfo::m_strPassword},
    {u'v', pwcmd::kVerbose, false, nullptr},
    {u'q', pwcmd::kAskPassword, false, nullptr},
    {u'w', pwcmd::kWindow | pwcmd::kWindowWithProject, false, nullptr},
};

// The text of an argument that is no UTF-8: what is, as it is, and each byte
// that is not as \xHH, so that a message names it as it was typed.
icu::UnicodeString shownBytes(const std::string& a) {
  icu::UnicodeString shown;
  const auto* p = reinterpret_cast<const uint8_t*>(a.data());
  const int32_t n = static_cast<int32_t>(a.size());
  for (int32_t i = 0; i < n;) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(p, i, n, c);
    if (c >= 0) {
      shown.append(c);
      continue;
    }
    for (int32_t k = start; k < i; ++k) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", p[k]);
      shown.append(icu::UnicodeString(hex, -1, US_INV));
    }
  }
  return shown;
}

const icu::UnicodeString& launcherMarker() {
  static const icu::UnicodeString marker(u"QXCmdLunch");
  return marker;
}

}  // namespace

CPWCommandLineInfo::~CPWCommandLineInfo() { FreePrinterHandles(); }

void CPWCommandLineInfo::FreePrinterHandles() {
  if (m_hDevNames) GlobalFree(m_hDevNames);
  if (m_hDevMode) GlobalFree(m_hDevMode);
  m_hDevNames = m_hDevMode = nullptr;
}

void CPWCommandLineInfo::ParseCommandLine(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(a);
    // A path is kept as the bytes it was given or refused: never another file's name.
    const bool utf8 = Utf8(text) == a;
    if (!utf8) text = shownBytes(a);
    bool isSwitch = false;
    if (!a.empty() && a[0] == '-') {
      isSwitch = true;
    } else if (!a.empty() && a[0] == '/') {
      icu::UnicodeString rest = text.tempSubString(1);
      isSwitch = rest.countChar32() == 1 || rest == launcherMarker();
    }
    if (isSwitch) text.remove(0, 1);
    const uint32_t before = m_nFlags;
    ParseParam(text, isSwitch, i + 1 == args.size());
    if (!utf8 && !isSwitch) m_nNotUtf8 |= m_nFlags & ~before;
  }
}

void CPWCommandLineInfo::ParseParam(const icu::UnicodeString& param, bool isSwitch, bool isLast) {
  const bool help = (m_nFlags & pwcmd::kHelp) != 0;
  if (isSwitch) {
    if (m_bSwitchPending && !help) ProcessSwitch(m_strPendingSwitch, nullptr);
    m_strPendingSwitch = param;
    m_bSwitchPending = true;
    if (isLast && !(m_nFlags & pwcmd::kHelp)) ProcessSwitch(m_strPendingSwitch, nullptr);
  } else {
    if (!help) {
      if (m_bSwitchPending)
        ProcessSwitch(m_strPendingSwitch, &param);
      else
        ProcessFile(param);
    }
    m_strPendingSwitch.remove();
    m_bSwitchPending = false;
  }
  if (isLast && (m_nFlags & ~pwcmd::kHelp) != 0 && m_nFirstError == 0)
    BaseParseLast((m_nFlags & pwcmd::kWindow) ? param : m_strProjectPath);
}

void CPWCommandLineInfo::BaseParseLast(const icu::UnicodeString& param) {
  // As the base record takes a plain last parameter: the file to open.
  if (m_strFileName.isEmpty()) m_strFileName = param;
  m_nShellCommand = FileOpen;
}

void CPWCommandLineInfo::RecordError(unsigned id) {
  if (m_nFirstError == 0) m_nFirstError = id;
}

void CPWCommandLineInfo::ProcessFile(const icu::UnicodeString& /*file*/) {
  const bool before = m_nFlags != 0;
  m_nFlags |= pwcmd::kWindow;
  if (before) RecordError(pwcmd::kInvalidArgument);
}

void CPWCommandLineInfo::ProcessSwitch(const icu::UnicodeString& name, const icu::UnicodeString* argument) {
  if (name.length() != 1) {
    if (name == launcherMarker() && m_nFlags == 0 && !argument)
      m_nFlags |= pwcmd::kLauncher;
    else
      RecordError(pwcmd::kWrongOption);
    return;
  }
  char16_t c = name.charAt(0);
  if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  if (c == u'?' || c == u'h') {
    m_nFlags = pwcmd::kHelp;
    m_nFirstError = 0;
    return;
  }
  const SwitchInfo* sw = nullptr;
  for (const SwitchInfo& s : kSwitches)
    if (s.letter == c) sw = &s;
  if (!sw) {
    RecordError(pwcmd::kWrongOption);
    return;
  }
  if ((m_nFlags & sw->bit) == sw->bit) {
    RecordError(pwcmd::kInvalidArgument);
    return;
  }
  if (sw->store && argument) this->*(sw->store) = *argument;
  m_nFlags |= sw->bit;
  // An empty path or printer name ("-o ''") is no argument either; an empty
  // password stays a password.
  if (sw->needsArgument && (!argument || (argument->isEmpty() && c != u'k')))
    RecordError(pwcmd::kMissingArgument);
  if ((m_nFlags & pwcmd::kWindowWithProject) &&
      (m_nFlags & ~(pwcmd::kProject | pwcmd::kWindow | pwcmd::kWindowWithProject)) != 0)
    RecordError(pwcmd::kInvalidArgument);
  if (!sw->needsArgument && argument) RecordError(pwcmd::kWrongOption);
}

bool ValidateCommandLine(CPWCommandLineInfo& info, std::string& out, std::string& err) {
  const uint32_t f = info.m_nFlags;
  const bool help = (f & pwcmd::kHelp) != 0;
  if (!help && info.m_nFirstError == 0 && (f & ~pwcmd::kWindow) != 0 &&
      (f & (pwcmd::kProject | pwcmd::kOutput)) != (pwcmd::kProject | pwcmd::kOutput)) {
    if (info.m_strPrinterName.caseCompare(FormpenLoadString(pwcmd::kPrinterPdf), U_FOLD_CASE_DEFAULT) == 0)
      info.m_nFirstError = pwcmd::kWrongOption;
    if (!(f & (pwcmd::kWindowWithProject | pwcmd::kPrinter)) && info.m_nFirstError == 0)
      info.m_nFirstError = pwcmd::kWrongOption;
  }
  // A print queue writes no file: "-o" with it would be ignored.
  if (!help && info.m_nFirstError == 0 && (f & pwcmd::kPrinter) && (f & pwcmd::kOutput) &&
      info.m_strPrinterName.caseCompare(FormpenLoadString(pwcmd::kPrinterPdf), U_FOLD_CASE_DEFAULT) != 0)
    info.m_nFirstError = pwcmd::kWrongOption;
  if (!help && info.m_nFirstError == 0) return true;
  if (info.m_nFirstError != 0)
    err += Utf8(FormpenLoadString(pwcmd::kErrorLeader) + FormpenLoadString(info.m_nFirstError)) + "\n";
  else
    out += Utf8(FormpenLoadString(pwcmd::kUsage)) + "\n";
  return false;
}

const std::vector<ExitStatusEntry>& ExitStatusTable() {
  static const std::vector<ExitStatusEntry> table = {
    {21910, 1},   // no runtime folder for the instance lock
    {21903, 3},   // wrong switch or combination
    {21904, 4},   // switch without its argument
    {21905, 5},   // switch twice, a file too many
    {21911, 5},   // the output is one of the inputs
    {21912, 5},   // the output is a folder
    {21913, 5},   // the output is a FIFO, device or socket
    {21920, 6},   // the window mode finds no display
    {22000, 100}, // system error
    {22001, 101}, // data file cannot be opened
    {22002, 102}, // protected project, no matching password
    {22003, 103}, // project cannot be read
    {21915, 103}, // the package unpacks beyond the limit
    {21922, 103}, // the objects would take more memory than the machine can give
    {21923, 103}, // the package holds more entries than the limit
    {22004, 104}, // a file cannot be written
    {21902, 104}, // the PDF cannot be written
    {21914, 104}, // no temporary folder
    {21916, 104}, // temporary folder full
    {21917, 104}, // standard streams cannot be written
    {22005, 105}, // empty project file
    {22006, 106}, // project file cannot be opened
    {21918, 106}, // password entry abandoned
    {22007, 107}, // no project file
    {21908, 108}, // the PDF output settings are wrong
    {22009, 109}, // no such printer
    {22010, 110}, // format not supported
  };
  return table;
}

int ExitStatusOfCode(int32_t code) {
  if (code == 0) return 0;
  for (const ExitStatusEntry& e : ExitStatusTable())
    if (e.code == code) return e.status;
  return ExitStatusOfCode(22000);
}
