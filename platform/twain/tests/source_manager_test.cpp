#include "twain/source_manager.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fptest/child_run.h"
#include "fptest/sane_test_backend.h"
#include "gdi/gdi_types.h"
#include "fptest/run_command.h"

using namespace fptwain;

namespace {

std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int runShell(const std::string& command, std::string* output = nullptr) {
  fptest::CommandOutput r = fptest::RunCommand(command + " 2>&1");
  if (output) *output = r.text;
  return r.status;
}

// A SANE configuration folder of its own that lists only the test backend.
// SANE reads the folder's name once per process, so all tests share one.
class SaneTestFolder {
public:
  SaneTestFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fp twain-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
    std::ofstream(dir_ + "/dll.conf") << "test\n";
    setenv("SANE_CONFIG_DIR", dir_.c_str(), 1);
    fptest::KeepSaneTestBackendLoaded();
  }
  ~SaneTestFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return dir_; }
  std::string file(const char* name) const { return dir_ + "/" + name; }

private:
  std::string dir_;
};

TW_IDENTITY appIdentity() {
  TW_IDENTITY id{};
  std::strcpy(id.ProductName, "Tests");
  return id;
}

// Writes a DIB as a BMP file.
void writeBmp(HGLOBAL dib, const std::string& path) {
  const auto* p = static_cast<const BYTE*>(GlobalLock(dib));
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(p);
  const uint32_t colours = h->biBitCount <= 8 ? (h->biClrUsed ? h->biClrUsed : 1u << h->biBitCount) : 0;
  const uint32_t size = uint32_t(GlobalSize(dib));
  std::ofstream out(path, std::ios::binary);
  const uint32_t fileSize = 14 + size, zero = 0, offset = 14 + 40 + colours * 4;
  out.write("BM", 2);
  out.write(reinterpret_cast<const char*>(&fileSize), 4);
  out.write(reinterpret_cast<const char*>(&zero), 4);
  out.write(reinterpret_cast<const char*>(&offset), 4);
  out.write(reinterpret_cast<const char*>(p), size);
}

// Samples of an 8-bit grey or BGR DIB that are not the high bytes of a 16-bit PNM's (P5 or
// P6); -1 when the two differ in size or the PNM cannot be read.
long highBytesDiffering(HGLOBAL dib, const std::string& pnm) {
  std::ifstream in(pnm, std::ios::binary);
  // Header words, past comment lines.
  auto word = [&in] {
    std::string w;
    while (in >> w && w[0] == '#') in.ignore(1 << 20, '\n');
    return w;
  };
  const std::string magic = word();
  const int width = std::atoi(word().c_str()), height = std::atoi(word().c_str()), most = std::atoi(word().c_str());
  in.get();
  const int channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
  if (!in || !channels || most != 65535) return -1;
  std::vector<unsigned char> samples(size_t(width) * size_t(height) * size_t(channels) * 2);
  if (!in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size()))) return -1;
  const auto* p = static_cast<const BYTE*>(GlobalLock(dib));
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(p);
  if (h->biWidth != width || h->biHeight != height || h->biBitCount != channels * 8) return -1;
  const BYTE* bits = p + h->biSize + (channels == 1 ? 256 * 4 : 0);
  const size_t stride = ((size_t(width) * size_t(channels) * 8 + 31) / 32) * 4;
  long differing = 0;
  for (size_t y = 0; y < size_t(height); ++y)
    for (size_t x = 0; x < size_t(width); ++x)
      for (size_t k = 0; k < size_t(channels); ++k) {
        // The DIB is bottom-up, its colour pixels blue first.
        const BYTE ours = bits[(size_t(height) - 1 - y) * stride + x * size_t(channels) + (channels - 1 - k)];
        differing += ours != samples[((y * size_t(width) + x) * size_t(channels) + k) * 2];
      }
  return differing;
}

class SourceManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    entry_ = LoadSourceManager(&library_);
    if (!entry_) GTEST_SKIP() << "libsane missing";
    SetTwainHost(&host_);
    host_.onMessage = [this](const TW_WINMSG& m) { messages_.push_back(m); };
  }
  void TearDown() override {
    SetTwainHost(nullptr);
    if (library_) FreeSourceManager(library_);
  }
  TW_UINT16 call(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return entry_(&app_, dest, dg, dat, msg, data);
  }
  TW_UINT16 status() {
    TW_STATUS s{};
    call(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &s);
    return s.ConditionCode;
  }
  // The TWAIN message of the next source message, after running the loop.
  TW_UINT16 nextEvent(TW_IDENTITY& source) {
    EXPECT_TRUE(host_.RunUntil([&] { return !messages_.empty(); }));
    if (messages_.empty()) return MSG_NULL;
    TW_WINMSG m = messages_.front();
    messages_.erase(messages_.begin());
    TW_EVENT ev{&m, 0};
    EXPECT_EQ(call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev), TWRC_DSEVENT);
    return ev.TWMessage;
  }
  void openSource(TW_IDENTITY& source, const char* name) {
    ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS) << status();
    source = TW_IDENTITY{};
    std::strcpy(source.ProductName, name);
    ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
  }
  void closeSource(TW_IDENTITY& source) {
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
  }

  static SaneTestFolder& saneFolder() {
    static SaneTestFolder folder;
    return folder;
  }
  SaneTestFolder& sane_ = saneFolder();
  TW_IDENTITY app_ = appIdentity();
  void* library_ = nullptr;
  DSMENTRYPROC entry_ = nullptr;
  ScriptedTwainHost host_;
  std::vector<TW_WINMSG> messages_;
};

TEST_F(SourceManagerTest, EnumeratesTheDevicesScanimageLists) {
  if (!fptest::HaveCommand("scanimage")) GTEST_SKIP() << "scanimage missing";
  const fptest::CommandOutput scanimage = fptest::RunScanimage(sane_.path(), "-f '%d%n'");
  ASSERT_EQ(scanimage.status, 0) << scanimage.text;
  const std::string& listed = scanimage.text;
  ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
  EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_FAILURE);
  EXPECT_EQ(status(), TWCC_SEQERROR);
  std::string ours;
  TW_IDENTITY id{};
  TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
  while (rc == TWRC_SUCCESS) {
    ours += std::string(id.ProductName) + "\n";
    EXPECT_EQ(DeviceNameOf(id), id.ProductName);
    rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
  }
  EXPECT_EQ(rc, TWRC_ENDOFLIST);
  EXPECT_EQ(ours, listed);
  EXPECT_EQ(ours, "test:0\ntest:1\n");

  // The selection dialog: chosen, then cancelled.
  host_.selections = {1, -1};
  TW_IDENTITY chosen{};
  ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen), TWRC_SUCCESS);
  EXPECT_STREQ(chosen.ProductName, "test:1");
  EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen), TWRC_CANCEL);
  TW_IDENTITY missing{};
  std::strcpy(missing.ProductName, "nothing:9");
  EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &missing), TWRC_FAILURE);
  EXPECT_EQ(status(), TWCC_NODS);
  EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
}

struct ScanCase {
  const char* mode;
  int dpi;
  const char* scanimageMode;
  const char* depth;
  int bits;
  int readLimit = 0;  // bytes a read at most (rows split between reads); 0: no limit
  const char* picture = "Grid";  // the backend's test picture
  bool threePass = false;        // red, green and blue as frames of their own
};

TEST_F(SourceManagerTest, PagesEqualScanimageOutput) {
  if (runShell("command -v scanimage && command -v compare") != 0) GTEST_SKIP() << "scanimage or compare missing";
  const ScanCase cases[] = {
      {"Color", 50, "Color", "8", 24},  {"Gray", 150, "Gray", "8", 8},     {"Lineart", 300, "Gray", "1", 1},
      {"Color", 150, "Color", "8", 24}, {"Lineart", 50, "Gray", "1", 1},  {"Color", 75, "Color", "8", 24, 1000},
      {"Gray", 75, "Gray", "8", 8, 333},
      // Colours, so that red and blue cannot change places unseen; widths of 4n+1 and 4n+2 pixels.
      {"Color", 50, "Color", "8", 24, 0, "Color pattern"}, {"Color", 75, "Color", "8", 24, 1000, "Color pattern"},
      {"Color", 37, "Color", "8", 24, 0, "Color pattern"},
      // 16-bit samples (the test pictures' are 0 or the most, so 8 bits show them whole), lineart
      // rows ending inside a byte, and three-pass frames, with rows split between reads.
      {"Gray", 50, "Gray", "16", 8, 0, "Grid"}, {"Color", 37, "Color", "16", 24, 999, "Color pattern"},
      {"Lineart", 37, "Gray", "1", 1, 77}, {"Color", 50, "Color", "8", 24, 0, "Color pattern", true},
      {"Color", 37, "Color", "16", 24, 1000, "Color pattern", true},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.dpi) + " " + c.picture);
    TW_IDENTITY source;
    openSource(source, "test:0");
    host_.dialogs = {[&](ScanSettings& s) {
      s.mode = c.mode;
      s.resolution = c.dpi;
      s.options["test-picture"] = c.picture;
      if (std::string(c.depth) == "16") s.options["depth"] = "16";
      if (c.threePass) s.options["three-pass"] = "yes";
      if (c.readLimit) {
        s.options["read-limit"] = "yes";
        s.options["read-limit-size"] = std::to_string(c.readLimit);
      }
      return true;
    }};
    TW_USERINTERFACE ui{1, 1, nullptr};
    ASSERT_EQ(call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(nextEvent(source), MSG_XFERREADY);
    TW_IMAGEINFO info{};
    ASSERT_EQ(call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.BitsPerPixel, c.bits);
    EXPECT_EQ(info.XResolution.Whole, c.dpi);
    TW_HANDLE dib = nullptr;
    ASSERT_EQ(call(&source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
    // Written into the bitmap as it came: besides it, at most a row split between reads (its
    // buffer may grow to twice a row).
    const size_t samples = size_t(info.ImageWidth) * (c.bits == 24 && !c.threePass ? 3 : 1);
    const size_t rowBytes = c.bits == 1 ? (samples + 7) / 8 : samples * (std::string(c.depth) == "16" ? 2 : 1);
    EXPECT_LE(HeldBytesOfLastPage(), 2 * rowBytes);
    // The page goes to the program once.
    TW_HANDLE again = nullptr;
    EXPECT_EQ(call(&source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &again), TWRC_FAILURE);
    EXPECT_EQ(again, nullptr);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);  // a flatbed gives one page per enable
    EXPECT_EQ(call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    closeSource(source);

    const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    EXPECT_EQ(h->biBitCount, c.bits);
    EXPECT_EQ(h->biWidth, info.ImageWidth);
    EXPECT_EQ(h->biHeight, info.ImageLength);
    const std::string bmp = sane_.file("page.bmp"), pnm = sane_.file("page.pnm");
    writeBmp(dib, bmp);
    const bool deep = std::string(c.depth) == "16";
    // scanimage reads three passes of 8 bits only; a single pass gives the same picture.
    const fptest::CommandOutput scanimage = fptest::RunScanimage(
        sane_.path(), std::string("-d test:0 --format=pnm --mode ") + c.scanimageMode + " --depth " + c.depth +
                          " --resolution " + std::to_string(c.dpi) + " --test-picture " + shellQuoted(c.picture) +
                          (c.threePass && !deep ? " --three-pass=yes" : "") + " > " + shellQuoted(pnm));
    ASSERT_EQ(scanimage.status, 0) << scanimage.text;
    std::string size;
    runShell("identify -format '%w %h' " + shellQuoted(pnm), &size);
    EXPECT_EQ(size, std::to_string(info.ImageWidth) + " " + std::to_string(info.ImageLength));
    if (deep) {
      // 16-bit samples: each of ours is the high byte of scanimage's (big-endian in PNM).
      EXPECT_EQ(highBytesDiffering(dib, pnm), 0);
    } else {
      std::string diff;
      runShell("compare -metric AE " + shellQuoted(bmp) + " " + shellQuoted(pnm) + " null:", &diff);
      EXPECT_EQ(diff, "0");
    }
    GlobalFree(dib);
  }
}

TEST_F(SourceManagerTest, FeederGivesPagesUntilEmptyAndFramesAreJoined) {
  TW_IDENTITY source;
  openSource(source, "test:1");
  host_.dialogs = {[](ScanSettings& s) {
    s.mode = "Color";
    s.resolution = 50;
    s.source = "Automatic Document Feeder";
    s.options["three-pass"] = "yes";
    s.options["test-picture"] = "Color pattern";
    return true;
  }};
  TW_USERINTERFACE ui{1, 1, nullptr};
  ASSERT_EQ(call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  ASSERT_EQ(nextEvent(source), MSG_XFERREADY);
  int pages = 0;
  TW_PENDINGXFERS pending{};
  do {
    TW_IMAGEINFO info{};
    ASSERT_EQ(call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.BitsPerPixel, 24);
    TW_HANDLE dib = nullptr;
    ASSERT_EQ(call(&source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
    GlobalFree(dib);
    ++pages;
    ASSERT_EQ(call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  } while (pending.Count != 0 && pages < 20);
  EXPECT_EQ(pages, 10);  // the test feeder is empty after ten pages
  EXPECT_EQ(call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
  closeSource(source);
}

TEST_F(SourceManagerTest, ReadFailuresAndAClosedDialog) {
  struct Case {
    const char* value;
    TW_UINT16 condition;
  } cases[] = {{"SANE_STATUS_JAMMED", TWCC_PAPERJAM}, {"SANE_STATUS_IO_ERROR", TWCC_OPERATIONERROR}};
  // SANE's test backend stops its reader thread asynchronously when a page is
  // cancelled after a read error, and now and then that thread dies holding a
  // lock of the C library, hanging the process: each case runs in a child
  // process with a time limit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const fptest::ChildResult run = fptest::RunInChild(
        [&] {
          TW_IDENTITY source;
          openSource(source, "test:0");
          host_.dialogs = {[&](ScanSettings& s) {
            s.resolution = 50;
            s.options["read-return-value"] = c.value;
            return true;
          }};
          TW_USERINTERFACE ui{1, 1, nullptr};
          ASSERT_EQ(call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
          ASSERT_EQ(nextEvent(source), MSG_XFERREADY);
          TW_HANDLE dib = nullptr;
          EXPECT_EQ(call(&source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_FAILURE);
          EXPECT_EQ(status(), c.condition);
          EXPECT_EQ(dib, nullptr);
          TW_PENDINGXFERS pending{};
          EXPECT_EQ(call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
          EXPECT_EQ(call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
          closeSource(source);
        },
        // A case takes well under a second; a hung child is retried sooner.
        8);
    EXPECT_EQ(run, fptest::ChildResult::kPassed);
  }
  // Closing the source's dialog asks the program to close the source.
  TW_IDENTITY source;
  openSource(source, "test:0");
  host_.dialogs = {[](ScanSettings&) { return false; }};
  TW_USERINTERFACE ui{1, 1, nullptr};
  ASSERT_EQ(call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  EXPECT_EQ(call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
  EXPECT_EQ(nextEvent(source), MSG_CLOSEDSREQ);
  EXPECT_EQ(host_.dialogsShown, 1);
  // Another program's message is not the source's.
  TW_WINMSG other{0x0200, 0, 0};
  TW_EVENT ev{&other, 0};
  EXPECT_EQ(call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev), TWRC_NOTDSEVENT);
  EXPECT_EQ(call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
  closeSource(source);
}

TEST_F(SourceManagerTest, HandScannerHeightIsGrown) {
  TW_IDENTITY source;
  openSource(source, "test:0");
  host_.dialogs = {[](ScanSettings& s) {
    s.mode = "Gray";
    s.resolution = 50;
    s.options["hand-scanner"] = "yes";
    return true;
  }};
  TW_USERINTERFACE ui{1, 1, nullptr};
  ASSERT_EQ(call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  ASSERT_EQ(nextEvent(source), MSG_XFERREADY);
  TW_IMAGEINFO info{};
  ASSERT_EQ(call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  EXPECT_GT(info.ImageLength, 0);
  if (fptest::HaveCommand("scanimage") && fptest::HaveCommand("identify")) {
    const std::string pnm = sane_.file("hand.pnm");
    const fptest::CommandOutput scanimage = fptest::RunScanimage(
        sane_.path(), "-d test:0 --format=pnm --mode Gray --resolution 50 --hand-scanner=yes > " + shellQuoted(pnm));
    ASSERT_EQ(scanimage.status, 0) << scanimage.text;
    std::string size;
    runShell("identify -format '%w %h' " + shellQuoted(pnm), &size);
    EXPECT_EQ(size, std::to_string(info.ImageWidth) + " " + std::to_string(info.ImageLength));
  }
  // A length the device does not know: the frame is held until it ends.
  EXPECT_GE(HeldBytesOfLastPage(), size_t(info.ImageWidth) * size_t(info.ImageLength));
  TW_HANDLE dib = nullptr;
  ASSERT_EQ(call(&source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
  GlobalFree(dib);
  TW_PENDINGXFERS pending{};
  call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
  EXPECT_EQ(call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
  closeSource(source);
}

// The scanner library behind a lookup of 300 ms that counts itself.
class SlowLookupTest : public SourceManagerTest {
protected:
  void SetUp() override {
    setenv("FORMPEN_SANE_LIBRARY", SLOW_SANE_LIBRARY, 1);
    setenv("SLOW_SANE_LOOKUP_MS", "300", 1);
    SourceManagerTest::SetUp();
    unsetenv("FORMPEN_SANE_LIBRARY");
  }
  void TearDown() override {
    SourceManagerTest::TearDown();
    unsetenv("SLOW_SANE_LOOKUP_MS");
  }
  static int lookups() {
    static const auto count = reinterpret_cast<int (*)()>(
        ::dlsym(::dlopen(SLOW_SANE_LIBRARY, RTLD_NOW | RTLD_LOCAL), "slow_sane_lookups"));
    return count ? count() : -1;
  }
};

TEST_F(SlowLookupTest, OneLookupInAScopeWhileTheLoopRuns) {
  const int before = lookups();
  {
    DeviceListScope scope;
    ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
    // The loop runs during the lookup; a call of the source manager from it is refused.
    bool ran = false;
    TW_UINT16 reentered = TWRC_SUCCESS, reenteredStatus = TWCC_SUCCESS;
    host_.Post([&] {
      ran = true;
      reentered = call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
      reenteredStatus = status();
    });
    TW_IDENTITY id{};
    ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_SUCCESS);
    EXPECT_STREQ(id.ProductName, "test:0");
    EXPECT_TRUE(ran);
    EXPECT_EQ(reentered, TWRC_FAILURE);
    EXPECT_EQ(reenteredStatus, TWCC_SEQERROR);
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
    // The selection and the opening, in sessions of their own, take that list.
    ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
    host_.selections = {1};
    TW_IDENTITY chosen{};
    ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen), TWRC_SUCCESS);
    EXPECT_STREQ(chosen.ProductName, "test:1");
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
    TW_IDENTITY source;
    openSource(source, "test:1");
    EXPECT_EQ(source.Id, chosen.Id);
    closeSource(source);
    EXPECT_EQ(lookups(), before + 1);
  }
  // The next scope looks again, and so does an enumeration outside of one.
  for (const bool scoped : {true, false}) {
    std::optional<DeviceListScope> scope;
    if (scoped) scope.emplace();
    ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
    TW_IDENTITY id{};
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_SUCCESS);
    EXPECT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
  }
  EXPECT_EQ(lookups(), before + 3);
}

TEST(SourceManagerLoad, AMissingLibraryLoadsNothing) {
  setenv("FORMPEN_SANE_LIBRARY", "/nonexistent/libsane.so.1", 1);
  void* lib = reinterpret_cast<void*>(1);
  EXPECT_EQ(LoadSourceManager(&lib), nullptr);
  EXPECT_EQ(lib, nullptr);
  unsetenv("FORMPEN_SANE_LIBRARY");
}

}  // namespace
