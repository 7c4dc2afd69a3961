// The document structure: pages and boxes against pdfinfo, information against pdfinfo,
// outlines against mutool, attachments against pdfdetach, and the hostile trees.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>

#include "fptest/cpu_time.h"
#include "charconv/charconv.h"
#include "forms.h"
#include "test_support.h"

using namespace pstest;

namespace {

std::string structurePath(const std::string& name) { return dataPath("structure/" + name); }

// A document opened with options, begun with a password.
struct BegunDoc {
  // The document reads through a plain pointer to this stream. The destructor's body closes the
  // document before the members go, so the stream outlives it.
  std::unique_ptr<std::istringstream> in;
  PdfDocTD* doc = nullptr;
  // A beginRc of -1 means that Pdf_FileBegin was not called, because opening gave a code outside
  // those accepted below.
  int32_t openRc = -1, beginRc = -1, encrypted = 0;
  BegunDoc(const std::string& bytes, uint32_t flags, const char* password = nullptr, int32_t byteOrder = 0)
      : in(std::make_unique<std::istringstream>(bytes)) {
    PdfOpenOptTD o{};
    o.flags = flags;
    // Sets the form in which texts are handed out. With byteOrder 0 they come low byte first,
    // which is why the tests compare with utf8ToUtf16le.
    std::strcpy(o.codeSetName, "UTF-16");
    std::strcpy(o.languageName, "Japanese");
    o.byteOrder = byteOrder;
    openRc = Pdf_FileOpen(in.get(), &doc, &o, &encrypted);
    // Codes 3100 to 3199 come with a document that can still be begun; any other non-zero code
    // stops here.
    if (openRc == 0 || (openRc >= 3100 && openRc < 3200)) beginRc = Pdf_FileBegin(doc, password);
  }
  ~BegunDoc() {
    // doc stays null when opening gave none. Otherwise it is ended and then closed, also when the
    // begin was refused.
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
    // Taken before the object's header is written: the table must point at the "N 0 obj" itself.
    at[n] = out.size();
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  // The highest number plus one, not the count of objects. Objects 1, 2 and 4 give 5, and number 3
  // gets a free entry in the loop below.
  const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  char line[32];
  for (int n = 1; n < size; ++n) {
    // Each entry is exactly 20 bytes, ten digits of offset, five of generation, the letter, blanks
    // and line feed, because a classic table is indexed by entry length.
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
    // The first byte gives the length of the sequence. The input must be valid UTF-8, as nothing
    // here rejects a stray continuation byte.
    if (c < 0x80) cp = c, n = 1;
    else if (c < 0xE0) cp = c & 0x1F, n = 2;
    else if (c < 0xF0) cp = c & 0x0F, n = 3;
    else cp = c & 0x07, n = 4;
    // Each further byte adds six bits: E3 81 82 gives 3, then 0xC1, then 0x3042. The bound on i +
    // k keeps a sequence cut off at the end from reading past the string.
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    auto unit = [&out](uint32_t u) {
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    };
    if (cp >= 0x10000) {
      // A surrogate pair: for U+1F600 the rest is 0xF600, so the units are D800 + 3D and DC00 +
      // 200, written as 3D D8 00 DE.
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::string utf16Field(const char* field, size_t size) {
  // Steps by whole units, since a single zero byte is just the high half of an ASCII letter. Stops
  // at a zero unit or at the end of the field, so a field without terminator is not overrun.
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
    // The first colon ends the key, so a value may hold colons itself, as a time does.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t v = colon + 1;
    while (v < line.size() && line[v] == ' ') ++v;
    // emplace keeps the first value when a key comes twice.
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
  // With 0 the count and the boxes must be found without the page table; with 1 the tree has been
  // walked at begin. Both ways must give the same answers.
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
        // Brings a negative rotation into 0 to 359: -90 becomes 270, the form in which pdfinfo
        // prints it.
        EXPECT_EQ(((p.rotation % 360) + 360) % 360, rot) << page;
        // Whole quarter turns decide: 0, 180 and also 45 (45 / 90 is 0) are portrait; 90, 270 and
        // -90 are not.
        EXPECT_EQ(p.portrait, (p.rotation / 90) % 2 == 0 ? 1 : 0);
        ++checked;
        continue;
      }
      // Fifteen letters and the zero fill what exactly. Lines that do not give all six values,
      // such as the general ones of pdfinfo, are skipped.
      if (std::sscanf(line.c_str(), "Page %d %15[A-Za-z]: %f %f %f %f", &page, what, &v[0], &v[1], &v[2], &v[3]) != 6)
        continue;
      PdfPageInfoTD p{};
      ASSERT_EQ(Pdf_GetPaperInfo(d.doc, page, &p), 0);
      const std::string w = what;
      const float* b = w == "MediaBox" ? p.mediaBox : w == "CropBox" ? p.cropBox : w == "BleedBox" ? p.bleedBox
                     : w == "TrimBox" ? p.trimBox : p.artBox;
      // Handed out top first: y1 and y2 exchanged.
      EXPECT_NEAR(b[0], v[0], 0.01) << page << w;
      // pdfinfo prints x1 y1 x2 y2, while the record holds x1 y2 x2 y1, so index 3 is compared
      // with the second number and index 1 with the fourth.
      EXPECT_NEAR(b[3], v[1], 0.01) << page << w;
      EXPECT_NEAR(b[2], v[2], 0.01) << page << w;
      EXPECT_NEAR(b[1], v[3], 0.01) << page << w;
      if (w == "CropBox") {
        // On a page turned sideways the horizontal edges of the crop box land in the vertical
        // slots of the visible box, 1 and 3 instead of 0 and 2.
        const bool portrait = p.portrait;
        EXPECT_FLOAT_EQ(p.visibleBox[portrait ? 0 : 1], v[0]);
        EXPECT_FLOAT_EQ(p.visibleBox[portrait ? 2 : 3], v[2]);
      }
      ++checked;
    }
    // Seven pages with five boxes and one rotation each. The count fails if the lines no longer
    // match the patterns above and are silently skipped.
    EXPECT_EQ(checked, 7 * 6);
    // Page numbers start at 1. For 0 and for one past the last page the call gives PDF_NONE and
    // must leave the caller's record alone; the 77 shows it.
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
    // The right edge and the upper edge expected; the upper one is at index 1 of the record.
    float mediaX2, mediaY1;
  };
  // 595 points are 595 * 25.4 / 72 = 209.90 mm. /Rotate 90 swaps the two lengths in the text but
  // not in the media box. The Letter default of the first row reaches the page's boxes, while the
  // paper text stays empty.
  const Case kCases[] = {
      {"/MediaBox [0 0 0 0]", "/MediaBox [0 0 0 0]", true, "", 612, 792},
      {"/CropBox [0 0 0 0] /MediaBox [0 0 595 842]", "", true, "209.90 mm X 297.04 mm", 595, 842},
      {"/CropBox [0 0 0 0] /MediaBox [0 0 595 842] /Rotate 90", "", true, "297.04 mm X 209.90 mm", 595, 842},
      {"", "/MediaBox [0 0 0 0]", false, "", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.root + " | " + c.page);
    // The root's /Kids names the page in every row; without /Parent the page is found but has
    // nothing to inherit from.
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
    // For the Letter default the visible box is filled in too.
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
      // The constructor has already tried this password. Here the same is done in two steps,
      // storing and beginning again; a result of 2 or more means that the password opens the
      // document.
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
      // Kept beside the pointer, because through a const char* the size of the array is lost.
      size_t size;
    } kFields[] = {{"Title", info.title, sizeof info.title},       {"Author", info.author, sizeof info.author},
                   {"Subject", info.subject, sizeof info.subject}, {"Keywords", info.keywords, sizeof info.keywords},
                   {"Creator", info.creator, sizeof info.creator}, {"Producer", info.producer, sizeof info.producer}};
    int present = 0;
    for (const auto& k : kFields) {
      const std::string got = utf16Field(k.field, k.size);
      auto it = oracle.find(k.key);
      if (it == oracle.end()) {
        // What pdfinfo does not list must be empty, not left with bytes of another field.
        EXPECT_TRUE(got.empty()) << k.key;
        continue;
      }
      ++present;
      std::string want = utf8ToUtf16le(it->second);
      // The expected text is cut like the field: at most 254 bytes, 127 units of two bytes.
      if (want.size() > 254) want.resize(254);  // 127 whole units
      EXPECT_EQ(got, want) << k.key;
    }
    // At least two fields must have been compared, or a wrong oracle file would pass unseen.
    EXPECT_GE(present, 2);
    for (const auto& [key, field] : {std::pair<const char*, const char*>{"CreationDate", info.creationDate},
                                     {"ModDate", info.modDate}}) {
      auto it = raw.find(key);
      if (it == raw.end()) continue;
      // D:YYYYMMDDHHmmSS... becomes YYYY/MM/DD HH:mm:SS.
      const std::string r = it->second.substr(2);
      // Offsets count from behind "D:": year at 0, month 4, day 6, hour 8, minute 10, second 12.
      // So 20070115123045 becomes 2007/01/15 12:30:45, and a time zone behind it is dropped.
      const std::string want = r.substr(0, 4) + "/" + r.substr(4, 2) + "/" + r.substr(6, 2) + " " + r.substr(8, 2) +
                               ":" + r.substr(10, 2) + ":" + r.substr(12, 2);
      EXPECT_EQ(std::string(field), want) << key;
    }
    // An encrypted file reports the /P of its security dictionary, an open one 0.
    EXPECT_EQ(info.permissions, f.password ? d.doc->security.P : 0);
  }
}

// Texts cut to 254 bytes end on a whole UTF-16 unit and never inside a surrogate pair.
TEST(Structure, LongTextsCutOnWholeCharacters) {
  std::string pairs = "<FEFF";
  // 800 bytes of text, well beyond the field.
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
  // Low byte first, the second half of the pair, DE00, is stored as 00 DE. A last byte of DE means
  // the text ends behind a whole pair and not behind D83D.
  EXPECT_EQ(static_cast<unsigned char>(title[title.size() - 1]), 0xDE);
  // Plain letters have no pairs to respect, so the full 127 units are used.
  EXPECT_EQ(utf16Field(info.subject, sizeof info.subject), utf8ToUtf16le(std::string(127, 'x')));
}

namespace {

// Takes any UTF-8, in spite of the name; other tests pass it Japanese text.
std::string ascii16(const std::string& s) { return utf8ToUtf16le(s); }

std::string bufferText(const PdfBufferTD& b) {
  // A null block gives an empty string, so an absent text can be compared like any other.
  return b.data ? std::string(reinterpret_cast<const char*>(b.data), static_cast<size_t>(b.length)) : std::string();
}

struct MutoolLine {
  // '|' is an item without children, '-' one that is open; another mark stands for a closed one.
  char mark;
  int level;
  std::string title, target;
};

std::vector<MutoolLine> readMutoolOutline(const std::string& path) {
  std::vector<MutoolLine> out;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 3) continue;
    // The level starts at -1 and each tab adds one, so an item behind a single tab is at level 0.
    MutoolLine m{line[0], -1, "", ""};
    size_t i = 1;
    while (i < line.size() && line[i] == '\t') ++i, ++m.level;
    // i stands on the opening quotation mark, so the search for the closing one starts behind it.
    // A title must not contain a quotation mark itself.
    const size_t close = line.find('"', i + 1);
    m.title = line.substr(i + 1, close - i - 1);
    // Skips the closing mark and the one separator behind it.
    m.target = line.substr(close + 2);
    out.push_back(m);
  }
  return out;
}

// Counts how many ancestors are items themselves. The outline's root is not in the list, so the
// climb ends there: an item under 21, which hangs from the root, has level 1.
int levelOf(PdfDocTD* doc, const PdfOutlineTD& o) {
  int level = 0;
  int32_t parent = o.parent;
  for (int guard = 0; guard < 100; ++guard) {
    const PdfOutlineTD* p = nullptr;
    for (const PdfOutlineTD& x : doc->outlines)
      if (x.objectNumber == parent) p = &x;
    if (!p) return level;
    ++level;
    parent = p->parent;
  }
  // After 100 steps the parents are taken for a loop, and -1 matches no level of the file.
  return -1;
}

}  // namespace

// Titles, levels, open state and destinations as mutool shows them; named destinations
// through two levels of /Kids; actions with /Next chains (one of them a cycle).
TEST(Structure, OutlinesAgreeWithMutool) {
  BegunDoc d(readFile(structurePath("outline.pdf")), 1);
  ASSERT_EQ(d.beginRc, 0);
  const auto lines = readMutoolOutline(structurePath("outline.mutool"));
  int32_t count = -1;
  ASSERT_EQ(Pdf_GetOutlineCount(d.doc, &count), 0);
  ASSERT_EQ(count, 7);
  ASSERT_EQ(Pdf_GetOutlineCount(d.doc, &count), 0);  // asking again changes nothing
  // The items are kept in the order in which mutool prints them, so index i of one is line i of
  // the other.
  ASSERT_EQ(count, static_cast<int32_t>(lines.size()));
  for (int32_t i = 0; i < count; ++i) {
    PdfOutlineTD o;
    ASSERT_EQ(Pdf_GetOutline(d.doc, &o, i), 0);
    const MutoolLine& m = lines[i];
    SCOPED_TRACE(m.title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(o.title), o.titleLength), utf8ToUtf16le(m.title));
    EXPECT_EQ(levelOf(d.doc, o), m.level);
    EXPECT_EQ(o.children != nullptr, m.mark != '|');
    if (m.mark != '|') {
      EXPECT_EQ(o.open, m.mark == '-' ? 1 : 0);
    }
    // An item reaches its page either through a go-to action (type 1) or through its own /Dest;
    // the other record is then not the one to compare.
    const PdfDestinationTD& dest = o.action.type == 1 ? o.action.dest : o.dest;
    int page = 0;
    float a = 0, b = 0, c = 0, e = 0;
    if (std::sscanf(m.target.c_str(), "#page=%d", &page) == 1) {
      EXPECT_EQ(dest.page, page);
    }
    // The %*d is read but not counted, so 4 means that all four numbers were found. They are left,
    // bottom, width and height, while the record holds edges: right is a + c and top is b + e.
    if (std::sscanf(m.target.c_str(), "#page=%*d&viewrect=%f,%f,%f,%f", &a, &b, &c, &e) == 4) {
      EXPECT_EQ(dest.kind, 5);
      EXPECT_FLOAT_EQ(dest.left, a);
      EXPECT_FLOAT_EQ(dest.bottom, b);
      EXPECT_FLOAT_EQ(dest.right, a + c);
      EXPECT_FLOAT_EQ(dest.top, b + e);
    } else if (std::sscanf(m.target.c_str(), "#page=%*d&view=FitH,%f", &a) == 1) {
      EXPECT_EQ(dest.kind, 3);
      // mutool measures from the top of the page and PDF from the bottom. The pages are 842 high,
      // so the value is turned over.
      EXPECT_FLOAT_EQ(dest.top, 842 - a);
    } else if (std::sscanf(m.target.c_str(), "#page=%*d&view=FitBV,%f", &a) == 1) {
      EXPECT_EQ(dest.kind, 8);
      EXPECT_FLOAT_EQ(dest.left, a);
    } else if (m.target.find("view=Fit") != std::string::npos) {
      // "view=Fit" is also part of the FitH and FitBV targets, so this branch has to come after
      // theirs.
      EXPECT_EQ(dest.kind, 2);
    } else if (std::sscanf(m.target.c_str(), "#page=%*d&zoom=%*f,nan,%f", &a) == 1) {
      EXPECT_EQ(dest.kind, 1);
      // The left value is printed as nan because the file leaves it null; only the top is
      // compared.
      EXPECT_FLOAT_EQ(dest.top, 842 - a);
    } else if (m.target.rfind("http", 0) == 0) {
      EXPECT_EQ(o.action.type, 6);
      EXPECT_EQ(bufferText(o.action.target), ascii16(m.target));
    }
  }
  // What mutool does not show, as the file holds it.
  PdfOutlineTD o;
  // Asks by object number, where Pdf_GetOutline asks by index.
  ASSERT_EQ(Pdf_GetOutlineContent(d.doc, &o, 21), 0);
  EXPECT_FLOAT_EQ(o.colour[2], 0.5f);
  EXPECT_EQ(o.flags, 2);
  ASSERT_NE(o.children, nullptr);
  EXPECT_EQ(*o.children, (std::vector<int32_t>{22, 23}));
  EXPECT_FLOAT_EQ(o.dest.left, 0);  // XYZ null leaves it
  ASSERT_EQ(Pdf_GetOutlineContent(d.doc, &o, 24), 0);
  EXPECT_EQ(o.dest.kind, 7);  // (named.deep): two levels of /Kids, a dictionary with /D
  EXPECT_EQ(o.dest.page, 3);
  EXPECT_FLOAT_EQ(o.dest.top, 600);
  ASSERT_EQ(Pdf_GetOutlineContent(d.doc, &o, 26), 0);  // URI, then Named, then a script whose /Next is the Named again
  ASSERT_EQ(o.action.next.size(), 1u);
  EXPECT_EQ(o.action.next[0].type, 11);
  EXPECT_EQ(bufferText(o.action.next[0].target), ascii16("NextPage"));
  ASSERT_EQ(o.action.next[0].next.size(), 1u);
  EXPECT_EQ(o.action.next[0].next[0].type, 15);
  EXPECT_EQ(bufferText(o.action.next[0].next[0].javaScript), "app.alert(1);");
  // The script's /Next leads back to the Named action, which is already in this chain. The chain
  // is cut there instead of being built without end.
  EXPECT_TRUE(o.action.next[0].next[0].next.empty());
  ASSERT_EQ(Pdf_GetOutlineContent(d.doc, &o, 27), 0);  // GoTo with /Next [Launch Hide]
  // An array in /Next gives actions side by side in one list; a chain nests them one inside the
  // other.
  ASSERT_EQ(o.action.next.size(), 2u);
  const PdfActionTD& launch = o.action.next[0];
  EXPECT_EQ(launch.type, 4);
  EXPECT_EQ(bufferText(launch.target), ascii16("C:/docs/a.pdf"));
  EXPECT_EQ(launch.newWindow, 1);
  // The Windows launch parameters stay plain bytes, unlike the target above, which is converted to
  // UTF-16.
  EXPECT_EQ(launch.win.file, "a.pdf");
  EXPECT_EQ(launch.win.directory, "C:\\docs");
  EXPECT_EQ(launch.win.parameters, "-x");
  EXPECT_EQ(o.action.next[1].type, 10);
  // The file says false; a record starts with 1, so this 0 was really read.
  EXPECT_EQ(o.action.next[1].hide, 0);
  PdfRefTD ref = {0, 0};
  Pdf_FindNamedDestination(d.doc, "alpha", ref);
  EXPECT_EQ(ref.objectNumber, 0);  // written in place, no object
  PdfOutlineTD unchanged;
  // An index equal to the count and an unknown object number both return 0. The caller learns of
  // the miss only from the record staying as it was, which the 99 shows.
  unchanged.flags = 99;
  EXPECT_EQ(Pdf_GetOutline(d.doc, &unchanged, count), 0);
  EXPECT_EQ(unchanged.flags, 99);
  unchanged.flags = 99;
  EXPECT_EQ(Pdf_GetOutlineContent(d.doc, &unchanged, 9999), 0);
  EXPECT_EQ(unchanged.flags, 99);
}

// Without option bit 0 no outline is read; named destinations come on first use.
TEST(Structure, NamedDestinationsOnFirstUseWithoutTheWalk) {
  BegunDoc d(readFile(structurePath("outline.pdf")), 0);
  ASSERT_EQ(d.beginRc, 0);
  int32_t count = -1;
  EXPECT_EQ(Pdf_GetOutlineCount(d.doc, &count), 0);
  EXPECT_EQ(count, 0);
  // Still empty after the begin; the search below fills it.
  EXPECT_TRUE(d.doc->destinationRefs.empty());
  PdfRefTD ref = {0, 0};
  Pdf_FindNamedDestination(d.doc, "named.deep", ref);
  EXPECT_EQ(ref.objectNumber, 45);
  EXPECT_EQ(d.doc->dictDestinations.count("olddest"), 1u);  // /Dests is read whatever the bit
  // The count is checked first, as operator[] would add a missing name.
  EXPECT_EQ(d.doc->dictDestinations["olddest"].page, 2);
}

TEST(Structure, AdditionalActionsBaseUriAndHeaderComment) {
  const std::string bytes = readFile(structurePath("outline.pdf"));
  BegunDoc d(bytes, 0);
  ASSERT_EQ(d.beginRc, 0);
  auto* open = Pdf_GetPDFFileOpenAction(d.doc);
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(open->size(), 2u);
  // Points into the list the document keeps, so it must not be used after the document is closed.
  std::map<std::string, const PdfActionTD*> byTrigger;
  for (const PdfNamedActionTD& n : *open) byTrigger[n.trigger] = &n.action;
  // A missing trigger would make operator[] below give a null pointer, so both are required first.
  ASSERT_TRUE(byTrigger.count("WC") && byTrigger.count("DP"));
  EXPECT_EQ(byTrigger["WC"]->type, 15);
  EXPECT_EQ(bufferText(byTrigger["WC"]->javaScript), "this.print();");
  EXPECT_EQ(bufferText(byTrigger["DP"]->target), ascii16("Print"));
  // The same pointer: the list is read once and then handed out again.
  EXPECT_EQ(Pdf_GetPDFFileOpenAction(d.doc), open);
  auto* page1 = Pdf_GetSpecifyPageActions(d.doc, 1);
  ASSERT_NE(page1, nullptr);
  ASSERT_EQ(page1->size(), 2u);
  EXPECT_EQ((*page1)[0].trigger, "O");
  EXPECT_EQ(bufferText((*page1)[0].action.target), ascii16("http://example.com/open"));
  EXPECT_EQ((*page1)[1].action.type, 11);
  // Asked twice, because the second answer may come from what the first one stored; a page without
  // actions must give null both times.
  EXPECT_EQ(Pdf_GetSpecifyPageActions(d.doc, 2), nullptr);
  EXPECT_EQ(Pdf_GetSpecifyPageActions(d.doc, 2), nullptr);
  EXPECT_EQ(Pdf_GetSpecifyPageActions(d.doc, 99), nullptr);

  // The base URI as qpdf's JSON shows it.
  const std::string json = readFile(structurePath("outline.json"));
  const size_t at = json.find("\"/Base\": \"u:");
  ASSERT_NE(at, std::string::npos);
  // 12 is the length of the text searched for, so the value runs from there to the next quotation
  // mark.
  const std::string base = json.substr(at + 12, json.find('"', at + 12) - at - 12);
  int32_t length = -1;
  const char* uri = Pdf_GetBaseURI(d.doc, &length);
  ASSERT_NE(uri, nullptr);
  EXPECT_EQ(std::string(uri, length), base);

  // The comment block is the file's bytes from the first "%" after the header line to
  // the first object.
  const std::string block = bytes.substr(9, bytes.find("1 0 obj") - 9);
  std::istream* s = d.in.get();
  int32_t n = -1;
  // The size is asked first, then a buffer of at least that size is filled by the next call.
  ASSERT_EQ(Pdf_CheckHeaderComment(&s, &n), 0);
  EXPECT_EQ(n, static_cast<int32_t>(block.size()));
  std::vector<char> buffer(block.size() + 4, 'x');
  ASSERT_EQ(Pdf_GetHeaderComment(reinterpret_cast<std::istream**>(d.doc), buffer.data(), n), 0);  // a handle serves
  EXPECT_EQ(std::string(buffer.data(), n), block);
  std::ostringstream out;
  ASSERT_EQ(Pdf_GetHeaderCommentStream(&s, &out), 0);
  EXPECT_EQ(out.str(), block);
  EXPECT_EQ(Pdf_GetThumbNailCount(d.doc), PDF_NONE);
  EXPECT_EQ(Pdf_GetThumbNail(d.doc), 0);

  // A file without comment lines and without a digit line after the last "%": 1002.
  std::istringstream plain("%PDF-1.4\n<< >>\n%%EOF\n");
  std::istream* ps = &plain;
  EXPECT_EQ(Pdf_CheckHeaderComment(&ps, &n), PDF_ERR_NOT_FOUND);
  std::istringstream empty("%PDF-1.4\n1 0 obj\n%x\n2 0 obj\n");
  ps = &empty;
  std::ostringstream none;
  EXPECT_EQ(Pdf_GetHeaderCommentStream(&ps, &none), 0);  // "%x\n" before "2 0 obj"
  EXPECT_EQ(none.str(), "%x\n");
  BegunDoc noUri(buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}), 0);
  length = 77;
  EXPECT_EQ(Pdf_GetBaseURI(noUri.doc, &length), nullptr);
  // Without a base URI the length is not written either.
  EXPECT_EQ(length, 77);
  EXPECT_EQ(Pdf_GetPDFFileOpenAction(noUri.doc), nullptr);
}

// Attachments added by qpdf: names (one a UTF-16 key) and bytes as pdfdetach lists and
// saves them; the temporary file made with mkstemp, its path within the capacity.
TEST(Structure, AttachmentsAgreeWithPdfdetach) {
  BegunDoc d(readFile(structurePath("attach.pdf")), 1);
  ASSERT_EQ(d.beginRc, 0);
  PdfEmbedFileListTD list{};
  ASSERT_EQ(Pdf_GetEmbedFilesList(d.doc, &list), 0);
  std::vector<std::string> names;
  std::istringstream in(readFile(structurePath("attach.list")));
  std::string line;
  while (std::getline(in, line))
    if (line.find(": ") != std::string::npos) names.push_back(line.substr(line.find(": ") + 2));
  ASSERT_EQ(list.count, static_cast<int32_t>(names.size()));
  // mkdtemp writes over the six X in place, so this must be an array that can be changed. The
  // blank in the name puts a blank into every path returned below.
  char dir[] = "/tmp/pagescan attach XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const char* old = std::getenv("TMPDIR");
  // Copied, because setenv may invalidate the pointer from getenv. Later old serves just to tell
  // whether the variable was set.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir, 1);
  for (int32_t i = 0; i < list.count; ++i) {
    const PdfEmbedFileNameTD& e = list.entries[i];
    SCOPED_TRACE(names[i]);
    // UCS-2, big-endian, two zero bytes after.
    std::string le = utf8ToUtf16le(names[i]);
    // The list keeps names high byte first, while the file name read from the filespec below comes
    // low byte first; the bytes of each unit are exchanged for this comparison.
    for (size_t k = 0; k + 1 < le.size(); k += 2) std::swap(le[k], le[k + 1]);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(e.name), e.length), le);
    EXPECT_EQ(e.name[e.length], 0);
    EXPECT_EQ(e.name[e.length + 1], 0);
    const std::string want = readFile(structurePath("attach.saved/" + names[i]));
    PdfEmbeddedFileTD file;
    ASSERT_EQ(Pdf_ReadEmbeddedFileSpec(d.doc, &e, file), 0);
    EXPECT_EQ(std::string(file.fileName, static_cast<size_t>(file.nameLength)), utf8ToUtf16le(names[i]));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file.data.data), static_cast<size_t>(file.data.length)), want);
    // The bytes belong to the caller, who frees them in each round.
    Pdf_FreeBuffer(&file.data);
    std::ostringstream out;
    ASSERT_EQ(Pdf_GetEmbedFileStream(d.doc, &e, &out), 0);
    EXPECT_EQ(out.str(), want);
    char path[512];
    ASSERT_EQ(Pdf_GetEmbedFilePath(d.doc, &e, path, sizeof path), 0);
    EXPECT_EQ(std::string(path).rfind(std::string(dir) + "/", 0), 0u);
    EXPECT_EQ(readFile(path), want);
    // The file is the caller's to remove; one left here would make the rmdir at the end fail.
    unlink(path);
    char tiny[8] = "same";
    // Eight bytes cannot hold the path. The text of the caller stays, and no temporary file may
    // remain, which the rmdir at the end proves.
    EXPECT_EQ(Pdf_GetEmbedFilePath(d.doc, &e, tiny, sizeof tiny), PDF_ERR_CREATE_FILE);
    EXPECT_STREQ(tiny, "same");
  }
  // Names compare byte for byte.
  const unsigned char other[] = {0, 'N', 0, 'O', 0, 'T', 0, 'E', 0, 'S'};
  // The cast only suits the type of the field; the entry borrows the array above and owns nothing.
  const PdfEmbedFileNameTD unknown = {const_cast<unsigned char*>(other), sizeof other};
  std::ostringstream out;
  EXPECT_EQ(Pdf_GetEmbedFileStream(d.doc, &unknown, &out), -1);
  char path[512];
  EXPECT_EQ(Pdf_GetEmbedFilePath(d.doc, &unknown, path, sizeof path), -1);
  // Later tests must see the variable as it was: its old value, or not set at all.
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(rmdir(dir), 0);  // nothing left behind
}

namespace {

std::string catalogWith(const std::string& extra) { return "<< /Type /Catalog /Pages 2 0 R " + extra + " >>"; }

// CPU seconds F takes.
double secondsOf(const std::function<void()>& f) {
  // CPU time and not time on the clock, so that other work on the machine does not fail the limit.
  const double t0 = fptest::CpuSeconds();
  f();
  return fptest::CpuSeconds() - t0;
}

}  // namespace

// Cycles and very deep trees end: what could be read is there, no hang, no overflow.
TEST(Structure, CyclesAndDeepTreesEnd) {
  {
    // /Kids holding an ancestor and itself; a /Parent loop above a page.
    BegunDoc d(buildPdf({{1, catalogWith("")},
                         {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>"},
                         {3, "<< /Type /Page /Parent 6 0 R >>"},
                         {4, "<< /Type /Pages /Kids [2 0 R 4 0 R 5 0 R] >>"},
                         {5, "<< /Type /Page /Parent 4 0 R >>"},
                         {6, "<< /Type /Pages /Parent 7 0 R >>"},
                         {7, "<< /Type /Pages /Parent 6 0 R /MediaBox [0 0 50 60] >>"}}),
               1);
    ASSERT_EQ(d.beginRc, 0);
    // Pages 3 and 5. Node 4 leads back to 2 and to itself, and both are passed over as already
    // visited.
    EXPECT_EQ(d.doc->pageTable.size(), 2u);
    // The table is keyed by page number from 1, so 2 is the second page.
    EXPECT_EQ(d.doc->pageTable[2].objectNumber, 5);
    PdfPageInfoTD p{};
    ASSERT_EQ(Pdf_GetPaperInfo(d.doc, 1, &p), 0);
    // Inheritance climbs by /Parent, not by the way the page was reached: 3 to 6 to 7 gives a
    // width of 50, not the 100 of node 2.
    EXPECT_FLOAT_EQ(p.mediaBox[2], 50);
  }
  {
    // 10,000 nodes deep, and an outline of 10,000 items in one /Next chain.
    std::map<int, std::string> o = {{1, catalogWith("/Outlines 20000 0 R")}};
    const int kDepth = 10000;
    // Nodes 2 to 10001, each the parent of the next. Only the first has a media box, so page 10002
    // must climb the whole chain to find it.
    for (int i = 0; i < kDepth; ++i)
      o[2 + i] = "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1" +
                 (i ? " /Parent " + std::to_string(1 + i) + " 0 R" : std::string(" /MediaBox [0 0 10 20]")) + " >>";
    o[2 + kDepth] = "<< /Type /Page /Parent " + std::to_string(1 + kDepth) + " 0 R >>";
    o[20000] = "<< /First 20001 0 R /Count 10000 >>";
    // Items 20001 to 30000, side by side at one level.
    for (int i = 1; i <= kDepth; ++i)
      o[20000 + i] = "<< /Title (item " + std::to_string(i) + ") /Parent 20000 0 R" +
                     (i < kDepth ? " /Next " + std::to_string(20001 + i) + " 0 R" : std::string()) + " >>";
    const std::string pdf = buildPdf(o);
    double t = secondsOf([&] {
      BegunDoc d(pdf, 1);
      // A failed ASSERT leaves the lambda and not the test; the time is compared all the same.
      ASSERT_EQ(d.beginRc, 0);
      EXPECT_EQ(d.doc->pageTable.size(), 1u);
      int32_t count = 0;
      Pdf_GetOutlineCount(d.doc, &count);
      EXPECT_EQ(count, kDepth);
      PdfPageInfoTD p{};
      EXPECT_EQ(Pdf_GetPaperInfo(d.doc, 1, &p), 0);
    });
    EXPECT_LT(t, 20.0);
  }
  {
    // Outline /Next and /First loops, name trees whose /Kids come back, an action
    // whose /Next is itself.
    BegunDoc d(buildPdf({{1, catalogWith("/Outlines 20 0 R /Names 30 0 R")},
                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                         {3, "<< /Type /Page /Parent 2 0 R >>"},
                         {20, "<< /First 21 0 R /Last 22 0 R /Count 2 >>"},
                         {21, "<< /Title (one) /Next 22 0 R /First 21 0 R /A 25 0 R >>"},
                         {22, "<< /Title (two) /Next 21 0 R /Prev 21 0 R >>"},
                         {25, "<< /S /Named /N /Quit /Next 25 0 R >>"},
                         {30, "<< /Dests 31 0 R /EmbeddedFiles 33 0 R >>"},
                         {31, "<< /Kids [32 0 R] >>"},
                         {32, "<< /Kids [31 0 R 32 0 R] /Names [(x) 3 0 R] >>"},
                         {33, "<< /Kids [33 0 R 34 0 R] >>"},
                         {34, "<< /Kids [33 0 R] /Names [(f) 35 0 R] >>"},
                         {35, "<< /Type /Filespec /F (f) >>"}}),
               1);
    ASSERT_EQ(d.beginRc, 0);
    // One item for each object: the /First of 21 names 21 itself, and the /Next of 22 goes back to
    // it.
    ASSERT_EQ(d.doc->outlines.size(), 2u);
    EXPECT_TRUE(d.doc->outlines[0].action.next.empty());
    EXPECT_EQ(d.doc->destinationRefs.count("x"), 1u);
    // Nodes 33 and 34 name each other, yet the one file is listed once.
    EXPECT_EQ(d.doc->embedFiles.count, 1);
    PdfEmbedFileListTD list{};
    Pdf_GetEmbedFilesList(d.doc, &list);
    std::ostringstream out;
    // The filespec has a name but no /EF, so it is listed while its bytes cannot be had.
    EXPECT_EQ(Pdf_GetEmbedFileStream(d.doc, &list.entries[0], &out), PDF_ERR_NO_DATA);
  }
  {
    // A name tree too deep to follow: its failure is reported, the pages stay readable.
    std::map<int, std::string> o = {{1, catalogWith("/Names 100 0 R")},
                                    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                    {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
                                    {100, "<< /Dests 101 0 R >>"}};
    // A thousand nodes, 101 to 1100, above the single leaf 1101 that holds the name.
    for (int i = 101; i < 1101; ++i) o[i] = "<< /Kids [" + std::to_string(i + 1) + " 0 R] >>";
    o[1101] = "<< /Names [(deep) 3 0 R] >>";
    BegunDoc d(buildPdf(o), 1);
    EXPECT_EQ(d.beginRc, PDF_ERR_NOT_FOUND);
    int32_t count = 0;
    EXPECT_EQ(Pdf_GetPageCount(d.doc, &count), 0);
    EXPECT_EQ(count, 1);
    PdfPageInfoTD p{};
    EXPECT_EQ(Pdf_GetPaperInfo(d.doc, 1, &p), 0);
    EXPECT_FLOAT_EQ(p.mediaBox[2], 10);
  }
}

// The catalog's odd shapes: a direct outline dictionary, /Pages inside an unclosed
// direct form dictionary, more leaves than /Count, no usable /Pages.
TEST(Structure, CatalogShapes) {
  {
    BegunDoc d(buildPdf({{1, catalogWith("/Outlines << /First 21 0 R /Last 21 0 R /Count 1 >>")},
                         {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 3 >>"},
                         {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"}, {5, "<< /Type /Page >>"},
                         {6, "<< /Type /Page >>"}, {7, "<< /Type /Page >>"},
                         {21, "<< /Title (only) /Dest [7 0 R /Fit] >>"}}),
               1);
    ASSERT_EQ(d.beginRc, 0);
    // Five leaves, but the root's /Count of 3 is the limit.
    EXPECT_EQ(d.doc->pageTable.size(), 3u);
    ASSERT_EQ(d.doc->outlines.size(), 1u);  // one item under a root of /Count 1
    // Object 7 is the fifth leaf and has no page number; 0 says so, while the kind of the
    // destination is still read.
    EXPECT_EQ(d.doc->outlines[0].dest.page, 0);  // page 5 lies beyond /Count
    EXPECT_EQ(d.doc->outlines[0].dest.kind, 2);
  }
  {
    std::map<int, std::string> o = {{1, "<< /Type /Catalog /AcroForm << /Fields [] /Pages 2 0 R"},
                                    {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"},
                                    {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"},
                                    {5, "<< /Type /Page >>"}, {6, "<< /Type /Page >>"}};
    BegunDoc d(buildPdf(o), 0);
    EXPECT_EQ(d.beginRc, 0);
    // The catalogue's form dictionary is not closed, and /Pages is found inside it all the same.
    EXPECT_EQ(d.doc->pageCount, 4);
  }
  for (const char* pages : {"/Pages << /Type /Pages >>", "/Pages null", ""}) {
    SCOPED_TRACE(pages);
    BegunDoc d(buildPdf({{1, std::string("<< /Type /Catalog ") + pages + " >>"}}), 0);
    // A /Pages that is there but not usable is an error; a catalogue without the key begins with
    // code 0. In both cases there are no pages.
    EXPECT_EQ(d.beginRc, *pages ? PDF_ERR_NO_PAGES : 0);
    EXPECT_EQ(d.doc->pageCount, 0);
  }
}

// Pdf_FileBegin with a password that opens the document neither way refuses it.
TEST(Structure, BeginRefusesAWrongPassword) {
  const std::string bytes = readFile(structurePath("info_aes256.pdf"));
  for (const auto& [password, code] : {std::pair<const char*, int32_t>{"wrong", PDF_ERR_PASSWORD}, {"user", 0},
                                       {"owner", 0}}) {
    SCOPED_TRACE(password);
    BegunDoc d(bytes, 1, password);
    EXPECT_EQ(d.encrypted, 1);
    EXPECT_EQ(d.beginRc, code);
    // A refused begin leaves the page count at 0.
    EXPECT_EQ(d.doc->pageCount, code ? 0 : 1);
  }
  BegunDoc none(bytes, 1);
  EXPECT_EQ(none.beginRc, PDF_ERR_PASSWORD);  // the empty password does not open it
  // Storing the password does not begin the document; the call below, without a password of its
  // own, uses the stored one.
  EXPECT_GE(Pdf_SetSourcePassword(none.doc, "user"), 2);
  EXPECT_EQ(Pdf_FileBegin(none.doc, nullptr), 0);  // the password stored before
}

// Text strings: marks, language escapes, dates, PDFDocEncoding, control bytes,
// the Windows-31J road of action targets, language names.
TEST(Structure, TextStringConversions) {
  BegunDoc d(buildPdf({{1, catalogWith("")}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}), 0);
  struct Case {
    // in is converted in place for the code set target. "UTF-16" gives units low byte first here,
    // "ISO-10646-UCS-2" high byte first.
    std::string in, target, out;
  };
  const std::string be = std::string("\xFE\xFF", 2);
  // Between two ESC units stands a language code of ASCII bytes, two to a unit; it is dropped with
  // both marks, in either byte order. A short date stops where its digits end: "D:2007" gives
  // "2007/". A tab or line feed becomes two characters, a backslash and a letter.
  const Case kCases[] = {
      {be + std::string("\x00\x41\x00\x1B\x6A\x61\x4A\x50\x00\x1B\x30\x42", 12), "UTF-16", ascii16("Aあ")},
      {std::string("\xFF\xFE\x42\x30\x1B\x00\x65\x6E\x1B\x00\x41\x00", 12), "UTF-16", ascii16("あA")},
      {"D:20070115123045+09'00'", "Shift_JIS", "2007/01/15 12:30:45"},
      {"D:2007", "Shift_JIS", "2007/"},
      {"a\tb\nc", "UTF-16", ascii16("a\\tb\\nc")},
      {"\x93\x94\x80\xA0\xE9", "UTF-16", ascii16("\xEF\xAC\x81\xEF\xAC\x82\xE2\x80\xA2\xE2\x82\xAC\xC3\xA9")},
      {"caf\xE9", "ISO-10646-UCS-2", std::string("\0c\0a\0f\0\xE9", 8)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.out);
    std::string text = c.in;
    EXPECT_EQ(Pdf_ConvertTextString(d.doc, text, c.target.c_str()), 0);
    EXPECT_EQ(text, c.out);
  }
  PdfBufferTD b{0, 0, 0, nullptr};
  Pdf_DecodeStringValue(d.doc, "\x93\xfa\x96\x7b", &b);  // Windows-31J
  // Added behind the first text, not in its place. Each string chooses its own reading: with the
  // FE FF mark UTF-16, otherwise Windows-31J.
  Pdf_DecodeStringValue(d.doc, be + std::string("\x00\x41", 2), &b);
  EXPECT_EQ(bufferText(b), ascii16("日本A"));
  Pdf_FreeBuffer(&b);
  for (const auto& [in, out] : {std::pair<const char*, const char*>{"kor", "Korean"}, {"JAPAN", "Japanese"},
                                {"en", "en"}, {"Chinese-T", "Chinese"}, {"Deutsch", "Deutsch"}}) {
    // Rewritten in place, and the result can be longer than the input: "kor" grows to "Korean".
    // Case does not count for "JAPAN", and names that are not known stay as they are.
    char name[32];
    std::strcpy(name, in);
    Pdf_NormalizeLanguage(name);
    EXPECT_STREQ(name, out);
  }
}

// A cross-reference stream whose /Filter is null (or a reference to null) reads as
// one without a filter.
TEST(Structure, XrefStreamWithNullFilter) {
  for (const char* filter : {"/Filter null", "/Filter 5 0 R", ""}) {
    SCOPED_TRACE(filter);
    std::string out = "%PDF-1.5\n";
    const char* bodies[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
    std::vector<size_t> at;
    for (int n = 1; n <= 3; ++n) {
      at.push_back(out.size());
      out += std::to_string(n) + " 0 obj\n" + bodies[n - 1] + "\nendobj\n";
    }
    at.push_back(out.size());
    out += "5 0 obj\nnull\nendobj\n";
    const size_t xref = out.size();
    // Object 4, the table's own stream, is written last. Its offset is inserted as the fourth, so
    // that the rows follow the object numbers 1 to 5.
    at.insert(at.begin() + 3, xref);
    // The row of object 0, which is free. The length is given because the bytes begin with zeros.
    std::string rows = std::string("\0\0\0\xFF", 4);
    // /W [1 2 1]: type 1, the offset in two bytes with the high one first, generation 0. Offset
    // 300 is 01 2C. Two bytes suffice as long as the file is below 65536 bytes.
    for (size_t off : at) rows += {'\x01', static_cast<char>(off >> 8), static_cast<char>(off & 0xFF), '\0'};
    out += "4 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Root 1 0 R " + std::string(filter) + " /Length " +
           std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    BegunDoc d(out, 0);
    // Takes 0 and also a code such as 3100, which BegunDoc goes on from.
    EXPECT_EQ(d.openRc % 100, 0);
    EXPECT_EQ(d.beginRc, 0);
    ASSERT_TRUE(d.doc);
    EXPECT_EQ(d.doc->pageCount, 1);
  }
}

// Field text in simple fonts: the two variants of the field font's table (English and
// other documents), the letters some codes stand for, the standard fonts' table; field
// strings come back cut to 127 bytes on a whole character, values whole.
TEST(Structure, FieldTextReencoding) {
  // High byte first and without a mark, as the two re-encoders write their result.
  auto be = [](std::initializer_list<char16_t> units) {
    std::string s;
    for (char16_t u : units) s += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
    return s;
  };
  const struct {
    std::string in;
    // Chooses the table's variant: code 94 is U+017D in one and "fl" in the other, so the same
    // bytes can even give texts of different length.
    bool english;
    std::string out;
    // 0 in the row where every code is replaced by a plain letter or sign. The text is filled
    // there too, so 0 does not mean an empty result.
    int through;
  } kFont[] = {
      {"A\x93", true, be({'A', 'f', 'i'}), 1},
      {"\x1D\x87\x94\x85", true, be({0x2022, 0x20AC, 0x017D, 0x2013}), 1},
      {"\x1D\x87\x94\x85", false, be({0x02DB, 0x2044, 'f', 'l', '-'}), 1},
      {"\x1A\x1E\x1F\x90\x97", false, be({'^', 0x00B0, '~', '\'', 0x2212}), 1},
      {"\x84\x8A\xAA\xDF\xFE", true, be({'-', '.', 'a', 's', 't'}), 0},
      {std::string("\x01\x7F\x9F\xA0\xAD\xE9", 6), true, be({0xE9}), 1},
  };
  for (const auto& c : kFont) {
    SCOPED_TRACE(c.in);
    std::string out;
    EXPECT_EQ(Pdf_ReencodeThroughFont(c.in, out, c.english), c.through);
    EXPECT_EQ(out, c.out);
  }
  std::string out;
  // 81 and 01 have no character and are dropped; the others make the result 1.
  EXPECT_EQ(Pdf_ReencodeThroughTable("a\x80\x81\x01~\xE9", out), 1);
  EXPECT_EQ(out, be({'a', 0x20AC, '~', 0xE9}));
  // Nothing could be converted: the result is 0, and the text left in out by the call before is
  // cleared.
  EXPECT_EQ(Pdf_ReencodeThroughTable("\x01\x81", out), 0);
  EXPECT_EQ(out, "");

  BegunDoc d(buildPdf({{1, catalogWith("")}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}), 0);
  std::string text = "\x93x";
  EXPECT_EQ(Pdf_ConvertFieldString(d.doc, text, "UTF-16", 3), 0);
  EXPECT_EQ(text, ascii16("fix"));
  // A standard font (the first of the font list), a value of 300 letters.
  const std::string value(300, 'v');
  text = value;
  EXPECT_EQ(Pdf_ConvertFieldText(d.doc, text, 1), 0);
  // 127 bytes hold 63 whole units, 126 bytes; the odd byte is not used.
  EXPECT_EQ(text, ascii16(value.substr(0, 63)));
  text = value;
  EXPECT_EQ(Pdf_ConvertFieldTextBuffer(d.doc, text, 1), 0);
  EXPECT_EQ(text, ascii16(value));
  // UTF-16 values keep every character: the low quotation mark and the half-width
  // katakana letter are not turned into other characters, and the embedded language
  // escape (ESC ja ESC) is dropped.
  text = std::string("\xFE\xFF\x20\x1A\x00\x1B\x6A\x61\x00\x1B\xFF\x72", 12);
  EXPECT_EQ(Pdf_ConvertFieldTextBuffer(d.doc, text, 1), 0);
  EXPECT_EQ(text, ascii16("\u201A\uFF72"));
  // Not between the two units of a pair.
  std::string pairs = std::string("\xFE\xFF", 2);
  for (int i = 0; i < 40; ++i) pairs += std::string("\xD8\x3D\xDE\x00", 4);
  EXPECT_EQ(Pdf_ConvertFieldText(d.doc, pairs, 1), 0);
  // 126 bytes would end between D83D and DE00, so the cut goes back to 31 pairs, 124 bytes.
  EXPECT_EQ(pairs.size(), 124u);
}

// Page coordinates, approximate lengths, item page information and operator tests.
TEST(Structure, PageCoordinatesAndSmallFunctions) {
  BegunDoc d(buildPdf({{1, catalogWith("")}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}), 0);
  PdfDocTD* doc = d.doc;
  // A crop box of 100 by 200 that does not start at 0, so a forgotten offset shows in the results.
  const float crop[4] = {10, 20, 110, 220};
  std::memcpy(doc->pageInfo.cropBox, crop, sizeof crop);
  struct Case {
    int rotation;
    float x, y, nx, ny;
  };
  // At 0 the result is x - 10 and 220 - y, with y running down. At 90 the axes change places: for
  // -270, the same turn, (30, 70) gives 70 - 20 = 50 and 30 - 10 = 20. A rotation that is no
  // quarter turn gives 0, 0.
  const Case kCases[] = {
      {0, 10, 220, 0, 0},     {0, 110, 20, 100, 200}, {90, 10, 20, 0, 0},    {-270, 30, 70, 50, 20},
      {180, 110, 20, 0, 0},   {-180, 10, 220, 100, 200}, {270, 110, 220, 0, 0}, {-90, 10, 20, 200, 100},
      {45, 50, 50, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rotation);
    doc->pageInfo.rotation = c.rotation;
    float x = c.x, y = c.y;
    Pdf_ToPageCoordinates(doc, x, y);
    EXPECT_FLOAT_EQ(x, c.nx);
    EXPECT_FLOAT_EQ(y, c.ny);
  }
  // The sum of both lengths, less a half and a quarter of the smaller, plus a sixteenth, each cut
  // to a whole number: 7 - 1 - 0 + 0 = 6, where the true length is 5. For 100 and 100 it is 131
  // against about 141.
  EXPECT_FLOAT_EQ(Pdf_ApproxLength(3, 4), 6);
  EXPECT_FLOAT_EQ(Pdf_ApproxLength(0.005f, 7), 7);
  EXPECT_FLOAT_EQ(Pdf_ApproxLength(-0.5f, 0.5f), 1);
  EXPECT_FLOAT_EQ(Pdf_ApproxLength(100, 100), 200 - 50 - 25 + 6);
  float m[6] = {2, 0, 0, 2, 5, 5};
  // The shift goes through the matrix already there: 1 * 2 + 5 = 7 and 2 * 2 + 5 = 9.
  Pdf_Translate(m, 1, 2);  // T x M
  EXPECT_FLOAT_EQ(m[4], 7);
  EXPECT_FLOAT_EQ(m[5], 9);
  float x = 1, y = 1;
  Pdf_TransformPoint(m, x, y);
  // Scale first, then the shift: 1 * 2 + 7.
  EXPECT_FLOAT_EQ(x, 9);
  EXPECT_FLOAT_EQ(y, 11);
  // The item's page information: rotation 0 to 359, the visible box at the origin.
  const struct {
    int rotation;
    float box[4], want[4];
    int wantRotation;
  } kItems[] = {{-90, {0, 0, 100, 200}, {0, 0, 200, 100}, 270},
                {0, {10, 20, 110, 220}, {0, 0, 100, 200}, 0},
                {0, {0.05f, 0, 100, 200}, {0.05f, 0, 100, 200}, 0},
                {450, {0, 0, 100, 200}, {0, 0, 200, 100}, 90}};
  // A quarter turn exchanges the sides, 100 by 200 to 200 by 100, and 450 counts as 90. A box off
  // the origin is moved there, but an offset as small as 0.05 is left.
  for (const auto& k : kItems) {
    doc->pageInfo.rotation = k.rotation;
    std::memcpy(doc->pageInfo.visibleBox, k.box, sizeof k.box);
    PdfPageInfoTD item{};
    Pdf_FillItemPageInfo(doc, item);
    EXPECT_EQ(item.rotation, k.wantRotation);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(item.visibleBox[i], k.want[i]) << k.rotation;
  }
  EXPECT_TRUE(Pdf_IsStrokeColorOperator("SCN"));
  EXPECT_TRUE(Pdf_IsFillColorOperator("sh"));
  EXPECT_FALSE(Pdf_IsStrokeColorOperator("cs"));
  const unsigned char two[2] = {1, 2};
  // A first argument of 1 reads the high byte first, 1 * 256 + 2; 0 reads the low byte first, 2 *
  // 256 + 1.
  EXPECT_EQ(Pdf_ReadUInt16(1, two), 258);
  EXPECT_EQ(Pdf_ReadUInt16(0, two), 513);
}

// The shared value readers on their edge cases.
TEST(Structure, ValueReaders) {
  BegunDoc d(buildPdf({{1, catalogWith("")}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}, {40, "[7 8]"}}), 0);
  PdfDocTD* doc = d.doc;
  std::istream* saved = doc->stream;
  // Runs f with the document reading the given text and returns what f left unread, which shows
  // exactly where a reader stops.
  auto over = [&](const std::string& text, const std::function<void()>& f) {
    std::istringstream in(text);
    doc->stream = &in;
    f();
    std::string rest;
    std::getline(in, rest);
    // Put back before the local stream goes away; otherwise the document would keep a pointer to a
    // dead stream and use it on closing.
    doc->stream = saved;
    return rest;
  };
  float v[2] = {-1, -1};
  // Two numbers are asked for and the reader stops behind them, so the closing bracket is left to
  // the caller.
  EXPECT_EQ(over("[880 -1000] tail", [&] { Pdf_ReadNumberArray(doc, v, 2); }), "] tail");
  EXPECT_FLOAT_EQ(v[0], 880);
  EXPECT_FLOAT_EQ(v[1], -1000);
  v[0] = v[1] = -1;
  over("[1.5e3 2]", [&] { Pdf_ReadNumberArray(doc, v, 2); });
  // "1.5e3" is not a number in PDF and takes no slot: 2 moves to the first place, and the second
  // keeps its -1.
  EXPECT_FLOAT_EQ(v[0], 2);
  EXPECT_FLOAT_EQ(v[1], -1);
  // The inner dictionary is skipped with its level counted, and the ">" inside the string does not
  // close anything.
  EXPECT_EQ(over("<< /A << /B (x > y) >> /C 1 >> tail", [&] { EXPECT_EQ(Pdf_SkipValue(doc), 0); }), " tail");
  EXPECT_EQ(over("12 0 R tail", [&] { Pdf_SkipValue(doc); }), "tail");  // the blank after R is read
  int32_t n = 0;
  over("<< /Type /ObjStm /N 12 /First 40 >>", [&] { EXPECT_EQ(Pdf_ReadObjStmCount(doc, n), 0); });
  EXPECT_EQ(n, 12);
  unsigned char bytes[] = {1, 2, 3};
  PdfBufferTD b{3, 3, 0, bytes};
  uint32_t value = 0;
  // Reads as many bytes as asked, high byte first, and moves the position on: 1 * 256 + 2.
  Pdf_ReadBigEndianField(&b, 2, value);
  EXPECT_EQ(value, 258u);
  // A width of 0 writes 0 over the old value and reads nothing, so the position stays at 2.
  Pdf_ReadBigEndianField(&b, 0, value);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(b.position, 2);
  // The highest number in the table, although most numbers below it have no object.
  EXPECT_EQ(Pdf_MaxObjectNumber(doc), 40);
}

// The predefined CMaps: direction and converter name; every converter name is one the
// code-set converter takes (Identity and Unknown excepted); languages.
TEST(Structure, PredefinedCMapsAndLanguages) {
  // Neither answer of the function is 7, so a 7 that is still there after a failed search shows
  // that nothing was written.
  uint8_t vertical = 7;
  EXPECT_TRUE(Pdf_IsVerticalCMap("Identity-H", vertical));
  EXPECT_EQ(vertical, 0);
  EXPECT_TRUE(Pdf_IsVerticalCMap("Identity-V", vertical));
  EXPECT_EQ(vertical, 1);
  EXPECT_TRUE(Pdf_IsVerticalCMap("90ms-RKSJ-V", vertical));
  EXPECT_EQ(vertical, 1);
  vertical = 7;
  EXPECT_FALSE(Pdf_IsVerticalCMap("identity-h", vertical));  // case counts
  EXPECT_FALSE(Pdf_IsVerticalCMap("", vertical));
  EXPECT_EQ(vertical, 7);
  std::string conv;
  ASSERT_TRUE(Pdf_FindPredefinedCMap(conv, "90msp-RKSJ-H", vertical));
  EXPECT_EQ(conv, "90MS-RKSJ-H");
  ASSERT_TRUE(Pdf_FindPredefinedCMap(conv, "UniJIS-UTF16-H", vertical));
  // The converter's name can differ from the CMap's in more than case: the UTF16 map is sent to
  // the UCS2 converter.
  EXPECT_EQ(conv, "UNIJIS-UCS2-H");
  for (const char* name : {"83pv-RKSJ-H", "Add-RKSJ-V", "B5pc-H", "CNS-EUC-V", "ETenms-B5-H", "EUC-V", "GB-EUC-H",
                           "GBKp-EUC-V", "H", "V", "KSCms-UHC-HW-V", "KSCpc-EUC-H", "UniCNS-UCS2-V", "UniKS-UCS2-H"}) {
    ASSERT_TRUE(Pdf_FindPredefinedCMap(conv, name, vertical)) << name;
    EXPECT_TRUE(charconv::Charconv_KnowsCodeSet(conv.c_str())) << conv;
  }
  char language[32] = "";
  EXPECT_TRUE(Pdf_LookupCMapLanguage("KSCms-UHC-V", language, sizeof language, vertical));
  EXPECT_STREQ(language, "Korean");
  EXPECT_EQ(vertical, 1);
  EXPECT_TRUE(Pdf_LookupCMapLanguage("WinAnsiEncoding", language, sizeof language, vertical));
  EXPECT_STREQ(language, "English");
  // A predefined CMap, but one that says nothing of a language, so this search fails where
  // Pdf_IsVerticalCMap succeeds.
  EXPECT_FALSE(Pdf_LookupCMapLanguage("Identity-H", language, sizeof language, vertical));
  // Room for the four units of "Bold" and the zero behind them; the copy is given no size.
  char16_t copy[8];
  Pdf_CopyWideString(copy, u"Bold");
  EXPECT_TRUE(Pdf_WideStringEquals(copy, u"Bold"));
  // The whole string must match; a shared beginning is not enough.
  EXPECT_FALSE(Pdf_WideStringEquals(copy, u"Bol"));
  EXPECT_TRUE(Pdf_FindWideString(u"Arial-BoldItalic", u"Italic"));
  EXPECT_FALSE(Pdf_FindWideString(u"Arial", u"Heavy"));
}

// The file name of a filespec: /UF before /F whatever their order; /F alone; none.
TEST(Structure, EmbeddedFileSpecNames) {
  struct Case {
    const char* spec;
    // In UTF-8, compared after conversion. The first one is written as two literals because "\xBC"
    // followed by "b" and "e" would be taken as one longer hex escape.
    const char* name;
    int32_t rc;
  } cases[] = {
      {"/F (plain.txt) /UF <FEFF00FC006200650072002E007400780074> /EF << /F 5 0 R >>", "\xC3\xBC" "ber.txt", 0},
      {"/UF (first.txt) /F (second.txt) /EF << /F 5 0 R >>", "first.txt", 0},
      {"/F (only.txt) /EF << /F 5 0 R >>", "only.txt", 0},
      {"/F (nodata.txt)", "nodata.txt", PDF_ERR_NO_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    BegunDoc d(buildPdf({{1, catalogWith("/Names << /EmbeddedFiles 3 0 R >>")},
                         {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                         {3, "<< /Names [(a) 4 0 R] >>"},
                         {4, std::string("<< /Type /Filespec ") + c.spec + " >>"},
                         {5, "<< /Type /EmbeddedFile /Length 5 >>\nstream\nhello\nendstream"}}),
               1);
    PdfEmbedFileListTD list{};
    ASSERT_EQ(Pdf_GetEmbedFilesList(d.doc, &list), 0);
    ASSERT_EQ(list.count, 1);
    PdfEmbeddedFileTD file;
    EXPECT_EQ(Pdf_ReadEmbeddedFileSpec(d.doc, &list.entries[0], file), c.rc);
    // The name is filled in even when there is no data, so a caller can still say which file is
    // missing.
    EXPECT_EQ(std::string(file.fileName, static_cast<size_t>(file.nameLength)), utf8ToUtf16le(c.name));
    if (c.rc == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(file.data.data), static_cast<size_t>(file.data.length)), "hello");
    }
    // Done for every row, also the one whose buffer was not filled.
    Pdf_FreeBuffer(&file.data);
    file.clear();
    EXPECT_EQ(file.nameLength, 0);
    EXPECT_EQ(file.data.data, nullptr);
  }
}
