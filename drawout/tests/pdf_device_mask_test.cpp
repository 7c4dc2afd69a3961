// Soft masks and groups on the PDF device: the player's pages written through it, read back by
// qpdf and drawn by pdftoppm against the originals; the cases in which the device gives no mask.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drawout/pdf_renderer.h"
#include "drawout/render_pdf.h"
#include "drawout_test/pages.h"
#include "fptest/json_lite.h"
#include "fptest/run_command.h"
#include "layengine/pdf_settings.h"
#include "pdfcore/qxpdfname.h"

namespace pdf_device_mask_test {

using namespace QelRender;
using QelRender_PDF::PdfRenderer;
using QXCommonNS::QXPtr;
namespace fs = std::filesystem;

const std::string kData = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path tempDir() {
  const fs::path dir = fs::path(::testing::TempDir()) / ("pdf_device_mask_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// A page of a fixture played into the PDF device at `out`, in the PDF version of the settings
// when one is given.
void playInto(const std::string& fixture, const std::string& out, int version = -1) {
  QXPtr<Formatter> f = drawout_test::onePageDocument(200, 200);
  if (version >= 0) f->getSettings()->getPDFSettings()->setPDFVersion(version);
  QXPtr<QLGraphicImage> graphic = new QLGraphicImage(readFile(kData + fixture), "t.pdf", QelGraphic::GRAPHIC_PDF);
  graphic->setPageNumber(1);
  QXPtr<PdfRenderer> player = new PdfRenderer(graphic.get(), f.get());
  player->loaddata(nullptr);
  RenderPDF device(f.get());
  device.open(out.c_str());
  device.startPage(f->getPage(1));
  player->render(&device, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  device.endPage(f->getPage(1));
  device.finish();
}

double psnr(const std::string& ours, const std::string& reference, const std::string& stem) {
  fptest::RunCommand("pdftoppm -r 96 -png -singlefile " + fptest::ShellQuote(ours) + " " +
                     fptest::ShellQuote(stem + ".ours"));
  fptest::RunCommand("pdftoppm -r 96 -png -singlefile " + fptest::ShellQuote(reference) + " " +
                     fptest::ShellQuote(stem + ".ref"));
  return fptest::ComparePsnr(stem + ".ours.png", stem + ".ref.png");
}

// The objects of a file as qpdf reads them: "obj:N 0 R" to the object's JSON.
std::map<std::string, jsonlite::Value> objectsOf(const std::string& path) {
  const std::string json = fptest::RunCommand("qpdf --json=2 --json-key=qpdf " + fptest::ShellQuote(path)).text;
  const jsonlite::Value root = jsonlite::Reader(json).read();
  return root["qpdf"][1].object;
}

const jsonlite::Value* member(const jsonlite::Value& v, const std::string& key) {
  if (v.kind != jsonlite::Value::Object) return nullptr;
  auto it = v.object.find(key);
  return it == v.object.end() ? nullptr : &it->second;
}

// The dictionary of an object or stream.
const jsonlite::Value& dictOf(const jsonlite::Value& object) {
  if (const jsonlite::Value* v = member(object, "value")) return *v;
  return object["stream"]["dict"];
}

TEST(PdfDeviceSoftMasks, MaskPagesReadBackAndMatchTheOriginal) {
  for (const char* tool : {"pdftoppm", "compare", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir();
  // The masks page; text inside a group and a masked form (upright as on the page); groups and
  // masks inside tiling pattern cells.
  double value = 100;
  for (const char* page : {"group_text", "pattern_groups", "smask"}) {
    SCOPED_TRACE(page);
    const std::string out = (dir / (std::string(page) + ".pdf")).string();
    playInto(std::string(page) + ".pdf", out);
    ASSERT_TRUE(fptest::RunCommand("qpdf --check " + fptest::ShellQuote(out) + " >/dev/null").ok());
    value = std::min(value, psnr(out, kData + page + ".pdf", (dir / page).string()));
    EXPECT_GE(value, 30.0) << dir;
  }
  const std::string ours = (dir / "smask.pdf").string();

  // Each mask of the page as the writer gave it: its kind, its group and what it adds.
  const std::map<std::string, jsonlite::Value> objects = objectsOf(ours);
  int luminosity = 0, alpha = 0, transfers = 0, backdrops = 0;
  for (const auto& [name, object] : objects) {
    const jsonlite::Value* mask = member(dictOf(object), "/SMask");
    if (!mask) continue;
    SCOPED_TRACE(name);
    ASSERT_EQ(mask->kind, jsonlite::Value::Object);
    EXPECT_EQ((*mask)["/Type"].ascii(), "/Mask");
    const std::string kind = (*mask)["/S"].ascii();
    luminosity += kind == "/Luminosity";
    alpha += kind == "/Alpha";
    // The group: a form XObject with a transparency group in the backdrop's space.
    const jsonlite::Value& group = dictOf(objects.at("obj:" + (*mask)["/G"].ascii()));
    EXPECT_EQ(group["/Subtype"].ascii(), "/Form");
    EXPECT_EQ(group["/Group"]["/S"].ascii(), "/Transparency");
    if (const jsonlite::Value* bc = member(*mask, "/BC")) {
      const std::string space = group["/Group"]["/CS"].ascii();
      if (bc->size() == 3 && (*bc)[0].number == 1 && (*bc)[1].number == 0 && (*bc)[2].number == 0) ++backdrops;
      EXPECT_EQ(space, bc->size() == 1 ? "/DeviceGray" : bc->size() == 3 ? "/DeviceRGB" : "/DeviceCMYK");
    }
    if (const jsonlite::Value* tr = member(*mask, "/TR")) {
      // The inverting transfer, sampled: one input, one output.
      const jsonlite::Value& f = dictOf(objects.at("obj:" + tr->ascii()));
      EXPECT_EQ(f["/FunctionType"].i(), 0);
      EXPECT_EQ(f["/Size"][0].i(), 256);
      EXPECT_EQ(f["/Range"].size(), 2u);
      ++transfers;
    }
  }
  EXPECT_EQ(luminosity, 3);
  EXPECT_EQ(alpha, 1);
  EXPECT_EQ(backdrops, 1);
  EXPECT_EQ(transfers, 1);
  if (value >= 30 && !HasFailure()) fs::remove_all(dir);
}

// Where the output has no transparency (PDF 1.3, PDF/X-1a) the masked drawings are drawn as the
// player draws them without a mask, and no mask nor group is written.
TEST(PdfDeviceSoftMasks, NoMaskWithoutTransparency) {
  if (!fptest::HaveCommand("qpdf")) GTEST_SKIP() << "qpdf missing";
  const fs::path dir = tempDir();
  const std::string ours = (dir / "v13.pdf").string();
  playInto("smask.pdf", ours, QelEngine::PDFSettings::PDF13);
  ASSERT_TRUE(fptest::RunCommand("qpdf --check " + fptest::ShellQuote(ours) + " >/dev/null").ok());
  const std::string qdf = fptest::RunCommand("qpdf --qdf " + fptest::ShellQuote(ours) + " -").text;
  EXPECT_EQ(qdf.find("/SMask"), std::string::npos);
  EXPECT_EQ(qdf.find("/Group"), std::string::npos);
  EXPECT_NE(qdf.find("%PDF-1.3"), std::string::npos);
  if (!HasFailure()) fs::remove_all(dir);
}

// A form's non-isolated, non-knockout transparency group is written as a group where it makes a
// difference: under an opacity, under a blend mode and under a soft mask its objects composite
// first and the result takes them once. Under Normal at full opacity it is a plain form, as is a
// form that has no group whatever it is drawn under.
TEST(PdfDeviceSoftMasks, NonIsolatedGroupsAreGroupsWhereTheyBlend) {
  if (!fptest::HaveCommand("qpdf")) GTEST_SKIP() << "qpdf missing";
  const fs::path dir = tempDir();
  const QXRectT box(QXLength(10.0f), QXLength(10.0f), QXLength(90.0f), QXLength(90.0f));
  const QXPDFName normal(QXPDFNS::QXPDFN_Normal), multiply(QXPDFNS::QXPDFN_Multiply);
  const struct {
    const char* name;
    bool transparencyGroup;
    QXPDFName mode;
    float opacity;
    bool masked;
    bool written;  // the content's form has /Group
  } cases[] = {{"opacity", true, normal, 0.5f, false, true},   {"multiply", true, multiply, 1, false, true},
               {"mask", true, normal, 1, true, true},          {"plain", true, normal, 1, false, false},
               {"no group, opacity", false, normal, 0.5f, false, false},
               {"no group, mask", false, normal, 1, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = (dir / "group.pdf").string();
    QXPtr<Formatter> f = drawout_test::onePageDocument(200, 200);
    RenderPDF device(f.get());
    device.open(out.c_str());
    device.startPage(f->getPage(1));
    RenderDevice* group = c.transparencyGroup ? device.beginTransparencyGroup(box, c.mode, c.opacity, false, false)
                                              : device.beginForm(box, c.mode, c.opacity);
    ASSERT_EQ(group, &device);
    device.drawFillRect(box, QXColor(0, 0, 255));
    device.drawFillRect(QXRectT(QXLength(50.0f), QXLength(50.0f), QXLength(120.0f), QXLength(120.0f)), QXColor(255, 0, 0));
    if (c.masked) {
      ASSERT_EQ(device.beginSoftMask(QXPDFName(QXPDFNS::QXPDFN_Luminosity), QXColor(0, 0, 0), false, false), &device);
      device.drawFillRect(box, QXColor(128, 128, 128));
    }
    EXPECT_TRUE(device.endForm(QXPDFName(), nullptr));
    device.endPage(f->getPage(1));
    device.finish();
    ASSERT_TRUE(fptest::RunCommand("qpdf --check " + fptest::ShellQuote(out) + " >/dev/null").ok());
    const std::map<std::string, jsonlite::Value> objects = objectsOf(out);
    std::set<std::string> maskGroups;
    for (const auto& [name, object] : objects)
      if (const jsonlite::Value* mask = member(dictOf(object), "/SMask"))
        if (mask->kind == jsonlite::Value::Object) maskGroups.insert("obj:" + (*mask)["/G"].ascii());
    EXPECT_EQ(maskGroups.size(), c.masked ? 1u : 0u);
    int forms = 0, groups = 0;
    for (const auto& [name, object] : objects) {
      const jsonlite::Value& v = dictOf(object);
      const jsonlite::Value* subtype = member(v, "/Subtype");
      if (!subtype || subtype->ascii() != "/Form" || maskGroups.count(name)) continue;
      ++forms;
      if (const jsonlite::Value* g = member(v, "/Group")) {
        ++groups;
        EXPECT_EQ((*g)["/S"].ascii(), "/Transparency");
        EXPECT_FALSE(member(*g, "/I") && (*g)["/I"].boolean);
        EXPECT_FALSE(member(*g, "/K") && (*g)["/K"].boolean);
      }
    }
    EXPECT_EQ(forms, 1);
    EXPECT_EQ(groups, c.written ? 1 : 0);
  }
  if (!HasFailure()) fs::remove_all(dir);
}

// The device's answers: a mask only inside a form, once, of the two kinds; a group asked for
// while the mask draws is a form of its own inside the mask's group, with its own opacity, and
// leaves the form's opacity alone.
TEST(PdfDeviceSoftMasks, MaskOnlyWhereAFormIsOpen) {
  if (!fptest::HaveCommand("qpdf")) GTEST_SKIP() << "qpdf missing";
  const fs::path dir = tempDir();
  const std::string out = (dir / "calls.pdf").string();
  QXPtr<Formatter> f = drawout_test::onePageDocument(200, 200);
  RenderPDF device(f.get());
  device.open(out.c_str());
  device.startPage(f->getPage(1));
  const QXRectT box(QXLength(10.0f), QXLength(10.0f), QXLength(90.0f), QXLength(90.0f));
  const QXPDFName luminosity(QXPDFNS::QXPDFN_Luminosity), normal(QXPDFNS::QXPDFN_Normal);
  EXPECT_EQ(device.beginSoftMask(luminosity, QXColor(0, 0, 0), false, false), nullptr);
  ASSERT_EQ(device.beginForm(box, normal, 0.5f), &device);
  EXPECT_EQ(device.beginSoftMask(QXPDFName(QXPDFNS::QXPDFN_Multiply), QXColor(0, 0, 0), false, false), nullptr);
  device.drawFillRect(box, QXColor(0, 0, 255));
  ASSERT_EQ(device.beginSoftMask(luminosity, QXColor(0.5f), true, false), &device);
  EXPECT_EQ(device.beginSoftMask(luminosity, QXColor(0, 0, 0), false, false), nullptr);
  ASSERT_EQ(device.beginForm(box, normal, 0.25f), &device);
  device.drawFillRect(box, QXColor(255, 255, 255));
  EXPECT_TRUE(device.endForm(QXPDFName(), nullptr));
  EXPECT_TRUE(device.endForm(QXPDFName(), nullptr));
  device.endPage(f->getPage(1));
  device.finish();
  ASSERT_TRUE(fptest::RunCommand("qpdf --check " + fptest::ShellQuote(out) + " >/dev/null").ok());
  const std::map<std::string, jsonlite::Value> objects = objectsOf(out);
  int masks = 0;
  std::set<float> cas;
  for (const auto& [name, object] : objects) {
    const jsonlite::Value& v = dictOf(object);
    if (const jsonlite::Value* ca = member(v, "/ca")) {
      EXPECT_TRUE(ca->f() == 0.5f || ca->f() == 0.25f) << name;
      cas.insert(ca->f());
    }
    const jsonlite::Value* mask = member(v, "/SMask");
    if (!mask) continue;
    ++masks;
    // A grey backdrop: a grey group.
    EXPECT_EQ((*mask)["/BC"].size(), 1u);
    EXPECT_FLOAT_EQ((*mask)["/BC"][0].f(), 0.5f);
    const jsonlite::Value& group = dictOf(objects.at("obj:" + (*mask)["/G"].ascii()))["/Group"];
    EXPECT_EQ(group["/CS"].ascii(), "/DeviceGray");
    EXPECT_TRUE(group["/I"].boolean);
  }
  EXPECT_EQ(masks, 1);
  EXPECT_EQ(cas, (std::set<float>{0.25f, 0.5f}));
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace pdf_device_mask_test
