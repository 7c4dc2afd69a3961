/*
 * Exercises the file-related helpers: PDF detection, extracting embedded resources, opening a
 * target in the shell, the clipboard hook, XML element access and turning a packed DIB into a BMP
 * file. Each test works in its own temporary folder or on strings in memory. Handlers and resource
 * tables are global to the library, so a test that sets one clears it again before it ends. The
 * BMP tests need ImageMagick's identify and convert.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corelib/qxxml.h"
#include "test_support.h"
#include "uicommon/qxm_resource.h"

using namespace QXMFCCommon;
using namespace uicommon_test;

TEST(Files, IsPdfFileNeedsTheVersionDigitWithinTheFirst1024Bytes) {
  struct Case {
    const char* name;
    std::string bytes;
    bool pdf;
  };
  // The digit after "%PDF-1." must be among the first 1024 bytes. With 1016 blanks in front it has
  // index 1016 + 7 = 1023, the last one allowed; with 1017 it falls just outside. The near-miss
  // case makes sure the search resumes inside a failed match.
  const std::vector<Case> cases = {
      {"header at start", "%PDF-1.4\n%...", true},
      {"after leading bytes", std::string(300, '\0') + "%PDF-1.7", true},
      {"exactly the seven bytes", "%PDF-1.", false},
      {"digit is byte 1023", std::string(1016, ' ') + "%PDF-1.4", true},
      {"digit is byte 1024", std::string(1017, ' ') + "%PDF-1.4", false},
      {"header past 1024", std::string(2000, ' ') + "%PDF-1.4", false},
      {"version 2 header", "%PDF-2.0\n%...", true},
      {"version 2 without its digit", std::string(1017, ' ') + "%PDF-2.0", false},
      {"no header", "%PDF-3.0 %PDF-20 %PDF-", false},
      {"empty", "", false},
      {"second try after a near miss", "%PDF-%PDF-1.3", true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir.file("f"), c.bytes);
    EXPECT_EQ(qxm_IsPdfFile(u(dir.file("f"))), c.pdf);
    // The stream overload must agree with the path overload on the same bytes.
    std::istringstream s(c.bytes);
    s.seekg(0, std::ios::end);  // read from the start whatever the position
    EXPECT_EQ(qxm_IsPdfFile(s), c.pdf);
  }
  EXPECT_FALSE(qxm_IsPdfFile(u(dir.file("missing.pdf"))));
  EXPECT_FALSE(qxm_IsPdfFile(u(dir.path)));  // a folder
  // A FIFO in a file's place gives false at once instead of waiting for a writer.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(qxm_IsPdfFile(u(dir.file("fifo"))));
}

TEST(Files, ExtractFileFromResourceWritesTheBytesOrNothing) {
  static const unsigned char kTray[] = {'P', 'K', 3, 4, 0, 0xFF};
  // Entry 131 is a resource that exists but has no bytes, which must differ from an unknown id: it
  // succeeds and gives an empty file.
  static const FileResourceEntry kFiles[] = {{130, kTray, sizeof kTray}, {131, nullptr, 0}};
  qxm_SetFileResources(kFiles);
  TempDir dir;
  std::string target = dir.file("datatray.dat");
  // Longer than the resource, so leftover bytes would show if the old file were not cut.
  writeFile(target, "old contents");
  ASSERT_TRUE(qxm_ExtractFileFromResource(130, u(target)));
  // Built with a length because the data contains a zero byte.
  EXPECT_EQ(readFile(target), std::string(reinterpret_cast<const char*>(kTray), sizeof kTray));
  ASSERT_TRUE(qxm_ExtractFileFromResource(131, u(dir.file("empty"))));
  EXPECT_EQ(readFile(dir.file("empty")), "");
  // No such resource: false, and the file stays as it was.
  writeFile(target, "good");
  EXPECT_FALSE(qxm_ExtractFileFromResource(999, u(target)));
  EXPECT_EQ(readFile(target), "good");
  // A missing folder is a failure; the call is not expected to create it.
  EXPECT_FALSE(qxm_ExtractFileFromResource(130, u(dir.file("no/such/folder/x"))));
  // With the table emptied, an id that worked before must fail.
  qxm_SetFileResources({});
  EXPECT_FALSE(qxm_ExtractFileFromResource(130, u(target)));
}

TEST(Files, ShellOpenGoesThroughTheHandler) {
  std::vector<std::string> opened;
  // The handler refers to a local vector, so it is removed before the test ends.
  qxm_SetShellOpenHandler([&](const UnicodeString& t) { opened.push_back(utf8(t)); });
  qxm_FindAndShellExecute(u"/tmp/ヘルプ.html");
  qxm_FindAndShellExecute(u"https://example.invalid/x?a=1&b=2");
  qxm_SetShellOpenHandler(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"/tmp/ヘルプ.html", "https://example.invalid/x?a=1&b=2"}));
}

// The default runs xdg-open from PATH with the target as one argument, no
// shell in between; a stand-in xdg-open records what it was given.
TEST(Files, ShellOpenDefaultRunsXdgOpenWithoutAShell) {
  TempDir dir;
  std::string script = dir.file("xdg-open");
  // Records the argument count and then each argument, all followed by '|'. The record is written
  // under a temporary name and moved into place, so the waiting test can't read half of it.
  writeFile(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
  ::chmod(script.c_str(), 0755);
  std::string oldPath = ::getenv("PATH");
  ::setenv("PATH", (dir.path + ":" + oldPath).c_str(), 1);
  auto openAndWait = [&](const UnicodeString& target) {
    // Removes the previous record, otherwise the wait would end at once with old data.
    std::filesystem::remove(script + ".args");
    qxm_FindAndShellExecute(target);
    // The child may still be running when the call returns; this waits up to 1000 times 10 ms,
    // about ten seconds.
    for (int i = 0; i < 1000 && !std::filesystem::exists(script + ".args"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return readFile(script + ".args");
  };
  // The count 1 shows that the blank did not split the target. A shell would also have run the
  // touch command, which the last check of the test looks for.
  EXPECT_EQ(openAndWait(u"a b;$(touch pwned)'.pdf"), "1|a b;$(touch pwned)'.pdf|");
  EXPECT_EQ(openAndWait(u"-x"), "1|./-x|");  // not taken for an option
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(Files, ClipboardGoesThroughTheWindowLayerHook) {
  qxm_SetTextToClipboard(u"nobody listens");  // batch mode: nothing happens
  std::string got;
  qxm_SetClipboardHandler([&](const UnicodeString& t) { got = utf8(t); });
  qxm_SetTextToClipboard(u"コピー");
  qxm_SetClipboardHandler(nullptr);
  EXPECT_EQ(got, "コピー");
}

TEST(Files, ElementTextAndNextElement) {
  using namespace QXCommonNS;
  TempDir dir;
  // The two blanks after the first element are a text node of their own, followed by a comment, so
  // the walk to the next element has both to pass.
  writeFile(dir.file("x.xml"), "<r><a>text</a>  <!--c--><b><?pi x?>二</b></r>");
  QXPtr<QXDocument> doc(new QXDocument);
  doc->load(u(dir.file("x.xml")), nullptr);
  QXElement* root = doc->getDocumentElement();
  ASSERT_TRUE(root);
  QXPtr<QXElement> a = qxm_GetNextElement(root->getFirstChild());
  ASSERT_TRUE(a);
  EXPECT_EQ(utf8(qxm_GetElementText(a.get())), "text");
  QXNode* afterA = a->getNextSibling();
  ASSERT_TRUE(afterA && afterA->isText());
  QXPtr<QXElement> b = qxm_GetNextElement(afterA);
  ASSERT_TRUE(b);
  EXPECT_EQ(utf8(qxm_GetElementText(b.get())), "二");  // the first text child, past the PI
  // b is the last child, so there is no sibling to start from.
  EXPECT_FALSE(qxm_GetNextElement(b->getNextSibling()));
  EXPECT_FALSE(qxm_GetNextElement(nullptr));
  // Only the element's own text children count: the result is the two blanks, not the text inside
  // the first child.
  EXPECT_EQ(utf8(qxm_GetElementText(root)), "  ");
  EXPECT_TRUE(qxm_GetElementText(nullptr).isEmpty());
}

namespace {

// A packed DIB: 40-byte header, colour table, rows.
std::string packedDib(int width, int height, int bits, uint32_t used, uint32_t ppm) {
  std::string d(40, '\0');
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) d[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, 40, 4), put(4, width, 4), put(8, height, 4), put(12, 1, 2), put(14, bits, 2);
  put(24, ppm, 4), put(28, ppm, 4), put(32, used, 4);
  // As in the BMP format, 0 used colours at 8 bits or fewer means the full table.
  uint32_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
  for (uint32_t i = 0; i < colours; ++i) d += std::string{char(i), char(i), char(255 - i), 0};
  size_t stride = ((width * bits + 31) / 32) * 4;
  for (int y = 0; y < height; ++y)
    for (size_t x = 0; x < stride; ++x) d += char((x * 37 + y * 11) % (bits == 8 && used ? used : 256));
  return d;
}

uint32_t le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Goes from the highest byte down. The cast to unsigned char keeps bytes of 0x80 and above from
  // being sign-extended.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

}  // namespace

TEST(Files, ConverDibToFileWritesABmpThatIdentifyReads) {
  struct Case {
    int width, height, bits;
    uint32_t used;
    uint32_t offset;
  };
  // The offset is 14 + 40 + 4 bytes per colour: 256 colours give 1078, 16 give 118, 2 give 62, and
  // 24 bits with no table give 54.
  const Case cases[] = {
      {5, 3, 8, 0, 1078},
      {5, 3, 8, 16, 118},
      {3, 2, 24, 0, 54},
      {9, 2, 1, 0, 62},
      {7, 4, 4, 0, 118},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, used " + std::to_string(c.used));
    std::string dib = packedDib(c.width, c.height, c.bits, c.used, 11811);  // 300 dpi
    std::ostringstream out;
    ASSERT_TRUE(qxm_ConverDibToFile(dib.data(), dib.size(), out));
    std::string bmp = out.str();
    ASSERT_EQ(bmp.size(), dib.size() + 14);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(bmp, 2), dib.size() + 14);
    EXPECT_EQ(le32(bmp, 10), c.offset);
    writeFile(dir.file("x.bmp"), bmp);
    EXPECT_EQ(run("identify -units PixelsPerInch -format '%w %h %[fx:round(resolution.x)] %[fx:round(resolution.y)]' " + dir.file("x.bmp") +
                  " 2>&1"),
              std::to_string(c.width) + " " + std::to_string(c.height) + " 300 300");
  }
}

// Pixels after colour masks or a longer header start where those end.
TEST(Files, ConverDibToFileFindsPixelsAfterMasksAndLongHeaders) {
  TempDir dir;
  // 2 x 1, 32 bits with bit fields: masks red, green, blue.
  std::string masked(40, '\0');
  auto put = [](std::string& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(v >> (8 * i));
  };
  // Planes and bit count are 16-bit neighbours, written together: 1 in the low half at offset 12,
  // 32 in the high half at 14. Compression 3 means bit fields.
  put(masked, 0, 40), put(masked, 4, 2), put(masked, 8, 1), put(masked, 12, 1 | 32 << 16), put(masked, 16, 3);
  // Three little-endian masks: 0x00FF0000, 0x0000FF00 and 0x000000FF.
  masked += std::string("\0\0\xFF\0\0\xFF\0\0\xFF\0\0\0", 12);
  // In memory the order is blue, green, red and an unused byte, so the first pixel reads back as
  // 33 22 11.
  masked += std::string("\x11\x22\x33\0\x44\x55\x66\0", 8);
  // 1 x 1, 24 bits under a 124-byte header.
  std::string v5(124, '\0');
  put(v5, 0, 124), put(v5, 4, 1), put(v5, 8, 1), put(v5, 12, 1 | 24 << 16);
  v5 += std::string("\x0A\x0B\x0C\0", 4);
  struct Case {
    const std::string* dib;
    uint32_t offset;
    std::string rgb;
  };
  // The pixels start at 14 + 40 + 12 = 66 after the masks, and at 14 + 124 = 138 after the long
  // header.
  const Case cases[] = {{&masked, 66, std::string("\x33\x22\x11\x66\x55\x44", 6)},
                        {&v5, 138, std::string("\x0C\x0B\x0A", 3)}};
  for (const Case& c : cases) {
    std::ostringstream out;
    ASSERT_TRUE(qxm_ConverDibToFile(c.dib->data(), c.dib->size(), out));
    EXPECT_EQ(le32(out.str(), 10), c.offset);
    writeFile(dir.file("x.bmp"), out.str());
    EXPECT_EQ(run("convert " + dir.file("x.bmp") + " -depth 8 rgb:- 2>&1"), c.rgb);
  }
}

TEST(Files, ConverDibToFileRefusesShortBlocks) {
  std::string dib = packedDib(2, 2, 8, 0, 0);
  std::ostringstream out;
  // One byte less than the 40-byte header.
  EXPECT_FALSE(qxm_ConverDibToFile(dib.data(), 39, out));
  // The full table takes 256 x 4 = 1024 bytes, so this is one byte short.
  EXPECT_FALSE(qxm_ConverDibToFile(dib.data(), 40 + 1023, out));  // colour table cut short
  std::string huge = dib.substr(0, 40);
  // In 32 bits the table size plus 40 would wrap round to 36 and seem to fit the 40-byte block, so
  // the sum must be made in a wider type or checked first.
  huge[32] = huge[33] = huge[34] = huge[35] = char(0xFF);  // 4 x 0xFFFFFFFF colours
  EXPECT_FALSE(qxm_ConverDibToFile(huge.data(), huge.size(), out));
  EXPECT_FALSE(qxm_ConverDibToFile(nullptr, 100, out));
  // A refusal comes before the first byte is written, so the shared stream is still empty after
  // all four.
  EXPECT_TRUE(out.str().empty());
}
