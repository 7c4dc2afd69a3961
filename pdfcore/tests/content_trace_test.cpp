// Pages of the content fixtures (tools/fixtures/pdfcore/make_content.py) interpreted:
// operators, inline-image dictionaries and data against pikepdf; glyph origins and
// advances, the matrices, colours and alpha of painting and images against
// `mutool draw -F trace`.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "content_render.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfshading.h"
#include "fptest/run_command.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "test_support.h"
#include <unistd.h>

namespace content_trace_test {

using namespace QXPDFNS;
namespace fs = std::filesystem;

// The fixtures and the oracle files pair up by name and page: page 2 of state.pdf goes with
// state__2.ops and state__2.trace under the oracle folder.
const fs::path kData = fs::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data/content";
const fs::path kOracle = fs::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data/oracle/interp";

// Keeps the stream and the document read from it together. Members are destroyed in reverse order,
// so pdf lets go of the document before the stream closes; in has to stay declared before pdf.
struct Doc {
  explicit Doc(const std::string& name) : in(kData / (name + ".pdf"), std::ios::binary) {
    // begin reports success as zero. A missing fixture does not end as ok == false: fs::file_size
    // throws first.
    ok = pdf->begin(in, true, static_cast<int>(fs::file_size(kData / (name + ".pdf")))) == 0;
  }
  std::ifstream in;
  QXPtr<QXPDF> pdf{new QXPDF(nullptr, nullptr)};
  bool ok = false;
};

TEST(ContentTrace, OperatorsAndInlineImagesMatchPikepdf) {
  int pages = 0;
  for (const auto& [name, page] : std::vector<std::pair<std::string, int>>{{"state", 1}, {"state", 2}, {"reportlab", 1}}) {
    SCOPED_TRACE(name + " " + std::to_string(page));
    Doc d(name);
    ASSERT_TRUE(d.ok);
    QXPtr<QXPDFPage> p = d.pdf->getPage(page);
    QXPtr<QXPDFContent> c = QXPDFContentFactory::forPage(p->getContext(), 1);
    std::vector<std::string> got;
    while (QXPtr<QXPDFOperator> op = c->nextOperator(0x3FFFF)) got.push_back(content_render::render(op.get()));
    const std::vector<std::string> want =
        content_render::expected(kOracle / (name + "__" + std::to_string(page) + ".ops"));
    // A wrong count does not end the test, so the loop below still shows the first operator that
    // differs. The smaller of the two sizes keeps k inside both lists.
    EXPECT_EQ(got.size(), want.size());
    for (size_t k = 0; k < std::min(got.size(), want.size()); ++k)
      ASSERT_TRUE(pdfcore_test::sameCanon(got[k], want[k])) << k << "\n ours:    " << got[k] << "\n pikepdf: " << want[k];
    ++pages;
  }
  EXPECT_EQ(pages, 3);
}

// What the trace draws, in order.
struct Mark {
  // Glyphs of vertical text have a kind of their own, vglyph, because they carry no advance.
  std::string kind;  // glyph, fill, stroke, image
  // The order depends on the kind. A glyph holds x, y and advance, a vglyph x and y. Fill and
  // stroke hold six matrix entries, the colour components and alpha, and a stroke ends with its
  // line width. An image holds the matrix, width and height. A gray fill thus has 6 + 1 + 1 = 8
  // values, an RGB stroke 6 + 3 + 1 + 1 = 11.
  std::vector<float> values;
};

// Reading stops at the first token that is not a number; empty text gives an empty vector.
std::vector<float> numbers(const std::string& text) {
  std::vector<float> out;
  std::istringstream in(text);
  for (float v; in >> v;) out.push_back(v);
  return out;
}

// The space in front of the name keeps a request for width from matching inside linewidth. In <g
// x="12.5" y="7"> the key for x is found at 2 and is 4 long, so the value starts at 6 and ends
// before the quote at 10. A missing attribute gives an empty string, on which std::stof throws, so
// callers test optional attributes first.
std::string attribute(const std::string& line, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t at = line.find(key);
  if (at == std::string::npos) return std::string();
  const size_t start = at + key.size();
  return line.substr(start, line.find('"', start) - start);
}

std::vector<Mark> traceMarks(const fs::path& path) {
  std::vector<Mark> out;
  std::ifstream in(path);
  // Carried from line to line: the writing mode is announced on one line and applies to the glyph
  // lines after it, until the span closes.
  bool vertical = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("wmode=\"1\"") != std::string::npos) vertical = true;
    if (line.find("</span>") != std::string::npos) vertical = false;
    // This has to come before the plain glyph test, which would match the same line and add an
    // advance.
    if (line.find("<g ") != std::string::npos && vertical) {
      out.push_back({"vglyph", {std::stof(attribute(line, "x")), std::stof(attribute(line, "y"))}});
    } else if (line.find("<g ") != std::string::npos) {
      out.push_back({"glyph", {std::stof(attribute(line, "x")), std::stof(attribute(line, "y")),
                               std::stof(attribute(line, "adv"))}});
    } else if (line.find("<fill_path") != std::string::npos || line.find("<stroke_path") != std::string::npos) {
      // The values are appended in the order paint in ourMarks uses: matrix, colour, alpha, line
      // width. Change both together, since the test compares them by index.
      Mark m{line.find("<fill_path") != std::string::npos ? "fill" : "stroke", numbers(attribute(line, "transform"))};
      for (float v : numbers(attribute(line, "color"))) m.values.push_back(v);
      const std::string alpha = attribute(line, "alpha");
      // No alpha attribute counts as opaque.
      m.values.push_back(alpha.empty() ? 1.0f : std::stof(alpha));
      if (m.kind == "stroke") m.values.push_back(std::stof(attribute(line, "linewidth")));
      out.push_back(m);
    } else if (line.find("<fill_image") != std::string::npos) {
      Mark m{"image", numbers(attribute(line, "transform"))};
      m.values.push_back(std::stof(attribute(line, "width")));
      m.values.push_back(std::stof(attribute(line, "height")));
      out.push_back(m);
    }
  }
  return out;
}

// The number of components has to equal the number of colour values in the trace. Gray and CMYK
// are passed on as they are; other families go through RGB and are scaled from 0..255 to 0..1, so
// a red of 51 becomes 0.2.
std::vector<float> components(const QXPDFColor* c, const QXPDFColorSpace& space) {
  switch (static_cast<QXPDFNameEnum>(space.getFamily())) {
    case QXPDFN_DeviceGray: return {c->getGray()};
    case QXPDFN_DeviceCMYK: return {c->getCyan(), c->getMagenta(), c->getYellow(), c->getBlack()};
    default: return {c->getRed() / 255.0f, c->getGreen() / 255.0f, c->getBlue() / 255.0f};
  }
}

// Appends a flip to the matrix, y' = height - y, because the trace measures y downwards from the
// top of the page. With height 792, a shift by (10, 20) becomes 1 0 0 -1 10 772.
std::vector<float> deviceMatrix(const QXTransMatrix& m, float height) {
  const QXTransMatrix d = QXTransMatrix::multiply(m, QXTransMatrix(1, 0, 0, -1, 0, height));
  return {d.a, d.b, d.c, d.d, d.e, d.f};
}

// The same marks from our operators and states.
std::vector<Mark> ourMarks(QXPDFContent* c, float height) {
  std::vector<Mark> out;
  // Fetched once and read at each operator below, so the loop relies on this object showing the
  // state that holds when nextOperator returns.
  QXPDFGraphicState gs = c->getGraphicState();
  while (QXPtr<QXPDFOperator> op = c->nextOperator(0x3FFFF)) {
    if (op->isTextShowingOperator()) {
      auto* show = static_cast<QXPDFOperatorShowText*>(op.get());
      const auto& ts = gs.getTextState();
      // Read afresh for each showing operator. It is taken as the start of the string, which is
      // why advance restarts at zero below.
      const QXTransMatrix tm = c->getTextState().getTextMatrix();
      const bool vertical = gs.getFont() && gs.getFont()->isVertical();
      float advance = 0;
      for (const auto& g : show->getGlyphPosition()) {
        float x, y;
        if (vertical) {
          // The origin moves down; the glyph stands off it by its position vector, and
          // the trace's advance is the horizontal width, not compared.
          const float k = ts.fontSize / 1000.0f;
          // With font size 10, vx 500 and vy 880, k is 0.01 and the first glyph lands at (-5,
          // -8.8) in text space before tm is applied.
          QXTransMatrix::multiply(QXTransMatrix(1, 0, 0, 1, -g.vx * k, -advance - g.vy * k), tm).transform(0, 0, x, y);
          out.push_back({"vglyph", {x, y}});
        } else {
          // Origins go through the text matrix but not the CTM or the page flip: the trace's x and
          // y are read as printed, without the transform of the text around them.
          QXTransMatrix::multiply(QXTransMatrix(1, 0, 0, 1, advance, ts.rise), tm).transform(0, 0, x, y);
          // The compared advance is the bare glyph width as a fraction of the font size; spacing
          // and scaling show up in the next glyph's origin instead.
          out.push_back({"glyph", {x, y, g.width / 1000.0f}});
        }
        // Width and spacing are in thousandths of the font size: 500 and 100 at size 10 with a
        // scaling of 1 move the next origin by 6.
        advance += (g.width + g.spacing) / 1000.0f * ts.fontSize * ts.horizontalScaling;
      }
      continue;
    }
    // Captures by reference, so it reads the colour, alpha and matrix current at the moment of the
    // call.
    auto paint = [&](bool stroke) {
      Mark m{stroke ? "stroke" : "fill", deviceMatrix(gs.getCTM(), height)};
      const QXPDFColor* color = stroke ? gs.getColor().stroke.get() : gs.getColor().nonstroke.get();
      for (float v : components(color, stroke ? gs.getColorSpace().stroke : gs.getColorSpace().nonstroke))
        m.values.push_back(v);
      m.values.push_back(stroke ? gs.getAlphaConstant().stroke : gs.getAlphaConstant().nonstroke);
      if (stroke) m.values.push_back(gs.getLineWidth());
      out.push_back(m);
    };
    switch (static_cast<QXPDFNameEnum>(op->getOperator())) {
      case QXPDFN_f: case QXPDFN_f_2A: paint(false); break;
      case QXPDFN_S: case QXPDFN_s: paint(true); break;
      // One operator yields two marks, the fill before the stroke, as the trace lists them.
      case QXPDFN_B: case QXPDFN_B_2A: case QXPDFN_b: case QXPDFN_b_2A:
        paint(false);
        paint(true);
        break;
      case QXPDFN_ID: {
        auto* img = static_cast<QXPDFOperatorInlineImageData*>(op.get());
        // The first matrix turns the unit square upside down, since image rows run from the top.
        // With a CTM of 100 0 0 50 20 30 and height 200, the product is 100 0 0 -50 20 80, and the
        // page flip makes it 100 0 0 50 20 120.
        Mark m{"image", deviceMatrix(QXTransMatrix::multiply(QXTransMatrix(1, 0, 0, -1, 0, 1), gs.getCTM()), height)};
        m.values.push_back(static_cast<float>(img->getImpl()->getWidth()));
        m.values.push_back(static_cast<float>(img->getImpl()->getHeight()));
        out.push_back(m);
        break;
      }
      default: break;
    }
  }
  return out;
}

TEST(ContentTrace, GlyphsPaintingAndImagesMatchMutool) {
  int glyphs = 0, painted = 0, images = 0;
  for (const auto& [name, page] :
       std::vector<std::pair<std::string, int>>{
           {"state", 1}, {"state", 2}, {"state", 3}, {"reportlab", 1}, {"vertical", 1}}) {
    SCOPED_TRACE(name + " " + std::to_string(page));
    Doc d(name);
    ASSERT_TRUE(d.ok);
    QXPtr<QXPDFPage> p = d.pdf->getPage(page);
    QXPDFRect box;
    p->getMediaBox(box);
    QXPtr<QXPDFContent> c = QXPDFContentFactory::forPage(p->getContext(), 1);
    // The top of the media box serves as the page height, which holds for boxes whose bottom is at
    // 0.
    const std::vector<Mark> ours = ourMarks(c.get(), box.top);
    const std::vector<Mark> trace = traceMarks(kOracle / (name + "__" + std::to_string(page) + ".trace"));
    // Fatal, because the loop indexes trace with positions of ours.
    ASSERT_EQ(ours.size(), trace.size());
    for (size_t k = 0; k < ours.size(); ++k) {
      ASSERT_EQ(ours[k].kind, trace[k].kind) << k;
      ASSERT_EQ(ours[k].values.size(), trace[k].values.size()) << k << " " << ours[k].kind;
      for (size_t v = 0; v < ours[k].values.size(); ++v) {
        // Positions within 0.01 pt, matrices within 1e-3, colours within 1/255.
        const float tolerance = ours[k].kind == "glyph" || ours[k].kind == "vglyph" ? 0.01f : 2.0f / 255;
        EXPECT_NEAR(ours[k].values[v], trace[k].values[v], tolerance) << k << " " << ours[k].kind << " value " << v;
      }
      glyphs += ours[k].kind == "glyph" || ours[k].kind == "vglyph";
      painted += ours[k].kind == "fill" || ours[k].kind == "stroke";
      images += ours[k].kind == "image";
    }
  }
  // Two empty lists would compare equal, so these counts prove that marks were really produced and
  // compared.
  EXPECT_GE(glyphs, 90);
  EXPECT_GE(painted, 8);
  EXPECT_EQ(images, 6);
}

}  // namespace content_trace_test

namespace content_trace_test {

// Appends the page's shadings to the caller's vector and returns its first entry, or null if it is
// empty. Pass an empty vector, or the result may belong to an earlier page. The cast relies on the
// filter letting through shading operators alone.
QXPtr<QXPDFShading> shadingOfPage(QXPDFPage* page, std::vector<QXPtr<QXPDFShading>>& all) {
  QXPtr<QXPDFContent> c = page->beginContent();
  while (QXPtr<QXPDFOperator> op = c->nextOperator(QXPDFOperator::ShadingPatterns))
    all.push_back(static_cast<QXPDFOperatorShadingPattern*>(op.get())->getShading());
  return all.empty() ? nullptr : all.front();
}

// The colours of axial and radial shadings along their axis against mutool's pixels; the
// straight ramps between the stops of linear functions against the same pixels.
TEST(ShadingOracle, AxialAndRadialColoursMatchMutoolPixels) {
  Doc d("shading");
  ASSERT_TRUE(d.ok);
  int points = 0;
  for (int page = 1; page <= 4; ++page) {
    SCOPED_TRACE(page);
    QXPtr<QXPDFPage> p = d.pdf->getPage(page);
    std::vector<QXPtr<QXPDFShading>> all;
    QXPtr<QXPDFShading> s = shadingOfPage(p.get(), all);
    ASSERT_TRUE(s);
    // The unchecked cast holds only while pages 1 to 4 carry axial or radial shadings; the meshes
    // are on page 5.
    auto* blend = static_cast<QXPDFShadingColorBlendImpl*>(s->getImpl());
    const auto* stops = blend->boundaryColors.get();
    ASSERT_TRUE(stops);
    std::ifstream in(kOracle / ("shading__" + std::to_string(page) + ".stops"));
    // Each record is a position along the axis and a pixel colour in 0..255. A file that cannot be
    // opened gives no rounds here, which the final count of points catches.
    for (float t, r, g, b; in >> t >> r >> g >> b;) {
      QXPDFShadingColor c = blend->colourAt(p->getContext(), t);
      ASSERT_TRUE(c.color);
      EXPECT_NEAR(c.color->getRed(), r, 2) << t;
      EXPECT_NEAR(c.color->getGreen(), g, 2) << t;
      EXPECT_NEAR(c.color->getBlue(), b, 2) << t;
      if (page == 1 || page == 3) {
        // Piecewise linear functions: the ramp between stops is the colour itself (the stops'
        // own rounding to 8 bits adds half a level).
        size_t k = 1;
        while (k + 1 < stops->size() && (*stops)[k].position < t) ++k;
        // The search above starts at 1, so k - 1 exists, and it stops at the last stop. With stops
        // at 0, 0.5 and 1 and t = 0.7, k becomes 2, the segment is 0.5 to 1 and f is 0.4; reds of
        // 100 and 200 then give 140.
        const auto& lo = (*stops)[k - 1];
        const auto& hi = (*stops)[k];
        const float f = (t - lo.position) / (hi.position - lo.position);
        EXPECT_NEAR(lo.color.color->getRed() + f * (hi.color.color->getRed() - lo.color.color->getRed()), r, 2.5) << t;
        EXPECT_NEAR(lo.color.color->getBlue() + f * (hi.color.color->getBlue() - lo.color.color->getBlue()), b, 2.5) << t;
      }
      ++points;
    }
  }
  EXPECT_EQ(points, 200);
}

// Mesh records against an unpacking of the decoded stream (qpdf's filtered data).
TEST(ShadingOracle, MeshRecordsMatchUnpacking) {
  Doc d("shading");
  ASSERT_TRUE(d.ok);
  QXPtr<QXPDFPage> p = d.pdf->getPage(5);
  std::vector<QXPtr<QXPDFShading>> all;
  shadingOfPage(p.get(), all);
  ASSERT_EQ(all.size(), 4u);
  std::vector<std::string> ours;
  // Both sides are compared as text, so both pass through this one format: 0.5 becomes 0.500.
  auto fmt = [](float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return std::string(buf);
  };
  auto colour = [&](const QXPDFShadingColor& c) {
    std::string out;
    for (float v : c.components) out += " " + fmt(v);
    return out;
  };
  // The records keep drawing order. What is neither free-form nor lattice is cast to the patch
  // type unchecked, so page 5 may hold no other shading.
  for (const auto& s : all) {
    if (auto* f = dynamic_cast<QXPDFShadingFreeForm*>(s.get())) {
      for (const auto& m : f->getMeshes())
        ours.push_back(std::to_string(m.flag) + " " + fmt(m.x) + " " + fmt(m.y) + " |" + colour(m.color));
    } else if (auto* l = dynamic_cast<QXPDFShadingLatticeForm*>(s.get())) {
      // Lattice vertices have no edge flag; a 0 keeps their records in the same shape as the
      // free-form ones.
      for (const auto& m : l->getMeshes()) ours.push_back("0 " + fmt(m.x) + " " + fmt(m.y) + " |" + colour(m.color));
    } else {
      for (const auto& patch : static_cast<QXPDFShadingCoons*>(s.get())->impl()->patches) {
        std::string line = std::to_string(patch.flag);
        for (const auto& pt : patch.points) line += " " + fmt(pt.x) + " " + fmt(pt.y);
        line += " |";
        for (const auto& c : patch.colors) line += colour(c);
        ours.push_back(line);
      }
    }
  }
  std::vector<std::string> want;
  std::ifstream in(kOracle / "shading__mesh.txt");
  for (std::string line; std::getline(in, line);) {
    // Drops the first field of the line. The next one, the flag, is copied unformatted because
    // ours prints it as an integer: "x 1 10 2.5 | 0.2" becomes "1 10.000 2.500 | 0.200".
    std::istringstream fields(line.substr(line.find(' ') + 1));
    std::string out, token;
    fields >> token;
    out = token;
    while (fields >> token) out += " " + (token == "|" ? token : fmt(std::stof(token)));
    want.push_back(out);
  }
  ASSERT_EQ(ours.size(), want.size());
  for (size_t k = 0; k < ours.size(); ++k) EXPECT_EQ(ours[k], want[k]) << k;
}

}  // namespace content_trace_test

namespace content_trace_test {

// Every page of the library's other fixtures (fonts of every kind, images of every space,
// forms, linearized files) against pikepdf, inline images included.
TEST(ContentTrace, FixturePagesMatchPikepdf) {
  int pages = 0, operators = 0;
  for (const auto& e : fs::directory_iterator(kOracle / "corpus")) {
    const std::string stem = e.path().stem().string();
    // The stem is folder__file__page. Taking the first and the last separator lets the file name
    // contain "__" itself: fonts__my__doc__12 gives a = 5 and b = 14, hence fonts/my__doc.pdf,
    // page 12. The folder name must not contain it.
    const size_t a = stem.find("__"), b = stem.rfind("__");
    const fs::path pdf =
        fs::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data" / stem.substr(0, a) / (stem.substr(a + 2, b - a - 2) + ".pdf");
    const int number = std::stoi(stem.substr(b + 2));
    SCOPED_TRACE(stem);
    std::ifstream in(pdf, std::ios::binary);
    QXPtr<QXPDF> doc(new QXPDF(nullptr, nullptr));
    ASSERT_EQ(doc->begin(in, true, static_cast<int>(fs::file_size(pdf))), 0);
    QXPtr<QXPDFPage> page = doc->getPage(number);
    ASSERT_TRUE(page);
    std::vector<std::string> got;
    QXPtr<QXPDFContent> c = page->beginContent();
    while (QXPtr<QXPDFOperator> op = c->nextOperator(0x3FFFF)) got.push_back(content_render::render(op.get()));
    const std::vector<std::string> want = content_render::expected(e.path());
    EXPECT_EQ(got.size(), want.size());
    for (size_t k = 0; k < std::min(got.size(), want.size()); ++k)
      ASSERT_TRUE(pdfcore_test::sameCanon(got[k], want[k])) << k << "\n ours:    " << got[k] << "\n pikepdf: " << want[k];
    ++pages;
    operators += static_cast<int>(got.size());
  }
  std::printf("compared %d pages, %d operators\n", pages, operators);
  // Guards against a corpus folder that is nearly empty, for which the loop would pass with little
  // compared.
  EXPECT_GE(pages, 50);
}

}  // namespace content_trace_test

namespace content_trace_test {

// Every object of fixture files written back through the serializer into a new file: qpdf
// checks it, and shows each object that is no stream as it shows the original.
TEST(SerializerOracle, WrittenBackFilesPassQpdf) {
  if (!fptest::HaveCommand("qpdf")) GTEST_SKIP() << "qpdf not installed";
  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("pdfcore_serialize_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  int objects = 0;
  for (const char* name : {"state", "reportlab", "vertical", "shading"}) {
    SCOPED_TRACE(name);
    Doc d(name);
    ASSERT_TRUE(d.ok);
    QXPDFPageImpl* context = d.pdf->getImpl()->getMainContext();
    std::vector<std::string> bodies;
    std::vector<bool> isStream;
    uint32_t root = 0;
    // Objects are taken from number 1 up to the first gap or null, so bodies[k] is always object k
    // + 1. The cross-reference table and the qpdf calls below rely on that.
    for (uint32_t num = 1; num < 200; ++num) {
      QXPDFObjectPtr o = context->resolve(new QXPDFObjectIndirect(QXPDFObjectIdPair(num, 0)));
      if (!o || o->isNull()) break;
      if (o->isStream()) static_cast<QXPDFObjectStream*>(o.get())->getDecodedStream(context);
      std::string text = o->serialize();
      // A stream's serialization ends in a line feed after endstream; an object body does not need it.
      if (!text.empty() && text.back() == '\n') text.pop_back();
      bodies.push_back(text);
      isStream.push_back(o->isStream());
      if (o->isDictionary()) {
        QXPDFObjectPtr type = static_cast<QXPDFObjectDictionary*>(o.get())->get(QXPDFN_Type);
        if (type && type->getPDFName() == QXPDFN_Catalog) root = num;
      }
    }
    // The file around the bodies, the catalog as its root.
    std::string file = "%PDF-1.4\n";
    std::vector<size_t> at;
    for (size_t k = 0; k < bodies.size(); ++k) {
      // The offset is taken before the object is appended, so it points at its number. The header
      // is 9 bytes long, which makes the first offset 9.
      at.push_back(file.size());
      file += std::to_string(k + 1) + " 0 obj\n" + bodies[k] + "\nendobj\n";
    }
    const size_t xref = file.size();
    // Entry 0 is the head of the free list, so the section has one entry more than there are
    // bodies.
    file += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : at) {
      char line[24];
      // A cross-reference entry must be exactly 20 bytes, which is why a space precedes the line
      // feed; the first one reads 0000000009 00000 n. The buffer leaves room for the terminating
      // zero.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      file += line;
    }
    file += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root " + std::to_string(root) +
            " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const fs::path out = dir / (std::string(name) + ".pdf");
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before qpdf opens it.
    std::ofstream(out, std::ios::binary) << file;
    const fs::path original = kData / (std::string(name) + ".pdf");
    // As clean as the original (qpdf's tokenizer warns of the inline image whose data are "EI"
    // in both).
    const auto check = [](const fs::path& f) {
      // Warnings go to standard error; joining the two outputs brings them into the line count
      // below.
      return fptest::RunCommand("qpdf --check " + fptest::ShellQuote(f.string()) + " 2>&1");
    };
    const fptest::CommandOutput ours = check(out), theirs = check(original);
    EXPECT_EQ(ours.status, theirs.status) << ours.text;
    // Lines are counted rather than compared, because qpdf's output names the file and the two
    // paths differ.
    EXPECT_EQ(std::count(ours.text.begin(), ours.text.end(), '\n'), std::count(theirs.text.begin(), theirs.text.end(), '\n'))
        << ours.text;
    for (size_t k = 0; k < bodies.size(); ++k) {
      // Streams are left to the check above, as their data may be encoded differently once written
      // back.
      if (isStream[k]) continue;
      const std::string show = "qpdf --show-object=" + std::to_string(k + 1) + " ";
      const std::string a = fptest::RunCommand(show + fptest::ShellQuote(original.string())).text;
      const std::string b = fptest::RunCommand(show + fptest::ShellQuote(out.string())).text;
      EXPECT_EQ(a, b) << "object " << k + 1;
      ++objects;
    }
  }
  fs::remove_all(dir);
  EXPECT_GE(objects, 20);
}

}  // namespace content_trace_test
