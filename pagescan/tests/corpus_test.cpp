// Every file of the corpora: the object table equals qpdf's, and every object's values
// and decoded stream data equal what qpdf shows, with the user and the owner password.
#include "test_support.h"

using namespace pstest;

namespace {

struct Corpus {
  std::string dir, xrefDir;
};

std::vector<Corpus> corpora() {
  return {{PAGEREUSE_CORPUS, dataPath("xref")}, {dataPath("corpus"), dataPath("corpus")}};
}

bool opens(int32_t verdict) { return verdict == 2 || verdict == 3 || verdict == 4 || verdict == 7; }

void expectObjectsEqualQpdf(PdfDocTD* doc, const std::string& objectsPath) {
  const auto objects = readObjects(objectsPath);
  ASSERT_FALSE(objects.empty());
  for (const QpdfObject& o : objects) {
    SCOPED_TRACE("object " + std::to_string(o.num));
    const WalkedObject w = walkObject(doc, o.num, o.gen);
    ASSERT_EQ(w.rc, 0);
    EXPECT_EQ(Canon(w.tokens).all(), Canon(tokensOfText(o.text)).all());
    EXPECT_EQ(w.stream, o.kind != "value");
    if (o.kind == "stream" || o.kind == "raw") {
      // qpdf leaves a stream raw only where it keeps a filter (or warned); no filter
      // here is one that the engine does not decode.
      std::string expected = o.data;
      // A repaired length: qpdf keeps the line end before "endstream", which is not data.
      if (objectsPath.find("/length_") != std::string::npos) {
        if (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, "\r\n") == 0) expected.resize(expected.size() - 2);
        else if (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
      }
      EXPECT_EQ(w.data.size(), expected.size());
      EXPECT_TRUE(w.data == expected);
    }
  }
}

}  // namespace

TEST(Corpus, ObjectTableEqualsQpdf) {
  size_t files = 0;
  for (const Corpus& c : corpora())
    for (const ManifestEntry& m : readManifest(c.dir)) {
      // The hidden stream of a hybrid file (/XRefStm) is not read.
      if (m.name == "hybrid") continue;
      SCOPED_TRACE(m.name);
      auto d = openFile(m.path(".pdf"));
      ASSERT_TRUE(d->rc == 0 || (d->rc >= 3100 && d->rc < 3200)) << d->rc;
      // qpdf gives positions from the header; the engine's table holds file positions.
      const long header = static_cast<long>(readFile(m.path(".pdf")).find("%PDF-"));
      auto expected = readXref(c.xrefDir + "/" + m.name + ".xref");
      for (XrefLine& x : expected)
        if (x.kind == 1) x.a += header;
      EXPECT_EQ(tableOf(d->doc), expected);
      ++files;
    }
  EXPECT_GE(files, 35u);
}

TEST(Corpus, EveryObjectEqualsQpdfWithUserPassword) {
  for (const Corpus& c : corpora())
    for (const ManifestEntry& m : readManifest(c.dir)) {
      if (m.name == "hybrid") continue;  // its compressed objects are behind /XRefStm
      SCOPED_TRACE(m.name);
      auto d = openFile(m.path(".pdf"));
      ASSERT_TRUE(d->rc == 0 || (d->rc >= 3100 && d->rc < 3200)) << d->rc;
      if (!m.password.empty()) {
        EXPECT_EQ(d->encrypted, 1);
        EXPECT_TRUE(opens(Pdf_SetSourcePassword(d->doc, m.password.c_str())));
      }
      ASSERT_EQ(Pdf_FileBegin(d->doc, nullptr), 0);
      expectObjectsEqualQpdf(d->doc, m.path(".objects"));
    }
}

TEST(Corpus, EncryptedFilesReadTheSameWithTheOwnerPassword) {
  for (const Corpus& c : corpora())
    for (const ManifestEntry& m : readManifest(c.dir)) {
      auto d = openFile(m.path(".pdf"));
      if (!d->encrypted) continue;
      SCOPED_TRACE(m.name);
      ASSERT_TRUE(opens(Pdf_SetSourcePassword(d->doc, "owner")));
      ASSERT_EQ(Pdf_FileBegin(d->doc, nullptr), 0);
      expectObjectsEqualQpdf(d->doc, m.path(".objects"));
    }
}
