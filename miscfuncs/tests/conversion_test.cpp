/*
 * Runs whole conversions against copies of a test engine module, with dialogs, windows, message
 * boxes, panel and clock replaced by hooks. The base fixture registers an application, loads
 * engine 0 and fetches two of its functions: one counts the calls of an entry and returns their
 * arguments, the other sets what an entry answers. Tests begin a conversion record, script the
 * user's presses and then check the state, names and reports. The record, the hooks and the
 * callbacks are shared by the process, so the teardown releases all of them.
 */
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "miscfuncs/callbacks.h"
#include "miscfuncs/ci.h"
#include "miscfuncs/convinfo.h"
#include "miscfuncs/destnames.h"
#include "miscfuncs/dialogs.h"
#include "miscfuncs/dirdialogs.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/engines.h"
#include "miscfuncs/messages.h"
#include "miscfuncs/modules.h"
#include "miscfuncs/panel.h"
#include "miscfuncs/selectdlg.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"
#include "test_support.h"

namespace conversion_test {

using CallsFn = int (*)(int, intptr_t*);
using AnswerFn = void (*)(int, intptr_t, int);

std::string Sjis(const char* utf8) {
  // The framework's texts are Shift_JIS; the tests write them in UTF-8.
  std::string out;
  // The text goes through printf's %s, so backslashes and percent signs in it stay as they are.
  auto r = mftest::RunTool("printf '%s' " + mftest::Quote(utf8) + " | iconv -f UTF-8 -t CP932");
  return r.out;
}

// Builds the information record that accompanies an engine module. Fields not set here stay zero,
// and the masks from FILEMASK to MENUMASK get all bits, so nothing is masked out.
std::string Info(const char* code, int32_t caps, int32_t holderSize, uint32_t option) {
  std::string b(LW_CEINFO_SIZE, '\0');
  b[0] = '3';
  std::memcpy(&b[LW_CEINFO_CODE], code, 2);
  std::memcpy(&b[LW_CEINFO_CAPS], &caps, 4);
  std::memcpy(&b[LW_CEINFO_HOLDERSIZE], &holderSize, 4);
  int32_t nameMax = 0;
  std::memcpy(&b[LW_CEINFO_NAMEMAX], &nameMax, 4);
  uint32_t all = 0xFFFFFFFF;
  for (size_t at = LW_CEINFO_FILEMASK; at <= LW_CEINFO_MENUMASK; at += 4) std::memcpy(&b[at], &all, 4);
  std::memcpy(&b[LW_CEINFO_OPTION], &option, 4);
  return b;
}

// One message sent to the application window. The report text is copied at that moment, since the
// report buffer is used again for the next one.
struct Sent {
  void* window;
  uint32_t message;
  uintptr_t w;
  intptr_t l;
  std::string report;
};

// Two engines from the same test module: XA reads and writes with 24-byte holders, XB only reads
// and has 4096-byte holders.
class Conversion : public ::testing::Test {
protected:
  void SetUp() override {
    // Must come before the registration, so that it is written to the scratch file.
    setenv("FORMPEN_REGISTRY", (dir_ / "reg.xml").c_str(), 1);
    LwUnRegisterApp();
    ASSERT_EQ(LwRegisterApp(reinterpret_cast<void*>(1), "A", "2.0"), 1);
    ASSERT_EQ(LwRegisterAppWnd(app_), 1);
    miscfuncs::setEngineFolder(dir_.path());
    std::filesystem::copy_file(ENGINE_TEST_MODULE, dir_ / "xa.so");
    mftest::WriteFile(dir_ / "xa.so.info", Info("XA", LW_ENG_READABLE | LW_ENG_WRITABLE, 24, 0x02));
    // A second file, not a second name in the list: the loader treats the copies as separate
    // modules with their own counters and answers.
    std::filesystem::copy_file(ENGINE_TEST_MODULE, dir_ / "xb.so");
    mftest::WriteFile(dir_ / "xb.so.info", Info("XB", LW_ENG_READABLE, 4096, 0));
    mftest::WriteFile(dir_ / "ENGINES.LST", "xa.so\nxb.so\n");
    ASSERT_NE(LwInitEngineMng(0), nullptr);
    ASSERT_NE(LwLoadEngineLibrary(0), nullptr);
    // Taken from the module that engine 0 has loaded, so the counts are those of the calls under
    // test. Both pointers hold only until the engine is freed.
    calls_ = reinterpret_cast<CallsFn>(dlsym(LwGetEngineInfo(0)->module, "test_engine_calls"));
    answer_ = reinterpret_cast<AnswerFn>(dlsym(LwGetEngineInfo(0)->module, "test_engine_answer"));
    ASSERT_EQ(Ci_Mount(0, "/out"), 0);  // the destination medium
    miscfuncs::setWindowHost({[this](void* w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                                LwReportInfo* r = LwGetReportInfo();
                                sent_.push_back({w, m, wp, lp, r ? r->text : ""});
                                // An arbitrary result that lets a test see the window's answer
                                // handed back.
                                return 77;
                              },
                              [this](void*) { return appTitle_; }});
    miscfuncs::setMessageBoxAnswer([this](const std::string& text, int) {
      boxes_.push_back(text);
      return 1;
    });
  }
  void TearDown() override {
    // Panel and records go first, then the hooks, which point into this fixture, and the engines
    // last.
    LwEndAbortDlgBox();
    LwFreeConvInfo();
    LwFreeReportInfo();
    miscfuncs::setDialogHost({});
    miscfuncs::setWindowHost({});
    miscfuncs::setPanelHost({});
    miscfuncs::setTickClock({});
    miscfuncs::setMessageBoxAnswer({});
    LwCallbackTable none = {};
    LwSetCallbacks(&none);
    LwFreeEngineLibrary(0);
    // Each call gives back one use and returns those left, so this also removes uses a test has
    // added.
    while (LwEndEngineMng() > 0) {
    }
    miscfuncs::setEngineFolder("");
    LwUnRegisterApp();
    unsetenv("FORMPEN_REGISTRY");
  }
  // A conversion from engine 0 to engine 0, holders holding their names.
  LwConvInfo* Begin(const char* document = "report.doc") {
    // Zeroed places name engine 0 on both sides.
    LwLocation src{}, dst{};
    std::strcpy(src.path, "/in");
    std::strcpy(dst.path, "/out");
    src.nameRecord = srcHolder_;
    dst.nameRecord = dstHolder_;
    LwConvInfo* c = LwInitConvInfo(&src, &dst, 0);
    if (c) std::strcpy(c->documentName, document);
    return c;
  }
  // Returns how often the entry of this ordinal was called and, if args is given, the arguments of
  // a call.
  int Calls(int ordinal, intptr_t* args = nullptr) { return calls_(ordinal, args); }

  mftest::ScratchDir dir_;
  // A made-up handle, only passed around and compared.
  void* app_ = reinterpret_cast<void*>(0x77);
  std::string appTitle_;
  std::vector<Sent> sent_;
  std::vector<std::string> boxes_;
  CallsFn calls_ = nullptr;
  AnswerFn answer_ = nullptr;
  // 24 bytes, the holder size that engine 0's record states.
  char srcHolder_[24] = "source holder";
  char dstHolder_[24] = "dest holder";
};

TEST_F(Conversion, TheRecordCopiesItsPlacesAndRefusesLargerHolders) {
  EXPECT_EQ(LwGetConvInfo(), nullptr);
  LwConvInfo* first = Begin();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(static_cast<char*>(first->destination.nameRecord), "dest holder");
  // The record owns a copy, so the caller's holder may change or go away afterwards.
  EXPECT_NE(first->destination.nameRecord, static_cast<void*>(dstHolder_));
  EXPECT_EQ(first->destHolderSize, 24);
  LwConvInfo* second = Begin();
  EXPECT_EQ(LwGetConvInfo(), second);
  LwLocation dst{};
  std::strcpy(dst.path, "/other");
  // Null for the source leaves that side alone, as the checks on "source holder" show.
  EXPECT_EQ(LwResetConvInfo(nullptr, &dst), 1);  // no name record: the buffer is cleared
  EXPECT_EQ(std::string(static_cast<char*>(second->destination.nameRecord), 24), std::string(24, '\0'));
  EXPECT_STREQ(second->destination.path, "/other");
  EXPECT_STREQ(static_cast<char*>(second->source.nameRecord), "source holder");
  LwLocation big{};
  big.engine = 1;  // 4096 bytes of holder data do not fit the 24 made at the start
  big.nameRecord = dstHolder_;
  EXPECT_EQ(LwResetConvInfo(nullptr, &big), 0);
  // The size is checked before anything is copied, so a refused place leaves the earlier one
  // whole.
  EXPECT_STREQ(second->destination.path, "/other");
  LwFreeConvInfo();
  EXPECT_EQ(LwGetConvInfo(), nullptr);
}

TEST_F(Conversion, ReportsReachTheWindowCutToTheBuffer) {
  EXPECT_EQ(LwReportMessage(200, "x"), 0);  // no conversion
  LwConvInfo* c = Begin();
  EXPECT_EQ(LwReportMessage(200, "x"), 0);  // no report buffer
  ASSERT_NE(LwInitReportInfo(), nullptr);
  std::string longText(600, 'a');
  EXPECT_EQ(LwReportMessage(300, longText.c_str()), 77);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].window, app_);
  EXPECT_EQ(sent_[0].message, 0x0111u);
  EXPECT_EQ(sent_[0].w, 29999u);
  // The number sent is the message code plus 1000.
  EXPECT_EQ(sent_[0].l, 1300);
  // The buffer takes 512 bytes: 511 characters and the terminator.
  EXPECT_EQ(sent_[0].report, std::string(511, 'a'));
  c->noReports = 1;
  EXPECT_EQ(LwReportMessage(300, "x"), 0);
  c->noReports = 0;
  std::strcpy(c->destFileName, "out.doc");
  LwReportWFname(1);
  // The argument 1 adds the overwrite note to the name and one to the number, 1201.
  EXPECT_EQ(sent_.back().report, "out.doc" + Sjis("(上書き)"));
  EXPECT_EQ(sent_.back().l, 1201);
}

int32_t g_slotCalls = 0;
// Packs its arguments into the result: mode 3 with flags 4 gives 34, so the test sees that both
// arrived.
int32_t SlotFive(void*, int32_t mode, int32_t flags) { return ++g_slotCalls, mode * 10 + flags; }

TEST_F(Conversion, DestinationNamesAndTheirCallbacks) {
  LwConvInfo* c = Begin();
  ASSERT_NE(LwInitReportInfo(), nullptr);
  // 104 is the entry that reports whether the destination exists; 0 lets the name pass without a
  // dialog.
  answer_(104, 0, 0);  // the destination does not exist
  // Mode 1 asks with mode 0: no name is made.
  EXPECT_EQ(Cb_GetWFname(nullptr, 1, 0), 1);
  EXPECT_EQ(Calls(156), 0);
  EXPECT_EQ(Cb_GetWFname(nullptr, 2, 0), 1);
  intptr_t args[6];
  EXPECT_EQ(Calls(156, args), 1);
  EXPECT_EQ(args[2], 2);
  EXPECT_STREQ(c->destFileName, "report.doc");
  EXPECT_EQ(sent_.back().report, "report.doc");  // reported, option 0x02 set
  // Numbered names: the engine receives DOC007.
  c->autoNumber = 1;
  std::strcpy(c->numberBase, "DOC");
  c->number = 7;
  c->digits = 3;
  EXPECT_EQ(Ci_ConvExist(nullptr, 2, 0), 1);
  EXPECT_STREQ(c->destFileName, "DOC007");
  c->digits = 9;  // not 1-5: three digits
  c->number = 12;
  char holder[24] = {};
  EXPECT_EQ(Ci_ConvExist(holder, 2, 0), 1);
  // The name is written into the caller's holder when there is one. Without numbering beyond three
  // digits, 12 becomes 012.
  EXPECT_STREQ(holder, "DOC012");
  // Slot 5 answers alone.
  LwCallbackTable t = {};
  t.slot[5] = reinterpret_cast<LwCallback>(&SlotFive);
  LwSetCallbacks(&t);
  size_t reports = sent_.size();
  g_slotCalls = 0;
  EXPECT_EQ(Cb_GetWFname(nullptr, 3, 4), 34);
  EXPECT_EQ(g_slotCalls, 1);
  // With slot 5 filled the built-in path is skipped altogether, so no report is sent.
  EXPECT_EQ(sent_.size(), reports);
  c->state = LW_STATE_ABORTED;
  t.slot[5] = nullptr;
  LwSetCallbacks(&t);
  // An aborted conversion refuses further names, even with the built-in path back in force.
  EXPECT_EQ(Cb_GetWFname(nullptr, 2, 0), 0);
}

TEST_F(Conversion, TheExistenceDialogDecides) {
  LwConvInfo* c = Begin();
  int shown = 0;
  std::vector<int> script;
  // The presses for the case at hand, read by the dialog hook through a reference and replaced
  // before each call.
  miscfuncs::setDialogHost([&](miscfuncs::FrameworkDialog& d) {
    ++shown;
    for (int id : script) d.press(id);
  });
  struct Case {
    int existCode, stateBefore;
    std::vector<int> presses;
    int dialogs, result, stateAfter;
  };
  // Button 1008 overwrites once, 1010 from now on, 1009 skips and 2 aborts. Exist code 2 forbids
  // overwriting: the dialog appears even in the overwrite-all state, and 1008 and 1010 do not end
  // it, so 1009 decides.
  const Case cases[] = {
      {1, LW_STATE_GO, {1008}, 1, 1, LW_STATE_GO},
      {1, LW_STATE_GO, {1010}, 1, 1, LW_STATE_OVERWRITE_ALL},
      {1, LW_STATE_GO, {1009}, 1, 0, LW_STATE_SKIP},
      {1, LW_STATE_GO, {2}, 1, 0, LW_STATE_ABORTED},
      {1, LW_STATE_GO, {}, 1, 0, LW_STATE_ABORTED},  // Escape
      {1, LW_STATE_OVERWRITE_ALL, {}, 0, 1, LW_STATE_OVERWRITE_ALL},
      {2, LW_STATE_OVERWRITE_ALL, {1008, 1010, 1009}, 1, 0, LW_STATE_SKIP},  // overwriting refused
      {0, LW_STATE_GO, {}, 0, 1, LW_STATE_GO},
  };
  for (const auto& k : cases) {
    answer_(104, k.existCode, 0);
    // Set anew for each case, because the dialog leaves its decision in the record.
    c->state = k.stateBefore;
    shown = 0;
    script = k.presses;
    EXPECT_EQ(Ci_ConvExist(nullptr, 0, 0), k.result) << k.existCode << " " << k.presses.size();
    EXPECT_EQ(shown, k.dialogs);
    EXPECT_EQ(c->state, k.stateAfter);
  }
}

TEST_F(Conversion, NumberingFieldsCheckTheirRanges) {
  LwConvInfo* c = Begin();
  answer_(104, 1, 0);
  std::string sample;
  miscfuncs::setDialogHost([&](miscfuncs::FrameworkDialog& d) {
    EXPECT_EQ(d.title, Sjis("変換継続の確認"));
    // The numbering fields stay locked until 1028 is pressed; from then on button 1011 is locked
    // instead.
    EXPECT_FALSE(d.enabled(1025));
    d.press(1028);  // numbering on
    EXPECT_TRUE(d.enabled(1025));
    EXPECT_FALSE(d.enabled(1011));
    d.type(1025, "DOC");
    d.type(1026, "7");
    // 6 lies outside 1 to 5: a message appears and the field falls back to 3.
    d.type(1027, "6");
    EXPECT_EQ(d.texts[1027], "3");
    // Above 32,767 the field falls back to 0, hence the 7 typed again afterwards.
    d.type(1026, "40000");
    EXPECT_EQ(d.texts[1026], "0");
    d.type(1026, "7");
    // Taken while the dialog is open, since its texts do not outlast the hook.
    sample = d.texts[1033];
    d.press(1009);
  });
  EXPECT_EQ(Ci_ConvExist(nullptr, 0, 0), 0);
  // The messages in the order of the typing, digits before number.
  EXPECT_EQ(boxes_, (std::vector<std::string>{Sjis("桁数の範囲は 1 から 5 桁です"), Sjis("数値の範囲は 0 から 32,767 です")}));
  EXPECT_EQ(sample, "DOC007");
  EXPECT_EQ(c->autoNumber, 1);
  EXPECT_EQ(c->digits, 3);
  EXPECT_STREQ(c->destFileName, "DOC007");  // rebuilt on leaving with "next"
}

TEST_F(Conversion, TheModeDialogAsksUnlessAllAreToBeConverted) {
  LwConvInfo* c = Begin();
  int shown = 0;
  miscfuncs::setDialogHost([&](miscfuncs::FrameworkDialog& d) {
    ++shown;
    EXPECT_EQ(d.texts[1006], Sjis("このファイルを変換しますか？"));
    // Choosing all is kept in the state, so the second Ci_ConvMode answers 1 without a dialog and
    // shown stays 1.
    d.press(1010);
  });
  EXPECT_EQ(Ci_ConvMode(0), 1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(c->state, LW_STATE_ALL);
  EXPECT_EQ(Ci_ConvMode(0), 1);
  EXPECT_EQ(shown, 1);
  c->state = LW_STATE_ABORTED;
  EXPECT_EQ(Ci_ConvMode(0), 0);
}

TEST_F(Conversion, DialogsTakeTheApplicationsTitleAndRouteHelp) {
  // The title is cut before " - [", or else at a lone bracket, which leaves the blank in "Editor
  // ". An empty window title gives the word for error.
  const std::pair<std::string, std::string> titles[] = {
      {"Editor - [report.doc]", "Editor"}, {"Editor [x]", "Editor "}, {"Plain", "Plain"}, {"", Sjis("エラー")}};
  for (const auto& [window, want] : titles) {
    appTitle_ = window;
    EXPECT_EQ(miscfuncs::defaultDialogTitle(), want);
  }
  LwConvInfo* c = Begin();
  answer_(104, 1, 0);
  miscfuncs::setDialogHost([&](miscfuncs::FrameworkDialog& d) {
    // Help does not end the dialog, so the next press still counts.
    d.press(1000);
    d.press(1008);
  });
  c->copyFlag = 1;
  EXPECT_EQ(Ci_ConvExist(nullptr, 0, 0), 1);
  ASSERT_FALSE(sent_.empty());
  EXPECT_EQ(sent_[0].message, 869u);
  // The help context is added to 0x28000; without copyFlag another context would be used.
  EXPECT_EQ(sent_[0].l, 0x28000 + 7);  // copies: help context 7
}

TEST_F(Conversion, EngineOptionsComeFromTheEnginesSection) {
  char buffer[8];
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(Cb_GetReadOption(0, buffer, sizeof buffer), 0);
  // The section under ENGOPTION belongs to engine 0; the value is found again by Cb_GetWriteOption
  // and by its name through Cb_GetRegData.
  ASSERT_EQ(Ci_WriteProfileBin("ENGOPTION\\", "WriteOption", "wopt", 4), 1);
  EXPECT_EQ(Cb_GetWriteOption(0, buffer, sizeof buffer), 1);
  EXPECT_EQ(std::string(buffer, 4), "wopt");
  EXPECT_EQ(Cb_GetRegData(0, "WriteOption", buffer, sizeof buffer), 1);
  // No engine has number 5: the answer is 0, as for an option that is not stored.
  EXPECT_EQ(Cb_GetReadOption(5, buffer, sizeof buffer), 0);
  EXPECT_EQ(Cb_GetFileNameZtoH(), 1);
  ASSERT_EQ(Cb_WriteFileNameZtoH(0), 1);
  EXPECT_EQ(Cb_GetFileNameZtoH(), 0);
  EXPECT_EQ(Cb_GetMacfileMode(1), 0);
  ASSERT_EQ(Cb_SetMacfileMode(1, 2), 1);
  EXPECT_EQ(Cb_GetMacfileMode(1), 2);
  // The mode is kept per argument, so setting 1 leaves 0 at its default.
  EXPECT_EQ(Cb_GetMacfileMode(0), 0);
  EXPECT_EQ(Cb_SelectAspi(1, 2, 3, 4), -1);
  int x;
  SetPropNext(&x);
  EXPECT_EQ(GetPropNext(), &x);
}

// The panel, on a clock the test moves.
class Panel : public Conversion {
protected:
  void SetUp() override {
    Conversion::SetUp();
    // Time moves only when a test assigns now_, which makes the delays exact.
    miscfuncs::setTickClock([this] { return now_; });
    // The four hooks store the latest view, answer true, tell whether a message waits, and pump.
    // Pumping delivers the waiting message as a press of the abort button.
    miscfuncs::setPanelHost({[this](const miscfuncs::PanelView& v) { view_ = v; }, [] { return true; },
                             [this] { return abortWaits_; },
                             [this] {
                               ++pumps_;
                               if (abortWaits_) miscfuncs::pressPanelAbort();
                               // Used up by one pump, so a single waiting message aborts once.
                               abortWaits_ = false;
                             }});
    miscfuncs::setStatusLineHost({[this](const char* t) { return status_ = t ? t : "", 1; }, [this] { return status_; }});
  }
  void TearDown() override {
    // Goes before the base teardown, which ends the panel and would otherwise still write to this
    // status hook.
    miscfuncs::setStatusLineHost({});
    Conversion::TearDown();
  }
  uint32_t now_ = 5000;
  miscfuncs::PanelView view_;
  bool abortWaits_ = false;
  int pumps_ = 0;
  std::string status_;
};

TEST_F(Panel, PercentagesInWholePercents) {
  LwMakeAbortDlgBox("T", "S", 0, 0, 1, 0, 100);
  ASSERT_TRUE(view_.shown);
  // -1 stands for no percentage, as before the first check.
  EXPECT_EQ(view_.bar, -1);
  struct Case {
    int32_t position, total, bar;
  };
  // The bar runs to 10000 in steps of whole percents, rounded down: 1 of 3 gives 3300, and 199999
  // of 200000 still 9900. A position past the total gives -1. The last rows would overflow 32 bits
  // if multiplied by 100.
  const Case cases[] = {{1, 3, 3300},           {2, 3, 6600},         {3, 3, 10000},     {5, 3, -1},
                        {100000, 200000, 5000}, {199999, 200000, 9900}, {200000, 200000, 10000},
                        {1500000000, 2000000000, 7500}, {2000000000, 2000000000, 10000}};
  for (const auto& k : cases) {
    EXPECT_EQ(LwCheckAbortPanel(k.position, k.total), 1);
    EXPECT_EQ(view_.bar, k.bar) << k.position << "/" << k.total;
  }
  LwSetPathCount(1, 2);  // the second of two passes
  EXPECT_EQ(LwCheckAbortPanel(50, 100), 1);
  // The first pass counts as a finished half, and half of the second adds 25 percent: 7500.
  EXPECT_EQ(view_.bar, 7500);
}

TEST_F(Panel, DelayedShowing) {
  LwMakeAbortDlgBox("T", "S", 0, 0, 1, 500, 50);  // 500 counts as 1000
  // One tick short of the delay the panel stays hidden; one tick more shows it.
  now_ += 999;
  LwCheckAbortPanel(1, 10);
  EXPECT_FALSE(view_.shown);
  now_ += 1;
  LwCheckAbortPanel(1, 10);
  EXPECT_TRUE(view_.shown);
  // 1 of 10 is 10 percent, below the threshold of 50 given above.
  EXPECT_EQ(view_.bar, 1000);
  LwEndAbortDlgBox();
  // A total of 1 never shows it; past the end always does, whatever the threshold.
  LwMakeAbortDlgBox("T", "S", 0, 0, 1, 1000, 0);
  now_ += 5000;
  LwCheckAbortPanel(0, 1);
  LwCheckAbortPanel(1, 1);
  EXPECT_FALSE(view_.shown);
  LwCheckAbortPanel(5, 3);
  EXPECT_TRUE(view_.shown);
  EXPECT_EQ(view_.bar, -1);
}

TEST_F(Panel, AbortIsFinalUntilTheRestart) {
  LwConvInfo* c = Begin();
  LwMakeAbortDlgBox("T", "S", 0, 0, 1, 0, 100);
  EXPECT_EQ(LwCheckAbortPanel(1, 10), 1);
  now_ += 1500;
  abortWaits_ = true;  // a message waits between one and two seconds
  EXPECT_EQ(LwCheckAbortPanel(2, 10), 0);
  // The press reaches the conversion's state too, so everything that looks at it stops as well.
  EXPECT_EQ(c->state, LW_STATE_ABORTED);
  EXPECT_FALSE(view_.shown);
  now_ += 5000;
  EXPECT_EQ(LwCheckAbortPanel(3, 10), 0);
  LwPauseAbortPanel();
  // A paused panel lets the work go on despite the abort; the restart brings the abort back into
  // force.
  EXPECT_EQ(LwCheckAbortPanel(4, 10), 1);
  LwRestartAbortPanel();
  EXPECT_EQ(LwCheckAbortPanel(4, 10), 0);
  // Stopped and started again: no longer aborted, shown again where it was.
  LwStopAbortPanel();
  // Unlike pause and restart, this pair forgets the abort.
  LwStartAbortPanel();
  now_ += 10;
  EXPECT_EQ(LwCheckAbortPanel(5, 10), 1);
  EXPECT_TRUE(view_.shown);
  EXPECT_EQ(LwEndAbortDlgBox(), 1);
}

TEST_F(Panel, PumpsAtMostAboutOnceASecondWhileActive) {
  LwMakeAbortDlgBox("T", "S", 0, 0, 1, 0, 100);
  // Ticks since the start, with the pumps expected in all by then. No message is waiting here, so
  // 1500 does not pump yet; 2100 does, 2200 comes too soon after it, and 4200 pumps again.
  const std::pair<uint32_t, int> steps[] = {{500, 0}, {1200, 0}, {1500, 0}, {2100, 1}, {2200, 1}, {4200, 2}};
  uint32_t start = now_;
  for (const auto& [at, pumps] : steps) {
    now_ = start + at;
    LwCheckAbortPanel(1, 10);
    EXPECT_EQ(pumps_, pumps) << at;
  }
}

TEST_F(Panel, CounterAndStatusLine) {
  LwMakeAbortDlgBox("T", "Converting", 5, 0, 1, 0, 100);
  LwSetDocumentName("a.doc", 0);
  LwSetDocumentName("b.doc", 0);
  EXPECT_EQ(view_.counter, "2 / 5");
  EXPECT_EQ(view_.document, "b.doc");
  EXPECT_EQ(status_, "Converting  2 / 5");
  // With 1 as second argument the name is set without counting a document.
  LwSetDocumentName("c.doc", 1);
  EXPECT_EQ(view_.counter, "2 / 5");
  LwSetTotalDoc(-1);
  // A negative total means unknown, and the counter shows the position alone.
  EXPECT_EQ(view_.counter, "2");
  LwSetDiskFree("1.50 GB");
  EXPECT_EQ(view_.freeSpace, "1.50 GB");
  EXPECT_EQ(LwEndAbortDlgBox(), 1);
  // The line gets back the text it had before the panel, here an empty one.
  EXPECT_EQ(status_, "");
  // No application window, no panel: the check always goes on.
  LwRegisterAppWnd(nullptr);
  LwMakeAbortDlgBox("T", "S", 0, 0, 1, 0, 100);
  EXPECT_EQ(LwIsSysModal(), 0);
  EXPECT_EQ(Ci_CheckAbortPanel(1, 2), 1);
}

// The document of a compressed file: a compound file whose stream holds a 38-byte header
// and the test archiver's archive.
std::string CompressedDocument(const mftest::ScratchDir& dir, const std::string& member, const std::string& data) {
  // A number in the name gives each case a file of its own.
  std::string path = dir / ("doc" + std::to_string(std::rand()) + ".cmp");
  char drive[8] = {};
  // Makes the compound file and returns a drive name, under which its streams are written like
  // ordinary files.
  EXPECT_EQ(iodisp_stg_create(path.c_str(), nullptr, drive), 0);
  int h = dos_create((std::string(drive) + "\\JSCompDocument").c_str(), 0);
  std::string bytes = std::string(38, 'H') + member + "\n" + data;
  EXPECT_EQ(dos_write(h, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
  dos_close(h);
  // Closes the compound file; the code under test opens it by its path afterwards.
  iodisp_end(drive);
  return path;
}

TEST_F(Conversion, CompressedDocumentsUnpackIntoAPrivateFolder) {
  miscfuncs::setOutsideModulePath("Unlha32.so", OUTSIDE_TEST_MODULE);
  struct Case {
    const char* member;
    int32_t result;
    const char* base;
  };
  // Of an accepted member only the last part of its path is kept, with either kind of slash. Names
  // with a parent step, a root, a drive letter or no file part are refused with 1.
  const Case cases[] = {{"dir/report.doc", 0, "report.doc"}, {"dir\\sub\\a.txt", 0, "a.txt"},
                        {"plain.txt", 0, "plain.txt"},       {"../evil.txt", 1, nullptr},
                        {"a/../evil.txt", 1, nullptr},       {"/tmp/evil.txt", 1, nullptr},
                        {"\\evil.txt", 1, nullptr},          {"C:\\evil.txt", 1, nullptr},
                        {"..", 1, nullptr},                  {"dir/", 1, nullptr}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.member);
    std::string doc = CompressedDocument(dir_, k.member, "the content");
    // Filled beforehand, so the empty text after a refusal proves that the buffer was cleared.
    char out[260] = "junk";
    EXPECT_EQ(Cb_FileReform_QG(doc.c_str(), out), k.result);
    if (!k.base) {
      EXPECT_STREQ(out, "");
      continue;
    }
    std::filesystem::path p(out);
    EXPECT_EQ(p.filename().string(), k.base);
    EXPECT_EQ(mftest::ReadFile(out), "the content");
    struct stat st;
    ASSERT_EQ(stat(p.parent_path().c_str(), &st), 0);
    // Only the owner may enter the folder, since the unpacked document lies there in the open.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(p.parent_path()), {}), 1);  // the archive is gone
    std::filesystem::remove(p);
  }
  // Looks at the places the refused names point to, since the result code alone would not show a
  // file written on the way.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "evil.txt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/evil.txt"));
  char out[260];
  mftest::WriteFile(dir_ / "plain.bin", "not a compound file");
  EXPECT_EQ(Cb_FileReform_QG((dir_ / "plain.bin").c_str(), out), 12);
  EXPECT_EQ(Cb_FileReform_QG((dir_ / "missing.cmp").c_str(), out), 12);
  // Looking into a missing file must not create it.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.cmp"));
  std::string doc = CompressedDocument(dir_, "a.txt", "x");
  // The module is the one the framework uses as archiver, so the busy flag set here reaches the
  // unpacking.
  void* m = dlopen(OUTSIDE_TEST_MODULE, RTLD_NOW);
  reinterpret_cast<void (*)(int)>(dlsym(m, "test_archiver_busy"))(1);
  EXPECT_EQ(Cb_FileReform_QG(doc.c_str(), out), 1);
  reinterpret_cast<void (*)(int)>(dlsym(m, "test_archiver_busy"))(0);
  dlclose(m);
  // An archiver that cannot be loaded gives the same 1 as a busy one.
  miscfuncs::setOutsideModulePath("Unlha32.so", (dir_ / "none.so"));
  EXPECT_EQ(Cb_FileReform_QG(doc.c_str(), out), 1);
  miscfuncs::setOutsideModulePath("Unlha32.so", "");
}

// Overwrites the capabilities in the loaded record, so the change ends with the engine list at
// teardown.
void SetCaps(int32_t engine, uint32_t caps) { std::memcpy(LwGetEngineInfo(engine)->info + LW_CEINFO_CAPS, &caps, 4); }

TEST_F(Conversion, AFullDiskIsChangedOrTheConversionStops) {
  LwConvInfo* c = Begin();
  ASSERT_NE(LwInitReportInfo(), nullptr);
  EXPECT_EQ(Cb_DoChgDisk(0, 31), 0);  // only a full disk is handled
  answer_(101, 5, 0);                 // the first mount fails
  answer_(104, 0, 0);
  std::vector<std::string> texts;
  miscfuncs::setDialogHost([&](miscfuncs::FrameworkDialog& d) {
    EXPECT_EQ(d.templateId, 102);
    // The first press meets the failing mount: the text changes and the dialog stays open. Then
    // mounting is made to work, and the second press ends it.
    d.press(1005);
    texts.push_back(d.texts[1006]);
    EXPECT_FALSE(d.ended());
    answer_(101, 0, 0);
    d.press(1005);
  });
  int removes = Calls(102);
  // 32 is the code for a full disk; 1 tells the caller to go on.
  EXPECT_EQ(Cb_DoChgDisk(0, 32), 1);
  EXPECT_EQ(Calls(102), removes + 1);  // the medium released for the change
  EXPECT_EQ(texts, (std::vector<std::string>{Sjis("ディスクが不正です。\n変換先ディスクに交換してください。")}));
  // Searches all messages, because other reports may come before or after this one.
  bool resumed = false;
  for (const auto& s : sent_) resumed |= s.l == 1301 && s.report == Sjis("変換を再開しました");
  EXPECT_TRUE(resumed);
  // Without a hook a dialog ends as if cancelled.
  miscfuncs::setDialogHost({});  // Escape: "中止"
  EXPECT_EQ(Cb_DoChgDisk(0, 32), 0);
  EXPECT_EQ(c->state, LW_STATE_ABORTED);
  EXPECT_EQ(sent_.back().report, Sjis("変換を中止しました"));
  EXPECT_EQ(Cb_DoChgDisk(0, 32), 0);  // aborted already: no prompt
}

TEST_F(Conversion, AFullFolderAsksForAnotherPlace) {
  LwConvInfo* c = Begin("next.doc");
  SetCaps(0, LW_ENG_READABLE | LW_ENG_WRITABLE | 0x04);  // chosen by a click: no folder dialog
  answer_(104, 0, 0);
  answer_(140, 0, 0);  // no folders
  miscfuncs::setDialogHost([&](miscfuncs::FrameworkDialog& d) {
    // Other dialogs are left unanswered, so the test relies on the full-folder prompt alone.
    if (d.templateId == 102) {
      EXPECT_EQ(d.texts[1006].find(Sjis("がいっぱいです")) != std::string::npos, true);
      d.press(1005);
    }
  });
  char holder[24] = {};
  EXPECT_EQ(Cb_GetNextPath(holder, 3), 1);
  // The name is made anew for the new place and written into the caller's holder.
  EXPECT_STREQ(holder, "next.doc");
  intptr_t args[6];
  Calls(156, args);
  EXPECT_EQ(args[2], 3);  // the numbering argument
  EXPECT_EQ(Calls(143), 1);  // the first entry's path taken
  miscfuncs::setDialogHost({});
  // Cancelling the prompt aborts the whole conversion, not just this document.
  EXPECT_EQ(Cb_GetNextPath(holder, 3), 0);
  EXPECT_EQ(c->state, LW_STATE_ABORTED);
}

TEST_F(Conversion, APasswordFolderIsNotEntered) {
  Begin();
  SetCaps(0, LW_ENG_READABLE | LW_ENG_WRITABLE | LW_ENG_DIRECTORY);  // browsing
  answer_(140, 2, 0);      // two folders
  answer_(144, 0x200, 0);  // both with a password
  answer_(147, 1, 0);      // every path acceptable
  LwLocation loc{};
  std::strcpy(loc.path, "/start");
  int shown = 0;
  miscfuncs::setDialogHost([&](miscfuncs::FrameworkDialog& d) {
    ++shown;
    EXPECT_EQ(d.templateId, 104);
    EXPECT_EQ(d.lists[1013].size(), 2u);
    // The quote after the return character marks a folder with a password; an open one has a blank
    // there.
    EXPECT_EQ(d.lists[1013][0].substr(0, 2), "\r\"");
    EXPECT_TRUE(d.enabled(1));
    EXPECT_FALSE(d.enabled(1015));  // the engine cannot make folders
    // Opens the second folder. The password box appears and the path stays at /start.
    d.pick(1013, 1, true);
    EXPECT_EQ(d.texts[1016], "/start");
    // Typing moves to the next folder whose line begins with the letter, wrapping.
    d.lists[1013] = {"\r apple", "\r Beta"};
    // The search starts after the selected line, so from the last one it wraps to the first; case
    // is ignored. A letter that fits nothing, such as z below, leaves the selection alone.
    d.key(1013, "A");  // from the second folder round to the first
    EXPECT_EQ(d.selection[1013], 0);
    d.key(1013, "b");
    EXPECT_EQ(d.selection[1013], 1);
    d.key(1013, "z");
    EXPECT_EQ(d.selection[1013], 1);
    d.press(1);
  });
  EXPECT_EQ(LwSelectDir(&loc, 0), 1);
  EXPECT_EQ(shown, 1);
  EXPECT_STREQ(loc.path, "/start");
  EXPECT_EQ(boxes_, (std::vector<std::string>{Sjis("パスワードが設定されています")}));
  EXPECT_EQ(loc.folderList, nullptr);  // released on OK while browsing
}

TEST_F(Conversion, ListLinesMarkFoldersAndFiles) {
  LwLocation loc{};
  loc.folderCount = 1;
  answer_(144, 0x200, 0);
  EXPECT_EQ(miscfuncs::listItemMarkup(loc, 2, nullptr, 0), "\r\"");  // a folder with a password
  answer_(144, 0, 0);
  EXPECT_EQ(miscfuncs::listItemMarkup(loc, 2, nullptr, 0), "\r ");
  // For files, attribute 1 gives a blank and its absence an exclamation mark; the password bit
  // 0x200 outranks both.
  const std::pair<intptr_t, const char*> files[] = {{1, "\r "}, {2, "\r!"}, {0x201, "\r\""}, {0, "\r!"}};
  for (const auto& [attr, want] : files) {
    answer_(152, attr, 0);
    EXPECT_EQ(miscfuncs::listItemMarkup(loc, 2, nullptr, 1), want) << attr;
  }
  // A kind that is neither folder nor file gets no mark.
  EXPECT_EQ(miscfuncs::listItemMarkup(loc, 2, nullptr, 3), "");
  intptr_t args[6];
  Calls(150, args);
  EXPECT_EQ(args[1], 0);  // the file's own index, after the folders
}

TEST_F(Conversion, FreeSpaceOfNativeFilesComesFromTheSystem) {
  SetCaps(0, LW_ENG_READABLE | LW_ENG_NATIVE);
  answer_(102, 0, 0);
  // The fixture has mounted /out, which must be released before the scratch folder, a real one,
  // can take its place.
  ASSERT_EQ(Ci_Remove(0), 0);
  ASSERT_EQ(Ci_Mount(0, dir_.path().c_str()), 0);
  char freeText[32], total[32];
  // Counted beforehand, as mounting may have asked the engine already.
  int before = Calls(103);
  EXPECT_EQ(Ci_MakeDf(0, freeText, total), 0);
  EXPECT_EQ(Calls(103), before);  // the engine is not asked
  auto df = mftest::RunTool("df -B1 --output=size " + mftest::Quote(dir_.path()) + " | tail -1");
  char want[32];
  miscfuncs::formatDiskSize(std::strtoull(df.out.c_str(), nullptr, 10), want, sizeof want);
  // Only the total is compared with df: the free space can change between the two readings.
  EXPECT_STREQ(total, want);
  EXPECT_NE(std::string(freeText).find("B"), std::string::npos);
}

TEST(ModuleManagers, UsesAreCountedAndMissingEntriesGiveFixedResults) {
  // One test module stands in for all three, each bound by the names its manager looks for.
  miscfuncs::setOutsideModulePath("Convpipe.so", OUTSIDE_TEST_MODULE);
  miscfuncs::setOutsideModulePath("Panelkit.so", OUTSIDE_TEST_MODULE);
  miscfuncs::setOutsideModulePath("Confirmpane.so", OUTSIDE_TEST_MODULE);
  LwEndFLTMng();  // without an init: nothing
  EXPECT_EQ(LwFltEnumObject(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2), 27);
  EXPECT_EQ(LwInitFLTMng(), 1);
  EXPECT_EQ(LwInitFLTMng(), 1);
  LwEndFLTMng();
  // Two inits and one end leave one use, so the module still answers; after the next end the fixed
  // 27 is back.
  EXPECT_EQ(LwFltEnumObject(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2), 102);
  EXPECT_EQ(LwFltGetErrorMsg(4), 5);
  LwFltFreeData();  // the module has none
  LwEndFLTMng();
  EXPECT_EQ(LwFltEnumObject(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2), 27);
  EXPECT_EQ(LwFltGetNextDocName(), 0);
  EXPECT_EQ(Cb_PropertyDialog(2, 3), 0);
  ASSERT_EQ(LwInitDLGMng(), 1);
  EXPECT_EQ(Cb_PropertyDialog(2, 3), 5);
  EXPECT_EQ(Cb_MakeDirDialog(1, 2, 3), 6);
  EXPECT_EQ(Cb_CreateListBoxDialog(4), -4);
  // The handle is obtained only because the dialog manager has the module loaded, so its counter
  // is the one in use.
  void* m = dlopen(OUTSIDE_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
  auto calls = reinterpret_cast<int (*)(const char*)>(dlsym(m, "test_outside_calls"));
  // Engine -1 does not exist, so no options dialog may be created.
  LwEngineOption(-1, 0);
  EXPECT_EQ(calls("CreateOptDlg"), 0);
  LwEngineOption(0, 0);
  EXPECT_EQ(calls("CreateOptDlg"), 1);
  dlclose(m);
  LwEndDLGMng();
  // Works although both managers have been ended: this call does not depend on their uses.
  EXPECT_EQ(Cb_MakeReplaceFontTable(21), 42);
  miscfuncs::setOutsideModulePath("Convpipe.so", "/nonexistent/Convpipe.so");
  EXPECT_EQ(LwInitFLTMng(), 0);
  // Empty paths take back the replacements, so later tests do not inherit them.
  for (const char* n : {"Convpipe.so", "Panelkit.so", "Confirmpane.so"}) miscfuncs::setOutsideModulePath(n, "");
}

}  // namespace conversion_test
