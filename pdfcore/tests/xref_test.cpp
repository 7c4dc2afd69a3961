// The cross-reference reader against qpdf's tables, and its repairs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdfxref.h"
#include "test_support.h"

namespace xref_test {

using namespace QXPDFNS;
using pdfcore_test::slurp;
namespace fs = std::filesystem;

// Reports to a list; resolves references through the reader's table over a second lexer.
class Context : public pdfcore_test::RecordingContext {
public:
  // Members are initialised in the order they are declared, so bytes_ must stay ahead of lexer_,
  // and lexer_ ahead of parser_, each being built from the one before.
  explicit Context(const std::string& bytes) : bytes_(bytes), lexer_(bytes_), parser_(nullptr, &lexer_) {}
  bool isReadingXrefSection() const override { return true; }
  QXPDFObjectPtr resolve(const QXPDFObjectPtr& o) override {
    // Direct objects and null pointers come back unchanged, and so does a reference met before
    // reader is set or when three resolutions are already under way.
    if (!o || o->getObjectType() != QXPDFObjectTypeIndirect || !reader || depth_ > 2) return o;
    const XrefEntry* e = reader->findXrefEntry(static_cast<QXPDFObjectIndirect*>(o.get())->getRef().getObjectNum());
    // Offsets of 0 or less belong to free and compressed entries, which have no body to parse at a
    // file position, so they resolve to the null object.
    if (!e || e->offset <= 0) return QXPDFObjectNull::getShared();
    ++depth_;
    // This seek moves only the context's own lexer. The reader may be in the middle of a section
    // on the other one, and its position must not change.
    lexer_.seek(e->offset);
    QXPtr<QXPDFObjectObj> body = parser_.parseIndirectObject();
    --depth_;
    return body ? body->getInner() : QXPDFObjectPtr(QXPDFObjectNull::getShared());
  }
  // Not owned. It is filled in after construction because the reader itself needs a context to be
  // built.
  QXPDFXrefReader* reader = nullptr;

private:
  std::string bytes_;
  QXPDFLexer lexer_;
  QXPDFParser parser_;
  int depth_ = 0;
};

// The reader is built from the lexer and the context, so it is declared after them and destroyed
// before them. The struct stays on the heap, which keeps the address of bytes fixed while the
// lexer built over it is in use.
struct Opened {
  std::unique_ptr<Context> context;
  std::unique_ptr<QXPDFLexer> lexer;
  std::unique_ptr<QXPDFXrefReader> reader;
  std::string bytes;
  bool threw = false;
  int32_t error = 0;
};

// Header base and startxref as opening finds them, then the whole chain.
std::unique_ptr<Opened> open(const std::string& file) {
  auto o = std::make_unique<Opened>();
  o->bytes = file;
  // Anything before "%PDF-" is cut off, so offsets count from the header. A file without a header
  // is taken whole.
  const size_t header = o->bytes.find("%PDF-");
  const int32_t base = header == std::string::npos ? 0 : static_cast<int32_t>(header);
  const std::string body = o->bytes.substr(static_cast<size_t>(base));
  o->bytes = body;
  o->context = std::make_unique<Context>(o->bytes);
  o->lexer = std::make_unique<QXPDFLexer>(o->bytes);
  o->reader = std::make_unique<QXPDFXrefReader>(*o->lexer, *o->context);
  o->context->reader = o->reader.get();
  // The last startxref counts, as updates append new ones. The keyword has nine characters and
  // atoi skips the line break after it. Without the keyword, -1 is passed on.
  const size_t sx = o->bytes.rfind("startxref");
  int32_t startxref = -1;
  if (sx != std::string::npos) startxref = std::atoi(o->bytes.c_str() + sx + 9);
  // The error is recorded and not passed on, so that a test can still look at the reader's state
  // and the reported codes after a failed open.
  try {
    o->reader->readChain(startxref);
  } catch (const QXPDFError& e) {
    o->threw = true;
    o->error = e.code;
  }
  return o;
}

TEST(QXPDFXrefReader, TablesEqualQpdfs) {
  int files = 0;
  // Each dump is named after the corpus PDF it describes, so its stem leads to the file to open.
  for (const auto& dump : fs::directory_iterator(fs::path(FORMPEN_TEST_DATA) / "oracle/xref")) {
    const std::string stem = dump.path().stem().string();
    SCOPED_TRACE(stem);
    auto o = open(slurp(pdfcore_test::corpusPdf(stem)));
    ASSERT_FALSE(o->threw) << o->error;
    std::map<uint32_t, std::string> theirs;
    std::istringstream lines(slurp(dump.path()));
    for (std::string line; std::getline(lines, line);) {
      unsigned num, gen;
      if (std::sscanf(line.c_str(), "%u/%u:", &num, &gen) == 2) theirs[num] = line;
    }
    std::map<uint32_t, std::string> ours;
    for (const auto& [num, e] : o->reader->getTable()) {
      char buf[128];
      // Entries are printed in qpdf's wording so that the maps compare as text. For a compressed
      // object, offset is -1 and generation holds the number of the containing stream, so the
      // printed generation is a fixed 0. Free entries are left out.
      if (e.offset > 0) {
        std::snprintf(buf, sizeof buf, "%u/%d: uncompressed; offset = %d", num, e.generation, e.offset);
      } else if (e.offset == -1) {
        std::snprintf(buf, sizeof buf, "%u/0: compressed; stream = %d, index = %d", num, e.generation, e.streamIndex);
      } else {
        continue;
      }
      ours[num] = buf;
    }
    EXPECT_EQ(ours, theirs);
    ++files;
  }
  EXPECT_GE(files, 40);
}

using pdfcore_test::assemble;

TEST(QXPDFXrefReader, Repairs) {
  const std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
  // 19-byte entries: read, one 1037 per subsection.
  auto short19 = open(assemble(bodies, "", true));
  // Object 0 and the two bodies make three entries. With 19-byte lines entry 2 starts 38 bytes in,
  // not 40, so reading in steps of 20 would spoil the offset checked below.
  EXPECT_EQ(short19->reader->getTable().size(), 3u);
  EXPECT_EQ(std::count(short19->context->codes.begin(), short19->context->codes.end(), 1037), 1);
  EXPECT_EQ(short19->reader->findXrefEntry(2)->offset, static_cast<int32_t>(short19->bytes.find("2 0 obj")));

  // startxref 100 bytes short (inside a long string): 1036, then a normal read.
  std::string file = assemble({bodies[0], bodies[1], "(" + std::string(300, 'x') + ")"});
  const size_t sx = file.rfind("startxref\n") + 10;
  const int32_t real = std::atoi(file.c_str() + sx);
  std::string shortened = file.substr(0, sx) + std::to_string(real - 100) + "\n%%EOF\n";
  auto off = open(shortened);
  EXPECT_FALSE(off->threw) << off->error;
  EXPECT_EQ(off->context->codes, std::vector<int32_t>{1036});
  EXPECT_EQ(off->reader->findXrefEntry(1)->offset, 9);

  // Past the end: rebuilt by scanning.
  std::string past = file.substr(0, sx) + "999999\n%%EOF\n";
  auto far = open(past);
  EXPECT_FALSE(far->threw);
  EXPECT_TRUE(far->reader->isRebuilt());
  // The bad offset is reported first and the rebuild second. Objects 0 to 3 give a count of 4, the
  // highest number plus one.
  EXPECT_EQ(far->context->codes, (std::vector<int32_t>{2501, 1034}));
  EXPECT_EQ(far->reader->findXrefEntry(2)->offset, static_cast<int32_t>(far->bytes.find("2 0 obj")));
  EXPECT_EQ(far->reader->getObjectCount(), 4);
  EXPECT_TRUE(far->reader->getRootTrailer());

  // The highest object number possible, found by the scan: counted, not overflowed.
  std::string top = "%PDF-1.4\n2147483647 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 2147483647 0 R >>\n"
                    "startxref\n999999\n%%EOF\n";
  auto highest = open(top);
  EXPECT_FALSE(highest->threw) << highest->error;
  EXPECT_TRUE(highest->reader->isRebuilt());
  EXPECT_EQ(highest->reader->getObjectCount(), 2147483647);
  // The same through the repair of a damaged section, with a number past it in the file.
  std::string damaged = "%PDF-1.4\n2147483647 0 obj << /Type /Catalog >> endobj\n4294967295 0 obj 1 endobj\n";
  const size_t table = damaged.size();
  damaged += "xref\nx0 1\n0000000000 65535 f \ntrailer << /Size 1 /Root 2147483647 0 R >>\nstartxref\n" +
             std::to_string(table) + "\n%%EOF\n";
  auto repaired = open(damaged);
  EXPECT_FALSE(repaired->threw) << repaired->error;
  EXPECT_EQ(repaired->reader->getObjectCount(), 2147483647);
  ASSERT_TRUE(repaired->reader->findXrefEntry(2147483647));

  // No trailer anywhere and a broken startxref: the open fails.
  std::string bare = "%PDF-1.4\n1 0 obj << >> endobj\nstartxref\n5000\n%%EOF\n";
  auto broken = open(bare);
  EXPECT_TRUE(broken->threw);
  EXPECT_EQ(broken->error, 207);
  EXPECT_TRUE(broken->reader->isRebuildFailed());

  // Object 0 listed in use becomes free 65535.
  std::string zero = file;
  // The new entry has the same 20 bytes as the old one, so the offsets after it stay true.
  zero.replace(zero.find("0000000000 65535 f "), 20, "0000000000 00000 n \n");
  auto z = open(zero);
  EXPECT_EQ(z->reader->findXrefEntry(0)->generation, 65535);
  EXPECT_EQ(z->reader->findXrefEntry(0)->offset, 0);
}

TEST(QXPDFXrefReader, UpdatesAndLoops) {
  // Three sections: the newest entry wins, a freed object resolves to nothing.
  std::string base = assemble({"<< /Type /Catalog >>", "(old)", "(three)"});
  const int32_t firstXref = std::atoi(base.c_str() + base.rfind("startxref\n") + 10);
  // Appends a new object 2, a section with a single entry for it, and a trailer whose /Prev names
  // the older section. An empty table argument points the entry at the new object; otherwise the
  // given entry is used as it stands. The returned offset serves as the next /Prev.
  auto update = [](std::string file, int32_t prev, const std::string& table) {
    const size_t at = file.size();
    file += "2 0 obj\n(new)\nendobj\n";
    const size_t xref = file.size();
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
    file += "xref\n2 1\n" + (table.empty() ? std::string(entry) : table) + "trailer\n<< /Size 4 /Root 1 0 R /Prev " +
            std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return std::pair<std::string, int32_t>(file, static_cast<int32_t>(xref));
  };
  auto [second, secondXref] = update(base, firstXref, "");
  auto [third, thirdXref] = update(second, secondXref, "0000000000 00001 f \n");
  auto o = open(third);
  EXPECT_FALSE(o->threw);
  // The third section frees object 2, and that wins even though the file holds bodies for it.
  // Object 3 is listed only in the oldest section, so finding it proves that both /Prev links were
  // followed.
  EXPECT_EQ(o->reader->findXrefEntry(2)->offset, 0);
  EXPECT_EQ(o->reader->findXrefEntry(3)->offset, static_cast<int32_t>(o->bytes.find("3 0 obj")));
  auto two = open(second);
  // The search text includes "(new)" because the old body starts with the same "2 0 obj" line.
  EXPECT_EQ(two->reader->findXrefEntry(2)->offset, static_cast<int32_t>(two->bytes.find("2 0 obj\n(new)")));

  // A /Prev naming its own section ends the chain with a warning; the sections it hides
  // are looked for by scanning.
  std::string loop = base;
  // The insertion falls in the trailer, behind the objects and the table, so the offsets still
  // hold and the loop is the only damage.
  loop.replace(loop.find("/Root 1 0 R "), 12, "/Root 1 0 R /Prev " + std::to_string(firstXref) + " ");
  auto l = open(loop);
  EXPECT_FALSE(l->threw);
  EXPECT_EQ(l->context->codes, (std::vector<int32_t>{1034, 2501}));
}

TEST(QXPDFXrefReader, CrossReferenceStreams) {
  // /W [1 2 1] /Index [0 5 10 3]: eight entries.
  std::string data;
  // Writes one four-byte entry to match /W [1 2 1], with the middle field's high byte first:
  // put(1, 200, 0) gives 01 00 C8 00.
  auto put = [&](int type, int f1, int f2) {
    data += static_cast<char>(type);
    data += static_cast<char>(f1 >> 8);
    data += static_cast<char>(f1 & 0xFF);
    data += static_cast<char>(f2);
  };
  // The first five entries are objects 0 to 4, with 1 to 4 at offsets 101 to 104. The last three
  // are objects 10 to 12: one at offset 200, one inside stream 7 at index 3, and one free.
  put(0, 0, 0);
  for (int i = 1; i < 5; ++i) put(1, 100 + i, 0);
  put(1, 200, 0);
  put(2, 7, 3);
  put(0, 0, 4);
  std::string file = "%PDF-1.5\n";
  const size_t at = file.size();
  file += "9 0 obj << /Type /XRef /W [1 2 1] /Index [0 5 10 3] /Size 13 /Length " + std::to_string(data.size()) +
          " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  auto o = open(file);
  ASSERT_FALSE(o->threw) << o->error;
  EXPECT_EQ(o->reader->getTable().size(), 8u);
  // The stream gives object 0 generation 0, yet it reads back as 65535, as in the classic tables.
  EXPECT_EQ(o->reader->findXrefEntry(0)->generation, 65535);
  EXPECT_EQ(o->reader->findXrefEntry(4)->offset, 104);
  EXPECT_EQ(o->reader->findXrefEntry(11)->offset, -1);
  EXPECT_EQ(o->reader->findXrefEntry(11)->generation, 7);
  EXPECT_EQ(o->reader->findXrefEntry(11)->streamIndex, 3);
  // Object 5 lies in the gap between the two /Index ranges, so it has no entry at all, which is
  // different from a free one.
  EXPECT_EQ(o->reader->findXrefEntry(5), nullptr);
  EXPECT_EQ(o->reader->getObjectCount(), 13);
  // Too short for its entries.
  std::string cut = file;
  cut.replace(cut.find("/Size 13"), 8, "/Size 99");
  // /Index now promises 5 + 9 = 14 entries, or 56 bytes, while the stream holds 8 * 4 = 32. The
  // open fails with 224.
  cut.replace(cut.find("/Index [0 5 10 3]"), 17, "/Index [0 5 10 9]");
  auto c = open(cut);
  EXPECT_TRUE(c->threw);
  EXPECT_EQ(c->error, 224);
}

}  // namespace xref_test
