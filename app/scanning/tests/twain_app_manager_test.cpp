/*
 * Tests the scanner client at two depths. TwainFakeTest replaces the source manager by a scripted
 * entry point that logs its calls, so failures and odd answers can be forced; TwainSaneTest scans
 * from SANE's test backend through the real source manager. In both, messages are fed to
 * ProcessEvent and a Recorder keeps what the two call-backs receive. Entry point and call-backs
 * are plain functions without a context of their own, so they reach the current fixture through
 * g_fake and g_rec, which the fixtures set and clear.
 */
#include "scanning/twain_app_manager.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fptest/child_run.h"
#include "fptest/sane_test_backend.h"
#include "gdi/gdi_types.h"
#include "twain/source_manager.h"

using icu::UnicodeString;

namespace {

// mkdtemp replaces the X's in place, so tmpl holds the real name afterwards; an empty string
// reports failure. The name contains a blank, so the paths below it do as well.
std::string makeTempFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "fp scan-XXXXXX").string();
  return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// A registry file of the test's own.
struct ScanRegistry {
  std::string dir = makeTempFolder();
  // Has to happen before a manager is constructed, because the constructor already reads the
  // stored names.
  ScanRegistry() { setenv("FORMPEN_REGISTRY", (dir + "/registry.xml").c_str(), 1); }
  ~ScanRegistry() {
    unsetenv("FORMPEN_REGISTRY");
    // The overload with an error code does not throw, which matters inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// A source manager that answers from a script and records the triplets.
struct FakeDsm {
  // Each call as "dg/dat/msg" in decimal, in the order received, status queries included.
  std::vector<std::string> calls;
  std::vector<std::string> sources = {"Alpha", "Beta"};
  TW_UINT16 openDsm = TWRC_SUCCESS;
  TW_UINT16 getNextAfterFirst = TWRC_SUCCESS;  // what GETNEXT answers after the first
  // Index of the source to be listed next; GETFIRST sets it back to 0.
  size_t next = 0;
  int enableCalls = 0;
  int failEnableFrom = 1000;  // the ENABLEDS call (counted from 1) from which enabling fails
  int xfers = 0;
};
// Null makes loadFake return no entry point, which stands for a machine without a source manager.
FakeDsm* g_fake = nullptr;

TW_UINT16 fakeEntry(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  FakeDsm& f = *g_fake;
  f.calls.push_back(std::to_string(dg) + "/" + std::to_string(dat) + "/" + std::to_string(msg));
  // Entry asks for the status after each answer that is not success, so this must work whatever
  // failure is scripted.
  if (dat == DAT_STATUS) {
    static_cast<TW_STATUS*>(data)->ConditionCode = TWCC_BUMMER;
    return TWRC_SUCCESS;
  }
  // Only the opening can be made to fail; closing succeeds.
  if (dat == DAT_PARENT) return msg == MSG_OPENDSM ? f.openDsm : TWRC_SUCCESS;
  if (dat == DAT_IDENTITY && (msg == MSG_GETFIRST || msg == MSG_GETNEXT)) {
    if (msg == MSG_GETFIRST) f.next = 0;
    else if (f.getNextAfterFirst != TWRC_SUCCESS) return f.getNextAfterFirst;
    if (f.next >= f.sources.size()) return TWRC_ENDOFLIST;
    auto* id = static_cast<TW_IDENTITY*>(data);
    // Ids start at 1, because OpenDS treats an id of 0 as no source.
    id->Id = TW_UINT32(f.next + 1);
    std::strcpy(id->ProductName, f.sources[f.next++].c_str());
    return TWRC_SUCCESS;
  }
  if (dat == DAT_IDENTITY && msg == MSG_USERSELECT) {
    // Plays a user who picks the last source, "Beta" by default.
    auto* id = static_cast<TW_IDENTITY*>(data);
    std::strcpy(id->ProductName, f.sources.back().c_str());
    return TWRC_SUCCESS;
  }
  if (dat == DAT_IDENTITY) return TWRC_SUCCESS;
  // The call counts itself before the comparison, so with failEnableFrom = 4 the third call still
  // succeeds and the fourth fails.
  if (dat == DAT_USERINTERFACE && msg == MSG_ENABLEDS) return ++f.enableCalls >= f.failEnableFrom ? TWRC_FAILURE : TWRC_SUCCESS;
  if (dat == DAT_USERINTERFACE) return TWRC_SUCCESS;
  if (dat == DAT_CAPABILITY) {
    auto* cap = static_cast<TW_CAPABILITY*>(data);
    // The caller owns this container; GetXFerCount and GetXferMech free it after reading.
    cap->hContainer = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    static_cast<TW_ONEVALUE*>(GlobalLock(cap->hContainer))->Item = 1;
    return TWRC_SUCCESS;
  }
  if (dat == DAT_EVENT) {
    auto* ev = static_cast<TW_EVENT*>(data);
    const auto* m = static_cast<const TW_WINMSG*>(ev->pEvent);
    // Message number 1 marks a message of the source, and its wParam is the TWAIN message to
    // report. Tests can thus raise any event with TW_WINMSG{1, MSG_..., 0}.
    if (m->message != 1) return TWRC_NOTDSEVENT;
    ev->TWMessage = TW_UINT16(m->wParam);
    return TWRC_DSEVENT;
  }
  if (dat == DAT_IMAGEINFO) {
    auto* info = static_cast<TW_IMAGEINFO*>(data);
    // An A4 page at 300 dpi in 24-bit colour, for which the estimate is 40000 ms.
    info->ImageWidth = 2480;
    info->ImageLength = 3508;
    info->BitsPerPixel = 24;
    return TWRC_SUCCESS;
  }
  if (dat == DAT_IMAGENATIVEXFER) {
    // The block is no real DIB; the recorder only stores the handle, so its content does not
    // matter.
    ++f.xfers;
    *static_cast<TW_HANDLE*>(data) = GlobalAlloc(GHND, 64);
    return TWRC_XFERDONE;
  }
  if (dat == DAT_PENDINGXFERS) {
    // Nothing is left after an image, so one MSG_XFERREADY brings exactly one.
    static_cast<TW_PENDINGXFERS*>(data)->Count = 0;
    return TWRC_SUCCESS;
  }
  return TWRC_FAILURE;
}

// The library handle is not null while a fake is set, so Term goes through the unloader as it
// would with a real library.
DSMENTRYPROC loadFake(void** library) {
  *library = g_fake;
  return g_fake ? &fakeEntry : nullptr;
}
void unloadFake(void*) {}

// Recording call-backs.
struct Recorder {
  std::vector<uint32_t> estimates;
  std::vector<HGLOBAL> images;
  std::vector<int> results;
  int answerFromImage = 1000;  // the image (counted from 1) from which the response answers 0
  // Frees the images handed over so far and starts again.
  void Clear() {
    // The handles must be freed before the lists are emptied, as the recorder is their only owner.
    for (HGLOBAL h : images) GlobalFree(h);
    *this = Recorder{};
  }
};
Recorder* g_rec = nullptr;

// Counts the images since the recorder was last cleared, not those of the current job. A test that
// refuses the first image of a later job has to add the number already held.
uint16_t recordResponse(HGLOBAL dib, void*, uint32_t* estimate) {
  g_rec->estimates.push_back(*estimate);
  g_rec->images.push_back(dib);
  return int(g_rec->images.size()) >= g_rec->answerFromImage ? 0 : 1;
}
void recordComplete(uint16_t result, void*, intptr_t) { g_rec->results.push_back(result); }

class TwainFakeTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_fake = &fake;
    g_rec = &rec;
    CTwainAppManager::SetSourceManagerLoader(&loadFake, &unloadFake);
  }
  // Managers in the test bodies are gone by now, so their libraries were still released through
  // unloadFake.
  void TearDown() override {
    CTwainAppManager::SetSourceManagerLoader(nullptr, nullptr);
    for (HGLOBAL h : rec.images) GlobalFree(h);
    g_fake = nullptr;
    g_rec = nullptr;
  }
  int count(const std::string& triplet) const {
    int n = 0;
    for (const auto& c : fake.calls) n += c == triplet;
    return n;
  }
  ScanRegistry registry;
  FakeDsm fake;
  Recorder rec;
};

// Decimal forms of the triplets: MSG_OPENDSM is 0x301 = 769 and MSG_ENABLEDS is 0x502 = 1282.
// GetXferMech uses MSG_GETCURRENT and so does not add to the "1/1/1" count.
const std::string kOpenDsm = "1/4/769", kGetXferCount = "1/1/1", kEnable = "1/9/1282";

TEST_F(TwainFakeTest, NamesPersistAndTheMenuHoldsNine) {
  {
    CTwainAppManager m;
    // Two names more than the menu has room for.
    for (int i = 1; i <= 11; ++i) m.m_DSNameList.push_back(UnicodeString::fromUTF8("Scanner " + std::to_string(i)));
    m.SaveDSNameList();
  }
  CTwainAppManager loaded;  // before any contact with the source manager
  EXPECT_TRUE(fake.calls.empty());
  ASSERT_EQ(loaded.m_DSNameList.size(), 11u);
  const auto items = loaded.BuildScanMenu();
  // Nine names, the separator and the last entry; that this equals the number of stored names is
  // chance.
  ASSERT_EQ(items.size(), 11u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(items[i].id, ID_SCANNER_FIRST + i);
    EXPECT_EQ(items[i].text, UnicodeString::fromUTF8("&" + std::to_string(i + 1) + " Scanner " + std::to_string(i + 1)));
  }
  EXPECT_EQ(items[9].id, 0u);
  EXPECT_EQ(items[10].id, ID_SCANNER_REINIT);
  EXPECT_EQ(items[10].text, UnicodeString::fromUTF8("スキャナデバイスの初期化(&I)"));
  // The dots are taken out while the mnemonic stays.
  EXPECT_EQ(CTwainAppManager::GetScanMenuCaption(), UnicodeString::fromUTF8("スキャナから読み込む(&E)"));

  // An empty list writes nothing, so the names stay.
  {
    CTwainAppManager empty;
    // The constructor has just loaded the eleven names, so they are removed by hand to get an
    // empty list.
    empty.m_DSNameList.clear();
    empty.SaveDSNameList();
  }
  CTwainAppManager again;
  EXPECT_EQ(again.m_DSNameList.size(), 11u);

  // Without a source manager Init fails and the names stay for the menu.
  g_fake = nullptr;
  // Init gives up before the enumeration, which would have cleared the names.
  EXPECT_FALSE(again.Init());
  EXPECT_EQ(again.m_DSNameList.size(), 11u);
  EXPECT_FALSE(again.SelectScanner());
  EXPECT_FALSE(again.RequestScan(true, recordResponse, recordComplete, nullptr, 0));
}

TEST_F(TwainFakeTest, EnumerationEndsOnAFailureAnswer) {
  // GETFIRST still delivers "Alpha"; the failure comes with the second question and ends the list
  // without making Init fail.
  fake.getNextAfterFirst = TWRC_FAILURE;
  CTwainAppManager m;
  ASSERT_TRUE(m.Init());
  ASSERT_EQ(m.m_DSNameList.size(), 1u);
  EXPECT_EQ(m.m_DSNameList[0], UnicodeString(u"Alpha"));
  EXPECT_EQ(m.m_DSList.size(), 1u);

  // Now GETFIRST itself answers the end of the list.
  fake.sources.clear();
  CTwainAppManager none;
  ASSERT_TRUE(none.Init());
  EXPECT_TRUE(none.m_DSNameList.empty());
  EXPECT_TRUE(none.m_DSList.empty());
}

TEST_F(TwainFakeTest, AFailedSourceManagerIsAFailure) {
  CTwainAppManager m;
  ASSERT_TRUE(m.Init());
  // Changed only after Init, so the sources are already listed and the refusals below come from
  // opening the manager.
  fake.openDsm = TWRC_FAILURE;
  EXPECT_FALSE(m.SelectScanner());
  m.m_strCurrentDS = u"Alpha";
  EXPECT_FALSE(m.RequestScan(true, recordResponse, recordComplete, nullptr, 0));
  // A refused request is reported by its return value alone, not through the completion call-back.
  EXPECT_TRUE(rec.results.empty());
  fake.openDsm = TWRC_SUCCESS;
  // The failed attempts have left no open flag behind, so the next one goes through.
  ASSERT_TRUE(m.SelectScanner());
  EXPECT_EQ(m.m_strCurrentDS, UnicodeString(u"Beta"));
  // A name no source has is never scanned from.
  m.m_strCurrentDS = u"Gamma";
  EXPECT_FALSE(m.RequestScan(true, recordResponse, recordComplete, nullptr, 0));
}

TEST_F(TwainFakeTest, ScanJobsAndTheirEnds) {
  CTwainAppManager m;
  int asked = 0;
  std::vector<int> answers;
  m.m_hooks.messageBox = [&](unsigned id, unsigned) {
    ++asked;
    // Only the question after a batch may appear here; the one for a cancelled batch has another
    // id.
    EXPECT_EQ(id, 22535u);
    const int a = answers.empty() ? kTwainIdYes : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return a;
  };
  ASSERT_TRUE(m.Init());
  m.m_strCurrentDS = u"Alpha";
  ASSERT_TRUE(m.RequestScan(true, recordResponse, recordComplete, nullptr, 0));
  EXPECT_EQ(count(kGetXferCount), 1);
  EXPECT_EQ(m.m_nEventStatus, eScanEventWaiting);
  EXPECT_FALSE(m.ProcessEvent(TW_WINMSG{2, 0, 0}));  // not the source's
  // No after the first image enables the source again, Yes after the second ends the job: two
  // images, but one completion.
  answers = {kTwainIdNo, kTwainIdYes};
  EXPECT_TRUE(m.ProcessEvent(TW_WINMSG{1, MSG_XFERREADY, 0}));
  EXPECT_TRUE(m.IsSourceEnabled());
  EXPECT_TRUE(m.ProcessEvent(TW_WINMSG{1, MSG_XFERREADY, 0}));
  EXPECT_FALSE(m.IsSourceEnabled());
  EXPECT_EQ(rec.results, std::vector<int>{1});
  EXPECT_EQ(m.m_nEventStatus, eScanEventRequestEnd);
  EXPECT_EQ(rec.estimates, (std::vector<uint32_t>{40000, 40000}));

  // The second request on the source skips the count query; a failed
  // re-enable after No ends the job as failed.
  rec.results.clear();
  // Two enable calls have been made so far, so this sets 4: the request itself is call 3 and
  // works, the renewed enabling after No is call 4 and fails.
  fake.failEnableFrom = fake.enableCalls + 2;
  m.m_hooks.messageBox = [](unsigned, unsigned) { return kTwainIdNo; };
  ASSERT_TRUE(m.RequestScan(true, recordResponse, recordComplete, nullptr, 0));
  // Still 1, because the first request marked the source as set up.
  EXPECT_EQ(count(kGetXferCount), 1);
  EXPECT_TRUE(m.ProcessEvent(TW_WINMSG{1, MSG_XFERREADY, 0}));
  EXPECT_EQ(rec.results, std::vector<int>{2});
  EXPECT_FALSE(m.IsSourceEnabled());

  // A close request without images: result 3.
  rec.results.clear();
  fake.failEnableFrom = 1000;
  ASSERT_TRUE(m.RequestScan(true, recordResponse, recordComplete, nullptr, 0));
  // RequestScan has set the image count back to 0, so the job ends without a question; the hook's
  // No would otherwise have enabled the source again.
  EXPECT_TRUE(m.ProcessEvent(TW_WINMSG{1, MSG_CLOSEDSREQ, 0}));
  EXPECT_EQ(rec.results, std::vector<int>{3});

  // The response refusing the first image: result 2 and no question.
  rec.results.clear();
  // Three images are held from the jobs before, so the fourth, the first of this job, is refused.
  rec.answerFromImage = int(rec.images.size()) + 1;
  asked = 0;
  m.m_hooks.messageBox = [&](unsigned, unsigned) { return ++asked, kTwainIdYes; };
  ASSERT_TRUE(m.RequestScan(true, recordResponse, recordComplete, nullptr, 0));
  EXPECT_TRUE(m.ProcessEvent(TW_WINMSG{1, MSG_XFERREADY, 0}));
  EXPECT_EQ(rec.results, std::vector<int>{2});
  // With no image accepted there is nothing to keep or drop, so the result stays at failure.
  EXPECT_EQ(asked, 0);
}

// The cases cover the rounding: 100 x 100 at 24 bits is 300 units, below one second, so the
// minimum applies, and 1 bit divides to 0. 4960 x 7016 gives 496 * 701 * 3 = 1043088 units, and
// 1043088 / 6485 is cut to 160 seconds.
TEST(TwainAppManager, Estimates) {
  struct Case {
    int w, l, bpp;
    uint32_t ms;
  } cases[] = {{2480, 3508, 24, 40000}, {100, 100, 24, 1000}, {2480, 3508, 1, 1000}, {0, 0, 8, 1000},
               {4960, 7016, 24, 160000}};
  for (const Case& c : cases) EXPECT_EQ(CTwainAppManager::EstimateMilliseconds(c.w, c.l, c.bpp), c.ms) << c.w;
}

// Scans from SANE's test backend through the real source manager.
class TwainSaneTest : public ::testing::Test {
protected:
  // SANE reads its folder's name once per process: one folder for all.
  static const std::string& saneFolder() {
    static const std::string folder = [] {
      std::string dir = makeTempFolder();
      // Naming only the test backend keeps scanners attached to the machine out of the source
      // list.
      std::ofstream(dir + "/dll.conf") << "test\n";
      setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
      fptest::KeepSaneTestBackendLoaded();
      return dir;
    }();
    return folder;
  }
  void SetUp() override {
    fptwain::SetTwainHost(&host);
    g_rec = &rec;
    manager.m_hooks.pumpMessages = [this] { host.Pump(); };
    manager.m_hooks.messageBox = [this](unsigned id, unsigned) {
      // Ids are recorded in order, so a test can check how many questions came and which. Answers
      // are used up from the front; with none left the answer is Yes.
      questions.push_back(id);
      const int a = answers.empty() ? kTwainIdYes : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      return a;
    };
    // Takes the place of the owner window's message loop: what the host hands out goes to
    // ProcessEvent.
    host.onMessage = [this](const TW_WINMSG& m) { manager.ProcessEvent(m); };
    // Init succeeds even with an empty list, so false here means the library could not be loaded
    // and the test is skipped.
    if (!manager.Init()) GTEST_SKIP() << "libsane missing";
  }
  void TearDown() override {
    // Called explicitly because the manager, a member, would be destroyed only after the host has
    // been taken away below.
    manager.Term();
    fptwain::SetTwainHost(nullptr);
    for (HGLOBAL h : rec.images) GlobalFree(h);
    g_rec = nullptr;
  }
  bool scan() {
    if (!manager.RequestScan(true, recordResponse, recordComplete, nullptr, 0)) return false;
    // RequestScan returns before any image is there. The completion call-back adds to results,
    // which is the sign that the job has ended, whatever its outcome.
    return host.RunUntil([&] { return !rec.results.empty(); });
  }
  std::function<bool(fptwain::ScanSettings&)> settings(const char* mode, int dpi,
                                                       std::map<std::string, std::string> options = {}) {
    return [=](fptwain::ScanSettings& s) {
      s.mode = mode;
      s.resolution = dpi;
      s.options = options;
      // True stands for pressing the scan button; a dialog that returns false was closed without
      // scanning.
      return true;
    };
  }

  // The order of these members matters: the registry and the SANE folder must be in place before
  // the manager is constructed, and they outlive it.
  ScanRegistry registry;
  const std::string& sane = saneFolder();
  fptwain::ScriptedTwainHost host;
  Recorder rec;
  CTwainAppManager manager;
  std::vector<unsigned> questions;
  std::vector<int> answers;
};

TEST_F(TwainSaneTest, TwoPagesFromTheFlatbedThenTheFeeder) {
  ASSERT_EQ(manager.m_DSNameList.size(), 2u);
  EXPECT_EQ(manager.m_DSNameList[0], UnicodeString(u"test:0"));
  EXPECT_EQ(manager.m_DSNameList[1], UnicodeString(u"test:1"));
  manager.m_strCurrentDS = u"test:0";
  // One dialog for each time the source is enabled: the second is reached through the first
  // answer, No.
  host.dialogs = {settings("Gray", 50, {{"test-picture", "Grid"}}), settings("Lineart", 150)};
  answers = {kTwainIdNo, kTwainIdYes};
  ASSERT_TRUE(scan());
  EXPECT_EQ(rec.results, std::vector<int>{1});
  // The flatbed gives one page for each batch, and each batch ends with its own question.
  EXPECT_EQ(questions, (std::vector<unsigned>{22535, 22535}));
  ASSERT_EQ(rec.images.size(), 2u);
  const struct {
    int bits, width;
  } pages[] = {{8, 157}, {1, 472}};  // 80 mm at 50 and 150 dpi
  // 80 / 25.4 * 50 is 157.5 and 80 / 25.4 * 150 is 472.4; the fractions are cut off.
  for (size_t i = 0; i < 2; ++i) {
    const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(rec.images[i]));
    EXPECT_EQ(h->biBitCount, pages[i].bits);
    EXPECT_EQ(h->biWidth, pages[i].width);
  }

  // The feeder: ten pages in one batch, one question at the end.
  rec.Clear();
  questions.clear();
  host.dialogs = {settings("Color", 50, {{"source", "Automatic Document Feeder"}})};
  manager.m_strCurrentDS = u"test:1";
  host.dialogs[0] = [](fptwain::ScanSettings& s) {
    s.mode = "Color";
    s.resolution = 50;
    s.source = "Automatic Document Feeder";
    return true;
  };
  ASSERT_TRUE(scan());
  EXPECT_EQ(rec.results, std::vector<int>{1});
  // After each page the source reports more pending, so the transfer loop goes round ten times
  // before the user is asked.
  EXPECT_EQ(rec.images.size(), 10u);
  EXPECT_EQ(questions, std::vector<unsigned>{22535});
}

TEST_F(TwainSaneTest, FailuresEndTheJobOnce) {
  manager.m_strCurrentDS = u"test:0";
  // Read errors of SANE's test backend can hang its reader thread when the
  // page is cancelled (see the source manager's tests): each case runs in a
  // child process with a time limit.
  for (const char* value : {"SANE_STATUS_JAMMED", "SANE_STATUS_IO_ERROR"}) {
    SCOPED_TRACE(value);
    const fptest::ChildResult run = fptest::RunInChild(
        [&] {
          rec.Clear();
          host.dialogs = {settings("Color", 50, {{"read-return-value", value}})};
          ASSERT_TRUE(scan());
          // The transfer fails before the response call-back sees an image, so the job ends with 2
          // and nothing has been handed over.
          EXPECT_EQ(rec.results, std::vector<int>{2});
          EXPECT_TRUE(rec.images.empty());
          EXPECT_FALSE(manager.IsSourceEnabled());
        },
        // A case takes well under a second; a hung child is retried sooner.
        8);
    EXPECT_EQ(run, fptest::ChildResult::kPassed);
  }
  // The source's dialog closed without scanning.
  rec.Clear();
  host.dialogs = {[](fptwain::ScanSettings&) { return false; }};
  ASSERT_TRUE(scan());
  // Closing the dialog reaches the manager as a close request with no images read, which gives 3
  // and not the 2 of a failure.
  EXPECT_EQ(rec.results, std::vector<int>{3});
  // Three-pass frames and an unknown height still make one page each.
  rec.Clear();
  host.dialogs = {settings("Color", 50, {{"three-pass", "yes"}, {"hand-scanner", "yes"}})};
  ASSERT_TRUE(scan());
  EXPECT_EQ(rec.results, std::vector<int>{1});
  ASSERT_EQ(rec.images.size(), 1u);
  // 24 bits show that the separate colour frames were joined into one image.
  EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(GlobalLock(rec.images[0]))->biBitCount, 24);
}

}  // namespace
