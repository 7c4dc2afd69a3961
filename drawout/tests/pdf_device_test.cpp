// The PDF device and its front: files judged by qpdf and pdfinfo (life cycle,
// page boxes, labels, encryption), content read back through qpdf's QDF form,
// and the failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

#include "corelib/qxerror.h"
#include "drawout/render_error.h"
#include "drawout/render_page.h"
#include "drawout/pdf_renderer.h"
#include "drawout/render_pdf.h"
#include "fptest/failed_write.h"
#include "fptest/json_lite.h"
#include "pdfcore/qxpdfname.h"
#include "fptest/regex.h"
#include "fptest/run_command.h"
#include "layengine/ql_text.h"
#include "mutool_chars.h"

namespace pdf_device_test {

using namespace QelRender;
using QelEngine::LRect;
using QelEngine::PDFSettings;
namespace fs = std::filesystem;

struct PageSpec {
  float width = 600, height = 800;
  int own = 0;                 // own page number (0: the sequential one)
  const char16_t* format = u"1";
  const char16_t* prefix = u"";
  float paperOffset = 0, bleed = 0;
};

QXCommonNS::QXPtr<Formatter> documentOf(const std::vector<PageSpec>& pages) {
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  auto root = std::make_unique<Area>(QXName("root"));
  int n = 0;
  for (const PageSpec& p : pages) {
    Area* page = root->appendChild(std::make_unique<Area>(QXName("page-viewport")));
    page->setRects(LRect(0, 0, p.width, p.height), LRect(0, 0, p.width, p.height), LRect(0, 0, p.width, p.height));
    ++n;
    page->setPageNumbers(n, p.own ? p.own : n);
    page->setPageNumberFormat(p.prefix, p.format);
    for (int side = 0; side < 4; ++side) {
      page->setPaperOffset(side, QXLength(p.paperOffset));
      page->setBleed(side, QXLength(p.bleed));
    }
  }
  f->getAreaTree()->setAreaRoot(std::move(root));
  return f;
}

std::string tempPath(const std::string& name) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("pdf_device_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return (dir / name).string();
}

// Writes every page of the formatter's tree; draw runs inside each page.
void writeDocument(Formatter* f, const std::string& path,
                   const std::function<void(RenderPDF&, int)>& draw = nullptr) {
  RenderPDF device(f);
  device.open(path.c_str());
  for (int n = 1; Area* page = f->getPage(n); ++n) {
    device.startPage(page);
    if (draw) draw(device, n);
    device.endPage(page);
  }
  device.finish();
}

std::string run(const std::string& command) { return fptest::RunCommand(command).text; }

// The page content streams, uncompressed by qpdf.
std::string contentOf(const std::string& path) {
  const std::string qdf = path + ".qdf";
  fptest::RunCommand("qpdf --qdf --object-streams=disable '" + path + "' '" + qdf + "'");
  std::ifstream in(qdf, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PdfDevice, PagesAndBoxesPassOutsideTools) {
  // Page 1 plain, page 2 with paper offsets and bleeds, page 3 bleeds only.
  std::vector<PageSpec> pages(3);
  pages[1].paperOffset = 10;
  pages[1].bleed = 5;
  pages[2].bleed = 5;
  pages[2].width = 300;
  QXCommonNS::QXPtr<Formatter> f = documentOf(pages);
  const std::string path = tempPath("boxes.pdf");
  writeDocument(f.get(), path, [](RenderPDF& d, int) {
    d.setFillColor(QXColor(0xFF0000u));
    d.drawFillRect(QXRectT(QXLength(10.0f), QXLength(10.0f), QXLength(100.0f), QXLength(50.0f)), QXColor(0xFF0000u));
  });
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  const std::string info = run("pdfinfo -box -f 1 -l 3 '" + path + "'");
  const char* expected[] = {
      R"(Page +1 size: +600 x 800 pts)",
      R"(Page +3 size: +300 x 800 pts)",
      // Paper offsets widen the page; bleeds lie inside it.
      R"(Page +2 CropBox: +-10\.00 +-10\.00 +610\.00 +810\.00)",
      R"(Page +2 BleedBox: +-5\.00 +-5\.00 +605\.00 +805\.00)",
      R"(Page +2 TrimBox: +0\.00 +0\.00 +600\.00 +800\.00)",
      // No paper offsets: no bleed written.
      R"(Page +3 BleedBox: +0\.00 +0\.00 +300\.00 +800\.00)",
  };
  for (const char* e : expected) EXPECT_TRUE(fptest::Search(info, e)) << e << "\n" << info;
}

TEST(PdfDevice, MediaScaleAndDefaultSize) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  const std::string path = tempPath("scaled.pdf");
  {
    RenderPDF device(f.get());
    device.setOutputScale(QXValue(50.0, QXCommonNS::QXUnitPercent), QXValue());
    device.open(path.c_str());
    device.startPage(f->getPage(1));
    EXPECT_FLOAT_EQ(device.getCreator()->getState().getMatrix().a, 0.5f);
    device.endPage(f->getPage(1));
    device.finish();
  }
  EXPECT_TRUE(fptest::Search(run("pdfinfo '" + path + "'"), R"(Page size: +300 x 400 pts)"));

  // A front opened without a size has an A4 page.
  RenderPDF::PDFCreator front(f.get());
  front.initial(false);
  front.open(UnicodeString(u"unused.pdf"), QXLength(0.0f), QXLength(0.0f), false, false);
  EXPECT_NEAR(front.getPaperWidth().getPoints(), 595.2756f, 1e-3);
  EXPECT_NEAR(front.getPaperHeight().getPoints(), 841.8898f, 1e-3);
}

TEST(PdfDevice, PageLabels) {
  // i to iii, then 1 and 2; then a format of its own ("x") gives a range per page.
  std::vector<PageSpec> pages(7);
  for (int i = 0; i < 3; ++i) pages[i] = PageSpec{600, 800, i + 1, u"i"};
  for (int i = 3; i < 5; ++i) pages[i] = PageSpec{600, 800, i - 2, u"1"};
  for (int i = 5; i < 7; ++i) pages[i] = PageSpec{600, 800, i, u"x", u"A\nB "};
  QXCommonNS::QXPtr<Formatter> f = documentOf(pages);
  f->getSettings()->getPDFSettings()->setPageLabel(true);
  const std::string path = tempPath("labels.pdf");
  writeDocument(f.get(), path);
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok());
  const jsonlite::Value json =
      jsonlite::Reader(run("qpdf --json --json-key=pagelabels '" + path + "'")).read()["pagelabels"];
  ASSERT_EQ(json.size(), 4u) << run("qpdf --json --json-key=pagelabels '" + path + "'");
  EXPECT_EQ(json[0]["index"].i(), 0);
  EXPECT_EQ(json[0]["label"]["/S"].ascii(), "/r");
  EXPECT_EQ(json[1]["index"].i(), 3);
  EXPECT_EQ(json[1]["label"]["/S"].ascii(), "/D");
  EXPECT_EQ(json[1]["label"]["/St"].i(), 1);
  // Style 0: the formatted number joins the prefix, the line feed became a blank.
  EXPECT_EQ(json[2]["index"].i(), 5);
  EXPECT_EQ(json[2]["label"]["/P"].ascii(), "u:A B5");
  EXPECT_EQ(json[3]["label"]["/P"].ascii(), "u:A B6");
}

TEST(PdfDevice, EncryptionByLevelAndVersion) {
  struct Case {
    int version, level;
    const char16_t* owner;
    int print;
    bool noCopy, allProhibited;
    int V, R, P, bits;
    bool warned;
  };
  const Case cases[] = {
      // Level 1 at PDF 1.4: RC4 128, revision 3; every right without owner password.
      {PDFSettings::PDF14, 1, u"", 2, false, false, 2, 3, 3900, 128, false},
      {PDFSettings::PDF14, 1, u"own", 2, false, false, 2, 3, 3900, 128, false},
      {PDFSettings::PDF14, 1, u"own", 2, true, false, 2, 3, 3884, 128, false},
      // Level 1 at PDF 1.3 falls to level 0 (RC4 40) with a warning.
      {PDFSettings::PDF13, 1, u"own", 0, false, true, 1, 2, 0, 40, true},
      // Level 2 at PDF 1.4 falls to level 1.
      {PDFSettings::PDF14, 2, u"", 2, false, false, 2, 3, 3900, 128, true},
      {PDFSettings::PDF15, 1, u"", 2, false, false, 4, 4, 3900, 128, false},
      {PDFSettings::PDF16, 2, u"", 2, false, false, 4, 4, 3900, 128, false},
      // Level 3 is written as level 2.
      {PDFSettings::PDF17, 3, u"", 2, false, false, 4, 4, 3900, 128, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
    PDFSettings* s = f->getSettings()->getPDFSettings();
    s->setPDFVersion(c.version);
    s->setEncryptLevel(c.level);
    s->setUserPassword(u"user");
    s->setOwnerPassword(c.owner);
    s->setPrintAllowed(c.print);
    for (int p = 0; p < 6; ++p) s->setProhibition(static_cast<PDFSettings::PROHIBITION>(p), c.allProhibited);
    if (c.noCopy) s->setProhibition(PDFSettings::NO_COPY, true);
    const std::string path = tempPath("enc" + std::to_string(n++) + ".pdf");
    writeDocument(f.get(), path);
    ASSERT_TRUE(fptest::RunCommand("qpdf --password=user --check '" + path + "'").ok());
    const jsonlite::Value e =
        jsonlite::Reader(run("qpdf --password=user --json --json-key=encrypt '" + path + "'")).read()["encrypt"];
    EXPECT_EQ(e["parameters"]["V"].i(), c.V);
    EXPECT_EQ(e["parameters"]["R"].i(), c.R);
    EXPECT_EQ(e["parameters"]["P"].i() & (c.R == 2 ? 0x3C : 0xF3C), c.P);
    EXPECT_EQ(e["parameters"]["bits"].i(), c.bits);
    bool warned = false;
    for (const auto& err : f->getErrors()) warned |= err.getCode() == RENDER_PDF_WARNING;
    EXPECT_EQ(warned, c.warned);
  }
}

TEST(PdfDevice, PasswordLengthAndUnknownLevel) {
  const std::string thirtyTwo(32, 'a');
  RenderPDF::PDFCreator front(nullptr);
  front.initial(false);
  EXPECT_NO_THROW(front.setEncrypt(UnicodeString::fromUTF8(thirtyTwo), u"", 0, 1));
  EXPECT_EQ(std::string(front.getEncryptOption().userPassword), thirtyTwo);
  try {
    front.setEncrypt(UnicodeString::fromUTF8(thirtyTwo + "b"), u"", 0, 1);
    FAIL() << "33 bytes accepted";
  } catch (const QXCommonNS::QXError& e) {
    EXPECT_EQ(e.getCode(), RENDER_PDF_ENCRYPTION);
  }
  // 16 two-byte characters are 32 bytes; one more is too long.
  EXPECT_NO_THROW(front.setEncrypt(UnicodeString(16, u'\u00e9', 16), u"", 0, 1));
  EXPECT_THROW(front.setEncrypt(UnicodeString(17, u'\u00e9', 17), u"", 0, 1), QXCommonNS::QXError);

  // A level the device does not know is refused, nothing is written.
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  f->getSettings()->getPDFSettings()->setEncryptLevel(7);
  f->getSettings()->getPDFSettings()->setUserPassword(u"u");
  const std::string path = tempPath("unknown_level.pdf");
  RenderPDF device(f.get());
  EXPECT_THROW(device.open(path.c_str()), QXCommonNS::QXError);
  device.abort();
  EXPECT_FALSE(fs::exists(path));
}

TEST(PdfDevice, ContentOperators) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}, PageSpec{}});
  f->getSettings()->getPDFSettings()->setTextCompression(false);
  const std::string path = tempPath("content.pdf");
  const QXLength z(0.0f), ten(10.0f), twenty(20.0f);
  writeDocument(f.get(), path, [&](RenderPDF& d, int page) {
    if (page == 1) {
      // The same colour twice: one "rg".
      d.setFillColor(QXColor(0x336699u));
      d.setFillColor(QXColor(0x336699u));
      d.rectangle(z, z, ten, ten);
      d.fillPath();
      // A stroke with no colour ends the path with "n".
      d.setStrokeLine(QXColor(), ten, nullptr, 0, z);
      d.moveTo(z, z);
      d.lineTo(ten, ten);
      d.strokePath(false);
      // A far translation is split; a quarter turn back is 270.
      d.saveDevice(false);
      d.translate(QXLength(50000.0f), z);
      d.restoreDevice(false);
      d.saveDevice(false);
      d.rotateWorld(-90, QXRectT(z, z, ten, twenty));
      d.restoreDevice(false);
      // A round cap, then two polylines: one "0 J".
      d.setLineCap(RenderDevice::CAP_ROUND);
      const QXPointT pts[] = {QXPointT(z, z), QXPointT(ten, ten)};
      d.drawPolyline(pts, 2, ten, QXColor(0u));
      d.drawPolyline(pts, 2, ten, QXColor(0u));
      d.setOpacity(0.5f, 0.5f);
      d.scaleX(2);
      d.scale(0);
    } else {
      d.getCreator()->setRGBConversion(3);
      d.setFillColor(QXColor(0xFF0000u));
      d.rectangle(z, z, ten, ten);
      d.fillPath();
      // An unfinished path before a restore is ended.
      d.saveDevice(false);
      d.moveTo(z, z);
      d.restoreDevice(false);
    }
  });
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok());
  const std::string content = contentOf(path);
  const std::pair<const char*, int> expected[] = {
      {R"(0\.2 0\.4 0\.6 rg)", 1},
      {R"(0 0 m\s+10 10 l\s+n\s)", 1},
      {R"(1\.5259[0-9]*\s+0\s+0\s+1\s+0\s+0\s+cm\s+0\.65534\s+0\s+0\s+1\s+32767\s+0\s+cm\s+Q)", 1},
      {R"(0 1 -1 0 10 0 cm)", 1},
      {R"(\s0 J\s)", 1},
      {R"(2 0 0 1 0 0 cm)", 1},
      {R"(/ca 0\.5)", 1},
      {R"(\s0\.3 g\s)", 1},
      {R"(0 0 m\s+n\s+Q)", 1},
  };
  for (const auto& [pattern, count] : expected) EXPECT_EQ(fptest::Count(content, pattern), count) << pattern << "\n" << content;
  EXPECT_EQ(fptest::Count(content, R"(\s[\d.-]+ [\d.-]+ [\d.-]+ (rg|RG)\s)"), 2) << content;
}

TEST(PdfDevice, PatternFillAndColourAgain) {
  RenderPDF::PDFCreator front(nullptr);
  front.initial(false);
  front.setFillColor(QXColor(0x336699u));
  front.registerPattern(u"p", 3);
  front.setFillColor(UnicodeString(u"p"));
  // The pattern replaced the colour: the same colour is sent again.
  EXPECT_TRUE(front.getFillColor().isTransparent());
  EXPECT_TRUE(front.isPatternRegistered(u"p"));
  front.setFillColor(UnicodeString(u"unknown"));
  EXPECT_TRUE(front.getFillColor().isTransparent());
}

TEST(PdfDevice, ConversionsOfColours) {
  struct Case {
    int conversion;
    bool cmyk;
    QXColor color;
    int model;
    float c1;
  };
  const Case cases[] = {
      {3, false, QXColor(0xFF0000u), PL_CS_DEVICE_GRAY, 0.3f},
      {1, false, QXColor(0x000000u), PL_CS_DEVICE_GRAY, 0.0f},
      {1, false, QXColor(0x101010u), PL_CS_DEVICE_RGB, 16 / 255.0f},
      {2, false, QXColor(0x101010u), PL_CS_DEVICE_GRAY, 16 / 255.0f},
      {4, true, QXColor(0x336699u), PL_CS_DEVICE_RGB, 0.2f},
      {4, false, QXColor(0x000000u), PL_CS_DEVICE_CMYK, 0.0f},
      {3, true, QXColor(0.0f, 0.0f, 0.0f, 1.0f), PL_CS_DEVICE_GRAY, 0.0f},
  };
  for (const Case& c : cases) {
    RenderPDF::PDFCreator front(nullptr);
    front.initial(false);
    front.setRGBConversion(c.conversion);
    front.setCMYKConversion(c.cmyk);
    const PL_ColorTD pc = front.getPDFColor(c.color);
    EXPECT_EQ(pc.model, c.model) << c.conversion;
    EXPECT_NEAR(pc.c[0], c.c1, 1e-5) << c.conversion;
  }
}

// ICC colours: a registered profile gives an ICCBased space set with sc (and its RGB components),
// again for strokes; an unregistered name warns 16901 and falls back to RGB; an unreadable
// profile ends the output with 16390 (code 3352, the path as detail).
TEST(PdfDevice, IccColours) {
  const std::string profile = "/usr/share/color/icc/sRGB.icc";
  if (!fs::exists(profile)) GTEST_SKIP() << profile << " missing (icc-profiles-free)";
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  Area* root = f->getAreaTree()->getAreaRoot();
  root->setColorProfile(u"screen", QXValue(UnicodeString::fromUTF8(profile)));
  const std::string path = tempPath("icc.pdf");
  writeDocument(f.get(), path, [&](RenderPDF& d, int) {
    d.setFillColor(QXColor::fromProfile(u"screen", 0xFF0000));
    d.rectangle(10, 10, 50, 50);
    d.fillPath();
    d.setStrokeLine(QXColor::fromProfile(u"screen", 0x0000FF), QXLength(1.0f), nullptr, 0, QXLength(0.0f));
    d.rectangle(10, 10, 50, 50);
    d.strokePath(false);
    d.setFillColor(QXColor::fromProfile(u"unknown", 0x00FF00));
    d.rectangle(60, 60, 90, 90);
    d.fillPath();
  });
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  const std::string content = contentOf(path);
  EXPECT_TRUE(fptest::Search(content, R"(/ICCBased)")) << content;
  EXPECT_TRUE(fptest::Search(content, R"(\scs\s+1 0 0 sc\s)")) << content;
  EXPECT_TRUE(fptest::Search(content, R"(\sCS\s+0 0 1 SC\s)")) << content;
  EXPECT_TRUE(fptest::Search(content, R"(\s0 1 0 rg\s)")) << content;
  int missing = 0;
  for (const auto& e : f->getErrors())
    if (e.getCode() == RENDER_NO_ICC) {
      ++missing;
      EXPECT_NE(e.getRawMessage().indexOf(u"unknown"), -1);
    }
  EXPECT_EQ(missing, 1);

  const std::string broken = tempPath("broken.icc");
  std::ofstream(broken) << "not a profile";
  QXCommonNS::QXPtr<Formatter> g = documentOf({PageSpec{}});
  g->getAreaTree()->getAreaRoot()->setColorProfile(u"bad", QXValue(UnicodeString::fromUTF8(broken)));
  RenderPDF device(g.get());
  device.open(tempPath("icc_broken.pdf").c_str());
  device.startPage(g->getPage(1));
  try {
    device.setFillColor(QXColor::fromProfile(u"bad", 0xFF0000));
    FAIL();
  } catch (const QXCommonNS::QXError& e) {
    EXPECT_EQ(e.getCode(), RENDER_PDF_OUTPUT);
    EXPECT_NE(e.getRawMessage().indexOf(UnicodeString::fromUTF8("broken.icc")), -1);
    EXPECT_NE(e.getRawMessage().indexOf(u"3352"), -1);
  }
  device.abort();
}

TEST(PdfDevice, StreamGetsNothingBeforeFinish) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  std::ostringstream out;
  {
    RenderPDF device(f.get());
    device.open(out);
    device.startPage(f->getPage(1));
    device.endPage(f->getPage(1));
    EXPECT_TRUE(out.str().empty());
    device.abort();
  }
  EXPECT_TRUE(out.str().empty());
  RenderPDF device(f.get());
  device.open(out);
  device.startPage(f->getPage(1));
  device.endPage(f->getPage(1));
  device.finish();
  EXPECT_EQ(out.str().rfind("%PDF-1.4", 0), 0u);
  EXPECT_NE(out.str().find("Formpen"), std::string::npos);
}

TEST(PdfDevice, FailuresAndAbort) {
  // The funnel: an empty writer message reads "No message", then the detail.
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  RenderPDF::PDFCreator front(f.get());
  front.initial(true);
  try {
    front.onCreatorError(3324, u"the detail");
    FAIL();
  } catch (const QXCommonNS::QXError& e) {
    EXPECT_EQ(e.getCode(), RENDER_PDF_OUTPUT);
    std::string m;
    e.getRawMessage().toUTF8String(m);
    EXPECT_EQ(m, "PDF output error (3324).\nNo message:\nthe detail");
  }
  front.onCreatorError(3324, u"", true);
  ASSERT_EQ(f->getErrors().size(), 1u);
  EXPECT_EQ(f->getErrors()[0].getCode(), RENDER_PDF_WARNING);
  front.abort();

  // A writer call that fails throws 16390 with the writer's own message; abort then keeps no file.
  const std::string path = tempPath("aborted.pdf");
  {
    std::ofstream(path) << "old";
    RenderPDF device(f.get());
    device.open(path.c_str());
    device.startPage(f->getPage(1));
    try {
      device.getCreator()->onCreatorError(pl_PathClip(device.getCreator()->getHandle(), nullptr, 3, PL_OP_W));
      FAIL();
    } catch (const QXCommonNS::QXError& e) {
      EXPECT_EQ(e.getCode(), RENDER_PDF_OUTPUT);
      EXPECT_EQ(e.getRawMessage().indexOf(u"No message"), -1);
    }
    device.abort();
    EXPECT_EQ(device.getCreatorHandle(), nullptr);
  }
  std::ifstream in(path);
  std::string old;
  in >> old;
  EXPECT_EQ(old, "old");
}

// A file written under a size limit or cut by an ending signal: the device's error, the older
// file as it was, no temporary left.
TEST(PdfDevice, AFailedWriteKeepsTheOlderFile) {
  const fs::path dir = fs::path(tempPath("failed_write"));
  fs::create_directories(dir);
  const std::string path = (dir / "old.pdf").string();
  { std::ofstream(path, std::ios::binary) << "the user's older file"; }
  for (fptest::WriteCut cut : {fptest::WriteCut::kFileSizeLimit, fptest::WriteCut::kEndingSignal}) {
    fptest::ExpectFailedWriteKeepsFolder(dir.string(), cut, 300, [&] {
      QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}, PageSpec{}});
      try {
        // The device is dropped unfinished when the error comes, as a host's abort does.
        writeDocument(f.get(), path, [](RenderPDF& d, int) { d.setFillColor(QXColor(0xC81E1Eu)); });
      } catch (const QXCommonNS::QXError& e) {
        return e.getCode() == RENDER_PDF_OUTPUT;
      }
      return false;
    });
  }
  fs::remove_all(dir);
}

TEST(PdfDevice, DisabledFrontDrawsNothing) {
  RenderPDF::PDFCreator front(nullptr);
  front.initial(false);
  const QXLength z(0.0f), ten(10.0f);
  const std::string path = tempPath("disabled_front.pdf");
  fs::remove(path);
  front.open(UnicodeString::fromUTF8(path), z, z, false, false);
  front.createPages();
  front.initPage(ten, ten, z, z, z, z, z, z, z, z, QXValue(), QXValue());
  front.moveTo(z, z);
  front.lineTo(ten, ten);
  front.setStrokeLine(QXColor(0u), ten, nullptr, 0, z);
  front.strokePath(false);
  front.translate(QXLength(1e30f), QXLength(NAN));
  front.closePage(false);
  front.closePages(true);
  EXPECT_NO_THROW(front.finish(false));
  EXPECT_FALSE(fs::exists(path));
}

TEST(PdfDevice, HostileLengthsWriteNoNan) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  f->getSettings()->getPDFSettings()->setTextCompression(false);
  const std::string path = tempPath("hostile.pdf");
  writeDocument(f.get(), path, [](RenderPDF& d, int) {
    const QXLength nan(NAN), huge(1e30f), z(0.0f);
    d.setFillColor(QXColor(0u));
    d.rectangle(nan, z, huge, huge);
    d.fillPath();
    const QXLength dashes[] = {nan, huge};
    d.setStrokeLine(QXColor(0u), nan, dashes, 2, nan);
    d.moveTo(nan, nan);
    d.lineTo(huge, -huge);
    d.strokePath(false);
    d.saveDevice(false);
    d.translate(huge, nan);
    d.transform(NAN, 1, 0, 1, nan, huge);
    d.restoreDevice(false);
  });
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  const std::string content = contentOf(path);
  EXPECT_EQ(content.find("nan"), std::string::npos);
  EXPECT_EQ(content.find("inf"), std::string::npos);
}

}  // namespace pdf_device_test

namespace pdf_device_test {

TEST(PdfDevice, ShadingsPatternsAndForms) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}, PageSpec{}});
  f->getSettings()->getPDFSettings()->setTextCompression(false);
  const std::string path = tempPath("shadings.pdf");
  const QXLength z(0.0f), ten(10.0f), fifty(50.0f);
  const QXRectT box(z, z, fifty, fifty);
  bool nestedPattern = true, nestedShading = true;
  RenderDevice* inner = nullptr;
  bool innerAsked = false;
  writeDocument(f.get(), path, [&](RenderPDF& d, int page) {
    if (page == 1) {
      // Two gradients from white to black share one function.
      d.fillLinearShading(box, QXPointT(z, z), QXPointT(fifty, z), QXColor(0xFFFFFFu), QXColor(0u), true, true, 0,
                          0, QXColor());
      d.fillRadialShading(box, QXPointT(ten, ten), z, QXPointT(ten, ten), fifty, QXColor(0xFFFFFFu), QXColor(0u),
                          false, false, 0, 0, QXColor());
      // Gray 0.2 to an RGB gray: one gray function from 0.2 to 0.5.
      d.fillLinearShading(box, QXPointT(z, z), QXPointT(fifty, z), QXColor(0.2f), QXColor(0x808080u), false,
                          false, 0, 0, QXColor());
      // A tiling pattern, used as a fill: the path is painted with it.
      EXPECT_TRUE(d.beginPattern(u"hatch", box, QXRectT(z, z, ten, ten), z, z, QXTransMatrix()));
      nestedPattern = d.beginPattern(u"inner", box, box, z, z, QXTransMatrix());
      nestedShading = d.setRadialShadingPattern(u"r", QXPointT(z, z), z, QXPointT(z, z), ten, QXColor(0u),
                                                QXColor(0xFFFFFFu), QXTransMatrix(), false, false, QXColor());
      d.setFillColor(QXColor(0xFF0000u));
      d.drawFillRect(QXRectT(z, z, ten, QXLength(1.0f)), QXColor(0xFF0000u));
      d.endPattern();
      EXPECT_TRUE(d.isPatternRegistered(u"hatch"));
      d.setFillColor(UnicodeString(u"hatch"));
      d.rectangle(z, z, fifty, fifty);
      d.fillPath();
      EXPECT_TRUE(d.setLinearShadingPattern(u"lin", QXPointT(z, z), QXPointT(fifty, z), QXColor(0u),
                                            QXColor(0xFFFFFFu), QXTransMatrix(), false, false, QXColor()));
      d.setStrokeLine(UnicodeString(u"lin"), ten, nullptr, 0, z);
      d.rectangle(z, z, fifty, fifty);
      d.strokePath(true);
    } else {
      // Multiply at 0.5; a second group over the same box is a form inside it, at its own 0.5.
      RenderDevice* form = d.beginForm(box, QXPDFNS::QXPDFName(QXPDFNS::QXPDFN_Multiply), 0.5f);
      EXPECT_EQ(form, &d);
      inner = d.beginForm(box, QXPDFNS::QXPDFName(QXPDFNS::QXPDFN_Normal), 0.5f);
      innerAsked = true;
      d.drawFillRect(box, QXColor(0x00FF00u));
      d.endForm(QXPDFNS::QXPDFName(), nullptr);
      d.endForm(QXPDFNS::QXPDFName(), nullptr);
      // Normal at full opacity: no graphics state, no q and Q.
      d.beginForm(QXRectT(ten, ten, fifty, fifty), QXPDFNS::QXPDFName(QXPDFNS::QXPDFN_Normal), 1.0f);
      d.drawFillRect(box, QXColor(0x0000FFu));
      d.endForm(QXPDFNS::QXPDFName(), nullptr);
    }
  });
  EXPECT_FALSE(nestedPattern);
  EXPECT_FALSE(nestedShading);
  EXPECT_TRUE(innerAsked);
  EXPECT_NE(inner, nullptr);
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  const std::string qdf = contentOf(path);
  const std::pair<const char*, int> expected[] = {
      {R"(/FunctionType 0)", 3},  // white-black twice (one), gray pair, the pattern's black-white
      {R"(/Range\s*\[\s*0\.2\s+0\.50196\s*\])", 1},
      {R"(/ShadingType 2)", 3},
      {R"(/ShadingType 3)", 1},
      {R"(/PatternType 1)", 1},
      {R"(/PatternType 2)", 1},
      {R"(/\S+\s+cs\s+/\S+\s+scn\s+0 0 50 50 re\s+f\*)", 1},
      {R"(/\S+\s+CS\s+/\S+\s+SCN\s+10 w\s+0 0 50 50 re\s+s\s)", 1},
      // The pattern's cell.
      {R"(stream\s+1 0 0 rg\s+0 0 10 1 re\s+f\*\s+endstream)", 1},
      {R"(/BM\s*/Multiply)", 1},
      {R"(/ca\s+0\.25)", 0},
      {R"(/ca\s+0\.5)", 2},
      // The group in its own state; the full-opacity Normal group with none (the inner q and Q
      // are the writer's placement of the form).
      {R"(\sq\s+/\S+\s+gs\s+q\s+[0-9.\s-]+cm\s+/\S+\s+Do\s+Q\s+Q\s+q\s+[0-9.\s-]+cm\s+/\S+\s+Do\s+Q\s+Q)", 1},
      // The inner group placed in the outer form's content under its own state.
      {R"(\sgs\s)", 2},
  };
  for (const auto& [pattern, count] : expected) EXPECT_EQ(fptest::Count(qdf, pattern), count) << pattern;
  EXPECT_EQ(fptest::Count(qdf, R"(/Subtype\s*/Form)"), 3);
}

}  // namespace pdf_device_test

namespace pdf_device_test {

struct TextPiece {
  float x, y, size, width, room;
  const char16_t* family;
  const char16_t* text;
  bool coloured = true;
  const char16_t* mode = nullptr;
};

// One page of text areas, each with its font from the font service.
QXCommonNS::QXPtr<Formatter> textPageOf(const std::vector<TextPiece>& pieces) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  f->getSettings()->getPDFSettings()->setTextCompression(false);
  Area* page = f->getPage(1);
  for (const TextPiece& p : pieces) {
    Area* t = page->appendChild(std::make_unique<Area>(QXName("text")));
    t->setRects(LRect(p.x, p.y - p.size, p.x + p.room, p.y), LRect(p.x, p.y - p.size, p.x + p.room, p.y),
                LRect(p.x, p.y - p.size, p.x + p.room, p.y));
    t->setAlignmentPoint(QelEngine::LPoint(p.x, p.y));
    t->setIPDim(QXLength(p.room));
    t->setTextWidth(QXLength(p.width));
    t->setTrait(QXName("font-size"), QXValue(QXLength(p.size)));
    if (!p.coloured) t->setTrait(QXName("color"), QXValue(QXColor()));
    if (p.mode) t->setTrait(QXName("writing-mode"), QXValue(QXName(UnicodeString(p.mode))));
    t->setFont(f->getFontManager()
                   ->selectFont(p.family, 0, QXCommonNS::QXScript(), QXCommonNS::QXLang(), 400, QXName("normal"))
                   .get());
    t->setText(p.text);
  }
  return f;
}

std::string writeText(Formatter* f, const std::string& name) {
  const std::string path = tempPath(name);
  writeDocument(f, path, [f](RenderPDF& d, int) {
    for (Area* a = f->getPage(1)->getFirstChildArea(); a; a = a->getNextSiblingArea()) d.drawTextArea(a);
  });
  return path;
}

TEST(PdfDeviceText, TextAreasAreFoundByOutsideTools) {
  QXCommonNS::QXPtr<Formatter> f = textPageOf({
      {50, 100, 12, 100, 100, u"DejaVu Sans", u"Hello PDF world"},
      {50, 200, 12, 48, 48, u"IPAGothic", u"日本語の文"},
      {300, 300, 12, 48, 48, u"IPAGothic", u"縦書き", true, u"tb-rl"},
      {50, 400, 12, 40, 40, u"DejaVu Sans", u"unseen", false},
  });
  const std::string path = writeText(f.get(), "text.pdf");
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  const std::string text = run("pdftotext -raw '" + path + "' -");
  EXPECT_NE(text.find("Hello PDF world"), std::string::npos) << text;
  EXPECT_NE(text.find("日本語の文"), std::string::npos) << text;
  EXPECT_NE(text.find("縦"), std::string::npos) << text;
  // Text without a colour is there but not painted.
  EXPECT_NE(text.find("unseen"), std::string::npos) << text;
  const std::string content = contentOf(path);
  EXPECT_EQ(fptest::Count(content, R"(\s3 Tr\s)"), 1) << content;
  // Embedded subsets of both faces.
  const std::string fonts = run("pdffonts '" + path + "'");
  EXPECT_TRUE(fptest::Search(fonts, R"([A-Z]{6}\+DejaVuSans\s.*yes\s+yes)")) << fonts;
  EXPECT_TRUE(fptest::Search(fonts, R"([A-Z]{6}\+IPAGothic\s.*yes\s+yes)")) << fonts;
}

// Strings of the players and decorations: runs of scripts that shape themselves go through the
// shaper as glyph runs (a kerned pair splits the run), the rest as Unicode text; every piece reads
// back in order.
TEST(PdfDeviceText, ShowTextShapesItsRuns) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  QXCommonNS::QXPtr<QLFont> font = f->getFontManager()->selectFont(
      u"DejaVu Sans", 0, QXCommonNS::QXScript(USCRIPT_LATIN), QXCommonNS::QXLang("en"), 400, QXName("normal"));
  QXCommonNS::QXPtr<QLFont> gothic = f->getFontManager()->selectFont(
      u"IPAGothic", 0, QXCommonNS::QXScript(USCRIPT_JAPANESE), QXCommonNS::QXLang("ja"), 400, QXName("normal"));
  const std::string path = tempPath("show_text.pdf");
  writeDocument(f.get(), path, [&](RenderPDF& d, int) {
    d.showText(font.get(), QXLength(20.0f), QXLength(50.0f), QXLength(100.0f), u"AVA office 42", QXWritingMode(), 1);
    d.showText(gothic.get(), QXLength(20.0f), QXLength(50.0f), QXLength(200.0f), u"日本 text", QXWritingMode(), 1);
    d.showText(font.get(), QXLength(20.0f), QXLength(50.0f), QXLength(300.0f), u"\u0633\u0644\u0627\u0645",
               QXWritingMode(), 1);
  });
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  const std::string text = run("pdftotext -raw '" + path + "' -");
  EXPECT_NE(text.find("AVA office 42"), std::string::npos) << text;
  EXPECT_NE(text.find("日本 text"), std::string::npos) << text;
  // Arabic shaped right to left (joined forms and the lam-alef ligature) reads back in logical order.
  EXPECT_NE(text.find("\u0633\u0644\u0627\u0645"), std::string::npos) << text;
  // The kerned pair "AV" moves its V by the kerning (a number inside the glyph array), and
  // "office" is four glyphs with its ligature.
  const std::string content = contentOf(path);
  EXPECT_TRUE(fptest::Search(content, R"(\[<[0-9A-Fa-f]{4}>\s*\d+\s*<[0-9A-Fa-f]{4}>)")) << content;
  EXPECT_TRUE(fptest::Search(content, R"(<([0-9A-Fa-f]{4}){4}> Tj)")) << content;
}

// Strings no reader would write: lone surrogates, marks without a base, mixed scripts in one
// string, a long run. The file stays valid.
TEST(PdfDeviceText, HostileStringsThroughShowText) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  QXCommonNS::QXPtr<QLFont> font = f->getFontManager()->selectFont(
      u"DejaVu Sans", 0, QXCommonNS::QXScript(USCRIPT_LATIN), QXCommonNS::QXLang("en"), 400, QXName("normal"));
  UnicodeString lone;
  lone.append(char16_t(0xD800)).append(u'A').append(char16_t(0xDC00)).append(char16_t(0xDBFF));
  UnicodeString longRun;
  for (int i = 0; i < 5000; ++i) longRun.append(i % 7 == 0 ? u" " : i % 5 == 0 ? u"\u0644" : u"fi");
  const UnicodeString strings[] = {lone, u"\u0301\u0301a\u200B", u"Aא日ب😀x", longRun};
  const std::string path = tempPath("hostile_text.pdf");
  writeDocument(f.get(), path, [&](RenderPDF& d, int) {
    float y = 100;
    for (const UnicodeString& t : strings) {
      d.showText(font.get(), QXLength(10.0f), QXLength(20.0f), QXLength(y), t, QXWritingMode(), 1);
      // Top to bottom too, through the vertical shaping.
      d.showText(font.get(), QXLength(10.0f), QXLength(500.0f - y), QXLength(20.0f), t,
                 QXWritingMode(QXWritingMode::TB_RL), 1);
      y += 50;
    }
  });
  EXPECT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
}

TEST(PdfDeviceText, JustificationBySpacing) {
  // 0.5 pt short at size 12 (more than 12 / 30) with two spaces: 0.25 pt word spacing; 0.3 pt: none.
  struct Case {
    float width, room;
    const char16_t* text;
    const char* expected;
  };
  const Case cases[] = {
      // The writer's two-byte codes take word spacing as TJ adjustments: 0.25 / 12 em = 21.
      {99.5f, 100, u"a b c", R"(\[<[0-9A-F]+>\s*-21\s*<[0-9A-F]+>\s*-21\s*<[0-9A-F]+>\]\s*TJ)"},
      {99.7f, 100, u"a b c", nullptr},
      // No spaces: the room goes between the characters (3 gaps).
      {99.4f, 100, u"abcd", R"(\s0\.2 Tc\s)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    QXCommonNS::QXPtr<Formatter> f = textPageOf({{50, 100, 12, c.width, c.room, u"DejaVu Sans", c.text}});
    const std::string content = contentOf(writeText(f.get(), "just" + std::to_string(n++) + ".pdf"));
    if (c.expected) {
      EXPECT_EQ(fptest::Count(content, c.expected), 1) << content;
    } else {
      // TJ as an operator, after its array: a font's subset tag may hold the letters too.
      EXPECT_EQ(fptest::Count(content, R"(\sT[wc]\s|\]\s*TJ)"), 0) << content;
    }
  }
}

TEST(PdfDeviceText, GlyphRunsAndFrontCaches) {
  QXCommonNS::QXPtr<Formatter> f = textPageOf({{50, 100, 10, 30, 30, u"DejaVu Sans", u"abc"}});
  // Three shaped glyphs; the middle one raised: a run of its own.
  Area* t = f->getPage(1)->getFirstChildArea();
  auto& g = t->glyphString();
  g.text = u"abc";
  g.glyphs = {{1, 1255, 0, 1255, 0, 68}, {1, 1260, 0, 1260, 400, 69}, {1, 1126, 0, 1126, 0, 70}};
  const std::string path = writeText(f.get(), "glyphs.pdf");
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  EXPECT_NE(run("pdftotext -raw '" + path + "' -").find("a"), std::string::npos);
  const std::string content = contentOf(path);
  EXPECT_EQ(fptest::Count(content, R"(\sT[jJ]\s)"), 3) << content;

  // The front sends a font once, again after a restore; render modes; the skew.
  QXCommonNS::QXPtr<Formatter> g2 = documentOf({PageSpec{}});
  g2->getSettings()->getPDFSettings()->setTextCompression(false);
  const std::string path2 = tempPath("front_text.pdf");
  QXCommonNS::QXPtr<QLFont> font = g2->getFontManager()->selectFont(
      u"DejaVu Sans", 0, QXCommonNS::QXScript(), QXCommonNS::QXLang(), 400, QXName("normal"));
  writeDocument(g2.get(), path2, [&](RenderPDF& d, int) {
    RenderPDF::PDFCreator& front = *d.getCreator();
    front.setTextFont(font.get(), QXLength(10.0f));
    front.setTextFont(font.get(), QXLength(10.0f));
    front.saveDevice();
    front.restoreDevice();
    // The font is forgotten after a restore, so it is sent again.
    EXPECT_EQ(front.getState().getFont().getFontSize().getPoints(), -1.0f);
    front.setTextFont(font.get(), QXLength(10.0f));
    EXPECT_EQ(front.getState().getFont().getFontSize().getPoints(), 10.0f);
    front.setTextMode(5);
    front.showText(QXLength(10.0f), QXLength(10.0f), u"x");
    front.showText(QXLength(10.0f), QXLength(20.0f), u"");
    d.transparentText(font.get(), QXLength(10.0f), QXLength(10.0f), QXLength(30.0f), u"y", QXWritingMode());
  });
  const std::string c2 = contentOf(path2);
  EXPECT_EQ(fptest::Count(c2, R"(\s4 Tr\s)"), 1) << c2;
  EXPECT_EQ(fptest::Count(c2, R"(\s3 Tr\s)"), 1) << c2;
  EXPECT_EQ(fptest::Count(c2, R"(\sT[jJ]\s)"), 2) << c2;
}

// A text area shaped by the formatter's shaper: the combining tilde is placed on the x by its
// offset alone, and the y starts where the x's advance ends (20 pt: 1212 of 2048 units), not
// 90 units short.
TEST(PdfDeviceText, ShapedMarksLeaveThePenWhereTheShaperDoes) {
  QXCommonNS::QXPtr<Formatter> f = textPageOf({{50, 100, 20, 30, 30, u"DejaVu Sans", u"x\u0303y"}});
  Area* t = f->getPage(1)->getFirstChildArea();
  QelText::QLText shaper;
  shaper.setText(t->getText(), 0);
  shaper.setFont(t->getFont(true));
  shaper.setScript(QXCommonNS::QXScript(USCRIPT_LATIN));
  ASSERT_TRUE(shaper.glyphSubstitution(t->glyphString()));
  const std::string path = writeText(f.get(), "marks.pdf");
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  const std::vector<drawout_tests::DrawnChar> chars = drawout_tests::drawnChars(path, 1);
  ASSERT_GE(chars.size(), 3u);
  EXPECT_EQ(chars.front().c, "x");
  EXPECT_NEAR(chars.front().x, 50, 0.05);
  EXPECT_EQ(chars.back().c, "y");
  EXPECT_NEAR(chars.back().x, 50 + 1212 * 20 / 2048.0, 0.05);
}

TEST(PdfDeviceText, LongFamilyNameIsCutAndSaid) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  RenderPDF::PDFCreator front(f.get());
  front.initial(false);
  QXCommonNS::QXPtr<QLFont> font = new QLFont(UnicodeString(300, u'F', 300), 400, 0);
  front.setTextFont(font.get(), QXLength(10.0f));
  EXPECT_EQ(std::u16string(front.getFontRecord().face).size(), 255u);
  ASSERT_EQ(f->getErrors().size(), 1u);
  EXPECT_EQ(f->getErrors()[0].getCode(), RENDER_PDF_WARNING);
  // A vertical-font family is sent without its marker.
  QXCommonNS::QXPtr<QLFont> vertical = new QLFont(u"@IPAGothic", 400, 0);
  front.setTextFont(vertical.get(), QXLength(10.0f));
  EXPECT_EQ(std::u16string(front.getFontRecord().face), u"IPAGothic");
  EXPECT_EQ(front.getFontRecord().style & PL_FONT_ITALIC, 0);
}

}  // namespace pdf_device_test

#include "drawout_test/fixture_loader.h"

namespace pdf_device_test {

// Every painter fixture through the painter onto the PDF device: a file the
// outside checker accepts, with no number it cannot read.
TEST(PdfDevicePainter, FixturePagesWriteValidFiles) {
  const fs::path dir = fs::path(FORMPEN_SOURCE_DIR) / "drawout/tests/data/pages";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".xml") continue;
    SCOPED_TRACE(entry.path().filename().string());
    QXCommonNS::QXPtr<Formatter> f = drawout_test::loadFixtureFile(entry.path().string());
    f->getSettings()->getPDFSettings()->setTextCompression(false);
    const std::string path = tempPath(entry.path().stem().string() + ".pdf");
    RenderPDF device(f.get());
    device.open(path.c_str());
    for (int n = 1; Area* page = f->getPage(n); ++n) renderPage(&device, page);
    device.finish();
    ++files;
    EXPECT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
    const std::string content = contentOf(path);
    EXPECT_EQ(content.find("nan"), std::string::npos);
    EXPECT_TRUE(fptest::RunCommand("pdftoppm -r 24 -png '" + path + "' '" + path + "' 2>&1").ok());
  }
  EXPECT_GE(files, 20);
}

}  // namespace pdf_device_test

namespace pdf_device_test {

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string kGraphics = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/graphics/";

TEST(PdfDeviceGraphics, ImagesAndTheBrokenImage) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  QLGraphicLoader* loader = f->getSettings()->getGraphicLoader();
  QXCommonNS::QXPtr<QLGraphicImage> good =
      loader->loadFromMemory(bytesOf(kGraphics + "red_blue_8x4.png"), u"red_blue_8x4.png", nullptr);
  QXCommonNS::QXPtr<QLGraphicImage> corrupt =
      loader->loadFromMemory(bytesOf(kGraphics + "corrupt.png"), u"corrupt.png", nullptr);
  QXCommonNS::QXPtr<QLGraphicImage> metafile(
      new QLGraphicImage(std::vector<uint8_t>(40, 1), u"drawing.wmf", QelGraphic::GRAPHIC_WMF));
  ASSERT_TRUE(good && corrupt);
  const std::string path = tempPath("images.pdf");
  const QXLength z(0.0f);
  writeDocument(f.get(), path, [&](RenderPDF& d, int) {
    d.drawGraphic(good.get(), QXPointT(QXLength(50.0f), QXLength(50.0f)), QXLength(80.0f), QXLength(40.0f), nullptr,
                  false, false, u"", z, 400, QXName(), QelCommon::QLLang());
    d.drawGraphic(corrupt.get(), QXPointT(QXLength(50.0f), QXLength(150.0f)), QXLength(80.0f), QXLength(40.0f),
                  nullptr, false, false, u"", z, 400, QXName(), QelCommon::QLLang());
    // Nothing for an empty size.
    d.drawGraphic(good.get(), QXPointT(z, z), z, QXLength(40.0f), nullptr, false, false, u"", z, 400, QXName(),
                  QelCommon::QLLang());
    d.drawGraphic(metafile.get(), QXPointT(QXLength(50.0f), QXLength(250.0f)), QXLength(80.0f), QXLength(40.0f),
                  nullptr, false, false, u"", z, 400, QXName(), QelCommon::QLLang());
  });
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  const std::string list = run("pdfimages -list '" + path + "'");
  // The good image as it is, the broken image in place of the other two (the writer keeps it once).
  EXPECT_TRUE(fptest::Search(list, R"(\n\s+1\s+0 image\s+8\s+4\s+rgb)")) << list;
  EXPECT_EQ(fptest::Count(list, R"(\n\s+1\s+\d+ image)"), 3) << list;
  int warnings = 0, embed = 0;
  for (const auto& e : f->getErrors()) {
    warnings += e.getCode() == RENDER_PDF_WARNING;
    embed += e.getCode() == RENDER_IMAGE_EMBED;
  }
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(embed, 1);
  // Placed upright where asked: the left of the first image is red, its right blue.
  const std::string ppm = path + "-px";
  fptest::RunCommand("pdftoppm -r 72 -f 1 -l 1 -x 50 -y 50 -W 80 -H 40 '" + path + "' '" + ppm + "'");
  std::ifstream in(ppm + "-1.ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::vector<unsigned char> px(static_cast<size_t>(w * h * 3));
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  ASSERT_EQ(w, 80);
  const size_t row = static_cast<size_t>(20 * w * 3);
  EXPECT_GT(px[row + 10 * 3], 200);      // red at the left
  EXPECT_GT(px[row + 70 * 3 + 2], 200);  // blue at the right
}

// Down-sampling and compression of images as the settings ask, read back by pdfimages: the
// 64 x 32 image placed 8 x 4 points large is at 576 pixels per inch.
TEST(PdfDeviceGraphics, DownSamplingAndCompressionOptions) {
  struct Case {
    int32_t method, threshold, target, compression;
    const char* size;      // width and height as pdfimages lists them
    const char* encoding;
  };
  const Case kCases[] = {
      {0, 108, 72, 2, "64\\s+32", "image"},   // off: as it is
      {1, 108, 72, 2, "8\\s+4", "image"},     // averaged to 72 pixels per inch
      {3, 50, 5, 2, "8\\s+4", "image"},       // a target out of range: 72 above 108
      {1, 9000, 72, 2, "64\\s+32", "image"},  // threshold above ten times the target: 720
      {2, 50, 144, 2, "16\\s+8", "image"},    // a threshold below the target is the target: 144
      {1, 108, 72, 1, "8\\s+4", "jpeg"},      // JPEG
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.method) + " " + std::to_string(c.threshold) + " " + std::to_string(c.target));
    QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
    PDFSettings* s = f->getSettings()->getPDFSettings();
    s->setDownSampling(PDFSettings::IMAGE_COLOR, c.method, c.threshold, c.target);
    s->setImageCompression(PDFSettings::IMAGE_COLOR, c.compression);
    QXCommonNS::QXPtr<QLGraphicImage> image = f->getSettings()->getGraphicLoader()->loadFromMemory(
        bytesOf(kGraphics + "red_blue_64x32.png"), u"red_blue_64x32.png", nullptr);
    ASSERT_TRUE(image);
    const std::string path = tempPath("sampling.pdf");
    const QXLength z(0.0f);
    writeDocument(f.get(), path, [&](RenderPDF& d, int) {
      d.drawGraphic(image.get(), QXPointT(QXLength(50.0f), QXLength(50.0f)), QXLength(8.0f), QXLength(4.0f), nullptr,
                    false, false, u"", z, 400, QXName(), QelCommon::QLLang());
    });
    ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok());
    const std::string list = run("pdfimages -list '" + path + "'");
    const std::string want =
        std::string(R"(\n\s+1\s+0 image\s+)") + c.size + R"(\s+rgb\s+3\s+8\s+)" + c.encoding;
    EXPECT_TRUE(fptest::Search(list, want)) << list << want;
  }
}

TEST(PdfDeviceGraphics, PagesOfAnEmbeddedPdfAreReadOnce) {
  // The source: two pages of text, written by the device itself.
  QXCommonNS::QXPtr<Formatter> src = textPageOf({{50, 100, 12, 60, 60, u"DejaVu Sans", u"Source one"}});
  const std::string sourcePath = writeText(src.get(), "source.pdf");
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}, PageSpec{}});
  QXCommonNS::QXPtr<QLGraphicImage> pdf =
      f->getSettings()->getGraphicLoader()->loadFromMemory(bytesOf(sourcePath), u"source.pdf", nullptr);
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->getType(), QelGraphic::GRAPHIC_PDF);
  const std::string path = tempPath("imported.pdf");
  int opens = 0;
  const QXLength z(0.0f);
  writeDocument(f.get(), path, [&](RenderPDF& d, int) {
    d.drawGraphic(pdf.get(), QXPointT(z, z), QXLength(600.0f), QXLength(800.0f), nullptr, false, false, u"", z, 400,
                  QXName(), QelCommon::QLLang());
    opens = d.getCreator()->getImportOpenCount();
  });
  EXPECT_EQ(opens, 1);
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  EXPECT_EQ(run("pdftotext -f 2 -l 2 '" + path + "' -"), run("pdftotext '" + sourcePath + "' -"));
}

TEST(PdfDeviceGraphics, RepeatedGraphicFillsToTheClip) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  f->getSettings()->getPDFSettings()->setTextCompression(false);
  QXCommonNS::QXPtr<QLGraphicImage> good = f->getSettings()->getGraphicLoader()->loadFromMemory(
      bytesOf(kGraphics + "red_blue_8x4.png"), u"red_blue_8x4.png", nullptr);
  const std::string path = tempPath("repeat.pdf");
  const QXLength z(0.0f);
  const QXRectT clip(z, z, QXLength(300.0f), QXLength(100.0f));
  writeDocument(f.get(), path, [&](RenderPDF& d, int) {
    d.drawGraphic(good.get(), QXPointT(QXLength(10.0f), QXLength(10.0f)), QXLength(16.0f), QXLength(8.0f), &clip,
                  true, false, u"", z, 400, QXName(), QelCommon::QLLang());
  });
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  const std::string content = contentOf(path);
  EXPECT_EQ(fptest::Count(content, R"(/PatternType 1)"), 1);
  // From the origin to the clip's right edge, one graphic high.
  EXPECT_EQ(fptest::Count(content, R"(\s10 10 290 8 re\s+f)"), 1) << content;
}

TEST(PdfDeviceGraphics, PlayerUnitScale) {
  const struct {
    float m, scale;
  } kCases[] = {{10, 500}, {1, 1000}, {20, 100}, {6, 500}, {3, 1000}, {32, 100}, {33, 1}, {500, 1},
                {32767, 1}, {70000, 1.0f / 3}, {65533, 1.0f / 2}, {0, 1}};
  for (const auto& c : kCases) EXPECT_FLOAT_EQ(RenderPDF::playerScale(c.m), c.scale) << c.m;
}

// Pages the writer cannot import (the fixtures are of a later version than the output) are
// played through the page player: placed and scaled, with boxes whose numbers need a finer or
// a coarser unit, the drawing matches the original's.
TEST(PdfDeviceGraphics, UnimportablePagesArePlayed) {
  for (const char* tool : {"pdftoppm", "compare", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  const struct {
    const char* name;
    const char* reference;  // the page it must look like, 200 points square
    float at, size;  // the graphic's place and side in points, on a page 200 points square
    float dpi;              // ours is read at this resolution, the reference at dpi x size / 200
  } kCases[] = {
      {"paths", "paths", 0, 200, 96},   {"rotated", "rotated", 0, 200, 96}, {"forms", "forms", 75, 100, 192},
      {"images", "images", 0, 200, 96},
      // The clips page at 10 points: numbers times 500, the unit divided by 500. Their last
      // digits differ (1 / 500 has no exact float), so no edge may fall on a pixel's boundary
      // or its middle, where the rasteriser's rounding of rectangles is a coin toss.
      {"tiny", "clips", 0, 200, 97.3f},
      {"huge", "paths", 0, 200, 96},  // the paths page at 70000 points: the unit tripled
  };
  const auto number = [](float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return std::string(text);
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{200, 200}});
    QXCommonNS::QXPtr<QLGraphicImage> pdf = f->getSettings()->getGraphicLoader()->loadFromMemory(
        bytesOf(data + c.name + ".pdf"), UnicodeString::fromUTF8(std::string(c.name) + ".pdf"), nullptr);
    ASSERT_TRUE(pdf);
    const std::string path = tempPath(std::string("played_") + c.name + ".pdf");
    const QXLength z(0.0f);
    writeDocument(f.get(), path, [&](RenderPDF& d, int) {
      d.drawGraphic(pdf.get(), QXPointT(QXLength(c.at), QXLength(c.at)), QXLength(c.size), QXLength(c.size),
                    nullptr, false, false, u"", z, 400, QXName(), QelCommon::QLLang());
    });
    int imports = 0;
    for (const auto& e : f->getErrors()) imports += e.getCode() == RENDER_PDF_IMPORT;
    EXPECT_EQ(imports, 1);
    EXPECT_NE(pdf->getRenderObject(QelRender_PDF::PdfRenderer::getStaticTypeID()), nullptr);
    ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "' >/dev/null").ok())
        << run("qpdf --check '" + path + "' 2>&1");
    const int px = int(std::ceil(c.size * c.dpi / 72 - 0.01));
    const auto at = [&](float v) { return std::to_string(std::lround(v * c.dpi / 72)); };
    ASSERT_TRUE(fptest::RunCommand("pdftoppm -r " + number(c.dpi) + " -x " + at(c.at) + " -y " + at(c.at) +
                                   " -W " + std::to_string(px) + " -H " + std::to_string(px) +
                                   " -png -singlefile '" + path + "' '" + path + ".ours'")
                    .ok());
    ASSERT_TRUE(fptest::RunCommand("pdftoppm -r " + number(c.dpi * c.size / 200) + " -png -singlefile '" + data + c.reference +
                                   ".pdf' '" + path + ".ref'")
                    .ok());
    const std::string psnr =
        run("compare -metric PSNR '" + path + ".ours.png' '" + path + ".ref.png' null: 2>&1");
    const double value = psnr.find("inf") != std::string::npos ? 100 : std::atof(psnr.c_str());
    EXPECT_GE(value, 30.0) << psnr;
  }
}

// Two unimportable pages in one document: one 16909; a repeated one becomes a tiling pattern
// of the played page. Files that do not open or lack the page get the broken image.
TEST(PdfDeviceGraphics, UnimportablePagesReportOnceAndRepeat) {
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  f->getSettings()->getPDFSettings()->setTextCompression(false);
  QLGraphicLoader* loader = f->getSettings()->getGraphicLoader();
  QXCommonNS::QXPtr<QLGraphicImage> one = loader->loadFromMemory(bytesOf(data + "paths.pdf"), u"paths.pdf", nullptr);
  QXCommonNS::QXPtr<QLGraphicImage> two = loader->loadFromMemory(bytesOf(data + "clips.pdf"), u"clips.pdf", nullptr);
  ASSERT_TRUE(one && two);
  // A PDF graphic whose file does not open, and one whose page is not in its file.
  std::vector<uint8_t> junk = bytesOf(data + "paths.pdf");
  junk.resize(40);
  QXCommonNS::QXPtr<QLGraphicImage> broken(new QLGraphicImage(junk, u"junk.pdf", QelGraphic::GRAPHIC_PDF));
  QXCommonNS::QXPtr<QLGraphicImage> missing(new QLGraphicImage(bytesOf(data + "paths.pdf"), u"missing.pdf",
                                                               QelGraphic::GRAPHIC_PDF));
  missing->setPageNumber(7);
  const std::string path = tempPath("played_twice.pdf");
  const QXLength z(0.0f);
  const QXRectT clip(z, z, QXLength(300.0f), QXLength(400.0f));
  writeDocument(f.get(), path, [&](RenderPDF& d, int) {
    d.drawGraphic(one.get(), QXPointT(z, z), QXLength(100.0f), QXLength(100.0f), nullptr, false, false, u"", z, 400,
                  QXName(), QelCommon::QLLang());
    d.drawGraphic(two.get(), QXPointT(QXLength(10.0f), QXLength(200.0f)), QXLength(50.0f), QXLength(50.0f), &clip,
                  true, false, u"", z, 400, QXName(), QelCommon::QLLang());
    for (QLGraphicImage* g : {broken.get(), missing.get()})
      d.drawGraphic(g, QXPointT(QXLength(200.0f), QXLength(0.0f)), QXLength(50.0f), QXLength(50.0f), nullptr, false,
                    false, u"", z, 400, QXName(), QelCommon::QLLang());
  });
  int imports = 0, embeds = 0;
  for (const auto& e : f->getErrors()) {
    imports += e.getCode() == RENDER_PDF_IMPORT;
    embeds += e.getCode() == RENDER_IMAGE_EMBED;
  }
  EXPECT_EQ(imports, 1);
  EXPECT_EQ(embeds, 2);  // the broken image for the two that have no page to play
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  const std::string content = contentOf(path);
  EXPECT_EQ(fptest::Count(content, R"(/PatternType 1)"), 1);
  // From the origin to the clip's right edge, one graphic high.
  EXPECT_EQ(fptest::Count(content, R"(\s10 200 290 50 re\s+f)"), 1) << content;
}

}  // namespace pdf_device_test

namespace pdf_device_test {

TEST(PdfDeviceLinks, DestinationRecords) {
  struct Case {
    QXValue target;
    int type;
    float v1, v2, v3, v4;
  };
  const float null = FLT_MAX;
  // Items as the formatter gives them; lengths in points.
  struct Item {
    const char16_t* name;
    QXValue value;
  };
  auto target = [](std::initializer_list<Item> items) {
    QXValue v;
    v.setNamedItem(QXName("page"), QXValue(3));
    for (const Item& i : items) v.setNamedItem(QXName(UnicodeString(i.name)), i.value);
    return v;
  };
  auto pt = [](float v) { return QXValue(QXLength(v)); };
  auto view = [](const char* name) { return QXValue(QXName(name)); };
  const Case cases[] = {
      {target({{u"view", view("fith")}}), 2, 0, 0, 0, 0},
      {target({{u"view", view("fith")}, {u"top", pt(700)}}), 3, 700, 0, 0, 0},
      {target({{u"view", view("viewrect")}, {u"left", pt(10)}, {u"top", pt(700)}, {u"width", pt(100)},
               {u"height", pt(50)}}),
       5, 10, 650, 110, 700},
      {target({{u"view", view("xyz")}, {u"zoom", QXValue(150)}}), 1, null, null, 1.5f, 0},
      {target({{u"view", view("fitbv")}, {u"left", pt(20)}}), 8, 20, 0, 0, 0},
      {target({{u"view", view("viewrect")}, {u"left", pt(10)}}), 4, 10, 0, 0, 0},
      {target({}), 0, 0, 0, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    const PL_DestTD d = RenderPDF::PDFCreator::makePageDest(c.target);
    EXPECT_EQ(d.fitType, c.type);
    EXPECT_EQ(d.page, 3);
    EXPECT_FLOAT_EQ(d.value1, c.v1);
    EXPECT_FLOAT_EQ(d.value2, c.v2);
    EXPECT_FLOAT_EQ(d.value3, c.v3);
    EXPECT_FLOAT_EQ(d.value4, c.v4);
  }
}

// Eight pages: an id on pages 3 and 7, links on page 1 to it and to page 5,
// a web link on page 2, outline items at levels 1, 2, 2, 1, 3.
QXCommonNS::QXPtr<Formatter> linkedDocument() {
  QXCommonNS::QXPtr<Formatter> f = documentOf(std::vector<PageSpec>(8));
  auto add = [](Area* page, float y) {
    Area* a = page->appendChild(std::make_unique<Area>(QXName("block")));
    a->setRects(LRect(100, y, 200, y + 20), LRect(100, y, 200, y + 20), LRect(100, y, 200, y + 20));
    return a;
  };
  add(f->getPage(3), 100)->setID(u"chap");
  add(f->getPage(7), 100)->setID(u"chap");
  QelEngine::QLLink toId;
  toId.internalDestination = u"chap";
  add(f->getPage(1), 100)->setLink(toId);
  QelEngine::QLLink toPage;
  toPage.internalDestination = u"5";
  add(f->getPage(1), 200)->setLink(toPage);
  QelEngine::QLLink web;
  web.externalDestination = u"https://example.org/a";
  add(f->getPage(2), 100)->setLink(web);
  const int levels[] = {1, 2, 2, 1, 3};
  for (int i = 0; i < 5; ++i) {
    QelEngine::QLOutlineItem o;
    o.level = levels[i];
    o.title = UnicodeString(u"Item ") + UnicodeString(static_cast<UChar>(u'1' + i));
    add(f->getPage(i + 1), 300)->setOutlineItem(o);
  }
  f->getAreaTree()->getAreaRoot()->setDocumentInfo(QXName("open-action"), QXValue(UnicodeString(u"2")));
  return f;
}

// Relative link targets: under the root's base URI they stay relative (the document carries the
// base); under a base of the area's own they are resolved.
TEST(PdfDeviceLinks, BaseUriOfTheAreaOrTheDocument) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  f->getAreaTree()->getAreaRoot()->setBaseUri(u"http://example.com/docs/");
  struct Target { const char16_t* base; const char16_t* text; const char16_t* kind; };
  const Target kTargets[] = {
      {nullptr, u"a.html", u"uri"},
      {u"http://other.org/x/", u"a.html", u"uri"},
  };
  float y = 100;
  for (const Target& t : kTargets) {
    Area* a = f->getPage(1)->appendChild(std::make_unique<Area>(QXName("block")));
    a->setRects(LRect(100, y, 200, y + 20), LRect(100, y, 200, y + 20), LRect(100, y, 200, y + 20));
    if (t.base) a->setBaseUri(t.base);
    QelEngine::QLLink link;
    link.externalDestination = t.text;
    link.actionType = QXName(UnicodeString(t.kind));
    a->setLink(link);
    y += 40;
  }
  const std::string path = tempPath("bases.pdf");
  RenderPDF device(f.get());
  device.open(path.c_str());
  renderPage(&device, f->getPage(1));
  device.finish();
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  const std::string qdf = contentOf(path);
  EXPECT_EQ(fptest::Count(qdf, R"(/URI\s*\(a\.html\))"), 1) << qdf;
  EXPECT_EQ(fptest::Count(qdf, R"(/URI\s*\(http://other\.org/x/a\.html\))"), 1) << qdf;
  EXPECT_EQ(fptest::Count(qdf, R"(/Base\s*\(http://example\.com/docs/\))"), 1) << qdf;
}

TEST(PdfDeviceLinks, LinksDestinationsAndOutline) {
  QXCommonNS::QXPtr<Formatter> f = linkedDocument();
  const std::string path = tempPath("links.pdf");
  RenderPDF device(f.get());
  device.open(path.c_str());
  for (int n = 1; Area* page = f->getPage(n); ++n) renderPage(&device, page);
  device.finish();
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  // One named destination, on page 3.
  const std::string dests = run("pdfinfo -dests '" + path + "'");
  EXPECT_TRUE(fptest::Search(dests, R"(\n\s*3\s+\[\s*XYZ)")) << dests;
  EXPECT_EQ(fptest::Count(dests, R"("chap")"), 1) << dests;
  const std::string json = run("qpdf --json --json-key=outlines '" + path + "'");
  const jsonlite::Value root = jsonlite::Reader(json).read();
  // Levels 1, 2, 2, 1 (the 3 has no parent and is dropped).
  const jsonlite::Value& outlines = root["outlines"];
  ASSERT_EQ(outlines.size(), 2u) << json;
  EXPECT_EQ(outlines[0]["title"].ascii(), "Item 1");
  ASSERT_EQ(outlines[0]["kids"].size(), 2u);
  EXPECT_EQ(outlines[0]["kids"][1]["title"].ascii(), "Item 3");
  EXPECT_EQ(outlines[1]["title"].ascii(), "Item 4");
  EXPECT_EQ(outlines[1]["kids"].size(), 0u);
  EXPECT_EQ(outlines[0]["destpageposfrom1"].i(), 1);
  EXPECT_EQ(outlines[1]["destpageposfrom1"].i(), 4);
  // Page 1 has the two links, page 2 the web link.
  EXPECT_EQ(fptest::Count(run("mutool show '" + path + "' pages/1/Annots"), R"(\d+ 0 R)"), 2);
  EXPECT_EQ(fptest::Count(run("mutool show '" + path + "' pages/2/Annots"), R"(\d+ 0 R)"), 1);
  const std::string qdf = contentOf(path);
  EXPECT_EQ(fptest::Count(qdf, R"(/S\s*/URI\s+/URI\s*\(https://example\.org/a\))"), 1) << qdf;
  EXPECT_EQ(fptest::Count(qdf, R"(/D\s*\(chap\)\s+/S\s*/GoTo)"), 1) << qdf;
  EXPECT_EQ(fptest::Count(qdf, R"(/OpenAction)"), 1) << qdf;
}

TEST(PdfDeviceLinks, DeepAndBrokenTargetsEndQuietly) {
  QXCommonNS::QXPtr<Formatter> f = documentOf(std::vector<PageSpec>(2));
  Area* page = f->getPage(1);
  Area* parent = page;
  // Outline items 10^4 levels deep, each under the last; links to a missing page and an empty id.
  for (int i = 1; i <= 10000; ++i) {
    Area* a = parent->appendChild(std::make_unique<Area>(QXName("block")));
    a->setRects(LRect(0, 0, 10, 10), LRect(0, 0, 10, 10), LRect(0, 0, 10, 10));
    QelEngine::QLOutlineItem o;
    o.level = i;
    o.title = u"deep";
    a->setOutlineItem(o);
    parent = a;
  }
  QelEngine::QLLink missing;
  missing.internalDestination = u"99";
  Area* l = page->appendChild(std::make_unique<Area>(QXName("block")));
  l->setRects(LRect(0, 0, 10, 10), LRect(0, 0, 10, 10), LRect(0, 0, 10, 10));
  l->setLink(missing);
  const std::string path = tempPath("deep.pdf");
  RenderPDF device(f.get());
  device.open(path.c_str());
  for (int n = 1; Area* p = f->getPage(n); ++n) renderPage(&device, p);
  device.finish();
  EXPECT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
}

}  // namespace pdf_device_test

namespace pdf_device_test {

TEST(PdfDeviceVolumes, LinksAcrossVolumesOpenTheOtherFile) {
  // 16 pages in volumes from pages 1 and 11; links on page 2 and page 12 to page 15.
  QXCommonNS::QXPtr<Formatter> f = documentOf(std::vector<PageSpec>(16));
  QXValue info;
  info.setNamedItem(QXName("number-format"), QXValue(UnicodeString(u"01")));
  info.setNamedItem(QXName("initial-number"), QXValue(1));
  f->getAreaTree()->getAreaRoot()->setOutputVolumeInfo(info);
  f->getPage(11)->setNewVolume(true);
  for (int p : {2, 12}) {
    Area* a = f->getPage(p)->appendChild(std::make_unique<Area>(QXName("block")));
    a->setRects(LRect(100, 100, 200, 120), LRect(100, 100, 200, 120), LRect(100, 100, 200, 120));
    QelEngine::QLLink link;
    link.internalDestination = u"15";
    a->setLink(link);
  }
  const std::string base = tempPath("book.pdf");
  RenderPDF device(f.get());
  device.separateVolume(true, 1, 0, false);
  ASSERT_TRUE(device.isSeparateVolume());
  device.open(base.c_str());
  for (int n = 1; Area* page = f->getPage(n); ++n) renderPage(&device, page);
  EXPECT_EQ(device.getTotalVolumeCount(), 2);
  device.finish();
  const std::string first = tempPath("book01.pdf"), second = tempPath("book02.pdf");
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + first + "'").ok()) << run("qpdf --check '" + first + "' 2>&1");
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + second + "'").ok());
  EXPECT_FALSE(fs::exists(base));
  EXPECT_TRUE(fptest::Search(run("pdfinfo '" + first + "'"), R"(Pages:\s+10\n)"));
  EXPECT_TRUE(fptest::Search(run("pdfinfo '" + second + "'"), R"(Pages:\s+6\n)"));
  // Page 2 to page 15: the second file, its page 5 (index 4); page 12 to page 15: inside the second file.
  const std::string a = contentOf(first), b = contentOf(second);
  EXPECT_EQ(fptest::Count(a, R"(/D\s*\[\s*4\s+/Fit\s*\]\s+/F\s+\d+ 0 R\s+/S\s*/GoToR)"), 1) << a;
  EXPECT_EQ(fptest::Count(a, R"(/F\s*\(book02\.pdf\)\s+/Type\s*/Filespec)"), 1) << a;
  EXPECT_EQ(fptest::Count(b, R"(/D\s*\[\s*\d+ 0 R\s+/Fit\s*\]\s+/S\s*/GoTo\s)"), 1) << b;
  // A reader of its own (pypdf) follows every link to its file and page.
  if (fptest::RunCommand("/usr/bin/python3 -c 'import pypdf'").ok()) {
    const std::string script = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/follow_links.py";
    const fptest::CommandOutput out =
        fptest::RunCommand("/usr/bin/python3 '" + script + "' '" + first + "' '" + second + "'");
    EXPECT_TRUE(out.ok()) << out.text;
    EXPECT_EQ(out.text, "book01.pdf 2 -> book02.pdf 5\nbook02.pdf 2 -> book02.pdf 5\n");
  }
}

TEST(PdfDeviceVolumes, NamesAndOutputRange) {
  QXCommonNS::QXPtr<Formatter> f = documentOf(std::vector<PageSpec>(4));
  QXValue info;
  info.setNamedItem(QXName("number-format"), QXValue(UnicodeString(u"1")));
  f->getAreaTree()->getAreaRoot()->setOutputVolumeInfo(info);
  for (int p = 2; p <= 4; ++p) f->getPage(p)->setNewVolume(true);
  // A name from the document with a folder in it is not followed.
  f->getPage(3)->setNewVolume(true, u"../escape.pdf");
  f->getPage(4)->setNewVolume(true, u"last.pdf");
  const std::string base = tempPath("vols.a.b");
  RenderPDF device(f.get());
  device.separateVolume(true, 2, 3, false);
  device.open(base.c_str());
  for (int n = 1; Area* page = f->getPage(n); ++n) renderPage(&device, page);
  EXPECT_EQ(device.getTotalVolumeCount(), 4);
  EXPECT_EQ(device.getOutputVolumeCount(), 2);
  device.finish();
  EXPECT_FALSE(fs::exists(tempPath("vols.a1.b")));
  EXPECT_TRUE(fs::exists(tempPath("vols.a2.b")));
  EXPECT_TRUE(fs::exists(tempPath("vols.a3.b")));
  EXPECT_FALSE(fs::exists(tempPath("last.pdf")));
  EXPECT_FALSE(fs::exists(fs::path(tempPath("x")).parent_path().parent_path() / "escape.pdf"));
  bool warned = false;
  for (const auto& e : f->getErrors()) warned |= e.getCode() == RENDER_PDF_WARNING;
  EXPECT_TRUE(warned);

  // Without volume information there are no volumes.
  QXCommonNS::QXPtr<Formatter> g = documentOf({PageSpec{}});
  RenderPDF single(g.get());
  single.separateVolume(true, 2, 3, true);
  EXPECT_FALSE(single.isSeparateVolume());
}

}  // namespace pdf_device_test

namespace pdf_device_test {

TEST(PdfDeviceAnnotations, FlagsByVersion) {
  struct Case {
    const char16_t* text;
    int version;  // the settings' version value
    int flags;
  };
  const Case cases[] = {
      {u"print NoZoom", PDFSettings::PDF14, 12}, {u"locked", PDFSettings::PDF14, 128},
      {u"locked", PDFSettings::PDF13, 0},        {u"lockedcontents", PDFSettings::PDF16, 0},
      {u"lockedcontents", PDFSettings::PDF17, 512}, {u"print  hidden", PDFSettings::PDF14, 4},
  };
  for (const Case& c : cases) {
    RenderPDF::PDFCreator front(nullptr);
    front.initial(false);
    front.setPdfVersion(c.version, true);
    EXPECT_EQ(front.parseAnnotationFlags(c.text), c.flags);
  }
}

TEST(PdfDeviceAnnotations, NotesStampsAndAttachments) {
  const fs::path folder = fs::path(tempPath("docfolder"));
  fs::create_directories(folder);
  std::ofstream(folder / "inside.txt") << "attached";
  std::ofstream(fs::path(tempPath("outside.txt"))) << "secret";
  const std::string base = "file://" + folder.string() + "/";

  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  Area* page = f->getPage(1);
  page->setBaseUri(UnicodeString::fromUTF8(base));
  auto add = [&](const QelEngine::QLAnnotation& a, float y) {
    Area* area = page->appendChild(std::make_unique<Area>(QXName("block")));
    area->setRects(LRect(100, y, 120, y + 20), LRect(100, y, 120, y + 20), LRect(100, y, 120, y + 20));
    area->setAnnotation(a);
  };
  QelEngine::QLAnnotation note;
  note.type = u"Text";
  note.contents = u"a\nb";
  note.flags = u"print NoZoom";
  note.width = QXLength(50.0f);
  note.color = QXColor(0xFF0000u);
  add(note, 100);
  QelEngine::QLAnnotation square;
  square.type = u"Square";
  add(square, 150);
  QelEngine::QLAnnotation stamp;
  stamp.type = u"stamp";
  stamp.iconName = u"Approved";
  add(stamp, 200);
  struct Attach {
    const char16_t* name;
    int code;  // the warning, 0 when attached
  };
  const Attach attachments[] = {
      {u"inside.txt", 0},
      {u"", RENDER_ATTACHMENT_NAME},
      {u"missing.txt", RENDER_ATTACHMENT_MISSING},
      {u"../outside.txt", RENDER_ATTACHMENT_MISSING},
  };
  float y = 250;
  for (const Attach& a : attachments) {
    QelEngine::QLAnnotation at;
    at.type = u"fileattachment";
    at.fileName = a.name;
    add(at, y += 30);
  }
  const std::string path = tempPath("annotations.pdf");
  RenderPDF device(f.get());
  device.open(path.c_str());
  renderPage(&device, page);
  device.finish();
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  const std::string qdf = contentOf(path);
  EXPECT_EQ(fptest::Count(qdf, R"(/Subtype\s*/Text)"), 1);
  EXPECT_EQ(fptest::Count(qdf, R"(/Subtype\s*/Popup)"), 1);
  EXPECT_EQ(fptest::Count(qdf, R"(/Subtype\s*/Stamp)"), 1);
  EXPECT_EQ(fptest::Count(qdf, R"(/Subtype\s*/Square)"), 0);
  // The note and its popup carry the flags.
  EXPECT_GE(fptest::Count(qdf, R"(/F\s+12\s)"), 1) << qdf;
  EXPECT_EQ(fptest::Count(qdf, R"(/Contents\s*\(a\\rb\))"), 1) << qdf;
  // One file attached: the one in the document's folder.
  const std::string list = run("pdfdetach -list '" + path + "'");
  EXPECT_TRUE(fptest::Search(list, R"(1 embedded files)")) << list;
  EXPECT_NE(list.find("inside.txt"), std::string::npos) << list;
  std::vector<int> codes;
  for (const auto& e : f->getErrors()) codes.push_back(e.getCode());
  EXPECT_EQ(codes, (std::vector<int>{RENDER_ATTACHMENT_NAME, RENDER_ATTACHMENT_MISSING, RENDER_ATTACHMENT_MISSING}));

  // Input that is not trusted attaches nothing.
  f->getSettings()->getPDFSettings()->setAttachmentAllowed(false);
  const std::string none = tempPath("no_attachments.pdf");
  RenderPDF second(f.get());
  second.open(none.c_str());
  renderPage(&second, page);
  second.finish();
  EXPECT_TRUE(fptest::Search(run("pdfdetach -list '" + none + "'"), R"(0 embedded files)"));
}

}  // namespace pdf_device_test

namespace pdf_device_test {

TEST(PdfDeviceLinks, BookmarkTree) {
  QXCommonNS::QXPtr<Formatter> f = documentOf(std::vector<PageSpec>(3));
  Area* target = f->getPage(2)->appendChild(std::make_unique<Area>(QXName("block")));
  target->setRects(LRect(0, 0, 10, 10), LRect(0, 0, 10, 10), LRect(0, 0, 10, 10));
  target->setID(u"chap");
  auto entry = [](const char16_t* title) {
    QXValue v;
    v.setNamedItem(QXName("title"), QXValue(UnicodeString(title)));
    v.setNamedItem(QXName("starting-state"), QXValue(QXName("show")));
    return v;
  };
  QXValue d = entry(u"D");
  d.setNamedItem(QXName("internal-destination"), QXValue(UnicodeString(u"3")));
  QXValue c = entry(u"C");  // no target: it only groups D
  c.setNamedItem(QXName("children"), d);
  QXValue b = entry(u"B");
  b.setNamedItem(QXName("external-destination"), QXValue(UnicodeString(u"https://example.org/b")));
  QXValue a = entry(u"A");
  a.setNamedItem(QXName("internal-destination"), QXValue(UnicodeString(u"chap")));
  a.setNamedItem(QXName("children"), b);
  a.setNamedItem(QXName("next"), c);
  f->getAreaTree()->getAreaRoot()->setBookmarkTree(a);
  const std::string path = tempPath("tree.pdf");
  RenderPDF device(f.get());
  device.open(path.c_str());
  for (int n = 1; Area* page = f->getPage(n); ++n) renderPage(&device, page);
  device.finish();
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  // A (to the id, with B under it), then C (no target) with D (to page 3) under it; qpdf lists an
  // entry's kids before its title.
  const std::string json = run("qpdf --json --json-key=outlines '" + path + "'");
  EXPECT_TRUE(fptest::Search(json, R"("title": "B"[\s\S]*"title": "A"[\s\S]*"destpageposfrom1": 3,[\s\S]*"title": "D"[\s\S]*"title": "C")"))
      << json;
  EXPECT_EQ(fptest::Count(json, R"("title": ")"), 4) << json;
  EXPECT_EQ(fptest::Count(contentOf(path), R"(/S\s*/URI\s+/URI\s*\(https://example\.org/b\))"), 1);
}

}  // namespace pdf_device_test

namespace pdf_device_test {

// Top to bottom, runs of scripts that shape themselves are shaped too: upright characters
// (full-width Latin) through the vertical shaping as glyphs of the vertical font, one em apart,
// the others (Latin) horizontally and turned on their side; CJK stays the writer's own vertical
// text. The pen runs on through all of them, and the text reads back in order.
TEST(PdfDeviceText, VerticalRunsAreShapedTopToBottom) {
  QXCommonNS::QXPtr<Formatter> f = documentOf({PageSpec{}});
  QXCommonNS::QXPtr<QLFont> gothic = f->getFontManager()->selectFont(
      u"IPAGothic", 2, QXCommonNS::QXScript(USCRIPT_JAPANESE), QXCommonNS::QXLang("ja"), 400, QXName("normal"));
  const std::string path = tempPath("vertical_runs.pdf");
  writeDocument(f.get(), path, [&](RenderPDF& d, int) {
    d.showText(gothic.get(), QXLength(20.0f), QXLength(300.0f), QXLength(100.0f), u"縦ＡＢAVa書き",
               QXWritingMode(QXWritingMode::TB_RL), 1);
  });
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + path + "'").ok()) << run("qpdf --check '" + path + "' 2>&1");
  std::string text = run("pdftotext -raw '" + path + "' -");
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
             text.end());
  EXPECT_EQ(text, "縦ＡＢAVa書き");
  const std::vector<drawout_tests::DrawnChar> chars = drawout_tests::drawnChars(path, 1);
  ASSERT_EQ(chars.size(), 8u);
  // Down the column from the first character: one em for each upright one, the half-width
  // advances (10 pt at 20 pt) of the turned Latin, whose origin mutool gives on the baseline
  // where it gives the upright ones' at the top of the glyph box (0.12 em above the pen).
  const double down[] = {0, 20, 40, 62.4, 72.4, 82.4, 90, 110};
  const bool upright[] = {true, true, true, false, false, false, true, true};
  for (size_t i = 0; i < chars.size(); ++i) {
    SCOPED_TRACE(chars[i].c);
    EXPECT_EQ(chars[i].vertical, upright[i]);
    EXPECT_NEAR(chars[i].y - chars[0].y, down[i], 0.05);
  }
  // The upright run is one glyph run in the vertical font; both fonts are embedded subsets.
  const std::string content = contentOf(path);
  EXPECT_TRUE(fptest::Search(content, R"(<00020003> Tj)")) << content;
  const std::string fonts = run("pdffonts '" + path + "'");
  EXPECT_TRUE(fptest::Search(fonts, R"([A-Z]{6}\+IPAGothic\s+CID TrueType\s+Identity-V\s+yes\s+yes)")) << fonts;
  EXPECT_TRUE(fptest::Search(fonts, R"([A-Z]{6}\+IPAGothic\s+CID TrueType\s+Identity-H\s+yes\s+yes)")) << fonts;
}

}  // namespace pdf_device_test
