/*
 * Checks how PDFCtrlDocument opens papers, reports their pages, turns and draws them, and writes
 * their outline. Expected values come from command-line tools run on the same papers or from
 * figures known for the test data. Tests open papers through the open() helper, and the files they
 * make live in a TempDir that goes away with the test. Page sizes are in twips, 20 to a point, so
 * sizes in points are multiplied by 20 before they are compared, while page boxes stay in points.
 */
#include "pagectl/pdfctrl_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fptest/regex.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "pdfmaker/pl_annot.h"
#include "pdfmaker/pl_api.h"
#include "fptest/run_command.h"

namespace fs = std::filesystem;
using Viewkit::PDFCtrlDocument;

namespace {

std::string data(const std::string& name) { return std::string(FORMPEN_TEST_DATA) + "/" + name; }

icu::UnicodeString u(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

// Opens with flags 0 and the same application name and key each time, so only the path and the
// password vary between tests.
bool open(PDFCtrlDocument& doc, const std::string& path, const std::string& password = "") {
  return doc.openDocument(u(path), u(password), 0, u("Formpen"), u("formpen"), u(""));
}

using ToolRun = fptest::CommandOutput;

ToolRun run(const std::string& command) { return fptest::RunCommand(command + " 2>/dev/null"); }

// A folder of its own for one test, removed with its contents at the end of the scope. Declare it
// before the documents that use it: locals are destroyed in reverse order, so those are closed
// before the folder goes.
class TempDir {
public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "pagectl-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    path_ = mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

}  // namespace

// Page count, boxes and rotations as pdfinfo reports them.
TEST(PDFCtrlDocument, PagesBoxesAndRotationsMatchPdfinfo) {
  for (const char* name : {"boxes.pdf", "plain.pdf", "rotated.pdf"}) {
    SCOPED_TRACE(name);
    PDFCtrlDocument doc;
    ASSERT_TRUE(open(doc, data(name)));
    // The range makes pdfinfo print a line for each page's size, rotation and boxes; a last page
    // beyond the end is cut to the page count.
    ToolRun info = run("pdfinfo -f 1 -l 99 -box '" + data(name) + "'");
    ASSERT_EQ(info.status, 0);
    fptest::Match m;
    ASSERT_TRUE(fptest::Search(info.text, R"(Pages:\s+(\d+))", &m));
    const int pages = std::stoi(m[1].str());
    ASSERT_EQ(doc.getPageCount(), pages);
    // The order matters: the index in this list is the box number passed to getPageBox.
    const char* kinds[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
    for (int p = 1; p <= pages; ++p) {
      fptest::Regex rot("Page\\s+" + std::to_string(p) + " rot:\\s+(\\d+)");
      ASSERT_TRUE(rot.search(info.text, &m));
      EXPECT_EQ(doc.getPageRotation(p), std::stoi(m[1].str())) << "page " << p;
      // Nothing has turned the page yet, so the current and the original rotation are both the
      // file's.
      EXPECT_EQ(doc.getOriginalPageRotation(p), std::stoi(m[1].str()));
      for (int k = 0; k < 5; ++k) {
        fptest::Regex box("Page\\s+" + std::to_string(p) + " " + kinds[k] +
                       ":\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)");
        ASSERT_TRUE(box.search(info.text, &m)) << kinds[k];
        Viewkit::FloatRect r = doc.getPageBox(p, k);
        EXPECT_NEAR(r.left, std::stod(m[1].str()), 0.01) << "page " << p << " " << kinds[k];
        // The second number is the lower y of the box in PDF coordinates, which grow upwards, so
        // top holds the smaller value here and bottom the larger.
        EXPECT_NEAR(r.top, std::stod(m[2].str()), 0.01) << "page " << p << " " << kinds[k];
        EXPECT_NEAR(r.right, std::stod(m[3].str()), 0.01) << "page " << p << " " << kinds[k];
        EXPECT_NEAR(r.bottom, std::stod(m[4].str()), 0.01) << "page " << p << " " << kinds[k];
      }
      fptest::Regex size("Page\\s+" + std::to_string(p) + " size:\\s+([\\d.]+) x ([\\d.]+)");
      ASSERT_TRUE(size.search(info.text, &m));
      SIZE s = doc.getPageSize(p);
      // Compared exactly, so the document must round as lround does: 595.28 points are 11905.6
      // twips and give 11906.
      EXPECT_EQ(s.cx, std::lround(std::stod(m[1].str()) * 20));
      EXPECT_EQ(s.cy, std::lround(std::stod(m[2].str()) * 20));
    }
  }
}

TEST(PDFCtrlDocument, RotationIsSetPerPageAndTurnsTheSize) {
  PDFCtrlDocument doc;
  ASSERT_TRUE(open(doc, data("boxes.pdf")));
  // The paper's stamp moves with each turn that changes what is drawn.
  uint64_t stamp = doc.paperStamp();
  // Each call also takes the present stamp as the new reference, so it answers for the time since
  // the previous call, not since the start.
  auto moved = [&doc, &stamp] {
    const bool m = doc.paperStamp() != stamp;
    stamp = doc.paperStamp();
    return m;
  };
  // The file itself turns page 2 by 90 degrees, so its sides are swapped before any call to
  // setPageRotation.
  EXPECT_EQ(doc.getRotationPageSize(2).cx, doc.getPageSize(2).cy);
  // Angles are brought into 0 to 270: -90 becomes 270, and 450 further down becomes 90.
  doc.setPageRotation(1, -90);
  EXPECT_EQ(doc.getPageRotation(1), 270);
  EXPECT_EQ(doc.getRotationPageSize(1).cx, doc.getPageSize(1).cy);
  EXPECT_TRUE(moved());
  doc.setPageRotation(1, 45);  // not a quarter turn: ignored
  EXPECT_EQ(doc.getPageRotation(1), 270);
  doc.setPageRotation(1, 270);
  // Covers both calls above: neither the refused angle nor the rotation already set may move the
  // stamp.
  EXPECT_FALSE(moved());
  doc.setPageRotation(3, 450);
  EXPECT_EQ(doc.getPageRotation(3), 90);
  // The rotation read from the file stays as it was beside the current one.
  EXPECT_EQ(doc.getOriginalPageRotation(3), 180);
  EXPECT_TRUE(moved());
  doc.setPageRotation(9, 90);  // no such page
  // A page outside the document reports rotation 0, and page 0 below an empty size, since pages
  // count from 1.
  EXPECT_EQ(doc.getPageRotation(9), 0);
  EXPECT_FALSE(moved());
  EXPECT_EQ(doc.getPageSize(0).cx, 0);

  Viewkit::PageMapping map = doc.getPageMapping(1, 1.5, 96, 96, POINT{10, 20});
  EXPECT_EQ(map.rotation, 270);
  // The mapping keeps the width before rotation, even at 270 degrees, and carries the turn
  // separately.
  EXPECT_EQ(map.pageWidth, doc.getPageSize(1).cx);
  EXPECT_EQ(map.origin.y, 20);
  doc.setDocumentPath(u("/tmp/internal.pdf"));
  EXPECT_EQ(doc.getDocumentPath(), u("/tmp/internal.pdf"));
  doc.closeDocument();
  EXPECT_FALSE(doc.isOpen());
  EXPECT_EQ(doc.getPageCount(), 0);
  // Closing counts as a change of paper, so a picture kept under the old stamp is no longer taken
  // for current.
  EXPECT_TRUE(moved());
  // Opened again, and another document of the same file: other stamps.
  PDFCtrlDocument other;
  ASSERT_TRUE(open(other, data("boxes.pdf")));
  // At this point stamp holds the value of the closed document.
  EXPECT_NE(other.paperStamp(), stamp);
  ASSERT_TRUE(open(doc, data("boxes.pdf")));
  EXPECT_TRUE(moved());
  // Now stamp is that of doc opened again, so this compares two open documents of the same file: a
  // stamp tells documents apart, not just states of one.
  EXPECT_NE(other.paperStamp(), stamp);
}

TEST(PDFCtrlDocument, FailedOpensGiveTheirCodes) {
  struct Case {
    const char* file;
    const char* password;
    int32_t code;
  };
  // The encrypted papers are tried both without a password and with a wrong one; the code is the
  // same for both.
  const Case cases[] = {
      {"not_a_paper.txt", "", PDFCtrlDocument::kErrorUnsupported},
      {"encrypted40.pdf", "", PDFCtrlDocument::kErrorPassword},
      {"encrypted128.pdf", "wrong", PDFCtrlDocument::kErrorPassword},
      {"encrypted256.pdf", "", PDFCtrlDocument::kErrorPassword},
      {"truncated.pdf", "", PDFCtrlDocument::kErrorDamaged},
      {"loop.pdf", "", PDFCtrlDocument::kErrorDamaged},
      {"huge.pdf", "", PDFCtrlDocument::kErrorNoPages},
      {"missing.pdf", "", PDFCtrlDocument::kErrorOpenFile},
  };
  TempDir dir;
  // A named pipe without a writer would block an ordinary open for reading, and the test would
  // hang here.
  const std::string fifo = dir / "pipe.pdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  PDFCtrlDocument piped;  // refused at once instead of waiting for a writer
  EXPECT_FALSE(open(piped, fifo));
  EXPECT_EQ(piped.m_errorCode, PDFCtrlDocument::kErrorOpenFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PDFCtrlDocument doc;
    EXPECT_FALSE(open(doc, data(c.file), c.password));
    EXPECT_EQ(doc.m_errorCode, c.code);
    // The kit's own Japanese text, never the renderer's English one.
    std::string message;
    doc.getErrorMessage().toUTF8String(message);
    EXPECT_FALSE(message.empty());
    // The pattern wants three Latin letters in a row, the last in lower case: a word like "file"
    // is caught, while an abbreviation such as "PDF" passes.
    EXPECT_FALSE(fptest::Search(message, "[A-Za-z]{2,}[a-z]")) << message;
    EXPECT_FALSE(doc.isOpen());
  }
}

// Names relative to the current folder open like whole ones: a paper, and a
// picture whose one-page paper is made under a relative TMPDIR.
TEST(PDFCtrlDocument, RelativePathsOpen) {
  TempDir dir;
  fs::create_directory(dir / "tmp");
  fs::copy_file(data("boxes.pdf"), dir / "boxes.pdf");
  fs::copy_file(data("picture.png"), dir / "picture.png");
  // The current folder and TMPDIR belong to the whole process. Both are put back before the first
  // check of the results, so a failed open cannot leave them changed for other tests.
  const fs::path before = fs::current_path();
  fs::current_path(dir / "tmp");
  const char* tmpdir = std::getenv("TMPDIR");
  // Copied because the pointer from getenv may no longer be valid once setenv has changed the
  // variable.
  const std::string keptTmpdir = tmpdir ? tmpdir : "";
  setenv("TMPDIR", ".", 1);
  PDFCtrlDocument paper, picture;
  // Resolved from the tmp folder inside dir, so this names the copy beside it.
  const bool paperOpened = open(paper, "../boxes.pdf");
  const bool pictureOpened = open(picture, "./../picture.png");
  const int32_t pages = paper.getPageCount();
  fs::current_path(before);
  // A variable that was not set is removed again, since an empty value is not the same as none.
  if (tmpdir) setenv("TMPDIR", keptTmpdir.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_TRUE(paperOpened) << paper.m_errorCode;
  EXPECT_EQ(pages, 3);
  EXPECT_TRUE(pictureOpened) << picture.m_errorCode;
  // Asked after the folder was changed back, so the open document must answer without the folder
  // it was opened from.
  EXPECT_EQ(picture.getPageCount(), 1);
}

TEST(PDFCtrlDocument, EncryptedPapersOpenWithEitherPassword) {
  for (const char* name : {"encrypted40.pdf", "encrypted128.pdf", "encrypted256.pdf"}) {
    for (const char* pw : {"u", "o"}) {
      SCOPED_TRACE(std::string(name) + " " + pw);
      PDFCtrlDocument doc;
      ASSERT_TRUE(open(doc, data(name), pw));
      EXPECT_EQ(doc.m_errorCode, 0);
      EXPECT_EQ(doc.getPageCount(), 1);
      // The page is 400 points wide, so 8000 twips.
      EXPECT_EQ(doc.getPageSize(1).cx, 400 * 20);
    }
  }
}

TEST(PDFCtrlDocument, PicturesOpenAsOnePagePapers) {
  for (const char* ext : {"png", "jpg", "tif", "bmp", "gif"}) {
    SCOPED_TRACE(ext);
    PDFCtrlDocument doc;
    ASSERT_TRUE(open(doc, data(std::string("picture.") + ext))) << doc.m_errorCode;
    EXPECT_TRUE(doc.isImage());
    EXPECT_EQ(doc.getPageCount(), 1);
    // 120 x 80 pixels at 96 dots per inch.
    EXPECT_NEAR(doc.getPageSize(1).cx, 120 * 15, 20);
    EXPECT_NEAR(doc.getPageSize(1).cy, 80 * 15, 20);
    // At 96 dpi one surface pixel stands for one picture pixel, so the position read below is also
    // a position in the picture.
    cairo_surface_t* s = doc.renderPage(1, 1.0, 96);
    ASSERT_NE(s, nullptr);
    // The red square of the picture shows where it was drawn.
    cairo_surface_flush(s);
    // Rows are stepped by the stride, which may be longer than the width times 4. On a
    // little-endian machine the four bytes are blue, green, red and alpha.
    const unsigned char* px = cairo_image_surface_get_data(s) + 30 * cairo_image_surface_get_stride(s) + 30 * 4;
    // The limits are wide because JPEG does not keep colours exactly.
    EXPECT_GT(px[2], 150);  // red
    EXPECT_LT(px[1], 100);
    cairo_surface_destroy(s);
  }
}

// Pages drawn at 72 and 150 dpi and at each quarter turn look like the pages
// pdftoppm renders from the same file turned by qpdf.
TEST(PDFCtrlDocument, RenderingMatchesPdftoppm) {
  TempDir dir;
  for (int rotation : {0, 90, 180, 270}) {
    const std::string turned = dir / ("turned" + std::to_string(rotation) + ".pdf");
    // With the plus sign qpdf adds to the page's own rotation, whereas setPageRotation sets it
    // outright; the two agree only for a page the file does not turn.
    ASSERT_EQ(run("qpdf --rotate=+" + std::to_string(rotation) + ":1 '" + data("plain.pdf") + "' '" + turned + "'")
                  .status,
              0);
    for (int dpi : {72, 150}) {
      SCOPED_TRACE(std::to_string(rotation) + " degrees at " + std::to_string(dpi));
      const std::string stem = dir / ("peer" + std::to_string(rotation) + "_" + std::to_string(dpi));
      // With -singlefile the output is named stem.png without a page number, which is the name
      // read back below.
      ASSERT_EQ(run("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile -png '" + turned + "' '" + stem +
                    "'")
                    .status,
                0);
      PDFCtrlDocument doc;
      ASSERT_TRUE(open(doc, data("plain.pdf")));
      doc.setPageRotation(1, rotation);
      cairo_surface_t* s = doc.renderPage(1, 1.0, dpi);
      ASSERT_NE(s, nullptr);
      const std::string ours = dir / ("ours" + std::to_string(rotation) + "_" + std::to_string(dpi) + ".png");
      ASSERT_EQ(cairo_surface_write_to_png(s, ours.c_str()), CAIRO_STATUS_SUCCESS);
      // Taken before the surface is destroyed, as both are needed after it.
      const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
      cairo_surface_destroy(s);
      ToolRun id = run("identify -format '%w %h' '" + stem + ".png'");
      // The sizes must agree to the pixel, so fractions of a pixel have to be rounded as pdftoppm
      // does.
      EXPECT_EQ(id.text, std::to_string(w) + " " + std::to_string(h));
      // Edges are smoothed differently; everything else must agree.
      ToolRun cmp = run("compare -metric AE -fuzz 25% '" + ours + "' '" + stem + ".png' null: 2>&1");
      const long differing = std::atol(cmp.text.c_str());
      EXPECT_LT(differing, w * h / 100) << cmp.text;
    }
  }
}

// A page the file turns already (page 2: /Rotate 90, a crop box inside the
// media box), drawn at each rotation, against pdftoppm's crop-box rendering
// of the file with the page set to that rotation by qpdf.
TEST(PDFCtrlDocument, RenderingAPageTheFileTurnsMatchesPdftoppm) {
  TempDir dir;
  // 90 is what the file already says, so that turn changes nothing; 0 undoes the file's rotation,
  // and the other two replace it.
  for (int rotation : {90, 0, 180, 270}) {
    SCOPED_TRACE(rotation);
    const std::string turned = dir / ("boxes" + std::to_string(rotation) + ".pdf");
    // Without a plus sign qpdf sets the rotation outright, as setPageRotation does, whatever the
    // file had.
    ASSERT_EQ(run("qpdf --rotate=" + std::to_string(rotation) + ":2 '" + data("boxes.pdf") + "' '" + turned + "'")
                  .status,
              0);
    const std::string stem = dir / ("peer" + std::to_string(rotation));
    ASSERT_EQ(run("pdftoppm -cropbox -r 50 -f 2 -l 2 -singlefile -png '" + turned + "' '" + stem + "'").status, 0);
    PDFCtrlDocument doc;
    ASSERT_TRUE(open(doc, data("boxes.pdf")));
    doc.setPageRotation(2, rotation);
    cairo_surface_t* s = doc.renderPage(2, 1.0, 50);
    ASSERT_NE(s, nullptr);
    const std::string ours = dir / ("ours" + std::to_string(rotation) + ".png");
    ASSERT_EQ(cairo_surface_write_to_png(s, ours.c_str()), CAIRO_STATUS_SUCCESS);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_surface_destroy(s);
    EXPECT_EQ(run("identify -format '%w %h' '" + stem + ".png'").text, std::to_string(w) + " " + std::to_string(h));
    ToolRun cmp = run("compare -metric AE -fuzz 25% '" + ours + "' '" + stem + ".png' null: 2>&1");
    EXPECT_LT(std::atol(cmp.text.c_str()), w * h / 100) << cmp.text;
  }
}

TEST(PDFCtrlDocument, RendersOntoBitmapsAndContexts) {
  PDFCtrlDocument doc;
  ASSERT_TRUE(open(doc, data("plain.pdf")));
  // Zoom and resolution multiply: 0.5 at 144 dpi gives 72 pixels an inch, so a page of 400 by 300
  // points comes out at 400 by 300 pixels.
  HBITMAP bitmap = doc.renderPageBitmap(1, 0.5, 144);
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  ASSERT_GT(GetBitmapInfo(bitmap, &info), 0);
  EXPECT_EQ(info.bmWidth, 400);
  EXPECT_EQ(info.bmHeight, 300);
  // The bitmap belongs to the caller, who has to delete it.
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  EXPECT_EQ(doc.renderPage(2, 1.0, 72), nullptr);
  // 400 points at a zoom of 1000 and 1000 dpi would be over 5.5 million pixels wide, while a cairo
  // image surface ends at 32767.
  EXPECT_EQ(doc.renderPage(1, 1000.0, 1000), nullptr);  // beyond the largest surface
  EXPECT_FALSE(doc.drawPage(1, nullptr, POINT{0, 0}, 1.0, 72));
}

// The outline goes onto the output pages the caller lists: an item whose
// page is not among them stays, without a target; a picture has none.
TEST(PDFCtrlDocumentOutline, BookmarksFollowTheOutputPages) {
  TempDir dir;
  PDFCtrlDocument doc;
  ASSERT_TRUE(open(doc, std::string(FORMPEN_SOURCE_DIR) + "/app/pdfoutput/tests/data/paper3_outline.pdf"));
  const std::string out = dir / "out.pdf";
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 2), 0);
  ASSERT_EQ(pl_OpenPdf(pdf, out.c_str(), PL_COORD_TOPLEFT, 595, 842), 0);
  ASSERT_EQ(pl_CreatePages(pdf), 0);
  for (int i = 0; i < 2; ++i) {
    // The page before is closed first, and the last one stays open until the outline has been
    // written.
    if (i) { ASSERT_EQ(pl_ClosePage(pdf, false, false), 0); }
    ASSERT_EQ(pl_CreatePage(pdf), 0);
  }
  // The list gives the source page of each output page in turn: page 3 lands on output page 1 and
  // page 1 on output page 2. Source page 2 is not listed, which is why "Section 1.1" has no target
  // below.
  EXPECT_TRUE(doc.outputBookmarks(pdf, {3, 1}));
  // These checks do not end the test, so the writer is still closed and finished when one of them
  // fails.
  EXPECT_EQ(pl_ClosePage(pdf, false, false), 0);
  EXPECT_EQ(pl_ClosePages(pdf), 0);
  EXPECT_EQ(pl_ClosePdf(pdf), 0);
  EXPECT_EQ(pl_Finish(&pdf), 0);
  EXPECT_EQ(run("qpdf --check '" + out + "'").status, 0);
  // The tabs show the nesting. An item that leads to a web address keeps it, since it does not
  // depend on the page list.
  EXPECT_EQ(run("mutool show '" + out + "' outline").text,
            "-\t\"Chapter one\"\t#page=2&zoom=nan,72,92\n"
            "+\t\t\"Section 1.1\"\t(null)\n"
            "|\t\t\t\"Item 1.1.1\"\t#page=1&view=Fit\n"
            "|\t\t\"Web page\"\thttps://example.com/form\n"
            "|\t\"東京\"\t#page=1&view=Fit\n"
            "|\t\"Named\"\t#page=1&zoom=nan,72,342\n");

  PDFCtrlDocument picture;
  ASSERT_TRUE(open(picture, data("picture.png")));
  // Succeeds even with a null writer: a picture has nothing to write, and that is not a failure.
  EXPECT_TRUE(picture.outputBookmarks(nullptr));
}
