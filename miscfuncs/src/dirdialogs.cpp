// Folder selection (template 104) and the full-destination prompts (template 102).
#include "miscfuncs/dirdialogs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cp932.h"
#include "miscfuncs/callbacks.h"
#include "miscfuncs/ci.h"
#include "miscfuncs/destnames.h"
#include "miscfuncs/dialogs.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/engines.h"
#include "miscfuncs/messages.h"
#include "miscfuncs/panel.h"

namespace miscfuncs {
namespace {

enum { kDirCurrent = 1016, kDirLabel = 1014, kDirList = 1013, kDirMake = 1015, kFullText = 1006, kFullPath = 1002, kFullGoOn = 1005 };

uint32_t dirWord(int32_t engine, size_t at) {
  LwEngineRecord* r = LwGetEngineInfo(engine);
  uint32_t v = 0;
  if (r) std::memcpy(&v, r->info + at, 4);
  return v;
}

std::string dirSjis(const char* s) { return utf8ToCp932(s).value_or(std::string()); }

// The word the engine's medium uses for a folder: its list title, else "フォルダ".
std::string dirKindName(int32_t engine) {
  LwEngineRecord* r = LwGetEngineInfo(engine);
  // The first two bytes of the title are left out, so a title of two bytes or fewer counts as
  // none.
  if (r && r->listTitle && std::strlen(r->listTitle) > 2) return r->listTitle + 2;
  return dirSjis("フォルダ");
}

// This is plain replacement and no printf, so percent signs in the value stay as they are. A
// pattern without %s comes back unchanged.
std::string dirFill(const std::string& pattern, const std::string& value) {
  std::string s = pattern;
  size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, value);
  return s;
}

int32_t dirLineSize(int32_t engine) { return static_cast<int32_t>(dirWord(engine, LW_CEINFO_NAMEMAX)) + 2; }

// Lets the user pick a folder from the engine's list and writes the choice straight into the
// location. With capability 0x08 the user browses: a double click opens a folder and lists again,
// and OK is enabled only for a path that Ci_CheckDirectory accepts. Other engines start on the
// first folder of their list. The result is 1 for a choice and 2 for a cancel or a failed search.
class FolderDialog : public FrameworkDialog {
public:
  FolderDialog(LwLocation& loc, bool copy) : FrameworkDialog(104, copy ? 8 : 4), loc_(loc) {
    uint32_t caps = dirWord(loc.engine, LW_CEINFO_CAPS);
    byClick_ = caps & 0x04;
    browse_ = caps & 0x08;
    std::string kind = dirKindName(loc.engine);
    title = dirFill(frameworkString(copy ? 67 : 30), kind);
    texts[kDirLabel] = kind + dirSjis("(\x1E" "D\x1Fﾎ)");
    defaultButton = 1;
    if (!(dirWord(loc.engine, LW_CEINFO_OPTION) & 0x01)) disabled.insert(kDirMake);
    refill();
    if (!browse_ && loc.folderCount > 0) take(0);
    texts[kDirCurrent] = loc.path;
  }

protected:
  void command(int id) override {
    if (id == 1) {
      // After browsing, the list belongs to whichever folder was opened last. It is released and
      // cleared, so that the next LwSelectDir() searches afresh.
      if (browse_) {
        Ci_NoSearchDir(loc_.engine, reinterpret_cast<LwArg>(loc_.folderList));
        loc_.folderCount = 0;
        loc_.folderList = nullptr;
      }
      end(1);
    } else if (id == 2) {
      end(2);
    } else if (id == kDirMake) {
      int32_t rc = Ci_MakeDir(loc_.engine, reinterpret_cast<LwArg>(&loc_));
      // After 0 the list is read again, -1 ends quietly, and other codes bring up message 58.
      if (rc == 0) {
        if (LwSearchDir(&loc_)) refill();
        if (!browse_) selection[kDirList] = Ci_GetSelHolder(loc_.engine, reinterpret_cast<LwArg>(loc_.folderList), 0);
      } else if (rc != -1) {
        LwErrorMsg(0, loc_.engine, frameworkString(58).c_str());
      }
    }
  }

  void picked(int control, int index, bool twice) override {
    if (control != kDirList || index < 0 || index >= loc_.folderCount) return;
    selection[kDirList] = index;
    if (byClick_) take(index);
    if (twice && browse_) {
      // Attribute 0x200 marks the folders that refill() shows with a quote mark; a double click
      // does not open them.
      if (Ci_DirAttr(loc_.engine, reinterpret_cast<LwArg>(loc_.folderList), index) & 0x200) {
        LwMessageBox(frameworkString(76).c_str(), 0x30, nullptr);
        return;
      }
      take(index);
      // LwSearchDir has already reported the failure, so the dialog just closes as if cancelled.
      if (!LwSearchDir(&loc_)) return end(2);
      refill();
    }
    texts[kDirCurrent] = loc_.path;
  }

  // The next folder after the caret (wrapping) whose tree line begins with the character.
  void typed(int control, const std::string& c) override {
    if (control != kDirList || c.empty()) return;
    auto& items = lists[kDirList];
    int n = static_cast<int>(items.size());
    int from = selection.count(kDirList) ? selection[kDirList] : -1;
    for (int step = 1; step <= n; ++step) {
      // With 5 items and the selection on 4, step 1 gives 0; without a selection from is -1 and
      // step 1 gives 0 too. With a selection, the last step comes back to that same line.
      int i = ((from + step) % n + n) % n;
      std::string line = items[static_cast<size_t>(i)].substr(2);  // past the icon prefix
      // A two-byte character must match in both bytes; a single byte is compared without regard to
      // ASCII case.
      bool match = c.size() >= 2 ? line.compare(0, 2, c.substr(0, 2)) == 0
                                 : !line.empty() && asciiUpper(line[0]) == asciiUpper(c[0]);
      // Passing false means that typing moves the selection but does not open a folder.
      if (match) return picked(kDirList, i, false);
    }
  }

private:
  void take(int index) {
    Ci_GetPath(loc_.engine, reinterpret_cast<LwArg>(loc_.folderList), index, reinterpret_cast<LwArg>(loc_.path));
    loc_.path[sizeof loc_.path - 1] = 0;
    texts[kDirCurrent] = loc_.path;
    okState();
  }
  void okState() {
    if (!browse_) return;
    if (Ci_CheckDirectory(loc_.engine, loc_.path)) disabled.erase(1);
    else disabled.insert(1);
  }
  void refill() {
    auto& items = lists[kDirList];
    items.clear();
    std::vector<char> line(static_cast<size_t>(dirLineSize(loc_.engine)) + 1, 0);
    for (int i = 0; i < loc_.folderCount; ++i) {
      // Cleared for each line, so an index for which Ci_GetTree writes nothing gives an empty line
      // and not the previous one again.
      std::fill(line.begin(), line.end(), 0);
      Ci_GetTree(loc_.engine, reinterpret_cast<LwArg>(loc_.folderList), i, reinterpret_cast<LwArg>(line.data()));
      line.back() = 0;
      bool password = Ci_DirAttr(loc_.engine, reinterpret_cast<LwArg>(loc_.folderList), i) & 0x200;
      // typed() skips exactly these two prefix bytes, so change both places together.
      items.push_back(std::string("\r") + (password ? "\"" : " ") + line.data());
    }
    okState();
  }

  LwLocation& loc_;
  bool byClick_ = false, browse_ = false;
};

// The full-destination prompt: "継続" mounts the medium again (and, for a new path,
// lets the user choose the folder); "中止" stops.
class FullDialog : public FrameworkDialog {
public:
  FullDialog(LwConvInfo& c, int help, bool chooseFolder) : FrameworkDialog(102, help), c_(c), choose_(chooseFolder) {
    defaultButton = kFullGoOn;
    reset();
  }
  // Escape counts as the stop button, so without a host runDialog() gives 3 here.
  void escape() override { press(3); }

protected:
  void command(int id) override {
    if (id == 3) return end(3);
    if (id != kFullGoOn) return;
    // A failed mount keeps the dialog open with other texts, and the same button tries again.
    if (Ci_Mount(c_.destination.engine, c_.destination.path) != 0) {
      texts[kFullText] = frameworkString(27);
      texts[kFullGoOn] = frameworkString(28);
      return;
    }
    if (!choose_) return end(kFullGoOn);
    // Without a chosen folder the prompt starts over: reset() calls Ci_Remove again, and the next
    // go-on mounts anew.
    if (LwFirstSearchDir(&c_.destination) && LwSelectDir(&c_.destination, c_.copyFlag) == 1) return end(kFullGoOn);
    reset();
  }

private:
  void reset() {
    if (choose_) {
      texts[kFullText] = dirFill(frameworkString(31), dirKindName(c_.destination.engine));
      texts[kFullGoOn] = frameworkString(32);
    } else {
      texts[kFullText] = dirSjis("ディスクがいっぱいです。\n継続するなら新しいディスクに交換してください。");
      texts[kFullGoOn] = dirSjis("継続");
    }
    Ci_Remove(c_.destination.engine);
    texts[kFullPath] = c_.destination.path;
  }

  LwConvInfo& c_;
  bool choose_;
};

bool onImageOrVirtual(const LwConvInfo& c) {
  int kind = iodisp_get_drive_type(c.destination.path);
  return kind == 2 || kind == 4;
}

// Ci_ConvExist with the destination engine's option word cleared meanwhile.
int32_t askAgain() {
  LwConvInfo* c = LwGetConvInfo();
  LwEngineRecord* r = c ? LwGetEngineInfo(c->destination.engine) : nullptr;
  uint8_t kept[4] = {};
  // With the option word at 0, ConvDialog offers neither rename nor numbering and leaves the
  // overwrite buttons enabled even at code 2. If that dialog opens, it also switches off the
  // conversion's numbering.
  if (r) std::memcpy(kept, r->info + LW_CEINFO_OPTION, 4), std::memset(r->info + LW_CEINFO_OPTION, 0, 4);
  int32_t answer = Ci_ConvExist(nullptr, 0, 0);
  if (r) std::memcpy(r->info + LW_CEINFO_OPTION, kept, 4);
  return answer;
}

void reportOutcome(LwConvInfo& c, bool goOn) {
  if (!goOn) {
    LwReportMessage(301, dirSjis("変換を中止しました").c_str());
    return;
  }
  LwReportMessage(301, dirSjis("変換を再開しました").c_str());
  // Reads the option word, so this function has to run after askAgain() has put the word back.
  bool overwritten = (dirWord(c.destination.engine, LW_CEINFO_OPTION) & 0x02) &&
                     Ci_Exist(c.destination.engine, c.destination.nameRecord);
  LwReportWFname(overwritten ? 1 : 0);
}

LwCallback callbackSlot(int n) {
  LwCallbackTable t;
  LwGetCallbacks(&t);
  return t.slot[n];
}

}  // namespace
}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

int32_t LwSearchDir(LwLocation* location) {
  if (!location) return 0;
  LwArg handle = 0;
  int32_t count = Ci_SearchDir(location->engine, location->path, location->nameRecord, &handle);
  if (count < 0) {
    LwErrorMsg(2, location->engine, nullptr);
    return 0;
  }
  location->folderCount = count;
  location->folderList = reinterpret_cast<void*>(handle);
  return 1;
}

// Releases the old list first, since a new search writes over the handle. An engine without
// folders gives 1 with an empty list, so a result of 1 does not promise a folder.
int32_t LwFirstSearchDir(LwLocation* location) {
  if (!location) return 0;
  if (location->folderList) Ci_NoSearchDir(location->engine, reinterpret_cast<LwArg>(location->folderList));
  location->folderList = nullptr;
  location->folderCount = 0;
  if (!(dirWord(location->engine, LW_CEINFO_CAPS) & LW_ENG_DIRECTORY) &&
      !(dirWord(location->engine, LW_CEINFO_DIRMASK) & 0x01))
    return 1;  // the engine has no folders to search
  return LwSearchDir(location);
}

int32_t LwSelectDir(LwLocation* location, int32_t mode) {
  if (!location) return 0;
  if (!location->folderList && !LwFirstSearchDir(location)) return 0;
  // There is nothing to choose from, so the engine's path for index 0 is taken without a dialog.
  if ((dirWord(location->engine, LW_CEINFO_CAPS) & 0x04) && location->folderCount == 0) {
    Ci_GetPath(location->engine, reinterpret_cast<LwArg>(location->folderList), 0,
               reinterpret_cast<LwArg>(location->path));
    location->path[sizeof location->path - 1] = 0;
    return 1;
  }
  FolderDialog d(*location, (mode & 0xFFFF) != 0);
  return runDialog(d) == 1 ? 1 : 0;
}

int32_t Cb_GetNextPath(void* buffer, int32_t numbering) {
  // A registered callback takes over completely: nothing below runs, and its answer is returned as
  // it is.
  if (auto f = callbackSlot(7)) return reinterpret_cast<LwNextPathCallback>(f)(buffer, numbering);
  LwConvInfo* c = LwGetConvInfo();
  if (!c || c->state == LW_STATE_ABORTED) return 0;
  LwStopAbortPanel();
  LwReportMessage(300, dirSjis("ディスク又はフォルダが一杯です(直前のファイルは変換されていません)").c_str());
  // On these drive kinds no prompt is shown. The answer is 0, but the state is not set to
  // LW_STATE_ABORTED.
  if (onImageOrVirtual(*c)) {
    LwStartAbortPanel();
    return 0;
  }
  FullDialog d(*c, 5, true);
  bool goOn = false;
  if (runDialog(d) == kFullGoOn) {
    std::string name = c->documentName;
    if (c->autoNumber) {
      char b[300];
      int digits = c->digits >= 1 && c->digits <= 5 ? c->digits : 3;
      // A longer name is cut at the buffer, as before; a failed format gives none.
      const int n = std::snprintf(b, sizeof b, "%s%0*d", c->numberBase, digits, c->number);
      name.assign(b, n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof b - 1));
    }
    // The folder dialog may have changed the path, so the record is built again for it before it
    // is copied to the caller's buffer.
    Ci_WMakeFn(c->destination.engine, reinterpret_cast<LwArg>(c->destination.nameRecord),
               reinterpret_cast<LwArg>(name.c_str()), numbering, 0, reinterpret_cast<LwArg>(c->destination.path));
    if (buffer) std::memcpy(buffer, c->destination.nameRecord, static_cast<size_t>(c->destHolderSize));
    Cb_DispWFname(c->destination.nameRecord, 1, 0);
    // Started before askAgain(), whose own dialog stops the panel and starts it again. After a
    // stop by the user it is not restarted.
    LwStartAbortPanel();
    goOn = askAgain() != 0;
  } else {
    c->state = LW_STATE_ABORTED;
  }
  reportOutcome(*c, goOn);
  return goOn ? 1 : 0;
}

int32_t Cb_DoChgDisk(int32_t engine, int32_t reason) {
  if (auto f = callbackSlot(6)) return reinterpret_cast<LwChgDiskCallback>(f)(engine, reason);
  LwConvInfo* c = LwGetConvInfo();
  // Reasons other than 32 give 0 without any message.
  if (reason != 32 || !c || c->state == LW_STATE_ABORTED) return 0;
  LwStopAbortPanel();
  LwReportMessage(300, dirSjis("ディスクが一杯です(直前のファイルは変換されていません)").c_str());
  if (onImageOrVirtual(*c)) {
    LwStartAbortPanel();
    return 0;
  }
  // The path stays the same here, so the name record is kept and only the free space on show is
  // refreshed.
  FullDialog d(*c, 2, false);
  bool goOn = false;
  if (runDialog(d) == kFullGoOn) {
    char freeText[32], total[32];
    Ci_MakeDf(c->destination.engine, freeText, total);
    LwSetDiskFree(freeText);
    LwStartAbortPanel();
    goOn = askAgain() != 0;
  } else {
    c->state = LW_STATE_ABORTED;
  }
  reportOutcome(*c, goOn);
  return goOn ? 1 : 0;
}

}  // extern "C"
