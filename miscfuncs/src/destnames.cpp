// Destination names, the existence dialog and the mode dialog (template 103).
#include "miscfuncs/destnames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conversion.h"
#include "cp932.h"
#include "miscfuncs/ci.h"
#include "miscfuncs/convinfo.h"
#include "miscfuncs/dialogs.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/engines.h"
#include "miscfuncs/messages.h"
#include "miscfuncs/panel.h"

namespace miscfuncs {
namespace {

enum {
  kText = 1006, kName = 1002, kOverwrite = 1008, kNext = 1009, kOverwriteAll = 1010, kRename = 1011, kCancel = 2,
  kBase = 1025, kStart = 1026, kDigits = 1027, kNumbering = 1028, kBaseLabel = 1029, kStartLabel = 1030,
  kDigitsLabel = 1031, kSampleLabel = 1032, kSample = 1033
};

// Reads four bytes at an offset in the engine's info block, by memcpy because the offset need not
// be aligned for an int32_t. An engine without a record reads as 0, so its option and capability
// bits all test as off.
int32_t infoWord(int32_t engine, size_t at) {
  LwEngineRecord* r = LwGetEngineInfo(engine);
  int32_t v = 0;
  if (r) std::memcpy(&v, r->info + at, 4);
  return v;
}

int digitsOf(const LwConvInfo& c) { return c.digits >= 1 && c.digits <= 5 ? c.digits : 3; }

// The digit count is a minimum width: base "DOC", 3 digits and number 7 give "DOC007", while
// number 1234 gives "DOC1234".
std::string numberedName(const LwConvInfo& c, int number) {
  char b[300];
  std::snprintf(b, sizeof b, "%s%0*d", c.numberBase, digitsOf(c), number);
  return b;
}

std::string u8(const char* s) { return utf8ToCp932(s).value_or(std::string()); }

// Steps by whole characters, since the second byte of a two-byte character can be 0x5C and would
// look like a backslash. The path must hold no zero byte, because charLen gives 0 there and the
// loop would stand still.
std::string baseName(const std::string& path) {
  size_t cut = 0;
  for (size_t i = 0; i < path.size(); i += charLen(path.c_str() + i))
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') cut = i + 1;
  return path.substr(cut);
}

std::string shownName(const LwConvInfo& c) {
  std::string name = c.destFileName;
  return (infoWord(c.destination.engine, LW_CEINFO_HOLDERKIND) & 0xFF00) == 0x8000 ? baseName(name) : name;
}

// The file name the engine makes of a name, through a scratch holder.
std::string engineFileName(const LwConvInfo& c, const std::string& name, int32_t mode, int32_t flags) {
  // The scratch holder leaves the conversion's own name record alone, so refresh() can work out a
  // sample at each change without altering the destination.
  std::vector<char> holder(static_cast<size_t>(c.destHolderSize), 0);
  std::vector<char> file(static_cast<size_t>(c.destNameSize) + 1, 0);
  Ci_WMakeFn(c.destination.engine, reinterpret_cast<LwArg>(holder.data()), reinterpret_cast<LwArg>(name.c_str()), mode,
             flags, reinterpret_cast<LwArg>(c.destination.path));
  Ci_MakeFn(c.destination.engine, holder.data(), file.data());
  file.back() = 0;
  return file.data();
}

// Asks either what to do about an existing file or how to run the conversion, and edits the
// conversion in place as the user types. The result is 1 to go on and 2 to skip or stop. The
// conversion passed in must be the one LwGetConvInfo returns, because buildDestinationName()
// fetches it from there.
class ConvDialog : public FrameworkDialog {
public:
  // existCode < 0: the mode dialog.
  ConvDialog(LwConvInfo& c, int existCode, int mode, bool copy)
      : FrameworkDialog(103, copy ? 7 : 3), c_(c), code_(existCode), mode_(mode), copy_(copy) {
    option_ = (infoWord(c.destination.engine, LW_CEINFO_OPTION) & 0x02) != 0;
    bool container = copy && iodisp_get_drive_type(c.destination.path) == 4;
    if (existCode >= 0) {
      title = frameworkString(copy ? 18 : 73);
      texts[kText] = u8("同名ファイルが存在します。どうしますか？");
      // Code 2 takes both overwrite buttons away when renaming is possible, and refresh() does not
      // touch them again. The default button is picked afterwards because it depends on this.
      if (option_ && code_ == 2) disabled.insert({kOverwrite, kOverwriteAll});
      defaultButton = !enabled(kOverwrite) ? kRename : c.state == LW_STATE_OVERWRITE_ALL ? kOverwriteAll : kOverwrite;
    } else {
      title = frameworkString(copy ? 74 : 73);
      texts[kText] = frameworkString(container ? 65 : copy ? 19 : 53);
      texts[kOverwrite] = frameworkString(container ? 66 : copy ? 64 : 51);
      texts[kOverwriteAll] = frameworkString(52);
      if (container) hidden.insert({kOverwriteAll, kRename});
      defaultButton = kOverwrite;
    }
    texts[kName] = shownName(c);
    // This writes to the shared conversion: without option 0x02 the numbering is switched off as
    // soon as the dialog is made, whatever the user presses then.
    if (!option_) c.autoNumber = 0;
    texts[kBase] = cutChars(c.numberBase, 16);
    texts[kStart] = std::to_string(c.number);
    texts[kDigits] = std::to_string(digitsOf(c));
    refresh();
  }

  int keptMode() const { return mode_; }

protected:
  void command(int id) override {
    switch (id) {
      case kOverwrite: finish(LW_STATE_GO, 1); break;
      case kOverwriteAll: finish(code_ >= 0 ? LW_STATE_OVERWRITE_ALL : LW_STATE_ALL, 1); break;
      case kNext: finish(LW_STATE_SKIP, 2); break;
      case kCancel: finish(LW_STATE_ABORTED, 2); break;
      case kRename: rename(); break;
      case kNumbering:
        c_.autoNumber = c_.autoNumber ? 0 : 1;
        refresh();
        break;
      default: break;
    }
  }

  void changed(int id) override {
    if (id == kBase) {
      std::snprintf(c_.numberBase, sizeof c_.numberBase, "%s", cutChars(texts[kBase], 16).c_str());
    } else if (id == kStart) {
      c_.number = static_cast<uint16_t>(ranged(kStart, 0, 32767, 0, 71));
    } else if (id == kDigits) {
      c_.digits = static_cast<uint16_t>(ranged(kDigits, 1, 5, 3, 72));
    }
    refresh();
  }

private:
  // The number in a field; outside low..high the field goes back to its default, with the
  // framework's message and the focus on it.
  long ranged(int id, long low, long high, long fallback, int message) {
    long v = numberOr(texts[id], fallback);
    // With the limits 1 to 5, a typed 6 turns the field back to 3, shows message 72, and the
    // caller stores 3.
    if (v < low || v > high) {
      texts[id] = std::to_string(fallback);
      v = fallback;
      LwMessageBox(frameworkString(message).c_str(), 0x30, nullptr);
      focus = id;
    }
    return v;
  }

  // Empty text or trailing characters, as in "12x", give the default. That lies within the limits
  // ranged() is called with, so no message comes up and the field keeps its text.
  static long numberOr(const std::string& s, long def) {
    if (s.empty()) return def;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    return end && *end == 0 ? v : def;
  }
  static std::string cutChars(const std::string& s, size_t chars) {
    size_t n = 0, i = 0;
    while (i < s.size() && n < chars) i += charLen(s.c_str() + i), ++n;
    return s.substr(0, std::min(i, s.size()));
  }

  void refresh() {
    bool on = c_.autoNumber != 0;
    for (int id : {kBase, kStart, kDigits, kBaseLabel, kStartLabel, kDigitsLabel, kSampleLabel, kSample}) {
      if (on) disabled.erase(id);
      else disabled.insert(id);
    }
    if (on) disabled.insert(kName);
    else disabled.erase(kName);
    // Rename is open only while numbering is off, because under numbering buildDestinationName()
    // would put a numbered name in place of the new one.
    if (!on && option_) disabled.erase(kRename);
    else disabled.insert(kRename);
    if (option_) disabled.erase(kNumbering);
    else disabled.insert(kNumbering);
    if (on) checked_ = true;
    else checked_ = false;
    texts[kNumbering] = checked_ ? "1" : "0";
    std::string sample = engineFileName(c_, numberedName(c_, c_.number), 1, 0);
    texts[kSample] = cutChars(sample.empty() ? numberedName(c_, c_.number) : sample, 32);
  }

  void rename() {
    if (Ci_Rename(c_.destination.engine, reinterpret_cast<LwArg>(c_.destination.nameRecord)) != 0) return;
    Ci_GetName(c_.destination.engine, reinterpret_cast<LwArg>(c_.destination.nameRecord),
               reinterpret_cast<LwArg>(c_.documentName));
    c_.documentName[sizeof c_.documentName - 1] = 0;
    // From here on the record is built with mode 1, also by Ci_ConvExist, which picks the mode up
    // through keptMode().
    mode_ = 1;
    buildDestinationName(1, 0);
    if (code_ >= 0 && Ci_Exist(c_.destination.engine, c_.destination.nameRecord)) {
      texts[kName] = shownName(c_);  // that name exists too
      return;
    }
    // In the mode dialog a rename starts nothing yet: the dialog stays open with the focus on
    // kOverwrite, and the user still has to confirm.
    if (code_ < 0) {
      focus = kOverwrite;
      texts[kName] = shownName(c_);
      return;
    }
    end(1);
  }

  void finish(int state, int result) {
    c_.state = state;
    // LW_STATE_GO keeps the name record as it stands; the callers then rebuild it only if
    // numbering is on.
    if (state != LW_STATE_GO) buildDestinationName(mode_, 0);
    end(result);
  }

  LwConvInfo& c_;
  int code_;
  int mode_;
  bool copy_;
  bool option_ = false;
  bool checked_ = false;
};

}  // namespace

void buildDestinationName(int32_t mode, int32_t flags) {
  LwConvInfo* c = LwGetConvInfo();
  if (!c) return;
  std::string name = c->documentName;
  if (c->autoNumber) {
    name = numberedName(*c, c->number);
    // A copy by a native engine keeps the source's extension: "C:\A\REPORT.TXT" with base "DOC", 3
    // digits and number 7 becomes "DOC007.TXT". The folder part is cut off first, so a dot in a
    // folder name is not mistaken for the extension's.
    if ((infoWord(c->destination.engine, LW_CEINFO_CAPS) & LW_ENG_NATIVE) && c->copyFlag) {
      std::string doc = baseName(c->documentName);
      size_t dot = doc.rfind('.');
      if (dot != std::string::npos) name += doc.substr(dot);
    }
  }
  Ci_WMakeFn(c->destination.engine, reinterpret_cast<LwArg>(c->destination.nameRecord),
             reinterpret_cast<LwArg>(name.c_str()), mode, flags, reinterpret_cast<LwArg>(c->destination.path));
  std::vector<char> file(static_cast<size_t>(c->destNameSize) + 1, 0);
  Ci_MakeFn(c->destination.engine, c->destination.nameRecord, file.data());
  file.back() = 0;
  // destFileName must hold destNameSize bytes, and destNameSize must be at least 1. A name that
  // fills the whole field loses its last byte to the terminator.
  std::memcpy(c->destFileName, file.data(), static_cast<size_t>(c->destNameSize));
  c->destFileName[c->destNameSize - 1] = 0;
}

// Works from the name record as it stands and does not rebuild it, so the record has to be filled
// before this call.
void showDestination(int32_t keepCounter) {
  LwConvInfo* c = LwGetConvInfo();
  if (!c) return;
  std::vector<char> file(static_cast<size_t>(c->destNameSize) + 1, 0);
  Ci_MakeFn(c->destination.engine, c->destination.nameRecord, file.data());
  file.back() = 0;
  std::memcpy(c->destFileName, file.data(), static_cast<size_t>(c->destNameSize));
  c->destFileName[c->destNameSize - 1] = 0;
  if (!c->noReports) LwSetDocumentName(shownName(*c).c_str(), keepCounter);
  if (c->state != LW_STATE_QUIET && iodisp_get_drive_type(c->destination.path) != 4) {
    char freeText[32], total[32];
    Ci_MakeDf(c->destination.engine, freeText, total);
    LwSetDiskFree(freeText);
  }
}

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

int32_t Ci_ConvExist(void* holderOut, int32_t mode, int32_t flags) {
  LwConvInfo* c = LwGetConvInfo();
  if (!c) return 0;
  if (mode) buildDestinationName(mode, flags);
  int32_t code = Ci_Exist(c->destination.engine, c->destination.nameRecord);
  // Overwrite-all silences the question for other codes, but code 2 is asked about every time. The
  // abort panel is stopped while the dialog is up and started again even when the user skips the
  // file.
  if ((code && c->state != LW_STATE_OVERWRITE_ALL) || code == 2) {
    LwStopAbortPanel();
    ConvDialog d(*c, code, mode, c->copyFlag != 0);
    int r = runDialog(d);
    LwStartAbortPanel();
    if (r != 1) return 0;
    mode = d.keptMode();
  }
  // The number fields may have been edited in the dialog, so the record is built again before it
  // is shown and copied out.
  if (c->autoNumber) buildDestinationName(mode, flags);
  showDestination(1);
  if (holderOut) std::memcpy(holderOut, c->destination.nameRecord, static_cast<size_t>(c->destHolderSize));
  return 1;
}

int32_t Ci_ConvMode(int32_t copyFlag) {
  LwConvInfo* c = LwGetConvInfo();
  if (!c) return 0;
  buildDestinationName(1, 0);
  int32_t result;
  // An earlier answer for all files, or an abort, settles the result without a dialog.
  if (c->state == LW_STATE_ALL || c->state == LW_STATE_OVERWRITE_ALL || c->state == LW_STATE_ABORTED) {
    result = c->state == LW_STATE_ABORTED ? 0 : 1;
  } else {
    LwStopAbortPanel();
    ConvDialog d(*c, -1, 1, copyFlag != 0);
    int r = runDialog(d);
    // Unlike in Ci_ConvExist, the panel stays stopped when the user does not go on.
    if (r == 1) LwStartAbortPanel();
    result = r == 1 ? 1 : 0;
  }
  if (result == 1 && c->autoNumber) buildDestinationName(1, 0);
  if (result == 1) {
    showDestination(0);
  } else {
    LwSetDocumentName(nullptr, 0);
  }
  return result;
}

}  // extern "C"
