// The older project formats: tagged archives (WBKPRJ03/04) and the binary
// projects of earlier generations (WBKPRJ01/02), made by the generator in
// tools/fixtures/document_legacy from the format tables; the conversion rules
// of former objects; the seal data holder's accessors.
#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "doc_test_util.h"
#include "document/former_projects.h"
#include "document/open_document.h"
#include "seals/seal_data_holder.h"
#include "mergedata/pw_data_source.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"
#include "seals/seal_data.h"
#include "foundation/cux_archive.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "textformat/text_formatter.h"
#include "uicommon/qxm_resource.h"

namespace former_projects_test {

using doctest::FakeApp;
using doctest::RunTool;
using doctest::TempDir;
using icu::UnicodeString;

namespace {

// Ends with a slash, so a fixture name can be appended directly. The paths lead into the source
// tree, so tests that damage a project, or that compare paths resolved against its folder, work on
// a copy in a TempDir.
const std::string kData = std::string(FORMPEN_SOURCE_DIR) + "/app/document/tests/data/legacy/";
const std::string kFailed = "ファイルオープンに失敗しました。\n";
// Two message lines run together; the path of the failing file follows directly, so a complete
// read error is kReadError + path.
const std::string kReadError = kFailed + "ファイル読み込みエラーです。: ";

UnicodeString U(const std::string& s) { return UnicodeString::fromUTF8(s); }
std::string S(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
// A new file each time: truncating one that holds data makes the file
// system flush it on close.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::remove(path.c_str());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A fake application that records what the user would see and types the answers the user would
// give. The callbacks hold this and the address of err, so a run must stay where it was built and
// must not be copied. Messages pile up over several opens of one run; a test that reuses it has to
// clear them before it counts.
struct OpenRun : FakeApp {
  std::vector<std::string> messages;
  std::vector<std::string> answers;
  std::ostringstream err;

  explicit OpenRun(uint32_t batchFlags = 0) {
    InstallFormerProjectReaders();
    CUXError::SetStringLoader(FormpenLoadString);
    context.batchFlags = batchFlags;
    context.errorStream = &err;
    context.showMessage = [this](const UnicodeString& text) { messages.push_back(S(text)); };
    context.askPassword = [this](const UnicodeString&, UnicodeString& typed) {
      // With no answers left the prompt behaves like a cancel, so a reader that keeps asking after
      // a wrong password comes to an end.
      if (answers.empty()) return false;
      typed = U(answers.front());
      // Answers are used up from the front, so the list reads in the order of typing.
      answers.erase(answers.begin());
      return true;
    };
  }
  bool Open(const std::string& path) { return doc->OnOpenDocument(U(path)); }
  size_t ObjectCount() const {
    size_t n = 0;
    // Pages are numbered from 1. A document without pages gives 0, which is what the failure tests
    // look for.
    for (int32_t p = 1; p <= doc->GetPageCount(); ++p) n += doc->GetPage(p).size();
    return n;
  }
};

RECT Rect(const CPWObject* o) {
  RECT r;
  o->GetRect(r, 0);
  return r;
}

// --- archive bytes for hand-made damaged files --------------------------------
std::string Short(uint16_t v) { return std::string("\x02", 1) + char(v & 0xFF) + char(v >> 8); }
// A value of four bytes: the marker 4, then the value with its low byte first. Int(1) gives 04 01
// 00 00 00 and Int(-1) gives 04 FF FF FF FF. The shift works on the unsigned form, so the sign
// plays no part in it.
std::string Int(int32_t v) {
  std::string s("\x04", 1);
  for (int i = 0; i < 4; ++i) s += char((uint32_t(v) >> (8 * i)) & 0xFF);
  return s;
}
// A text: the marker FF, a four-byte count, then the characters as UTF-16 with the low byte first.
// The count is in UTF-16 units, not bytes: WBKPRJ03 has 8 units and takes 1 + 4 + 16 = 21 bytes.
std::string Str(const std::u16string& t) {
  std::string s("\xff", 1);
  const uint32_t n = static_cast<uint32_t>(t.size());
  for (int i = 0; i < 4; ++i) s += char((n >> (8 * i)) & 0xFF);
  for (char16_t c : t) s += char(c & 0xFF), s += char(c >> 8);
  return s;
}

}  // namespace

// --- tagged archives --------------------------------------------------------------

TEST(LegacyArchive, BothVersionsLoadEveryTag) {
  // Both versions must give the same document, so one set of expectations serves them both.
  for (const char* name : {"every_tag_03.wbk", "every_tag_04.wbk"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string path = dir.file(name);
    // The copy gives the archive a folder of its own, so the paths resolved against that folder
    // can be compared with dir.file.
    std::filesystem::copy_file(kData + name, path);
    OpenRun run;
    ASSERT_TRUE(run.Open(path)) << (run.messages.empty() ? "" : run.messages[0]);
    CPenwickDoc& doc = *run.doc;
    // A plain load must not count as a change; only the password case further down marks the
    // document.
    EXPECT_FALSE(doc.IsModified());
    ASSERT_EQ(doc.GetPageCount(), 3);
    EXPECT_EQ(doc.GetPage(1).size(), 15u);
    EXPECT_EQ(doc.GetPage(2).size(), 2u);
    EXPECT_EQ(doc.GetPage(3).size(), 0u);
    // A relative path stored with backslashes, against the archive's folder.
    EXPECT_EQ(S(doc.m_dataSourcePath), dir.file("data/list.csv"));
    EXPECT_EQ(S(doc.m_sourcePath), dir.file("paper.pdf"));
    // Unlike the two paths above, the output path stays as it was stored and is not joined to the
    // archive's folder.
    EXPECT_EQ(S(doc.m_outputPath), "out.pdf");
    EXPECT_FLOAT_EQ(doc.m_initialScale, 1.5f);
    EXPECT_EQ(doc.m_nextObjectId, 100);
    EXPECT_TRUE(doc.m_showObjectNames);
    ASSERT_TRUE(doc.m_pFocusedObject);
    EXPECT_EQ(doc.m_pFocusedObject->GetId(), 15);
    EXPECT_TRUE(doc.m_bRecalculate);
    EXPECT_EQ(doc.m_dataSource.GetSheetCount(), 1);
    EXPECT_TRUE(doc.m_imageList.GetImageHolder(1));
    // Rotations: -90 is 270; a page without an entry has 0.
    for (CPWObject* o : doc.GetPage(1)) EXPECT_EQ(o->GetRotation(), 270);
    for (CPWObject* o : doc.GetPage(2)) EXPECT_EQ(o->GetRotation(), 180);
    EXPECT_EQ(doc.m_pageToRotMap.at(1), 270);
    // The paper is the embedded file, byte for byte, and a sound PDF.
    const std::string bytes = ReadAll(path);
    // The search runs from the end, so an earlier piece of the archive that happens to hold the
    // same characters is not taken for the paper.
    const size_t at = bytes.rfind("%PDF-");
    ASSERT_NE(at, std::string::npos);
    // Three bytes follow the paper in the archive and do not belong to it, the size of one value
    // as Short writes it. In an archive of 1000 bytes with the paper at 400, the 597 bytes from
    // 400 on must equal the temporary file.
    EXPECT_EQ(ReadAll(S(doc.GetTempFileName())), bytes.substr(at, bytes.size() - at - 3));
    EXPECT_EQ(RunTool("qpdf --check '" + S(doc.GetTempFileName()) + "' >/dev/null").exitCode, 0);
    ASSERT_TRUE(doc.m_pPdfDocument);
    EXPECT_EQ(doc.m_pPdfDocument->getPageCount(), 3);
    // The table template read with its 2 x 2 cells.
    auto* table = dynamic_cast<CPWTableObject*>(doc.m_defaultObjects.Get(11));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetRowCount(), 2);
  }
}

TEST(LegacyArchive, DataMarkerStaysAndNoRotationsMeansZero) {
  OpenRun run;
  ASSERT_TRUE(run.Open(kData + "minimal_04.wbk"));
  // The marker is kept as it is. Treated like the relative path in the test above, it would have
  // come back with the archive's folder in front.
  EXPECT_EQ(S(run.doc->m_dataSourcePath), "<DATA>");
  ASSERT_EQ(run.doc->GetPageCount(), 1);
  ASSERT_EQ(run.doc->GetPage(1).size(), 2u);
  for (CPWObject* o : run.doc->GetPage(1)) EXPECT_EQ(o->GetRotation(), 0);
}

TEST(LegacyArchive, EmptyTableTemplateBecomesThreeByThree) {
  OpenRun run;
  ASSERT_TRUE(run.Open(kData + "empty_table_04.wbk")) << (run.messages.empty() ? "" : run.messages[0]);
  auto* table = dynamic_cast<CPWTableObject*>(run.doc->m_defaultObjects.Get(11));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->GetColumnCount(), 3);
  EXPECT_EQ(table->GetRowCount(), 3);
}

TEST(LegacyArchive, OtherVersionFailsAndLeavesTheDocumentUnmodified) {
  OpenRun run;
  EXPECT_FALSE(run.Open(kData + "version_05.wbk"));
  EXPECT_FALSE(run.doc->IsModified());
  EXPECT_EQ(run.doc->GetPageCount(), 0);
  ASSERT_EQ(run.messages.size(), 1u);
  // An unknown version is reported just like damaged data: one message, the common read error with
  // the path behind it.
  EXPECT_EQ(run.messages[0], kReadError + kData + "version_05.wbk");
}

TEST(LegacyArchive, StoringWritesNothing) {
  OpenRun run;
  ASSERT_TRUE(run.Open(kData + "minimal_04.wbk"));
  std::ostringstream out;
  {
    CUXArchive ar(out, u"x.wbk");
    run.doc->Serialize(ar);
    // The archive is closed before the stream is looked at, so bytes it might still hold back
    // cannot escape the check.
    ar.Close();
  }
  EXPECT_TRUE(out.str().empty());
}

// The old password never protected anything: the user is told, and the
// project is saved under the real cipher.
TEST(LegacyArchive, PasswordIsAnnouncedAndSavedEnciphered) {
  TempDir dir;
  OpenRun run;
  // The first answer is wrong and the second right, so the prompt has to come twice. The single
  // message expected below shows that the wrong answer brings no message of its own.
  run.answers = {"違う", "古い鍵"};
  ASSERT_TRUE(run.Open(kData + "password_03.wbk"));
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0], S(FormpenLoadString(22590)));
  EXPECT_EQ(S(run.doc->m_projectPassword), "古い鍵");
  // Nothing was edited, yet the document counts as modified after this load, in contrast to the
  // archives without a password.
  EXPECT_TRUE(run.doc->IsModified());
  const std::string saved = dir.file("saved.fpjx");
  ASSERT_TRUE(run.doc->SaveToXml(U(saved)));
  std::ifstream in(saved, std::ios::binary);
  EXPECT_EQ(GetFileKind(in), 100);
  EXPECT_EQ(ReadAll(saved).substr(0, 4), std::string("\x50\x34\x02\xFB", 4));
  // Reopened, it asks for the password through the cipher.
  OpenRun again;
  // There is just one answer and a second prompt would be cancelled, so a successful open proves
  // that the first answer was accepted.
  again.answers = {"古い鍵"};
  EXPECT_TRUE(again.Open(saved));
  EXPECT_EQ(again.doc->GetPage(1).size(), 1u);
}

TEST(LegacyArchive, CountsBeyondTheDataAreRefusedBeforeAllocating) {
  // A sound beginning, the version tag with its text, so each damaged body is reached instead of
  // failing at the version.
  const std::string head = Short(1) + Str(u"WBKPRJ03");
  struct Case {
    const char* what;
    std::string body;
  };
  // Most bodies end in a count or length that the data cannot hold: 0x7FFFFFFF pages, objects,
  // characters or bytes, or a page count of -1. The last one has sound counts, one page with one
  // object, but gives the object the type number 99. The literals carry an explicit length because
  // one of them contains zero bytes, at which a plain literal would end.
  const Case cases[] = {
      {"pages", Short(43) + Int(0x7FFFFFFF)},
      {"objects", Short(43) + Int(1) + Int(0x7FFFFFFF)},
      {"rotation pairs", Short(45) + Int(0x10000000)},
      {"negative pages", Short(43) + Int(-1)},
      {"string", Short(10) + std::string("\xff\xff\xff\xff\x7f", 5)},
      {"embedded file", Short(100) + std::string("\xfe\xff\xff\xff\x7f", 5)},
      {"scrambled text", Short(32) + std::string("\xf0\x08\0\0\0\xff\xff\xff\x0f\0\0\0\0", 13)},
      {"object type", Short(43) + Int(1) + Int(1) + Short(99)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("damaged.wbk");
    // The 64 zero bytes leave something to read behind the damaged value, though far less than the
    // large counts ask for.
    WriteAll(path, head + c.body + std::string(64, '\0'));
    OpenRun run;
    EXPECT_FALSE(run.Open(path));
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].substr(0, kReadError.size()), kReadError);
    EXPECT_EQ(run.doc->GetPageCount(), 0);
  }
}

// Every fixture cut short at every byte fails with the read error and leaves
// an empty document; the end tag makes no cut whole. The reader sees every
// cut; the whole open path every seventh and every cut of the small file.
TEST(LegacyArchive, EveryCutFailsCleanly) {
  TempDir dir;
  const std::string path = dir.file("cut.wbk");
  OpenRun run;
  for (const char* name : {"every_tag_03.wbk", "password_03.wbk"}) {
    const std::string bytes = ReadAll(kData + name);
    // Reading from memory is cheap and is done for every cut; writing a file and opening it is
    // not. A fixture of more than 1000 bytes therefore goes through the whole open path at every
    // seventh length, a smaller one at each.
    const size_t stride = bytes.size() > 1000 ? 7 : 1;
    for (size_t n = 4; n < bytes.size(); ++n) {
      bool failed = false;
      try {
        // The archive reads straight from the fixture's bytes with n as its end, so no file is
        // needed, and bytes has to outlive the archive.
        CUXArchive ar(bytes.data(), n, u"cut.wbk");
        run.doc->Serialize(ar);
      } catch (const CUXError& e) {
        // Only the code 22003 counts as the right failure. An error with another code leaves
        // failed false and is reported like a cut that was read whole.
        failed = e.GetCode() == 22003;
      }
      // One document serves all the cuts, so what a broken read left behind is dropped before the
      // next one starts.
      run.doc->DeleteContents();
      if (!failed) {
        ADD_FAILURE() << name << " read whole when cut at " << n;
        // One report per fixture is enough; going on could add one for each remaining cut.
        break;
      }
      if (n % stride != 0) continue;
      WriteAll(path, bytes.substr(0, n));
      // The check below wants exactly one message, and those of the earlier cuts are still in the
      // list.
      run.messages.clear();
      const bool opened = run.Open(path);
      if (opened || run.messages.size() != 1 || run.messages[0] != kReadError + path || run.ObjectCount() != 0 ||
          run.doc->m_pPdfDocument) {
        ADD_FAILURE() << name << " opened or failed wrongly when cut at " << n;
        break;
      }
    }
  }
}

// --- former binary projects -----------------------------------------------------

TEST(FormerProject, HeaderPrologueAndPdfAloneOpenThePaper) {
  OpenRun run;
  ASSERT_TRUE(run.Open(kData + "bare_01.wbf"));
  ASSERT_TRUE(run.doc->m_pPdfDocument);
  EXPECT_EQ(run.doc->m_pPdfDocument->getPageCount(), 3);
  EXPECT_EQ(run.doc->GetPageCount(), 3);
  EXPECT_EQ(run.ObjectCount(), 0u);
  // The source path is the project file itself, while the archive above brought a stored path to a
  // separate paper.
  EXPECT_EQ(S(run.doc->m_sourcePath), kData + "bare_01.wbf");
  EXPECT_EQ(run.doc->m_internalFileType, 4);
}

namespace {

// Turns each object into one line of text with its page, type, rectangle, colours and line width.
// Two documents can then be compared as lists, and a mismatch prints something readable. Texts,
// fonts and images are not part of the line, so equal lists do not prove equal contents.
std::vector<std::string> Describe(CPenwickDoc& doc) {
  std::vector<std::string> out;
  for (int32_t p = 1; p <= doc.GetPageCount(); ++p)
    for (CPWObject* o : doc.GetPage(p)) {
      const RECT r = Rect(o);
      char b[160];
      // The rectangle's values are cast to long to fit the format on every platform, and snprintf
      // cuts a line that is too long instead of writing past the buffer.
      std::snprintf(b, sizeof b, "p%d t%d (%ld,%ld,%ld,%ld) lc%d lw%d fc%d", p, o->GetType(), long(r.left),
                    long(r.top), long(r.right), long(r.bottom), o->GetLineColor(), o->GetLineWidth(), o->GetFillColor());
      out.push_back(b);
    }
  return out;
}

}  // namespace

TEST(FormerProject, EveryRecordConverts) {
  OpenRun first, second;
  ASSERT_TRUE(first.Open(kData + "every_record_01.wbf"));
  ASSERT_TRUE(second.Open(kData + "every_record_02.wbf"));
  // The record codes alone choose the generation.
  EXPECT_EQ(Describe(*first.doc), Describe(*second.doc));
  CPWObjectArray& page = first.doc->GetPage(1);
  // The unknown code makes nothing; extra bytes and a long common part are
  // passed over by the sizes.
  std::vector<int32_t> types;
  for (CPWObject* o : page) types.push_back(o->GetType());
  // The indexes used in the rest of the test follow this list: texts (1) at 0 and 7, lines (5) at
  // 2, 4 and 9, the picture (7) at 6, the table (11) at 13, the field (10) at 14. A converter that
  // drops or adds one object shifts all that come after it.
  EXPECT_EQ(types, (std::vector<int32_t>{1, 4, 5, 2, 5, 8, 7, 1, 4, 5, 2, 8, 7, 11, 10, 3}));
  // Width class 0: no line colour; class 7: width 1.
  EXPECT_EQ(page[3]->GetLineColor(), -1);
  EXPECT_EQ(page[10]->GetLineWidth(), 1);
  // 96 dpi: one former pixel is 15 twips; the first text is drawn 8 pixels in.
  EXPECT_EQ(Rect(page[1]).left, 150);
  // The text begins at (10 + 8) * 15 = 270 twips, while the object at index 1 keeps the plain 10 *
  // 15 = 150.
  EXPECT_EQ(Rect(page[0]).left, 270);
  EXPECT_EQ(Rect(page[0]).right, 270 + 84 * 15);
  // Scale 2: x = 20 is 10 pixels.
  EXPECT_EQ(Rect(page[7]).left, 150);
  // A 200 x 100 picture in a 300 x 300 frame: 300 x 150, 75 lower.
  const RECT image = Rect(page[6]);
  EXPECT_EQ(image.left, 0);
  // The picture grows by the smaller of 300 / 200 and 300 / 100, that is 1.5, and becomes 150
  // high. The 150 left over is split evenly: 75 above, and the lower edge at 75 + 150 = 225.
  EXPECT_EQ(image.top, 75);
  EXPECT_EQ(image.right, 300);
  EXPECT_EQ(image.bottom, 225);
  EXPECT_GE(page[6]->GetImageId(), 1);
  // Lines: the direction 1 line runs from the top right; both arrows give 3.
  auto* line1 = dynamic_cast<CPWLineObject*>(page[2]);
  ASSERT_TRUE(line1);
  // At 15 twips a pixel, 750 and 1350 are 50 and 90 former pixels.
  EXPECT_EQ(Rect(line1).left, 750);
  EXPECT_EQ(Rect(line1).top, 1350);
  EXPECT_EQ(line1->GetArrowDir(), 0);
  auto* line2 = dynamic_cast<CPWLineObject*>(page[9]);
  ASSERT_TRUE(line2);
  EXPECT_EQ(line2->GetArrowDir(), 3);
  EXPECT_EQ(line2->GetLineCount(), 1);
  EXPECT_EQ(Rect(line2).left, 75);
  EXPECT_EQ(Rect(line2).bottom, 690);
  // The horizontal line lies halfway down its frame.
  EXPECT_EQ(Rect(page[4]).top, Rect(page[4]).bottom);
  EXPECT_EQ(Rect(page[4]).top, 1950);
  // First-generation text: font height 15 is 10 points; CP932 as iconv reads it.
  auto* old = dynamic_cast<CPWTextObject*>(page[0]);
  ASSERT_TRUE(old);
  const doctest::ToolResult iconv =
      RunTool("printf '\\213\\214\\203\\145\\203\\114\\203\\130\\203\\147' | iconv -f CP932 -t UTF-8");
  // Without this check the empty output of a failed tool would be compared as if it were the
  // expected text.
  ASSERT_EQ(iconv.exitCode, 0);
  EXPECT_EQ(S(old->GetFormatter().getText()), iconv.output);
  // Second-generation text: two runs of different sizes, centred, middle.
  auto* text = dynamic_cast<CPWTextObject*>(page[7]);
  ASSERT_TRUE(text);
  EXPECT_EQ(S(text->GetFormatter().getText()), "前半後半");
  EXPECT_EQ(text->GetHorizontalAlign(), 1);
  EXPECT_EQ(text->GetVerticalAlign(), 1);
  EXPECT_EQ(text->GetHorizontalPitch(), 5);
  EXPECT_EQ(text->GetVerticalPitch(), 1);
  // Unit 7 is millimetres. The tolerance allows for the rounding of a length that may pass through
  // another unit.
  EXPECT_NEAR(text->GetHorizontalMargin().getRealValue(7), 2.0, 1e-6);
  EXPECT_NEAR(text->GetVerticalMargin().getRealValue(7), 1.0, 1e-6);
  // The field table: 2 x 2, its sizes from the positions.
  auto* table = dynamic_cast<CPWTableObject*>(page[13]);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->GetRowCount(), 2);
  EXPECT_EQ(table->GetColumnCount(), 2);
  EXPECT_EQ(table->GetSequenceNumber(), 7);
  const std::vector<CPWObject*>* cells = table->GetMemberObjects();
  // The cells are indexed and dereferenced below, so the test stops here unless all 2 x 2 of them
  // are there.
  ASSERT_TRUE(cells && cells->size() == 4u);
  EXPECT_EQ(dynamic_cast<CPWTextObject*>((*cells)[0])->GetHorizontalAlign(), 2);
  EXPECT_EQ(dynamic_cast<CPWTextObject*>((*cells)[1])->GetVerticalAlign(), 2);
  // The fixed field: its sequence number and the empty date text's format.
  auto* field = dynamic_cast<CPWTextObject*>(page[14]);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->GetSequenceNumber(), 3);
  // A date text without digits still gets its format; DateFormats below shows the same with an
  // empty list of runs.
  EXPECT_EQ(S(field->GetDisplayFormat()), "yyyy/MM/dd");
  // Creation time: the former file's.
  EXPECT_EQ(page[1]->GetCreateTime(), first.doc->m_openFileTime);
}

TEST(FormerProject, PageBlocksAndTheirFailures) {
  OpenRun third;
  ASSERT_TRUE(third.Open(kData + "page3_only_02.wbf"));
  ASSERT_GE(third.doc->GetPageCount(), 3);
  // The block names page 3 itself; the pages before it exist and stay empty.
  EXPECT_TRUE(third.doc->GetPage(1).empty());
  EXPECT_TRUE(third.doc->GetPage(2).empty());
  EXPECT_EQ(third.doc->GetPage(3).size(), 1u);

  // A field grid of more cells than a table may hold makes no table; the
  // next record still converts.
  OpenRun grid;
  ASSERT_TRUE(grid.Open(kData + "huge_grid_02.wbf"));
  ASSERT_EQ(grid.doc->GetPage(1).size(), 1u);
  // Type 2 is the record after the grid; a table would have been type 11.
  EXPECT_EQ(grid.doc->GetPage(1)[0]->GetType(), 2);

  OpenRun zero;
  // Pages count from 1, so a block for page 0 is damaged data and fails the whole open, unlike the
  // oversized grid above, which loses only its own object.
  EXPECT_FALSE(zero.Open(kData + "page0_02.wbf"));
  ASSERT_EQ(zero.messages.size(), 1u);
  EXPECT_EQ(zero.messages[0], kReadError + kData + "page0_02.wbf");
  EXPECT_EQ(zero.ObjectCount(), 0u);
}

// A picture outside the project's folder needs the user's consent; batch
// runs never read it.
TEST(FormerProject, ImagesOutsideTheProjectFolder) {
  struct Consent : CPWImageFileConsent {
    bool allow;
    int asked = 0;
    explicit Consent(bool a) : allow(a) {}
    // The comma expression counts the question first and then returns the fixed answer.
    bool AllowImageFile(const UnicodeString&) override { return ++asked, allow; }
  };
  TempDir dir;
  std::filesystem::create_directories(dir.file("project"));
  // The two folders lie side by side, so the picture exists and can be read but is not below the
  // project's folder.
  std::filesystem::create_directories(dir.file("outside"));
  std::filesystem::copy_file(kData + "pic.png", dir.file("outside/pic.png"));
  const std::string path = dir.file("project/outside_image_02.wbf");
  std::filesystem::copy_file(kData + "outside_image_02.wbf", path);
  struct Case {
    uint32_t batch;
    bool consent;
    bool allow;
    size_t objects;
    int asked;
  };
  // The columns are batch flag, whether a consent handler is set, its answer, objects made and
  // questions asked. Without a handler the picture is left out unasked. With one, it is asked once
  // and its answer decides. In a batch run even a willing handler is not asked and the picture
  // stays out.
  const Case cases[] = {{0, false, false, 0, 0}, {0, true, false, 0, 1}, {0, true, true, 1, 1}, {1, true, true, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.batch << c.consent << c.allow);
    Consent consent(c.allow);
    SetImageFileConsent(c.consent ? &consent : nullptr);
    OpenRun run(c.batch);
    // A refused picture costs only its object; the project opens in every case.
    EXPECT_TRUE(run.Open(path));
    EXPECT_EQ(run.ObjectCount(), c.objects);
    EXPECT_EQ(consent.asked, c.asked);
    // The handler is set outside the run and points to a local of this pass, so it is taken away
    // before that local ends.
    SetImageFileConsent(nullptr);
  }
}

// A cut inside the prologue or the paper fails the open; a cut inside a page
// block fails with the read error; only the ends of page blocks are whole.
TEST(FormerProject, EveryCutFailsCleanlyOrEndsABlock) {
  const std::string ends = ReadAll(kData + "former_block_ends.json");
  const size_t key = ends.find("\"every_record_02.wbf\"");
  ASSERT_NE(key, std::string::npos);
  std::vector<size_t> whole;
  // Takes the text between the brackets that follow the fixture's name: with '[' at 30 and ']' at
  // 38, the 7 characters from 31 on. stoul skips the blanks in front of each number, so the
  // spacing of the list does not matter.
  std::istringstream list(ends.substr(ends.find('[', key) + 1, ends.find(']', key) - ends.find('[', key) - 1));
  for (std::string item; std::getline(list, item, ',');) whole.push_back(std::stoul(item));
  const std::string bytes = ReadAll(kData + "every_record_02.wbf");
  TempDir dir;
  const std::string path = dir.file("cut.wbf");
  OpenRun run;
  for (size_t n = 12; n < bytes.size(); ++n) {
    // The open path at every block end and its neighbours, and every fifth
    // cut; the reader alone at the others.
    const bool near = std::any_of(whole.begin(), whole.end(), [n](size_t e) { return n + 1 >= e && n <= e + 1; });
    // Block ends count as near and never come into this branch, so a read that succeeds here is an
    // error.
    if (!near && n % 5 != 0) {
      WriteAll(path, bytes.substr(0, n));
      const std::string paper = dir.file("paper.pdf");
      WriteAll(paper, "");
      CPenwickDoc doc;
      CPWImportOfFormer reader;
      bool read = false;
      // A cut before the page blocks makes Open return false, and one inside a block makes
      // ImportPages throw. Both leave read false, which is the expected result.
      if (reader.Open(U(path), U(paper))) {
        try {
          read = reader.ImportPages(doc);
        } catch (const CPWIOFFileException&) {
        }
      }
      if (read) {
        ADD_FAILURE() << "read whole when cut at " << n;
        break;
      }
      continue;
    }
    WriteAll(path, bytes.substr(0, n));
    run.messages.clear();
    const bool opened = run.Open(path);
    const bool isWhole = std::find(whole.begin(), whole.end(), n) != whole.end();
    // The first entry of the list is the point where the paper ends and no page block has begun.
    // Cuts beyond it lie in page blocks and follow other rules than those before it.
    const bool pastPaper = n > whole.front();
    // A cut at a block end must open. Any other must fail and leave neither objects nor a paper,
    // even though the same document may have held some from the cut before. Past the paper the
    // user sees exactly one read error; before its end the failed open gives no message.
    const bool ok = isWhole ? opened
                            : (!opened && run.ObjectCount() == 0 && !run.doc->m_pPdfDocument &&
                               (pastPaper ? run.messages == std::vector<std::string>{kReadError + path}
                                          : run.messages.empty()));
    if (!ok) {
      ADD_FAILURE() << "cut at " << n;
      break;
    }
  }
}

// --- conversion rules -------------------------------------------------------------

TEST(FormerConversion, Lengths) {
  struct Case {
    float v, scale;
    int32_t dpi, twips;
  };
  // One pixel is 1440 / dpi twips: 15 at 96 dpi, 12 at 120. The scale divides first and the result
  // is cut to whole pixels: 21 / 2 is 10.5, taken as 10, which gives 150 and not 157. A scale of
  // 0, a value too large for the result and NaN all give 0.
  const Case cases[] = {{10, 1, 96, 150}, {21, 2, 96, 150}, {10, 1, 120, 120}, {-3, 1, 96, -45},
                        {10, 0, 96, 0},   {1e30f, 1, 96, 0}, {NAN, 1, 96, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << "/" << c.scale);
    EXPECT_EQ(former::ToTwips(c.v, c.scale, c.dpi), c.twips);
  }
  EXPECT_EQ(former::V1FontPoints(15), 10);
  EXPECT_EQ(former::V1FontPoints(20), 14);
}

TEST(FormerConversion, NumberFormats) {
  struct Case {
    bool number;
    int32_t code;
    bool affix;
    int32_t position;
    std::vector<std::u16string> runs;
    const char* format;  // null: no display format
    std::vector<std::u16string> after;
  };
  // A number is joined into one run and its sign symbol goes into the format: "-12" and "34"
  // become "-1234", with the backslash in front at position 1 or behind at position 2. Text that
  // is not a number keeps its runs, takes the symbol itself, before the first or after the last
  // run, and gets an empty format. A lone "-" is no number. Code 9 gives the same format as code
  // 1.
  const Case cases[] = {
      {true, 4, true, 1, {u"-12", u"34"}, "\\#,##0;(\\#,##0)", {u"-1234"}},
      {true, 1, false, 1, {u"5"}, "###0;-###0", {u"5"}},
      {true, 2, true, 2, {u"7"}, "#,##0\\;-#,##0\\", {u"7"}},
      {true, 5, false, 1, {u""}, "###0;▲###0", {u""}},
      {true, 6, false, 1, {u"1"}, "#,##0;▲#,##0", {u"1"}},
      {true, 9, false, 1, {u"1"}, "###0;-###0", {u"1"}},
      {false, 4, true, 1, {u"a1", u"b"}, "", {u"\\a1", u"b"}},
      {false, 4, true, 2, {u"a1", u"b"}, "", {u"a1", u"b\\"}},
      {true, 4, false, 1, {u"-"}, "", {u"-"}},
  };
  for (const Case& c : cases) {
    CPWIOFTextFormat tf;
    tf.numberFormat = c.number;
    tf.numberCode = c.code;
    tf.affix = c.affix;
    tf.affixPosition = c.position;
    std::vector<UnicodeString> runs;
    for (const auto& r : c.runs) runs.emplace_back(r.c_str());
    std::optional<UnicodeString> f = former::MakeDisplayFormat(tf, runs);
    SCOPED_TRACE(testing::Message() << c.code << " " << S(runs.empty() ? UnicodeString() : runs[0]));
    // An empty format is still a result and differs from having none, so presence is checked
    // before the text.
    ASSERT_TRUE(f);
    EXPECT_EQ(S(*f), c.format);
    std::vector<UnicodeString> after;
    for (const auto& r : c.after) after.emplace_back(r.c_str());
    // The call rewrites the runs in place, so they are compared as well as the returned format.
    EXPECT_EQ(runs, after);
  }
}

// A valid date goes through the text formatter, which keeps locale data
// for the process: it runs with the program's string table (the date input
// forms), as after start-up, and the chosen locale is put back afterwards.
struct FormatterLocaleScope {
  const QXMFCCommon::ResourceModule* module;
  // Filled before the constructor body runs, so it holds the name from before the scope.
  UnicodeString name = GetTextFormatSettings().GetLocaleName();
  FormatterLocaleScope() {
    // Static because its address is handed over as the current module; it is built once and shared
    // by all scopes.
    static const QXMFCCommon::ResourceFunctions program(FormpenHasString, FormpenLoadString);
    module = QXMFCCommon::qxm_SetResourceModule(&program);
  }
  ~FormatterLocaleScope() {
    // The formatter's locale data is dropped while the program's string table is still set; then
    // the old name and last the old table come back.
    CTextFormatter::TermLocaleInfo();
    GetTextFormatSettings().SetLocaleName(name);
    QXMFCCommon::qxm_SetResourceModule(module);
  }
};

TEST(FormerConversion, DateFormats) {
  FormatterLocaleScope scope;
  struct Case {
    int32_t id;
    std::vector<std::u16string> runs;
    const char16_t* format;  // null: no display format
    std::vector<std::u16string> after;  // empty: one run holding the date
  };
  // A valid date is joined into one run and gets a format; 29 February 2008 exists. The same day
  // in 2007 does not: no format results, and the slashes go into the runs that hold the fourth and
  // sixth digits, "7/" and "2/", so the run boundaries survive. With month 13 under id 3 the text
  // stays unchanged. An empty list has nothing to convert but still gets its format.
  const Case cases[] = {
      {1, {u"2008", u"02", u"29"}, u"yyyy/MM/dd", {}},
      {1, {u"2", u"0", u"0", u"7", u"0", u"2", u"2", u"9"}, nullptr,
       {u"2", u"0", u"0", u"7/", u"0", u"2/", u"2", u"9"}},
      {5, {u"200101"}, u"ggge'年'MM'月'dd'日'", {}},
      {5, {u"00", u"01", u"01"}, nullptr, {u"平成00", u"01年", u"01"}},
      {3, {u"20081301"}, nullptr, {u"20081301"}},
      {7, {u"1"}, nullptr, {u"h1"}},
      {9, {u"12", u"31", u"99"}, u"MM/dd/yy", {}},
      {2, {}, u"yy/MM/dd", {}},
      {4, {u"0a0101"}, nullptr, {u"0a0101"}},
      {10, {u"1"}, nullptr, {u"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.runs.size());
    CPWIOFTextFormat tf;
    tf.dateFormat = true;
    tf.dateId = c.id;
    std::vector<UnicodeString> runs;
    for (const auto& r : c.runs) runs.emplace_back(r.c_str());
    // For the rows with ids 4 and 10 the text must pass unchanged, so their number of runs is
    // checked too.
    const bool digits = c.id != 4 && c.id != 10;
    std::optional<UnicodeString> f = former::MakeDisplayFormat(tf, runs);
    if (!c.format) {
      EXPECT_FALSE(f);
      if (!digits) { EXPECT_EQ(runs.size(), c.runs.size()); }
    } else {
      ASSERT_TRUE(f);
      EXPECT_EQ(*f, UnicodeString(c.format));
    }
    if (!c.after.empty()) {
      std::vector<UnicodeString> after;
      for (const auto& r : c.after) after.emplace_back(r.c_str());
      EXPECT_EQ(runs, after);
    } else if (!c.runs.empty()) {
      // An empty after list means that the runs were joined into one. Its text is not compared
      // here; the next test checks the values under a fixed locale.
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_FALSE(runs[0].isEmpty());
    }
  }
}

// In the Japanese locale of the program a valid date becomes the date's
// serial number (the display format shows it).
TEST(FormerConversion, ValidDatesBecomeSerialNumbers) {
  FormatterLocaleScope scope;
  UErrorCode st = U_ZERO_ERROR;
  const icu::Locale saved = icu::Locale::getDefault();
  icu::Locale::setDefault(icu::Locale("ja", "JP"), st);
  // The formatter keeps locale data for the process. Dropping it after the default has changed
  // makes the next use start from the Japanese locale; the same pair of steps at the end leads
  // back.
  CTextFormatter::TermLocaleInfo();
  struct Case {
    int32_t id;
    const char16_t* digits;
    double serial;
  };
  // 1 January 2008 is day 39448. 29 February lies 59 days later, at 39507, and 31 December 2007
  // one day earlier, at 39447. The digits of id 5 start with the era year, 20 for 2008, and those
  // of id 8 run month, day, year.
  const Case cases[] = {{1, u"20080229", 39507}, {5, u"200101", 39448}, {8, u"12312007", 39447}};
  for (const Case& c : cases) {
    CPWIOFTextFormat tf;
    tf.dateFormat = true;
    tf.dateId = c.id;
    std::vector<UnicodeString> runs{UnicodeString(c.digits)};
    EXPECT_TRUE(former::MakeDisplayFormat(tf, runs));
    // A text that is not a number would be read as 0 and miss the expected value by far.
    EXPECT_NEAR(std::strtod(S(runs.at(0)).c_str(), nullptr), c.serial, 1e-5) << S(runs.at(0));
  }
  icu::Locale::setDefault(saved, st);
  CTextFormatter::TermLocaleInfo();
}

// The era year 20 of the era that began in 1989, cross-checked with ICU's
// Japanese calendar.
TEST(FormerConversion, EraYearsAgreeWithTheJapaneseCalendar) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(icu::Locale("ja_JP@calendar=japanese"), status));
  ASSERT_TRUE(U_SUCCESS(status));
  for (int32_t eraYear : {1, 20, 31}) {
    int32_t y = 0, m = 0, d = 0;
    char digits[8];
    // Year 1 becomes "010101": six digits and the closing zero fit into the 8 characters.
    std::snprintf(digits, sizeof digits, "%02d0101", eraYear);
    ASSERT_TRUE(former::ReadFormerDate(5, U(digits), y, m, d));
    // A new calendar holds the current moment; cleared, it takes just the fields set below.
    cal->clear();
    // Heisei is the era that starts on 8 January 1989.
    cal->set(UCAL_ERA, 235);
    // The 10th is used because 1 January 1989 still belongs to the era before. Only the years are
    // compared, so the different day in the digits does no harm. Era years 1, 20 and 31 are 1989,
    // 2008 and 2019.
    cal->set(eraYear, UCAL_JANUARY, 10);
    const UDate t = cal->getTime(status);
    std::unique_ptr<icu::Calendar> g(icu::Calendar::createInstance(icu::Locale("en_US@calendar=gregorian"), status));
    g->setTime(t, status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(y, g->get(UCAL_YEAR, status)) << eraYear;
  }
  int32_t y = 0, m = 0, d = 0;
  EXPECT_TRUE(former::ReadFormerDate(5, u"200101", y, m, d));
  EXPECT_EQ(y * 10000 + m * 100 + d, 20080101);
  // Era years count from 1, so year 0 is refused.
  EXPECT_FALSE(former::ReadFormerDate(5, u"000101", y, m, d));
  EXPECT_TRUE(former::ReadFormerDate(1, u"20080229", y, m, d));
  EXPECT_FALSE(former::ReadFormerDate(1, u"20070229", y, m, d));
  // Two-digit years fall on both sides of 2000: 00 is the leap year 2000, while 99 with id 9, read
  // as month, day, year, is 1999 and has no 29 February.
  EXPECT_TRUE(former::ReadFormerDate(2, u"000229", y, m, d));  // 2000
  EXPECT_FALSE(former::ReadFormerDate(9, u"022999", y, m, d));  // 1999
}

TEST(FormerConversion, Alignment) {
  struct Case {
    int32_t h, v;
    bool vertical;
    int32_t outH, outV;
  };
  // Across, 6 is centre (1) and 2 is right (2); down, 24 is middle (1) and 8 is bottom (2). Values
  // without a meaning, such as 9 or 5, give 0. Vertical writing swaps the axes: 6 across becomes 1
  // down, and the down value turns round as it becomes the across one, so 0 gives 2 and 8 gives 0.
  const Case cases[] = {{0, 0, false, 0, 0}, {6, 24, false, 1, 1}, {2, 8, false, 2, 2}, {3, 5, false, 3, 0},
                        {9, 8, false, 0, 2}, {6, 0, true, 2, 1},   {2, 8, true, 0, 2}};
  for (const Case& c : cases) {
    CPWIOFTextFormat tf;
    tf.horizontalAlign = c.h, tf.verticalAlign = c.v, tf.vertical = c.vertical;
    // Starts from values that are no alignment, so an output the mapping leaves unset shows up.
    int32_t h = -1, v = -1;
    former::MapAlignment(tf, h, v);
    EXPECT_EQ(h, c.outH) << c.h << "," << c.v << "," << c.vertical;
    EXPECT_EQ(v, c.outV) << c.h << "," << c.v << "," << c.vertical;
  }
}

// --- seal data holder -------------------------------------------------------------

TEST(SealDataHolder, HundredthsOfAMillimetre) {
  struct Case {
    float value;
    int32_t unit;
  };
  const Case cases[] = {{12.345f, 7}, {12.344f, 7}, {0.25f, 7}, {0.5f, 8}, {1.0f, 8}, {10.0f, 9}, {72.0f, 9}};
  // The first three results are written out by hand, so the rounding is checked without the
  // formula below: 12.345 goes up to 1235 and 12.344 down to 1234.
  const int32_t direct[] = {1235, 1234, 25};
  CSealData data;
  // The holder is made before the values are set and still has to return each new one, so it reads
  // from the data and keeps no copy.
  CSealDataHolder holder(&data);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    data.m_LineWidth = CUXValue(c.value, c.unit);
    // The height is twice the width, so exchanged sides would be noticed.
    data.m_Size = CUXSize(CUXValue(c.value, c.unit), CUXValue(c.value * 2, c.unit));
    // Inches and points by their definitions: 25.4 mm, 25.4 / 72 mm.
    const double mm = c.unit == 7 ? c.value : c.unit == 8 ? c.value * 25.4 : c.value * 25.4 / 72;
    const int32_t expected = i < 3 ? direct[i] : static_cast<int32_t>(std::floor(mm * 100 + 0.5));
    EXPECT_EQ(holder.GetLineWidth(), expected) << c.value << " unit " << c.unit;
    EXPECT_EQ(holder.GetWidth(), expected);
    // The doubled length is rounded, not the rounded width doubled: 12.345 mm gives 2469 here and
    // not 2 * 1235 = 2470.
    EXPECT_EQ(holder.GetHeight(), static_cast<int32_t>(std::floor(mm * 200 + 0.5)));
  }
}

TEST(SealDataHolder, LineTextsAndFonts) {
  CSealData data;
  data.RemoveAllLines();
  data.AddLine(0, u"経理部", u"", u"ＭＳ 明朝", u"12");
  CSealDataHolder holder(&data);
  // The index -1 is accepted for the text and gives the same line as 0; a font query beyond the
  // last line throws instead.
  EXPECT_EQ(S(holder.GetLineText(-1, 0)), "経理部");
  EXPECT_EQ(S(holder.GetLineText(0, 0)), "経理部");
  EXPECT_EQ(S(holder.GetLineFontName(0)), "ＭＳ 明朝");
  EXPECT_EQ(S(holder.GetLineFontSize(0)), "12");
  EXPECT_THROW(holder.GetLineFontName(1), std::out_of_range);
}

}  // namespace former_projects_test
