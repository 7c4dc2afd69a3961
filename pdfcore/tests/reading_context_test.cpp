// The reading context: references through the table, object streams, repairs, cycles.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdfpageimpl.h"
#include "test_support.h"

namespace reading_context_test {

using namespace QXPDFNS;

// An opened file: the context, its cross-reference data, and the warnings.
struct Opened {
  // Opens the text by hand instead of through a document object: the reader and the context are
  // tied to each other, the cross-reference chain is read from its last offset, and only then are
  // objects looked up with get().
  explicit Opened(const std::string& text)
      : bytes(text), in(bytes), context(&in, &log.reporter), xref(context.getLexer(), context) {
    // The link goes both ways: the reader was built on the context and its lexer, and the context
    // needs the reader to find where a numbered object lies.
    context.setXref(&xref);
    // The last "startxref" counts, as in an updated file. Adding 9 skips the word itself, and atoi
    // passes over the line break and stops after the digits. The text must contain the keyword.
    xref.readChain(std::atoi(bytes.c_str() + bytes.rfind("startxref") + 9));
    context.setBegun(true);
    // Warnings from reading the table are dropped, so a test sees only the codes that its own
    // lookups cause.
    log.codes.clear();
  }
  // Each call makes a new reference, so two calls returning the same object show that the context
  // kept it, not the reference.
  QXPDFObjectPtr get(uint32_t n, uint32_t g = 0) {
    return context.resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(n, g)));
  }
  // The order of these members matters, as they are built in it: the stream is filled from the
  // bytes, the context takes the addresses of the stream and of the log's reporter, and the reader
  // takes the context.
  std::string bytes;
  std::istringstream in;
  pdfcore_test::RecordingContext log;
  QXPDFPageImpl context;
  QXPDFXrefReader xref;
};

TEST(QXPDFPageImpl, ReferencesThroughTheTable) {
  // Objects are numbered from 1 in list order, so 2 leads to 3, 3 to 4, and 4 is the string.
  Opened o(pdfcore_test::assemble({"<< /Type /Catalog >>", "3 0 R", "4 0 R", "(end)", "7 1 R"}));
  EXPECT_EQ(o.get(2)->getString(), "end");  // a chain of references
  EXPECT_EQ(o.get(4).get(), o.get(4).get());  // cached: the same object
  // A number the table does not hold gives a null object and warning 1060, while object 0 below
  // gives null without a warning.
  EXPECT_TRUE(o.get(9)->isNull());
  EXPECT_EQ(o.log.codes, std::vector<int32_t>{1060});
  o.log.codes.clear();
  EXPECT_TRUE(o.get(0)->isNull());
  EXPECT_TRUE(o.log.codes.empty());
  EXPECT_EQ(o.get(4, 5)->getString(), "end");  // another generation still resolves
}

TEST(QXPDFPageImpl, CyclesResolveToNull) {
  // Objects 2 and 3 name each other, so following either one comes back to its start. The whole
  // loop costs one warning, not one for each step.
  Opened o(pdfcore_test::assemble({"<< /Type /Catalog >>", "3 0 R", "2 0 R",
                                   "<< /Length 4 0 R >>\nstream\nabc\nendstream"}));
  EXPECT_TRUE(o.get(2)->isNull());
  EXPECT_EQ(o.log.codes, std::vector<int32_t>{1131});
  // A stream whose /Length names its own object: read up to "endstream".
  QXPtr<QXPDFObjectStream> s(o.get(4));
  ASSERT_TRUE(s);
  // With no usable length, the line break before "endstream" counts as data, hence four bytes and
  // not three.
  EXPECT_EQ(s->getData()->toString(), "abc\n");
}

// The head holds pairs of object number and offset, the offsets counted from /First. In "5 0 6 4 "
// the head is 8 bytes long, so /First is 8, and offset 4 in "(a) [1 2]" is the array. /Length is
// worked out here, so only /N and /First can be made to disagree with the data.
std::string objectStream(const std::string& head, const std::string& members, const std::string& dict) {
  const std::string data = head + members;
  return "<< /Type /ObjStm " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A file whose objects 5 and 6 are members of object stream 2 (cross-reference stream 3).
std::string withObjectStream(const std::string& stream, int members = 2) {
  // Offsets are noted from the growing string just before each object is added, so any change in
  // the text above them is followed by itself.
  std::string file = "%PDF-1.5\n";
  const size_t one = file.size();
  file += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const size_t two = file.size();
  file += "2 0 obj\n" + stream + "\nendobj\n";
  std::string entries;
  // Writes one 4-byte entry in the layout /W [1 2 1]: type, a high-byte-first field of two bytes,
  // and a last field of one byte. Offsets must therefore stay below 65536.
  auto put = [&](int type, size_t f1, int f2) {
    entries += static_cast<char>(type);
    entries += static_cast<char>((f1 >> 8) & 0xFF);
    entries += static_cast<char>(f1 & 0xFF);
    entries += static_cast<char>(f2);
  };
  // Entries stand in order of object number from 0, since the dictionary gives no /Index. Numbers
  // 0 and 4 are free.
  put(0, 0, 0);
  put(1, one, 0);
  put(1, two, 0);
  put(1, 0, 0);  // patched below
  put(0, 0, 0);
  // Type 2 entries give the containing stream and the index in it: object 5 is member 0 of object
  // 2, and object 6 is member 1.
  for (int i = 0; i < members; ++i) put(2, 2, i);
  const size_t three = file.size();
  // The stream's own offset is known only now. Entry 3 starts at byte 12, so its offset field is
  // bytes 13 and 14; overwriting them leaves the length unchanged.
  entries[3 * 4 + 1] = static_cast<char>((three >> 8) & 0xFF);
  entries[3 * 4 + 2] = static_cast<char>(three & 0xFF);
  // /Size is one more than the highest number: with two members, 7 for objects 0 to 6.
  file += "3 0 obj\n<< /Type /XRef /W [1 2 1] /Size " + std::to_string(5 + members) + " /Root 1 0 R /Length " +
          std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream\nendobj\nstartxref\n" +
          std::to_string(three) + "\n%%EOF\n";
  return file;
}

TEST(QXPDFPageImpl, ObjectStreamMembers) {
  Opened good(withObjectStream(objectStream("5 0 6 4 ", "(a) [1 2]", "/N 2 /First 8")));
  EXPECT_EQ(good.get(5)->getString(), "a");
  EXPECT_TRUE(good.get(6)->isArray());
  EXPECT_TRUE(good.log.codes.empty());

  // /N 3 with two pairs: 1086, every time, as no index is kept.
  Opened short3(withObjectStream(objectStream("5 0 6 4 ", "(a) [1 2]", "/N 3 /First 8")));
  EXPECT_TRUE(short3.get(5)->isNull());
  EXPECT_TRUE(short3.get(6)->isNull());
  EXPECT_EQ(short3.log.codes, (std::vector<int32_t>{1086, 1086}));

  // A member index past /N: 1085 on every lookup.
  Opened past(withObjectStream(objectStream("5 0 ", "(a)", "/N 1 /First 4")));
  // Index 0 is within /N 1 and reads normally; object 6 has index 1, which is refused without
  // spoiling its neighbour.
  EXPECT_EQ(past.get(5)->getString(), "a");
  EXPECT_TRUE(past.get(6)->isNull());
  EXPECT_TRUE(past.get(6)->isNull());
  EXPECT_EQ(past.log.codes, (std::vector<int32_t>{1085, 1085}));

  // /First plus an offset at the end of the data: 1086.
  Opened end(withObjectStream(objectStream("5 0 6 9 ", "(a)", "/N 2 /First 8")));
  // The data are 11 bytes, and 8 + 9 = 17 lies beyond them. The bad pair belongs to object 6, yet
  // object 5 is lost too, because the index is refused as a whole.
  EXPECT_TRUE(end.get(5)->isNull());
  EXPECT_EQ(end.log.codes, std::vector<int32_t>{1086});

  // A stream that is no object stream: its /Type told, and no index without /N.
  Opened wrong(withObjectStream("<< /Length 3 >>\nstream\nabc\nendstream"));
  EXPECT_TRUE(wrong.get(5)->isNull());
  EXPECT_EQ(wrong.log.codes, (std::vector<int32_t>{1068, 1067}));

  // The cross-reference names it an object stream: read as one whatever its /Type says.
  std::string misspelt = objectStream("5 0 6 4 ", "(a) [1 2]", "/N 2 /First 8");
  misspelt.replace(misspelt.find("/ObjStm"), 7, "/ObjStn");
  Opened typo(withObjectStream(misspelt));
  EXPECT_EQ(typo.get(5)->getString(), "a");
  EXPECT_TRUE(typo.get(6)->isArray());
  EXPECT_EQ(typo.log.codes, std::vector<int32_t>{1068});
}

TEST(QXPDFPageImpl, UnreadableObjectsRebuildTheTableOnce) {
  std::string file = pdfcore_test::assemble({"<< /Type /Catalog >>", "(two)", "(three)"});
  // Object 2's entry points one object too far.
  const size_t entry = file.find("xref\n") + 5 + 4 + 20 * 2;
  const size_t three = file.find("3 0 obj");
  char buf[11];
  // Ten digits with leading zeros fill the offset field exactly, so the replacement moves nothing
  // behind it. The buffer's eleventh byte is for the terminating zero.
  std::snprintf(buf, sizeof buf, "%010zu", three);
  file.replace(entry, 10, buf);
  Opened o(file);
  EXPECT_EQ(o.get(2)->getString(), "two");
  // The header found at the offset is that of object 3, which gives 1038; the rebuild then gives
  // 2501 and finds the right place.
  EXPECT_EQ(o.log.codes, (std::vector<int32_t>{1038, 2501}));
  EXPECT_TRUE(o.xref.isRebuilt());
  // Without a "trailer" keyword the rebuild fails: 1131 and empty.
  std::string noTrailer = withObjectStream(objectStream("5 0 ", "(a)", "/N 1 /First 4"));
  const size_t at = noTrailer.find("1 0 obj");
  // The new text has the same length, so the other offsets still hold and only object 1's header
  // is unreadable.
  noTrailer.replace(at, 7, "1 0 xbj");
  Opened l(noTrailer);
  // The dot asks the pointer itself: no object came back at all, unlike the null objects tested
  // with an arrow elsewhere.
  EXPECT_TRUE(l.get(1).isNull());
  EXPECT_EQ(l.log.codes, (std::vector<int32_t>{1038, 1131}));
  EXPECT_TRUE(l.xref.isRebuildFailed());
}

}  // namespace reading_context_test

namespace reading_context_test {

// Parses one object outside any file. Each text stays in its own heap string for the rest of the
// run, so a growing vector does not move the string the lexer was given. The parser has no
// context; references in the text are looked up later by the context under test.
QXPDFObjectPtr parsed(const std::string& text) {
  static std::vector<std::unique_ptr<std::string>> keep;
  keep.push_back(std::make_unique<std::string>(text));
  QXPDFLexer lexer(*keep.back());
  QXPDFParser parser(nullptr, &lexer);
  return parser.parseObject();
}

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

TEST(QXPDFPageImpl, FileSpecificationsAndShapes) {
  Opened o(pdfcore_test::assemble({"<< /Type /Catalog >>",
                                   "<< /Length 3 /Subtype /text#2Fplain /Params << /Size 3 /ModDate (D:2014) >> >>\n"
                                   "stream\nabc\nendstream"}));
  struct Case { const char* spec; bool ok; const char* uri; std::vector<int32_t> warnings; };
  // The first two rows show the drive rule: a single letter between slashes becomes "c:", two
  // letters stay a directory. The next rows show which name wins: /F for a /URL system, otherwise
  // /UF before /F, and /DOS before /F.
  const Case kCases[] = {
      {"(/c/dir/file.pdf)", true, "c:/dir/file.pdf", {}},
      {"(/ab/file.pdf)", true, "/ab/file.pdf", {}},
      {"<< /Type /Filespec /FS /URL /F (http://127.0.0.1/a.pdf) /UF (ignored) >>", true, "http://127.0.0.1/a.pdf", {}},
      {"<< /Type /Filespec /F (old.pdf) /UF (new.pdf) >>", true, "new.pdf", {}},
      {"<< /Type /XObject /DOS (dos.pdf) /F (f.pdf) >>", true, "dos.pdf", {1068}},
      {"<< /Type /Filespec /F (x.pdf) /RF << >> >>", true, "x.pdf", {2999}},
      {"<< /Type /Filespec >>", false, "", {1120}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.spec);
    o.log.codes.clear();
    QXPDFFileSpec spec;
    EXPECT_EQ(o.context.readFileSpecification(parsed(c.spec), spec), c.ok);
    EXPECT_NE(utf8(spec.fileName.toString()).find(c.uri), std::string::npos) << utf8(spec.fileName.toString());
    EXPECT_EQ(o.log.codes, c.warnings);
  }
  QXPDFFileSpec embedded;
  // The /EF entry leads to object 2 of the opened file, so this also reads a stream, its /Params
  // and its escaped /Subtype, where #2F becomes a slash.
  ASSERT_TRUE(o.context.readFileSpecification(
      parsed("<< /F (e.txt) /ID [(one) (two)] /V true /Desc (about) /EF << /F 2 0 R >> >>"), embedded));
  EXPECT_EQ(embedded.id.id[1], "two");
  EXPECT_TRUE(embedded.isVolatile);
  EXPECT_EQ(utf8(embedded.description.getConnectedString()), "about");
  ASSERT_TRUE(embedded.embeddedFile.data);
  EXPECT_EQ(embedded.embeddedFile.data->toString(), "abc");
  EXPECT_EQ(embedded.embeddedFile.subtype, QXName(u"text/plain"));
  EXPECT_EQ(embedded.embeddedFile.params.size, 3);
  EXPECT_TRUE(embedded.embeddedFile.params.modDate.isValidDate());

  QXPDFLineEnding ends;
  EXPECT_TRUE(o.context.readLineEndings(QXPtr<QXPDFObjectDictionary>(parsed("<< /LE [/Circle /OpenArrow] >>")), ends));
  EXPECT_EQ(ends.start, QXPDFName(std::string("Circle")));
  EXPECT_EQ(ends.end, QXPDFName(std::string("OpenArrow")));
  EXPECT_FALSE(o.context.readLineEndings(QXPtr<QXPDFObjectDictionary>(parsed("<< >>")), ends));
  // The earlier /Circle is gone: a missing /LE resets the result instead of leaving old values.
  EXPECT_EQ(ends.start, QXPDFN_None);

  std::vector<QXCommonNS::QXPointT<float>> points;
  // Six elements would make three points, but the pair with the name /x is left out, and the call
  // still succeeds.
  EXPECT_TRUE(o.context.getPointArray(parsed("[1 2 3 4 /x 6]"), points));
  EXPECT_EQ(points.size(), 2u);
  EXPECT_FALSE(o.context.getPointArray(parsed("<< >>"), points));
  EXPECT_EQ(QXPDFPageImpl::toDosPath(UnicodeString(u"/c/x")), UnicodeString(u"c:/x"));
}

TEST(QXPDFPageImpl, ResourcesAndEntries) {
  Opened o(pdfcore_test::assemble({"<< /Type /Catalog >>"}));
  o.context.setPageDictionary(QXPtr<QXPDFObjectDictionary>(parsed("<< /Type /Page >>")));
  EXPECT_FALSE(o.context.findResource(QXPDFN_Font));
  EXPECT_EQ(o.log.codes, std::vector<int32_t>{1067});
  o.context.setPageResources(QXPtr<QXPDFObjectDictionary>(parsed("<< /Font << /F1 1 0 R >> /XObject << /Im 2 0 R >> >>")));
  o.context.pushResources(QXPtr<QXPDFObjectDictionary>(parsed("<< /Font << /F9 3 0 R >> >>")));
  // The pushed dictionary answers for /Font; having no /XObject, it lets the next lookup fall
  // through to the page's resources.
  EXPECT_TRUE(o.context.findResource(QXPDFN_Font)->contains(QXName(u"F9")));
  EXPECT_TRUE(o.context.findResource(QXPDFN_XObject)->contains(QXName(u"Im")));
  o.context.popResources();
  EXPECT_TRUE(o.context.findResource(QXPDFN_Font)->contains(QXName(u"F1")));
  EXPECT_FALSE(o.context.findResource(QXPDFN_Shading));

  QXPtr<QXPDFObjectDictionary> d(parsed("<< /A#20B 1 >>"));
  std::string key;
  EXPECT_EQ(o.context.getDictionaryEntryAt(d, 0, key, false)->getInteger(), 1);
  EXPECT_EQ(key, "A B");
  // The last argument asks for the key with every byte escaped: A, space and B become #41, #20 and
  // #42.
  o.context.getDictionaryEntryAt(d, 0, key, true);
  EXPECT_EQ(key, "#41#20#42");
  EXPECT_FALSE(o.context.getDictionaryValueAt(d, 1));
}

// Page attributes found on the page or up its parents, nearest first.
TEST(QXPDFPageImpl, InheritedAttributes) {
  // Object 1 is the root of the tree, 2 its child, and 3 and 4 are pages under 2. The /Resources
  // of 2 is the plain integer 5, not a reference, while page 4 names object 6.
  Opened o(pdfcore_test::assemble({
      "<< /Type /Pages /Rotate 90 /MediaBox [0 0 612 792] /Resources << /Font << >> >> /UserUnit 2 >>",
      "<< /Type /Pages /Parent 1 0 R /CropBox [1 2 3] /Resources 5 >>",
      "<< /Type /Page /Parent 2 0 R /Rotate (x) /Resources null /UserUnit 3 >>",
      "<< /Type /Page /Parent 2 0 R /Resources 6 0 R >>",
      "null",
      "<< /XObject << >> >>",
  }));
  auto dict = [&](uint32_t n) { return QXPtr<QXPDFObjectDictionary>(o.get(n)); };
  const QXPDFParentChain chain = {dict(2), dict(1)};
  QXPtr<QXPDFObjectDictionary> page = dict(3), other = dict(4);
  int32_t rotate = -1;
  // The page's own value of the wrong kind: warned, the parents not asked.
  EXPECT_FALSE(o.context.getIntegerAttribute(page, rotate, QXPDFN_Rotate, false, chain));
  // The output is set to 0 on failure, so the -1 from before does not survive.
  EXPECT_EQ(rotate, 0);
  EXPECT_TRUE(o.context.getIntegerAttribute(other, rotate, QXPDFN_Rotate, false, chain));
  EXPECT_EQ(rotate, 90);
  EXPECT_EQ(o.log.codes, std::vector<int32_t>{1073});
  o.log.codes.clear();
  QXPDFRect box;
  EXPECT_TRUE(o.context.getRectangleAttribute(page, box, QXPDFN_MediaBox, true, chain));
  EXPECT_EQ(box, QXPDFRect(0, 0, 612, 792));
  // The nearest /CropBox has three numbers, which gives 1078. Of the two boxes found nowhere, only
  // /ArtBox warns (1066), as its flag says it is required.
  EXPECT_FALSE(o.context.getRectangleAttribute(page, box, QXPDFN_CropBox, false, chain));
  EXPECT_FALSE(o.context.getRectangleAttribute(page, box, QXPDFN_ArtBox, true, chain));
  EXPECT_FALSE(o.context.getRectangleAttribute(page, box, QXPDFN_TrimBox, false, chain));
  EXPECT_EQ(o.log.codes, (std::vector<int32_t>{1078, 1066}));
  o.log.codes.clear();
  float unit = 0;
  EXPECT_TRUE(o.context.getNumberAttribute(page, unit, QXPDFN_UserUnit, false, chain));
  EXPECT_EQ(unit, 3.0f);
  EXPECT_TRUE(o.context.getNumberAttribute(other, unit, QXPDFN_UserUnit, false, chain));
  EXPECT_EQ(unit, 2.0f);
  // Without a chain nothing is inherited.
  EXPECT_FALSE(o.context.getNumberAttribute(other, unit, QXPDFN_UserUnit, false));
  // A null dictionary value counts as missing (and goes); a value of the wrong kind stops.
  QXPtr<QXPDFObjectDictionary> resources;
  // The page's null is passed over, then object 2's integer ends the search with 1076, although
  // object 1 has a good dictionary.
  EXPECT_FALSE(o.context.getDictionaryAttribute(page, resources, QXPDFN_Resources, true, chain));
  EXPECT_FALSE(page->contains(QXPDFName::toQXName(QXPDFN_Resources)));
  // With object 2 left out of the chain, the same page reaches the root's dictionary.
  EXPECT_TRUE(o.context.getDictionaryAttribute(page, resources, QXPDFN_Resources, true, {dict(1)}));
  EXPECT_TRUE(resources->contains(QXPDFName::toQXName(QXPDFN_Font)));
  EXPECT_TRUE(o.context.getDictionaryAttribute(other, resources, QXPDFN_Resources, true, chain));
  EXPECT_TRUE(resources->contains(QXPDFName::toQXName(QXPDFN_XObject)));
  EXPECT_EQ(o.log.codes, std::vector<int32_t>{1076});
}

}  // namespace reading_context_test
