// The document structure: pages and boxes against pdfinfo, information against pdfinfo,
// outlines against mutool, attachments against pdfdetach, and the hostile trees.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>

#include "test_support.h"

using namespace pstest;

namespace {

std::string structurePath(const std::string& name) { return dataPath("structure/" + name); }

// A document opened with options, begun with a password.
struct BegunDoc {
  std::unique_ptr<std::istringstream> in;
  PdfDocTD* doc = nullptr;
  int32_t openRc = -1, beginRc = -1, encrypted = 0;
  BegunDoc(const std::string& bytes, uint32_t flags, const char* password = nullptr, int32_t byteOrder = 0)
      : in(std::make_unique<std::istringstream>(bytes)) {
    PdfOpenOptTD o{};
    o.flags = flags;
    std::strcpy(o.codeSetName, "UTF-16");
    std::strcpy(o.languageName, "Japanese");
    o.byteOrder = byteOrder;
    openRc = Pdf_FileOpen(in.get(), &doc, &o, &encrypted);
    if (openRc == 0 || (openRc >= 3100 && openRc < 3200)) beginRc = Pdf_FileBegin(doc, password);
  }
  ~BegunDoc() {
    if (doc) {
      Pdf_FileEnd(doc);
      Pdf_FileClose(doc);
    }
  }
};

// A file with a classic table over the given objects.
std::string buildPdf(const std::map<int, std::string>& objects, const std::string& trailer = "/Root 1 0 R",
                     const std::string& head = "%PDF-1.4\n") {
  std::string out = head;
  std::map<int, size_t> at;
  for (const auto& [n, body] : objects) {
    at[n] = out.size();
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  char line[32];
  for (int n = 1; n < size; ++n) {
    if (at.count(n)) std::snprintf(line, sizeof line, "%010zu 00000 n \n", at[n]);
    else std::snprintf(line, sizeof line, "0000000000 65535 f \n");
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return out;
}

std::string utf8ToUtf16le(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    int n;
    if (c < 0x80) cp = c, n = 1;
    else if (c < 0xE0) cp = c & 0x1F, n = 2;
    else if (c < 0xF0) cp = c & 0x0F, n = 3;
    else cp = c & 0x07, n = 4;
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    auto unit = [&out](uint32_t u) {
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    };
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::string utf16Field(const char* field, size_t size) {
  size_t n = 0;
  while (n + 1 < size && (field[n] || field[n + 1])) n += 2;
  return std::string(field, n);
}

// "Key:   value" lines of pdfinfo.
std::map<std::string, std::string> pdfinfoFields(const std::string& path) {
  std::map<std::string, std::string> out;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t v = colon + 1;
    while (v < line.size() && line[v] == ' ') ++v;
    out.emplace(line.substr(0, colon), line.substr(v));
  }
  return out;
}

}  // namespace

// Page count as qpdf counts, boxes and rotation as pdfinfo reads them: inherited boxes,
// an indirect /Kids array and box, degenerate boxes, rotations 90 180 270 -90 45.
TEST(Structure, PagesAndBoxesAgreeWithPdfinfo) {
  const std::string bytes = readFile(structurePath("pages.pdf"));
  const int32_t npages = std::stoi(readFile(structurePath("pages.npages")));
  for (uint32_t flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    BegunDoc d(bytes, flags);
    ASSERT_EQ(d.beginRc, 0);
    int32_t count = 0;
    EXPECT_EQ(Pdf_GetPageCount(d.doc, &count), 0);
    EXPECT_EQ(count, npages);
    EXPECT_EQ(d.doc->pageTable.empty(), flags == 0);  // walked at begin only with bit 0
    std::istringstream in(readFile(structurePath("pages.box")));
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
      int page = 0;
      char what[16] = {};
      float v[4];
      int rot = 0;
      if (std::sscanf(line.c_str(), "Page %d rot: %d", &page, &rot) == 2) {
        PdfPageInfoTD p{};
        ASSERT_EQ(Pdf_GetPaperInfo(d.doc, page, &p), 0);
        EXPECT_EQ(((p.rotation % 360) + 360) % 360, rot) << page;
        EXPECT_EQ(p.portrait, (p.rotation / 90) % 2 == 0 ? 1 : 0);
        ++checked;
        continue;
      }
      if (std::sscanf(line.c_str(), "Page %d %15[A-Za-z]: %f %f %f %f", &page, what, &v[0], &v[1], &v[2], &v[3]) != 6)
        continue;
      PdfPageInfoTD p{};
      ASSERT_EQ(Pdf_GetPaperInfo(d.doc, page, &p), 0);
      const std::string w = what;
      const float* b = w == "MediaBox" ? p.mediaBox : w == "CropBox" ? p.cropBox : w == "BleedBox" ? p.bleedBox
                     : w == "TrimBox" ? p.trimBox : p.artBox;
      // Handed out top first: y1 and y2 exchanged.
      EXPECT_NEAR(b[0], v[0], 0.01) << page << w;
      EXPECT_NEAR(b[3], v[1], 0.01) << page << w;
      EXPECT_NEAR(b[2], v[2], 0.01) << page << w;
      EXPECT_NEAR(b[1], v[3], 0.01) << page << w;
      if (w == "CropBox") {
        const bool portrait = p.portrait;
        EXPECT_FLOAT_EQ(p.visibleBox[portrait ? 0 : 1], v[0]);
        EXPECT_FLOAT_EQ(p.visibleBox[portrait ? 2 : 3], v[2]);
      }
      ++checked;
    }
    EXPECT_EQ(checked, 7 * 6);
    PdfPageInfoTD untouched{};
    untouched.rotation = 77;
    EXPECT_EQ(Pdf_GetPaperInfo(d.doc, 0, &untouched), PDF_NONE);
    EXPECT_EQ(Pdf_GetPaperInfo(d.doc, npages + 1, &untouched), PDF_NONE);
    EXPECT_EQ(untouched.rotation, 77);
  }
}

// Degenerate boxes: a page whose media box and the root's are empty gets US Letter; a
// page without any parent keeps its own. The paper text of the information record.
TEST(Structure, DefaultBoxesAndPaperText) {
  struct Case {
    std::string root, page;
    bool pageHasParent;
    const char* paper;
    float mediaX2, mediaY1;
  };
  const Case kCases[] = {
      {"/MediaBox [0 0 0 0]", "/MediaBox [0 0 0 0]", true, "", 612, 792},
      {"/CropBox [0 0 0 0] /MediaBox [0 0 595 842]", "", true, "209.90 mm X 297.04 mm", 595, 842},
      {"/CropBox [0 0 0 0] /MediaBox [0 0 595 842] /Rotate 90", "", true, "297.04 mm X 209.90 mm", 595, 842},
      {"", "/MediaBox [0 0 0 0]", false, "", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.root + " | " + c.page);
    const std::string parent = c.pageHasParent ? "/Parent 2 0 R " : "";
    const std::string pdf = buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.root + " >>"},
                                      {3, "<< /Type /Page " + parent + c.page + " >>"}});
    BegunDoc d(pdf, 0);
    ASSERT_EQ(d.beginRc, 0);
    PdfInfoTD info;
    EXPECT_EQ(Pdf_GetInfoDic(d.doc, &info), 0);
    EXPECT_STREQ(info.paperSize, c.paper);
    PdfPageInfoTD p{};
    ASSERT_EQ(Pdf_GetPaperInfo(d.doc, 1, &p), 0);
    EXPECT_FLOAT_EQ(p.mediaBox[2], c.mediaX2);
    EXPECT_FLOAT_EQ(p.mediaBox[1], c.mediaY1);  // top first
    if (c.mediaX2 == 612) {
      const float visible[4] = {0, 0, 612, 792};
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p.visibleBox[i], visible[i]);
    }
  }
}

// Information fields as pdfinfo reads them (UTF-16 here), also encrypted and from a
// direct dictionary in the trailer; dates as the raw text, laid out; a long text cut on
// a whole character.
TEST(Structure, InformationAgreesWithPdfinfo) {
  const struct {
    const char* name;
    const char* password;
  } kFiles[] = {{"info", nullptr}, {"info_rc4", "user"}, {"info_aes256", "user"}, {"info_direct", nullptr}};
  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.name);
    BegunDoc d(readFile(structurePath(std::string(f.name) + ".pdf")), 0, f.password);
    if (f.password) {
      EXPECT_EQ(d.encrypted, 1);
      EXPECT_EQ(Pdf_SetSourcePassword(d.doc, f.password) >= 2, true);
      d.beginRc = Pdf_FileBegin(d.doc, f.password);
    }
    ASSERT_EQ(d.beginRc, 0);
    PdfInfoTD info;
    ASSERT_EQ(Pdf_GetInfoDic(d.doc, &info), 0);
    const auto oracle = pdfinfoFields(structurePath(std::string(f.name) + ".info"));
    const auto raw = pdfinfoFields(structurePath(std::string(f.name) + ".dates"));
    const struct {
      const char* key;
      const char* field;
      size_t size;
    } kFields[] = {{"Title", info.title, sizeof info.title},       {"Author", info.author, sizeof info.author},
                   {"Subject", info.subject, sizeof info.subject}, {"Keywords", info.keywords, sizeof info.keywords},
                   {"Creator", info.creator, sizeof info.creator}, {"Producer", info.producer, sizeof info.producer}};
    int present = 0;
    for (const auto& k : kFields) {
      const std::string got = utf16Field(k.field, k.size);
      auto it = oracle.find(k.key);
      if (it == oracle.end()) {
        EXPECT_TRUE(got.empty()) << k.key;
        continue;
      }
      ++present;
      std::string want = utf8ToUtf16le(it->second);
      if (want.size() > 254) want.resize(254);  // 127 whole units
      EXPECT_EQ(got, want) << k.key;
    }
    EXPECT_GE(present, 2);
    for (const auto& [key, field] : {std::pair<const char*, const char*>{"CreationDate", info.creationDate},
                                     {"ModDate", info.modDate}}) {
      auto it = raw.find(key);
      if (it == raw.end()) continue;
      // D:YYYYMMDDHHmmSS... becomes YYYY/MM/DD HH:mm:SS.
      const std::string r = it->second.substr(2);
      const std::string want = r.substr(0, 4) + "/" + r.substr(4, 2) + "/" + r.substr(6, 2) + " " + r.substr(8, 2) +
                               ":" + r.substr(10, 2) + ":" + r.substr(12, 2);
      EXPECT_EQ(std::string(field), want) << key;
    }
    EXPECT_EQ(info.permissions, f.password ? d.doc->security.P : 0);
  }
}

// Texts cut to 254 bytes end on a whole UTF-16 unit and never inside a surrogate pair.
TEST(Structure, LongTextsCutOnWholeCharacters) {
  std::string pairs = "<FEFF";
  for (int i = 0; i < 200; ++i) pairs += "D83DDE00";  // U+1F600, four bytes each
  pairs += ">";
  const std::string pdf = buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                    {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                                    {4, "<< /Title " + pairs + " /Subject (" + std::string(300, 'x') + ") >>"}},
                                   "/Root 1 0 R /Info 4 0 R");
  BegunDoc d(pdf, 0);
  PdfInfoTD info;
  ASSERT_EQ(Pdf_GetInfoDic(d.doc, &info), 0);
  const std::string title = utf16Field(info.title, sizeof info.title);
  EXPECT_EQ(title.size(), 252u);  // 63 pairs: the 64th would be split
  EXPECT_EQ(static_cast<unsigned char>(title[title.size() - 1]), 0xDE);
  EXPECT_EQ(utf16Field(info.subject, sizeof info.subject), utf8ToUtf16le(std::string(127, 'x')));
}
