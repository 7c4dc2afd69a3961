// Every corpus file opens with the expected code, and what the reader learns
// of it (pages, boxes, rotation, information, every object's value, stream
// data and strings) equals what qpdf and pdfinfo read.
#include "test_support.h"

namespace corpus_test {

using namespace fvtest;

namespace {

struct Entry {
  std::string name;
  int code = 0;
  int pages = 0;
  std::string password;
  std::string path(const char* ext) const { return DataPath("corpus/" + name + ext); }
};

std::vector<Entry> Manifest() {
  std::vector<Entry> out;
  for (const std::string& l : Lines(ReadFile(DataPath("corpus/manifest.txt")))) {
    std::istringstream in(l);
    Entry e;
    if (!(in >> e.name >> e.code >> e.pages >> e.password)) continue;
    if (e.password == "-") e.password.clear();
    out.push_back(e);
  }
  return out;
}

struct Opened {
  explicit Opened(const Entry& e) : src(e.path(".pdf")) {
    src.passwordText = e.password;
    code = src.ReadDocument(true);
  }
  CSourFile src;
  int32_t code;
};

std::string FormatBox(const float* b) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f %.2f", b[0], b[1], b[2], b[3]);
  return buf;
}

// pdfinfo's ISO form of a date record.
std::string IsoDate(const PdfDateTD& d) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                        d.minute, d.second);
  if (d.relation == 'Z') {
    std::snprintf(buf + n, sizeof buf - n, "Z");
  } else if (d.offsetMinutes) {
    std::snprintf(buf + n, sizeof buf - n, "%c%02d:%02d", d.relation, d.offsetHours, d.offsetMinutes);
  } else {
    std::snprintf(buf + n, sizeof buf - n, "%c%02d", d.relation, d.offsetHours);
  }
  return buf;
}

// A text of the information record as UTF-8: UTF-16 with its mark, else bytes as Latin-1.
std::string Utf8OfUnits(const char16_t* units) {
  std::string bytes;
  for (int i = 0; i < kInfoTextUnits && units[i]; ++i) {
    bytes.push_back(static_cast<char>(units[i] & 0xff));
    if (units[i] >> 8) bytes.push_back(static_cast<char>(units[i] >> 8));
  }
  std::string out;
  auto put = [&](uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      put((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
  } else {
    for (unsigned char c : bytes) put(c);
  }
  return out;
}

std::string Unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<char>(HexValue(h[i]) * 16 + HexValue(h[i + 1])));
  return out;
}

}  // namespace

TEST(FastviewCorpus, OpenCodesAndPageCounts) {
  const auto manifest = Manifest();
  ASSERT_GE(manifest.size(), 40u);
  for (const Entry& e : manifest) {
    SCOPED_TRACE(e.name);
    Opened o(e);
    EXPECT_EQ(o.code, e.code);
    EXPECT_EQ(static_cast<int>(o.src.pageList.size()), e.pages);
    if (!e.password.empty()) {
      const PassWordTypeOU s = o.src.fileInfo.passwordState;
      EXPECT_TRUE(s == PWOU_USER || s == PWOU_USER_AND_OWNER || s == PWOU_OWNER) << s;
    }
  }
}

TEST(FastviewCorpus, BoxesAndRotationEqualPdfinfo) {
  for (const Entry& e : Manifest()) {
    SCOPED_TRACE(e.name);
    if (e.code == kReadNotPdf) continue;
    Opened o(e);
    std::map<std::string, std::string> want;
    for (const std::string& l : Lines(ReadFile(e.path(".boxes")))) {
      int page;
      char what[32];
      if (std::sscanf(l.c_str(), "Page %d %31[A-Za-z]:", &page, what) != 2) continue;
      std::string rest = l.substr(l.find(':') + 1);
      std::istringstream in(rest);
      if (std::string(what) == "rot") {
        int r;
        in >> r;
        want[std::to_string(page) + " rot"] = std::to_string(r);
      } else if (std::string(what) == "MediaBox" || std::string(what) == "CropBox") {
        float b[4];
        in >> b[0] >> b[1] >> b[2] >> b[3];
        want[std::to_string(page) + " " + what] = FormatBox(b);
      }
    }
    ASSERT_FALSE(want.empty());
    for (size_t i = 0; i < o.src.pageList.size(); ++i) {
      const ObjRef& r = o.src.pageList[i];
      const PageData& p = o.src.pageMap.at(RefKey{r.num, r.gen});
      const std::string n = std::to_string(i + 1);
      ASSERT_EQ(p.pageNumber, static_cast<int>(i + 1));
      EXPECT_EQ(std::to_string(((p.rotate % 360) + 360) % 360), want[n + " rot"]) << n;
      EXPECT_TRUE(p.mediaBoxSet);
      EXPECT_EQ(FormatBox(p.mediaBox), want[n + " MediaBox"]) << n;
      EXPECT_EQ(FormatBox(p.cropBoxSet ? p.cropBox : p.mediaBox), want[n + " CropBox"]) << n;
    }
  }
}

TEST(FastviewCorpus, InformationEqualsPdfinfo) {
  for (const Entry& e : Manifest()) {
    SCOPED_TRACE(e.name);
    if (e.code == kReadNotPdf) continue;
    Opened o(e);
    PdfInfoDic d;
    o.src.fileInfo.infoAsRead.GetInfoDic(d);
    std::map<std::string, std::string> ours;
    auto text = [&](const char* k, const char16_t* u) {
      std::string v = Utf8OfUnits(u);
      if (!v.empty()) ours[k] = v;
    };
    text("Title", d.Title);
    text("Subject", d.Subject);
    text("Keywords", d.Keywords);
    text("Author", d.Author);
    text("Creator", d.Creator);
    text("Producer", d.Producer);
    std::map<std::string, std::string> want;
    for (const std::string& l : Lines(ReadFile(e.path(".info")))) {
      size_t tab = l.find('\t');
      if (tab == std::string::npos) continue;
      want[l.substr(0, tab)] = Unhex(l.substr(tab + 1));
    }
    for (const char* k : {"CreationDate", "ModDate"}) {
      if (!want.count(k)) continue;
      const PdfDateTD& date = std::string(k) == "CreationDate" ? d.CreationDate : d.ModDate;
      EXPECT_EQ(IsoDate(date), want[k]) << k;
      want.erase(k);
    }
    EXPECT_EQ(ours, want);
  }
}

TEST(FastviewCorpus, EveryObjectEqualsQpdf) {
  for (const Entry& e : Manifest()) {
    SCOPED_TRACE(e.name);
    if (e.code == kReadNotPdf) continue;
    Opened o(e);
    const auto objects = ReadOracleObjects(e.path(".objects"));
    ASSERT_FALSE(objects.empty());
    for (const OracleObject& want : objects) {
      SCOPED_TRACE("object " + std::to_string(want.num));
      OurObject ours = ReadOurObject(o.src, want.num, want.gen);
      ASSERT_TRUE(ours.ok);
      EXPECT_EQ(ours.value, CanonOfText(want.text));
      if (want.kind == "value") {
        EXPECT_FALSE(ours.stream);
        continue;
      }
      ASSERT_TRUE(ours.stream);
      if (want.kind == "stream") {
        EXPECT_TRUE(ours.decoded);
        EXPECT_EQ(ours.data, want.data);
      } else if (want.kind == "raw") {
        EXPECT_EQ(ours.data, want.data);
      }
    }
  }
}

}  // namespace corpus_test
