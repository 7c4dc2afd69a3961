// Damaged files that qpdf repairs and reads, read as qpdf reads them: the table rebuilt
// by scanning, loose table entries, object-stream indices that miss their member, wrong
// page counts, Flate data without their end, the encryption key length guessed
// (fixtures and qpdf's readings by tools/fixtures/pdfcore/make_repair.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "object_dump.h"
#include "test_support.h"

namespace repair_test {

using namespace QXPDFNS;
namespace fs = std::filesystem;

const fs::path kRepair = fs::path(FORMPEN_TEST_DATA) / "repair";

// oracle.txt split by file: NAME -> its lines after "file NAME".
std::map<std::string, std::vector<std::string>> readOracle() {
  std::map<std::string, std::vector<std::string>> out;
  std::ifstream in(kRepair / "oracle.txt");
  std::string line, name;
  while (std::getline(in, line)) {
    if (line.rfind("file ", 0) == 0) name = line.substr(5);
    else out[name].push_back(line);
  }
  return out;
}

struct Opened {
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf{new QXPDF(pdfcore_test::record, &warnings)};
  std::string bytes;
  std::unique_ptr<std::istringstream> in;
  int32_t result = -1;
  int32_t thrown = 0;
  bool warned(int32_t code) const { return std::find(warnings.begin(), warnings.end(), code) != warnings.end(); }
};

std::unique_ptr<Opened> openBytes(std::string bytes) {
  auto d = std::make_unique<Opened>();
  d->bytes = std::move(bytes);
  d->in = std::make_unique<std::istringstream>(d->bytes);
  try {
    d->result = d->pdf->begin(*d->in, true, static_cast<int>(d->bytes.size()));
  } catch (const QXPDFError& e) {
    d->thrown = e.code;
  }
  return d;
}

std::unique_ptr<Opened> open(const std::string& name) { return openBytes(pdfcore_test::slurp(kRepair / name)); }

// Each file opens with qpdf's pages, boxes, object kinds and decoded stream lengths.
TEST(QXPDFRepair, ReadsAsQpdfDoes) {
  const auto oracle = readOracle();
  ASSERT_GE(oracle.size(), 15u);
  for (const auto& [name, expected] : oracle) {
    SCOPED_TRACE(name);
    auto d = open(name);
    if (expected.front() == "pages refused") continue;  // read as far as it goes, no more asked
    if (d->thrown || d->result) {
      ADD_FAILURE() << "begin: " << d->result << ", thrown " << d->thrown;
      continue;
    }
    std::map<std::string, std::string> ours;  // "object N G" or "pages" -> the rest
    std::istringstream lines(pdfcore_dump::dump(*d->pdf));
    std::string line;
    auto key = [](const std::string& l) {
      size_t cut = 0;
      for (int words = l.rfind("object", 0) == 0 ? 3 : 2; words > 0 && cut != std::string::npos; --words) {
        cut = l.find(' ', cut ? cut + 1 : 0);
      }
      return cut == std::string::npos ? l : l.substr(0, cut);
    };
    while (std::getline(lines, line)) ours[key(line)] = line;
    for (const std::string& want : expected) {
      auto it = ours.find(key(want));
      std::string got = it == ours.end() ? std::string("<missing>") : it->second;
      // An object qpdf lists as null that is not in the table reads as null too.
      if (it == ours.end() && want.size() > 5 && want.compare(want.size() - 5, 5, " null") == 0) got = want;
      // A stream qpdf does not decode is compared by its kind only.
      if (want.size() > 7 && want.compare(want.size() - 7, 7, " stream") == 0 && got.rfind(want, 0) == 0) got = want;
      EXPECT_EQ(got, want);
    }
  }
}

// The repairs are told: a rebuild by scanning warns, a clean file does not.
TEST(QXPDFRepair, RepairsWarn) {
  struct Case {
    const char* file;
    int32_t warning;
  };
  const Case kCases[] = {
      {"bad4.pdf", 2501},   // a subsection that is no number
      {"bad5.pdf", 2501},   // an entry that is no number
      {"bad9.pdf", 2501},   // no /Size in the trailer
      {"bad10.pdf", 2501},  // a /Size that is no integer
      {"bad11.pdf", 2501},  // a /Prev that is no integer, under a good newer section
      {"bad13.pdf", 2501},  // a brace in the trailer
      {"xref-loop.pdf", 1034},
      {"no-space-in-xref.pdf", 1037},  // entries of 19 and 22 bytes, no rebuild
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    auto d = open(c.file);
    ASSERT_EQ(d->thrown, 0);
    EXPECT_TRUE(d->warned(c.warning));
    EXPECT_EQ(d->warned(2501), c.warning == 2501 || c.warning == 1034);
  }
}

// Files this qpdf refuses, read all the same: a trailer beyond reading (the catalog found
// among the objects), and a file with no "trailer" whose startxref points at nothing (the
// cross-reference stream found by scanning gives the objects in object streams and the
// catalog).
TEST(QXPDFRepair, TrailerFromTheObjects) {
  const std::pair<const char*, int> kCases[] = {{"bad16.pdf", 1}, {"xref-stream-lost.pdf", 3}};
  for (const auto& [file, pages] : kCases) {
    SCOPED_TRACE(file);
    auto d = open(file);
    ASSERT_EQ(d->thrown, 0);
    EXPECT_EQ(d->pdf->getPageCount(), pages);
    EXPECT_TRUE(d->warned(2501));
    QXPDFRect box;
    EXPECT_TRUE(d->pdf->getMediaBox(pages, box));
    EXPECT_EQ(box, QXPDFRect(0, 0, 612, 792));
  }
}

// Files whose trailer gives no catalog that reads, as the readers open them: the last
// catalog among the objects (no trailer at all, a /Root naming nothing), the catalog of a file
// whose trailer is no dictionary or whose entry for it points into another object, and files
// cut short: the pages through the tree (the last one's content cut), or, cut in the tree
// before the catalog, the pages in the order of the file; a file cut in its only content
// stream, and files cut inside their trailer or after its keyword.
TEST(QXPDFRepair, CatalogFoundAmongTheObjects) {
  struct Case {
    const char* file;
    int pages;
    int whole;  // pages whose boxes read
    int32_t warning;
  };
  const Case kCases[] = {{"no-trailer.pdf", 1, 1, 2501},
                         {"root-names-nothing.pdf", 1, 1, 2501},
                         {"trailer-not-dictionary.pdf", 1, 1, 2501},
                         {"xref-into-broken-object.pdf", 1, 1, 1038},
                         {"cut-short.pdf", 3, 3, 2501},
                         {"cut-short-tree-last.pdf", 3, 3, 2501},
                         {"cut-in-content.pdf", 1, 1, 2501},
                         {"cut-before-resources.pdf", 1, 1, 2501},
                         {"trailer-cut-in-dictionary.pdf", 1, 1, 2501},
                         {"trailer-keyword-only.pdf", 1, 1, 2501}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    auto d = open(c.file);
    ASSERT_EQ(d->thrown, 0);
    ASSERT_EQ(d->result, 0);
    EXPECT_TRUE(d->warned(c.warning));
    EXPECT_EQ(d->pdf->getPageCount(), c.pages);
    int whole = 0;
    for (int i = 1; i <= c.pages; ++i) {
      QXPDFRect box;
      if (d->pdf->getMediaBox(i, box) && box == QXPDFRect(0, 0, 612, 792)) ++whole;
    }
    EXPECT_EQ(whole, c.whole);
  }
}

// A file without a table, with or without its marker: a catalog, a page, and thousands of
// streams whose /Length runs past the end or names no object. The scan reads their
// dictionaries alone, so no stream is read to find its end there; the page reads (without the
// marker and a trailer the file is refused, as pdftoppm refuses it, after the same scan).
TEST(QXPDFRepair, ScanReadsTheDictionariesAlone) {
  for (const bool marker : {true, false}) {
    for (const std::string length : {"999999999", "99999 0 R"}) {
      SCOPED_TRACE(length + (marker ? " with the marker" : " without the marker"));
      std::string bytes = marker ? "%PDF-1.7\n" : "";
      bytes +=
          "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
          "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
          "3 0 obj << /Type /Page /MediaBox [0 0 612 792] /Contents 4 0 R >> endobj\n"
          "4 0 obj << /Length 8 >> stream\n0 0 m S\nendstream endobj\n";
      for (int i = 5; i < 3005; ++i) bytes += std::to_string(i) + " 0 obj << /Length " + length + " >> stream\n";
      auto d = openBytes(bytes);
      EXPECT_LT(std::count(d->warnings.begin(), d->warnings.end(), 1084), 10);
      EXPECT_TRUE(d->warned(2501));
      if (!marker) {
        EXPECT_EQ(d->thrown, 212);
        continue;
      }
      ASSERT_EQ(d->thrown, 0);
      ASSERT_EQ(d->pdf->getPageCount(), 1);
      QXPDFRect box;
      EXPECT_TRUE(d->pdf->getMediaBox(1, box));
      EXPECT_EQ(box, QXPDFRect(0, 0, 612, 792));
    }
  }
}

}  // namespace repair_test

namespace repair_test {

// An AES string of exactly 16 bytes (a vector and no block) is the empty string, not a
// failure of the query that touches it; its neighbour decrypts as before.
TEST(QXPDFRepair, AesVectorOnlyIsEmpty) {
  auto d = open("aes-vector-only.pdf");
  ASSERT_EQ(d->thrown, 0);
  ASSERT_EQ(d->result, 0);
  QXPDFImpl* doc = d->pdf->getImpl();
  QXPDFObjectPtr info = doc->getMainContext()->getDictionaryValue(doc->getXref()->getInfoTrailer(), QXPDFN_Info);
  ASSERT_TRUE(info && info->isDictionary());
  const auto* dict = static_cast<const QXPDFObjectDictionary*>(info.get());
  QXPDFObjectPtr title = doc->getMainContext()->getDictionaryValue(dict, QXPDFN_Title);
  QXPDFObjectPtr subject = doc->getMainContext()->getDictionaryValue(dict, QXPDFN_Subject);
  ASSERT_TRUE(title && title->isString() && subject && subject->isString());
  EXPECT_EQ(title->getString(), "");
  EXPECT_EQ(subject->getString(), "Subject");
  EXPECT_FALSE(d->warned(1133));
}

}  // namespace repair_test

namespace repair_test {

// Flate data without their end (every pixel there, the checksum cut): the image's data are
// kept as damaged, warned, and the stream is not marked failed.
TEST(QXPDFRepair, CutFlateImageIsKept) {
  auto d = open("truncated-flate.pdf");
  ASSERT_EQ(d->result, 0);
  QXPDFPageImpl* context = d->pdf->getImpl()->getMainContext();
  QXPDFObjectPtr o = context->resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(5, 0)));
  ASSERT_TRUE(o && o->isStream());
  auto* image = static_cast<QXPDFObjectStream*>(o.get());
  int32_t status = 0;
  const QXPDFBuffer* data = image->decode(context, nullptr, status);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->size(), 40 * 20 * 3);
  EXPECT_FALSE(image->isDecodeFailed());
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(d->warned(1096));
}

}  // namespace repair_test

namespace repair_test {

// An updated file whose newest entry for an object points beside it: the object's last
// definition in the file is read, not the first one a rebuilt table would give.
TEST(QXPDFRepair, UpdatedObjectOffBySomeBytes) {
  std::string file = "%PDF-1.4\n";
  std::vector<size_t> at;
  for (const char* body : {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", "(old)"}) {
    at.push_back(file.size());
    file += std::to_string(at.size()) + " 0 obj\n" + body + "\nendobj\n";
  }
  const size_t firstXref = file.size();
  char entry[32];
  file += "xref\n0 4\n0000000000 65535 f \n";
  for (size_t a : at) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", a);
    file += entry;
  }
  file += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(firstXref) + "\n%%EOF\n";
  const size_t updated = file.size();
  file += "3 0 obj\n(new)\nendobj\n";
  const size_t secondXref = file.size();
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", updated + 4);  // beside the header
  file += std::string("xref\n3 1\n") + entry + "trailer\n<< /Size 4 /Root 1 0 R /Prev " + std::to_string(firstXref) +
          " >>\nstartxref\n" + std::to_string(secondXref) + "\n%%EOF\n";

  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf(new QXPDF(pdfcore_test::record, &warnings));
  std::istringstream in(file);
  ASSERT_EQ(pdf->begin(in, true, static_cast<int>(file.size())), 0);
  QXPDFObjectPtr o = pdf->getImpl()->getMainContext()->resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(3, 0)));
  ASSERT_TRUE(o && o->isString());
  EXPECT_EQ(o->getString(), "new");
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), 1038), warnings.end());
}

}  // namespace repair_test
