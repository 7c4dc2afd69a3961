// What the tool reads from every corpus file, and from the files of other producers (cairo,
// an office suite, a form among them), equals what qpdf and pdfinfo read.
#include "test_support.h"
#include "value_finder.h"

using namespace prtest;
using PDF_TOOL::CPDFToolPage;

namespace {

// Our copy of an object split into its value and, for a stream, the data
// as written (decrypted, still encoded).
struct Copied {
  std::string value, data;
  bool stream = false;
};

Copied split(const std::string& text) {
  Copied c;
  Canon canon(text);
  canon.value();
  const size_t s = text.find("stream\r\n");
  if (s != std::string::npos && canon.length >= 0) {
    c.stream = true;
    c.value = text.substr(0, s);
    c.data = text.substr(s + 8, static_cast<size_t>(canon.length));
  } else {
    c.value = text;
  }
  return c;
}

}  // namespace

TEST(Corpus, EveryObjectEqualsQpdf) {
  const auto manifest = readManifest();
  ASSERT_GE(manifest.size(), 27u);
  for (const ManifestEntry& m : manifest) {
    SCOPED_TRACE(m.name);
    OpenTool t(m.path(".pdf"));
    ASSERT_EQ(t.rc, 0);
    if (!m.password.empty()) {
      const PassWordTypeOU cls = t->SetSourcePassword(m.password);
      EXPECT_TRUE(cls == PWOU_USER || cls == PWOU_OWNER || cls == PWOU_USER_AND_OWNER) << cls;
    }
    const auto objects = readObjects(m.path(".objects"));
    ASSERT_FALSE(objects.empty());
    for (const QpdfObject& o : objects) {
      SCOPED_TRACE("object " + std::to_string(o.num));
      std::string text;
      ASSERT_TRUE(copyObject(t.source(), o.num, o.gen, text));
      const Copied c = split(text);
      EXPECT_EQ(Canon(c.value).value(), Canon(o.text).value());
      if (o.kind == "value") {
        EXPECT_FALSE(c.stream);
        continue;
      }
      ASSERT_TRUE(c.stream);
      if (o.kind == "raw") {
        EXPECT_EQ(c.data, o.data);
      } else {
        std::string decoded;
        EXPECT_NO_THROW(decoded = PDF_TOOL::findFirst(PDF_TOOL::kValueStream, text, &t.source()));
        EXPECT_EQ(decoded.size(), o.data.size());
        EXPECT_TRUE(decoded == o.data);
      }
    }
  }
}

namespace {

struct PopplerPage {
  float boxes[5][4] = {};
  int rotation = 0;
};

// Pages: and the boxes and rotation of every page from pdfinfo -box.
std::vector<PopplerPage> readBoxes(const std::string& path, int& pages) {
  const std::string text = readFile(path);
  pages = -1;
  const size_t at = text.find("\nPages:");
  if (at != std::string::npos) pages = std::atoi(text.c_str() + at + 7);
  std::vector<PopplerPage> out(pages > 0 ? static_cast<size_t>(pages) : 0);
  static const char* const kNames[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    int page;
    char what[32];
    float a, b, c, d;
    if (std::sscanf(line.c_str(), "Page %d %31[A-Za-z]: %f %f %f %f", &page, what, &a, &b, &c, &d) == 6) {
      for (int k = 0; k < 5; ++k)
        if (std::string(what) == kNames[k] && page >= 1 && page <= pages) {
          float* box = out[static_cast<size_t>(page - 1)].boxes[k];
          box[0] = a, box[1] = b, box[2] = c, box[3] = d;
        }
    } else if (std::sscanf(line.c_str(), "Page %d rot: %f", &page, &a) == 2 && page >= 1 && page <= pages) {
      out[static_cast<size_t>(page - 1)].rotation = static_cast<int>(a);
    }
  }
  return out;
}

void normalise(float b[4]) {
  if (b[0] > b[2]) std::swap(b[0], b[2]);
  if (b[1] > b[3]) std::swap(b[1], b[3]);
}

void intersect(float b[4], const float with[4]) {
  b[0] = std::max(b[0], with[0]);
  b[1] = std::max(b[1], with[1]);
  b[2] = std::min(b[2], with[2]);
  b[3] = std::min(b[3], with[3]);
}

}  // namespace

TEST(Corpus, PagesBoxesAndRotationEqualPdfinfo) {
  for (const ManifestEntry& m : readManifest()) {
    SCOPED_TRACE(m.name);
    int pages = 0;
    const auto expected = readBoxes(m.path(".boxes"), pages);
    OpenTool t(m.path(".pdf"));
    ASSERT_EQ(t.rc, 0);
    if (!m.password.empty()) t->SetSourcePassword(m.password);
    ASSERT_EQ(t->getPageCount(), pages);
    for (int p = 1; p <= pages; ++p) {
      SCOPED_TRACE("page " + std::to_string(p));
      const PopplerPage& e = expected[static_cast<size_t>(p - 1)];
      float media[4], crop[4];
      ASSERT_EQ(t->getPageBox(p, CPDFToolPage::MediaBox, media[0], media[1], media[2], media[3]), 0);
      normalise(media);
      // A box the page does not have is the crop box, and the crop box the
      // media box; the reader clips each to the one it defaults to.
      ASSERT_EQ(t->getPageBox(p, CPDFToolPage::CropBox, crop[0], crop[1], crop[2], crop[3]), 0);
      if (crop[2] - crop[0] == 0 && crop[3] - crop[1] == 0) std::copy(media, media + 4, crop);
      normalise(crop);
      intersect(crop, media);
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(media[k], e.boxes[0][k], 0.01);
        EXPECT_NEAR(crop[k], e.boxes[1][k], 0.01);
      }
      for (int b = 2; b < 5; ++b) {
        float box[4];
        ASSERT_EQ(t->getPageBox(p, static_cast<CPDFToolPage::EBox>(b), box[0], box[1], box[2], box[3]), 0);
        if (box[2] - box[0] == 0 && box[3] - box[1] == 0) std::copy(crop, crop + 4, box);
        normalise(box);
        intersect(box, crop);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], e.boxes[b][k], 0.01) << "box " << b;
      }
      int32_t rot = -1;
      ASSERT_EQ(t->getPageRotate(p, rot), 0);
      EXPECT_EQ(((rot % 360) + 360) % 360, e.rotation);
    }
  }
}
