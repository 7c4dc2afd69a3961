// Copying a selected page: numbering, copied objects and the texts handed to the writer.
#include <zlib.h>

#include <memory>
#include <sstream>

#include "test_support.h"
#include "token_reader.h"

namespace {

// A PDF from numbered object bodies, with a correct cross-reference table.
std::string BuildPdf(const std::map<int, std::string>& objects, int root = 1) {
  std::string out = "%PDF-1.4\n";
  std::map<int, size_t> offsets;
  for (const auto& [n, body] : objects) {
    offsets[n] = out.size();
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  const int size = objects.rbegin()->first + 1;
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (int n = 1; n < size; ++n) {
    char line[24];
    auto it = offsets.find(n);
    if (it == offsets.end())
      std::snprintf(line, sizeof line, "0000000000 00000 f \n");
    else
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", it->second);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root) +
         " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string Deflate(const std::string& in) {
  uLongf n = compressBound(in.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
           in.size());
  out.resize(n);
  return out;
}

std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// One page: content in two streams (one compressed), a direct resource dictionary with a font
// and an image, an indirect /Length, and a reference to an object with a string.
std::map<int, std::string> SamplePage() {
  const std::string c1 = "BT /F1 12 Tf 10 10 Td (one) Tj ET";
  const std::string z = Deflate("0 0 1 rg 5 5 20 20 re f");
  return {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 8 0 R]\n"
          "   /Resources << /Font << /F1 5 0 R >> /XObject << /Im 7 0 R >> >> /Rotate 90 >>"},
      {4, Stream("", c1)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Note 9 0 R >>"},
      {7, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray\n"
          "   /BitsPerComponent 8 /Length 10 0 R >>\nstream\n\x80\nendstream"},
      {8, Stream("/Filter /FlateDecode", z)},
      {9, "(a note)"},
      {10, "1"},
  };
}

struct Tool {
  explicit Tool(const std::string& pdf) : in(pdf), tool(in, "") {}
  std::istringstream in;
  PDF_TOOL::CPDFToolPage tool;
};

TEST(PageCopy, NumbersGatheredObjectsInOrderAndCopiesThem) {
  Tool t(BuildPdf(SamplePage()));
  ASSERT_EQ(t.tool.init(), 0);
  ASSERT_EQ(t.tool.setPageNo(1), 0);
  ASSERT_EQ(t.tool.setStartObjNo(100), 0);
  // Font 5, image 7, note 9 and length 10 are copied; content streams are not.
  std::vector<int> keys;
  for (const auto& [k, text] : t.tool.copiedObjects) keys.push_back(k.first);
  EXPECT_EQ(keys, (std::vector<int>{100, 101, 102, 103}));
  EXPECT_NE(t.tool.copiedObjects.at({100, 0}).find("/Note 102 0 R"), std::string::npos)
      << t.tool.copiedObjects.at({100, 0});
  EXPECT_EQ(t.tool.copiedObjects.at({102, 0}), "(a note)\n");
  // The image's indirect /Length is written as the real length.
  const std::string& image = t.tool.copiedObjects.at({101, 0});
  EXPECT_NE(image.find("/Length 1 "), std::string::npos) << image;
  // Streams, and what serves as a /Length, stay out of object streams.
  auto it = t.tool.copiedObjects.begin();
  EXPECT_TRUE(t.tool.check(it));   // the font
  t.tool.next(it);
  EXPECT_FALSE(t.tool.check(it));  // the image
  // A second import of the page with the first one's numbers copies nothing again.
  const PDF_TOOL::Old2NewVector v = t.tool.getOld2NewObjectVector();
  EXPECT_EQ(v.size(), 4u);
  Tool again(BuildPdf(SamplePage()));
  ASSERT_EQ(again.tool.init(), 0);
  again.tool.setOld2NewObjectVector(v);
  ASSERT_EQ(again.tool.setPageNo(1), 0);
  ASSERT_EQ(again.tool.setStartObjNo(500), 0);
  EXPECT_TRUE(again.tool.copiedObjects.empty());
}

TEST(PageCopy, ContentsResourcesAndAnnotations) {
  Tool t(BuildPdf(SamplePage()));
  ASSERT_EQ(t.tool.init(), 0);
  ASSERT_EQ(t.tool.setPageNo(1), 0);
  ASSERT_EQ(t.tool.setStartObjNo(100), 0);
  std::string* text = nullptr;
  ASSERT_EQ(t.tool.getPageContents(&text), 0);
  ASSERT_NE(text, nullptr);
  // The unfiltered stream keeps its line ends; the compressed one is inflated; each is
  // followed by a carriage return.
  EXPECT_EQ(*text, "\r\nBT /F1 12 Tf 10 10 Td (one) Tj ET\n\r0 0 1 rg 5 5 20 20 re f\r");
  ASSERT_EQ(t.tool.getPageRes(&text, 0), 0);
  EXPECT_EQ(*text, "<< /Font << /F1 100 0 R >> /XObject << /Im 101 0 R >> >>");
  ASSERT_EQ(t.tool.getPageAnnots(&text), 0);
  EXPECT_TRUE(text->empty());
  std::string* names = nullptr;
  ASSERT_EQ(t.tool.getNames(&names), 0);
  EXPECT_TRUE(names->empty());
}

TEST(PageCopy, ResourcesInheritedByReferenceAndNone) {
  auto objs = SamplePage();
  objs[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 11 0 R >>";
  objs[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
  objs[11] = "<< /Font << /F1 5 0 R >> >>";
  Tool t(BuildPdf(objs));
  ASSERT_EQ(t.tool.init(), 0);
  ASSERT_EQ(t.tool.setPageNo(1), 0);
  ASSERT_EQ(t.tool.setStartObjNo(50), 0);
  std::string* text = nullptr;
  ASSERT_EQ(t.tool.getPageRes(&text, 0), 0);
  EXPECT_NE(text->find("/F1 50 0 R"), std::string::npos) << *text;
  objs.erase(11);
  objs[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  Tool bare(BuildPdf(objs));
  ASSERT_EQ(bare.tool.init(), 0);
  ASSERT_EQ(bare.tool.setPageNo(1), 0);
  ASSERT_EQ(bare.tool.setStartObjNo(50), 0);
  ASSERT_EQ(bare.tool.getPageRes(&text, 0), 0);
  EXPECT_EQ(*text, "<< >>");
}

// Content that cannot be read or decoded is an error, never an empty page.
TEST(PageCopy, BrokenContentIsAnError) {
  struct Case {
    const char* what;
    std::string contents;
  };
  const Case cases[] = {
      {"missing object", ""},
      {"bad deflate data", Stream("/Filter /FlateDecode", "not deflate data")},
      {"unknown filter", Stream("/Filter /NoSuchDecode", "data")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto objs = SamplePage();
    objs[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
    if (c.contents.empty()) objs.erase(4);
    else objs[4] = c.contents;
    Tool t(BuildPdf(objs));
    ASSERT_EQ(t.tool.init(), 0);
    if (t.tool.setPageNo(1) != 0) continue;  // a missing content may already fail here
    ASSERT_EQ(t.tool.setStartObjNo(10), 0);
    std::string* text = nullptr;
    EXPECT_NE(t.tool.getPageContents(&text), 0);
    EXPECT_EQ(text, nullptr);
  }
}

// A page's one whole Flate stream goes still compressed, byte for byte, to a caller that asks;
// anything else is decoded.
TEST(PageCopy, OneWholeFlateContentStreamKeptEncoded) {
  // Compressed bytes that end in a line feed, which must not be taken for the line end
  // before "endstream".
  std::string text, z;
  for (int i = 0; z.empty() || z.back() != '\n'; ++i) {
    text = "BT /F1 12 Tf 10 10 Td (" + std::to_string(i) + ") Tj ET";
    z = Deflate(text);
  }
  const std::string cut = z.substr(0, z.size() - 2);  // the checksum broken off
  struct Case {
    const char* what;
    std::string contents;  // empty: the sample's two streams
    bool keep;
    std::string want;
    bool encoded;
  };
  const Case cases[] = {
      {"whole stream, kept", Stream("/Filter /FlateDecode", z), true, z, true},
      {"whole stream, not asked", Stream("/Filter /FlateDecode", z), false, text + "\r", false},
      {"cut stream", Stream("/Filter /FlateDecode", cut), true, text + "\r", false},
      {"two streams", "", true, "\r\nBT /F1 12 Tf 10 10 Td (one) Tj ET\n\r0 0 1 rg 5 5 20 20 re f\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto objs = SamplePage();
    if (!c.contents.empty()) {
      objs[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
      objs[4] = c.contents;
    }
    Tool t(BuildPdf(objs));
    ASSERT_EQ(t.tool.init(), 0);
    ASSERT_EQ(t.tool.setPageNo(1), 0);
    ASSERT_EQ(t.tool.setStartObjNo(10), 0);
    t.tool.keepFlateContents = c.keep;
    std::string* got = nullptr;
    ASSERT_EQ(t.tool.getPageContents(&got), 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, c.want);
    EXPECT_EQ(t.tool.contentsFilter, c.encoded ? "/Filter /FlateDecode" : "");
  }
}

// The re-encoding variant works inside setStartObjNo: 8-bit filtered data becomes ASCII85.
TEST(PageCopy, EncodingVariantReencodesCopiedStreams) {
  auto objs = SamplePage();
  objs[7] = Stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                   "/BitsPerComponent 8 /Filter /FlateDecode",
                   Deflate("\xff\x80"));
  std::istringstream in(BuildPdf(objs));
  PDF_TOOL::CPDFToolPage_Encode tool(in, "");
  ASSERT_EQ(tool.init(), 0);
  ASSERT_EQ(tool.setPageNo(1), 0);
  PDF_TOOL::CPDFToolPage& base = tool;
  ASSERT_EQ(base.setStartObjNo(100), 0);
  const std::string& image = tool.copiedObjects.at({101, 0});
  EXPECT_NE(image.find("/ASCII85Decode/FlateDecode"), std::string::npos) << image;
  EXPECT_NE(image.find("~>\n"), std::string::npos);
}

// Copied objects of an encrypted output carry strings and streams encrypted for their new
// numbers.
TEST(PageCopy, OutputKeyEncryptsCopies) {
  Tool t(BuildPdf(SamplePage()));
  ASSERT_EQ(t.tool.init(), 0);
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(t.tool.setEncryptKey(key, 16, 4), 0);
  ASSERT_EQ(t.tool.setPageNo(1), 0);
  ASSERT_EQ(t.tool.setStartObjNo(100), 0);
  const std::string& note = t.tool.copiedObjects.at({102, 0});
  EXPECT_EQ(note.find("a note"), std::string::npos) << note;
  // AES: a 16-byte vector and one block for the image's single byte.
  EXPECT_NE(t.tool.copiedObjects.at({101, 0}).find("/Length 32 "), std::string::npos);
}

}  // namespace

namespace {

// Annotations written directly in /Annots refer to pages (/P, destinations): the page is still
// selected. Each kept one becomes an object of its own, filtered like annotation objects, and the
// array lists it by reference; what a dropped one refers to, or an entry after it, is not gathered.
TEST(PageCopy, DirectAnnotationsBecomeObjects) {
  Tool t(BuildPdf({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [\n"
          "   << /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P 3 0 R /Dest [5 0 R /Fit] >>\n"
          "   << /Type /Annot /Subtype /Text /Rect [20 20 30 30] /P 3 0 R /Contents (n) >>\n"
          "   << /Type /Annot /Subtype /Square /Rect [1 1 2 2] /AP << /N 7 0 R >> >> 6 0 R ] >>"},
      {4, Stream("", "0 0 m 9 9 l S")},
      {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
      {6, "<< /Type /Annot /Subtype /Square /Rect [3 3 4 4] /AP << /N 8 0 R >> >>"},
      {7, Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "")},
      {8, Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "")},
  }));
  ASSERT_EQ(t.tool.init(), 0);
  t.tool.setAnnotsEnable(
      static_cast<PDF_TOOL_AnnotsEnableE>(PDF_TOOL_ANNOTS_LINK | PDF_TOOL_ANNOTS_TEXT));
  ASSERT_EQ(t.tool.setPageNo(1), 0);
  t.tool.setCurPageObj(7, 0);
  ASSERT_EQ(t.tool.setStartObjNo(100), 0);
  // The two kept dictionaries, nothing of the squares.
  ASSERT_EQ(t.tool.copiedObjects.size(), 2u);
  const std::string& link = t.tool.copiedObjects.at({100, 0});
  const std::string& note = t.tool.copiedObjects.at({101, 0});
  EXPECT_EQ(link.rfind("<< /Type /Annot /Subtype /Link", 0), 0u) << link;
  EXPECT_NE(link.find("/P 7 0 R"), std::string::npos) << link;
  const std::vector<PDF_TOOL::DestTD> dests = t.tool.getDestVector();
  ASSERT_EQ(dests.size(), 1u);
  EXPECT_EQ(dests[0].destPage, 2);
  EXPECT_EQ(dests[0].destObjNo, 102);
  EXPECT_NE(link.find("/Dest 102 0 R"), std::string::npos) << link;
  EXPECT_NE(note.find("/Contents (n) >>"), std::string::npos) << note;
  EXPECT_NE(note.find("/P 7 0 R"), std::string::npos) << note;
  std::string* annots = nullptr;
  ASSERT_EQ(t.tool.getPageAnnots(&annots), 0);
  ASSERT_NE(annots, nullptr);
  std::istringstream in(*annots);
  std::string all, w;
  while (in >> w) all += w + " ";
  EXPECT_EQ(all, "100 0 R 101 0 R ") << *annots;
}

}  // namespace

// What the copy hands on must read as one object; damage readers only guess at is refused.
TEST(PageCopy, SoundObjectText) {
  struct Case {
    const char* text;
    bool stream;  // streams allowed
    bool sound;
  };
  const Case kCases[] = {
      {"<< /Type /Font /Subtype /Type1 /W [1 2.5 -.5] /N null /B true /R 12 0 R >>", true, true},
      {"(a (nested) \\) string)", true, true},
      {"<< /A <00ff 1a> /K [ (x) /N 3 0 R 4 ] >>\n", true, true},
      {"<< /Length 3 >>\nstream\nabc\nendstream\n", true, true},
      {"<< /Length 3 >>\nstream\nabc\nendstream\n", false, false},  // resources are no stream
      {"<< /Length 3 >>\nstream\nabc", true, false},                 // data without its end
      {"<< /Size 3 >>\nstream\nabc\nendstream", true, false},        // no /Length
      {"<< /Font << /F% 6 0 R >> >>", true, false},                  // a comment takes the rest
      {"<< /Font << <f170>> >> >>", true, false},                    // a key that is no name
      {"<< /A 1 >> >>", true, false},
      {"<< /A [1 2 >>", true, false},
      {"<< /A foo >>", true, false},                                 // no such keyword
      {"<< /A (open >>", true, false},
      {"<< /A <12zz> >>", true, false},
      {"1 0 R 2", true, false},                                      // two objects
      {"", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PDF_TOOL::isSoundObjectText(c.text, c.stream), c.sound);
  }
}

// A page whose resources or gathered objects would not read back as objects is an error.
TEST(PageCopy, UnsoundCopiesAreErrors) {
  using prtest::MemTool;
  {
    MemTool t(prtest::buildPdf(prtest::onePage("/Resources << /Font << /F% 5 0 R >> >>"), "/Root 1 0 R"));
    ASSERT_EQ(t.rc, 0);
    ASSERT_EQ(t.tool.setPageNo(1), 0);
    t.tool.setStartObjNo(100);
    std::string* res = nullptr;
    EXPECT_EQ(t.tool.getPageRes(&res, 99), 8001);
  }
  auto objects = prtest::onePage("/Resources << /Font << /F1 5 0 R >> >>");
  objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths [1 2 >>\n/Next 6 0 R";
  objects[6] = "(kept)";
  MemTool t(prtest::buildPdf(objects, "/Root 1 0 R"));
  ASSERT_EQ(t.rc, 0);
  ASSERT_EQ(t.tool.setPageNo(1), 0);
  // The font does not copy into one object: the page fails, and none of its text is handed on.
  EXPECT_EQ(t.tool.setStartObjNo(100), 8001);
  for (const auto& [key, text] : t.tool.copiedObjects)
    EXPECT_TRUE(text.empty() || PDF_TOOL::isSoundObjectText(text)) << text;
}

namespace {

// Three pages sharing a font and an image, each with objects of its own and a link.
std::map<int, std::string> SharingPages() {
  std::map<int, std::string> o{
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
      {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {11, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray\n"
           "   /BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream"},
  };
  for (int p = 0; p < 3; ++p) {
    const int page = 3 + p, own = 20 + 10 * p;
    o[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(own) +
              " 0 R /Annots [" + std::to_string(own + 2) + " 0 R] /Resources << /Font << /F1 10 0 R /F2 " +
              std::to_string(own + 1) + " 0 R >> /XObject << /Im 11 0 R >> >> >>";
    o[own] = Stream("", "BT /F1 12 Tf (p) Tj /F2 9 Tf (q) Tj ET /Im Do");
    o[own + 1] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Note " + std::to_string(own + 3) + " 0 R >>";
    o[own + 2] = "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] /A << /S /URI /URI (x) >> >>";
    o[own + 3] = "(note " + std::to_string(p) + ")";
  }
  return o;
}

// The numbering taken and published through a shared map gives what the vectors give: two
// tools reading one file into one document in turn, pages placed again, and a page whose
// numbering is not published (as after a failed write).
TEST(PageCopy, SharedNumberingAsTheVectors) {
  struct Step {
    int tool, page;
    bool publish;
  };
  const Step kSteps[] = {{0, 1, true}, {0, 2, true},  {1, 1, true},  {0, 3, true},  {1, 2, true},
                         {0, 2, true}, {0, 3, false}, {0, 1, true},  {1, 3, true},  {1, 3, false},
                         {1, 1, true}, {0, 2, true},  {0, 2, true},  {1, 2, true}};
  const std::string files[] = {BuildPdf(SharingPages()), prtest::readFile(prtest::dataPath("annot/annots.pdf"))};
  for (const std::string& pdf : files) {
    // One world passes vectors, the other the shared map; both number from the same start.
    struct World {
      std::vector<std::unique_ptr<Tool>> tools;
      PDF_TOOL::Old2NewVector vector;
      bool published = false;
      std::shared_ptr<PDF_TOOL::ObjectNumbering> shared;
    } worlds[2];
    for (World& w : worlds)
      for (int i = 0; i < 2; ++i) {
        w.tools.push_back(std::make_unique<Tool>(pdf));
        ASSERT_EQ(w.tools.back()->tool.init(), 0);
        w.tools.back()->tool.setAnnotsEnable(PDF_TOOL_ANNOTS_ALL);
        w.tools.back()->tool.setAcroFormsEnable(PDF_TOOL_FORMS_ALL);
      }
    int32_t start = 100;
    for (const Step& s : kSteps) {
      // A file of fewer pages takes them in turn.
      const int page = (s.page - 1) % worlds[0].tools[0]->tool.getPageCount() + 1;
      SCOPED_TRACE(std::to_string(s.tool) + " page " + std::to_string(page));
      std::string texts[2];
      std::map<PDF_TOOL::ObjectKey, std::string> copied[2];
      PDF_TOOL::Old2NewVector after[2];
      for (int k = 0; k < 2; ++k) {
        World& w = worlds[k];
        PDF_TOOL::CPDFToolPage& t = w.tools[s.tool]->tool;
        if (k == 0 && w.published) t.setOld2NewObjectVector(w.vector);
        if (k == 1 && w.shared) t.takeNumbering(w.shared);
        ASSERT_EQ(t.setPageNo(page), 0);
        t.copiedObjects.clear();
        ASSERT_EQ(t.setStartObjNo(start), 0);
        std::string* res = nullptr;
        ASSERT_EQ(t.getPageRes(&res, 99), 0);
        texts[k] = *res;
        copied[k] = t.copiedObjects;
        after[k] = t.getOld2NewObjectVector();
        if (!s.publish) continue;
        if (k == 0) w.vector = after[k], w.published = true;
        else t.publishNumbering(w.shared);
      }
      EXPECT_EQ(texts[0], texts[1]);
      EXPECT_EQ(copied[0], copied[1]);
      EXPECT_EQ(after[0], after[1]);
      start += static_cast<int32_t>(copied[0].size()) + 10;
    }
    // The shared map is the vector as a map, the known number first.
    std::map<PDF_TOOL::ObjectKey, PDF_TOOL::ObjectKey> expected;
    for (const auto& e : worlds[0].vector) expected.emplace(e);
    EXPECT_EQ(worlds[1].shared->pairs, expected);
  }
}

}  // namespace

// A page that fails once some of its objects are numbered (its text annotation does not copy
// soundly) is not written; the pages after it are. The numbering the tool hands on knows only
// written copies, each number for one object, so the shared font of the last page is its copy.
TEST(PageCopy, AFailedPageLeavesNoNumbersBehind) {
  Tool t(prtest::readFile(prtest::dataPath("failing/page_fails.pdf")));
  ASSERT_EQ(t.tool.init(), 0);
  t.tool.setAnnotsEnable(PDF_TOOL_ANNOTS_ALL);
  std::shared_ptr<PDF_TOOL::ObjectNumbering> numbering;
  std::map<PDF_TOOL::ObjectKey, std::string> written;  // as a writer would hold them
  std::string lastResources;
  int32_t next = 100;
  for (int page = 1; page <= 4; ++page) {
    SCOPED_TRACE(page);
    if (numbering) t.tool.takeNumbering(numbering);
    ASSERT_EQ(t.tool.setPageNo(page), 0);
    const int rc = t.tool.setStartObjNo(next);
    if (page == 2) {
      // Nothing is reserved, as the writer reserves after a copy that worked.
      EXPECT_EQ(rc, 8001);
      continue;
    }
    ASSERT_EQ(rc, 0);
    std::string* res = nullptr;
    ASSERT_EQ(t.tool.getPageRes(&res, 99), 0);
    lastResources = *res;
    for (const auto& [key, text] : t.tool.copiedObjects) {
      if (text.empty()) continue;
      EXPECT_TRUE(written.emplace(key, text).second) << "written twice: " << key.first;
    }
    next += static_cast<int32_t>(t.tool.copiedObjects.size() + t.tool.getDestVector().size());
    t.tool.publishNumbering(numbering);
  }
  ASSERT_TRUE(numbering);
  std::set<PDF_TOOL::ObjectKey> targets;
  for (const auto& [from, to] : numbering->pairs) {
    EXPECT_TRUE(written.count(to)) << from.first << " -> unwritten " << to.first;
    EXPECT_TRUE(targets.insert(to).second) << "two objects as " << to.first;
  }
  const PDF_TOOL::ObjectKey courier = numbering->pairs.at({50, 0});
  EXPECT_NE(written[courier].find("/Courier"), std::string::npos) << written[courier];
  EXPECT_NE(lastResources.find(std::to_string(courier.first) + " 0 R"), std::string::npos) << lastResources;
  // The vector gives the same.
  for (const auto& [from, to] : t.tool.getOld2NewObjectVector())
    EXPECT_TRUE(written.count(to)) << from.first << " -> unwritten " << to.first;
}
