// The XML serializer and saving documents: exact output of call sequences, the namespace
// declarations, Shift_JIS, errors; round trips judged by libxml2 (lxml's canonical form), the
// namespaces of saved text read back by lxml, Shift_JIS output read by iconv and xmllint.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fptest/run_command.h"
#include "error_code.h"
#include "unicode_print.h"
#include "oldcommon/qldocument.h"
#include "oldcommon/qlerror.h"
#include "oldcommon/qllength.h"
#include "oldcommon/qlxmlserializer.h"
#include "oldcommon/qlxmlutil.h"

namespace xml_save_test {

using namespace QelCommon;
namespace fs = std::filesystem;

// Turns a UTF-16 literal into a QLName, so the call sequences below can spell namespaces, prefixes
// and local names alike; a bare QLName() is passed where there is none.
QLName N(const char16_t* s) { return QLName(UnicodeString(s)); }

using oldcommon_test::utf8;

using oldcommon_test::errorCode;

// The process id and the object's address make the name, so test processes running side by side,
// or two objects alive in one process, get different directories. The destructor deletes the tree,
// so results must be read while the object is in scope.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("oldcommon_xmlsave_" + std::to_string(getpid()) + "_" +
                                               std::to_string(reinterpret_cast<uintptr_t>(this)));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
  // Joins the path and creates nothing; the code under test or an ofstream makes the file.
  std::string file(const std::string& name) const { return (path / name).string(); }
};

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A serializer on a string stream, without the generator comment unless asked.
struct Writer {
  // Declared before the serializer, so it is destroyed after it: the serializer holds a stream
  // that must outlive it.
  std::ostringstream out;
  QLPtr<QLXmlSerializer> s = QLXmlUtil::createXmlSerializer();
  explicit Writer(const char16_t* encoding = u"UTF-8", bool generator = false) {
    // An empty generator suppresses the comment, so the expected strings need not carry it.
    if (!generator) s->setGenerator(UnicodeString());
    s->setOutput(out, UnicodeString(encoding));
  }
};

// Names stay what they are only while the shared table lives: the test holds it.
struct NameTableRef {
  NameTableRef() { QLNameTable::addRefSharedNameTable(); }
  ~NameTableRef() { QLNameTable::releaseSharedNameTable(); }
};

TEST(XmlSerializer, CallSequences) {
  // Comes before d and p so that it is destroyed after them and the names never outlive their
  // table. The lambdas that use d and p capture them by reference and run inside this scope.
  NameTableRef table;
  const QLName d = N(u"urn:d"), p = N(u"urn:p");
  struct Case {
    const char* expected;
    std::function<void(QLXmlSerializer&)> calls;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- gen --><a/>",
       [](QLXmlSerializer& s) {
         // The serializer puts a blank on each side of the text: "gen" comes out as <!-- gen -->.
         s.setGenerator(u"gen");
         // With an empty encoding argument the declaration names the encoding given to setOutput,
         // here UTF-8.
         s.startDocument(UnicodeString(), UnicodeString());
         s.startTag(QLName(), QLName(), N(u"a")).endTag(QLName(), N(u"a"));
       }},
      {"<?xml version=\"1.0\" standalone=\"yes\"?>",
       [](QLXmlSerializer& s) { s.startDocument(u"ISO-8859-1", u"yes"); }},
      // Escaping: text keeps the quotation mark, attribute values do not; control characters go.
      {"<a v=\"&lt;&amp;&gt;&quot;'&#9;&#10;&#13;\">&lt;&amp;&gt;\"'\t\n&#13;</a>",
       [](QLXmlSerializer& s) {
         // Tab, line feed and carriage return become references in an attribute value because a
         // parser would otherwise normalise them to blanks. In text only the carriage return needs
         // one, since parsers fold it into a line feed. U+0001 is not allowed in XML 1.0 and is
         // dropped.
         s.startTag(QLName(), QLName(), N(u"a")).attribute(QLName(), QLName(), N(u"v"), u"<&>\"'\t\n\r\x01");
         s.text(UnicodeString(u"<&>\"'\t\n\r\x02\x1f")).endTag(QLName(), N(u"a"));
       }},
      // A default namespace declared once; an element outside it undeclares it.
      {"<a xmlns=\"urn:d\"><b><c xmlns=\"\"/></b></a>",
       [&](QLXmlSerializer& s) {
         // An empty prefix in the three-name form asks for the default namespace: a declares
         // urn:d, b finds it in force and adds nothing, and c, in no namespace, has to write
         // xmlns="".
         s.startTag(d, QLName(), N(u"a")).startTag(d, QLName(), N(u"b")).startTag(QLName(), QLName(), N(u"c"));
         s.endTag(QLName(), N(u"c")).endTag(d, N(u"b")).endTag(d, N(u"a"));
       }},
      // Declarations follow the attributes; one already in force is not repeated.
      {"<q:a k=\"1\" xmlns:q=\"urn:p\"><q:b/></q:a>",
       [&](QLXmlSerializer& s) {
         s.startTag(p, N(u"q"), N(u"a")).attribute(QLName(), N(u"k"), u"1");
         // The caller declares q by hand. The serializer must notice that and not add its own
         // declaration, since the same attribute twice would make the tag ill-formed.
         s.attribute(N(u"http://www.w3.org/2000/xmlns/"), N(u"xmlns"), N(u"q"), u"urn:p");
         // The two-name form looks up the prefix already bound to the namespace, so b becomes q:b
         // without a new declaration.
         s.startTag(p, N(u"b")).endTag(p, N(u"b")).endTag(p, N(u"a"));
       }},
      {"<a xmlns=\"urn:x\"/>",
       [](QLXmlSerializer& s) {
         // An attribute plainly named xmlns is written as given. The element still counts as being
         // in no namespace, so the endTag with an empty namespace matches.
         s.startTag(QLName(), QLName(), N(u"a")).attribute(QLName(), QLName(), N(u"xmlns"), u"urn:x");
         s.endTag(QLName(), N(u"a"));
       }},
      {"<a><!--c--><![CDATA[<x>]]>&e;<?t d?>  </a>",
       [](QLXmlSerializer& s) {
         s.startTag(QLName(), N(u"a"));
         s.comment(u"c");
         s.cdsect(u"<x>");
         s.entityRef(u"e");
         // Target and data travel in one string, divided by the blank.
         s.processingInstruction(u"t d");
         s.ignorableWhitespace(u"  ");
         s.endTag(QLName(), N(u"a"));
       }},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><!--c--><!DOCTYPE a> <!DOCTYPE\tb>",
       [](QLXmlSerializer& s) {
         s.startDocument(UnicodeString(), UnicodeString());
         s.comment(u"c");
         // A blank is put between the keyword and "a", while "\tb" below brings its own white
         // space and gets no second one.
         s.docdecl(u"a");
         s.ignorableWhitespace(u" ");
         s.docdecl(u"\tb");
       }},
      // endDocument closes what is open.
      {"<a><b><c>x</c></b></a>",
       [](QLXmlSerializer& s) {
         s.startTag(QLName(), N(u"a")).startTag(QLName(), N(u"b")).startTag(QLName(), N(u"c")).text(u"x");
         s.endDocument();
       }},
      // A supplementary character is one four-byte sequence; a lone surrogate becomes U+FFFD.
      {"<a>\xF0\xA0\x80\x8B\xEF\xBF\xBD\xC3\xA9</a>",
       [](QLXmlSerializer& s) {
         UnicodeString t;
         // U+2000B gives F0 A0 80 8B. D800 is followed by E9, which is no low surrogate, so it
         // stands alone and turns into EF BF BD; E9 itself gives C3 A9.
         t.append(UChar32(0x2000B)).append(char16_t(0xD800)).append(char16_t(0xE9));
         s.startTag(QLName(), N(u"a")).text(t).endTag(QLName(), N(u"a"));
       }},
      {"<p:a xmlns:p=\"urn:p\"/>",
       [&](QLXmlSerializer& s) {
         // Binds the prefix ahead of the element, so the two-name startTag takes p instead of
         // making one up, and the declaration lands on that element.
         s.setPrefix(N(u"p"), p);
         s.startTag(p, N(u"a")).endTag(p, N(u"a"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Writer w;
    // An unexpected error is recorded and the loop goes on, so one bad row does not hide the
    // others; the output written so far is still compared.
    try {
      c.calls(*w.s);
    } catch (const QLError& e) {
      ADD_FAILURE() << utf8(e.getMessage());
    }
    EXPECT_EQ(w.out.str(), c.expected);
  }
}

TEST(XmlSerializer, GeneratedPrefixes) {
  NameTableRef table;
  // The two-name forms make a prefix for a namespace not yet bound; the three-argument attribute
  // gets one even where its namespace is the default one.
  Writer w;
  const QLName d = N(u"urn:d");
  w.s->startTag(d, QLName(), N(u"a"));
  // An attribute without a prefix is in no namespace whatever the default is, so the default
  // declaration of urn:d cannot serve here.
  w.s->attribute(d, N(u"k"), u"1");
  w.s->startTag(N(u"urn:g"), N(u"b"));
  // Depth, namespace and name describe the innermost open element, so they are asked before
  // endDocument closes it.
  EXPECT_EQ(w.s->getDepth(), 2);
  EXPECT_EQ(w.s->getNamespace(), N(u"urn:g"));
  EXPECT_EQ(w.s->getName(), N(u"b"));
  w.s->endDocument();
  const std::string out = w.out.str();
  const size_t colon = out.find(":k=");
  ASSERT_NE(colon, std::string::npos) << out;
  // The generated prefix is read from the output, not assumed. It starts after the three
  // characters of "<a ": for "<a xy:k=" the colon is at 5, and 5 - 3 = 2 characters are taken.
  const std::string kp = out.substr(3, colon - 3);
  // The 6 added to the colon's position covers :k="1" with both quotation marks.
  EXPECT_EQ(out.substr(0, colon + 6), "<a " + kp + ":k=\"1\"") << out;
  EXPECT_NE(out.find("xmlns:" + kp + "=\"urn:d\""), std::string::npos) << out;
  EXPECT_NE(out.find(" xmlns=\"urn:d\""), std::string::npos) << out;
  EXPECT_NE(out.find("=\"urn:g\""), std::string::npos) << out;
  EXPECT_EQ(out.find("<b"), std::string::npos) << out;  // b has a prefix
}

// Each sequence has to throw, and both the code and the raw message text are compared. A row gets
// a fresh serializer, as an earlier error may leave one in the middle of a tag.
TEST(XmlSerializer, Errors) {
  struct Case {
    int code;
    const char* message;
    std::function<void(QLXmlSerializer&)> calls;
  };
  const Case cases[] = {
      {2060, "SYSTEM ERROR: startDocument() must be called just after setOutput().",
       [](QLXmlSerializer& s) {
         s.startTag(QLName(), N(u"a"));
         s.startDocument(UnicodeString(), UnicodeString());
       }},
      {2061, "SYSTEM ERROR: attribute() must be called just after startTag().",
       [](QLXmlSerializer& s) {
         // The text closes the start tag, after which no attribute can be added.
         s.startTag(QLName(), N(u"a")).text(u"x");
         s.attribute(QLName(), N(u"k"), u"v");
       }},
      {2062, "SYSTEM ERROR: Unexpected endTag().", [](QLXmlSerializer& s) { s.endTag(QLName(), N(u"a")); }},
      {2063, "SYSTEM ERROR: End tag '{urn:x}:b' does not match the start tag 'p:a'.",
       [](QLXmlSerializer& s) {
         s.startTag(N(u"urn:p"), N(u"p"), N(u"a"));
         s.endTag(N(u"urn:x"), N(u"b"));
       }},
      {2063, "SYSTEM ERROR: End tag 'p:a' does not match the start tag 'p:a'.",
       [](QLXmlSerializer& s) {
         // The local name agrees and the namespace alone differs, which is enough for 2063; the
         // message shows p:a on both sides.
         s.startTag(N(u"urn:p"), N(u"p"), N(u"a"));
         s.endTag(N(u"urn:x"), N(u"a"));
       }},
      {2064, "SYSTEM ERROR: Unexpected docdecl().",
       [](QLXmlSerializer& s) {
         s.startTag(QLName(), N(u"a"));
         s.docdecl(u"a");
       }},
      {4101, "Output stream is not set.",
       [](QLXmlSerializer& s) {
         // endDocument lets go of the output, so the text that follows finds no stream.
         s.endDocument();
         s.text(u"x");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Writer w;
    try {
      c.calls(*w.s);
      // Reached when the sequence threw nothing.
      ADD_FAILURE() << "no error";
    } catch (const QLError& e) {
      EXPECT_EQ(e.getErrorCode(), c.code);
      EXPECT_EQ(utf8(e.getRawMessage()), c.message);
    }
  }
  std::ostringstream failed;
  // The stream is broken before it is handed over: setOutput itself must report it, as it must a
  // path it cannot open, instead of leaving it to the first write.
  failed.setstate(std::ios::badbit);
  QLPtr<QLXmlSerializer> s = QLXmlUtil::createXmlSerializer();
  EXPECT_EQ(errorCode([&] { s->setOutput(failed, u"UTF-8"); }), 4103);
  EXPECT_EQ(errorCode([&] { s->setOutput(UnicodeString(u"/nonexistent-dir/x.xml"), u"UTF-8"); }), 4099);
}

// The body is a function of its own so that the test can wrap it in one try block. It returns void
// because the ASSERT macros leave it with a plain return.
void shiftJisReadByIconvAndXmllint();

TEST(XmlSerializer, ShiftJisReadByIconvAndXmllint) {
  if (!fptest::HaveCommand("iconv") || !fptest::HaveCommand("xmllint")) GTEST_SKIP() << "iconv or xmllint missing";
  try {
    shiftJisReadByIconvAndXmllint();
  } catch (const QLError& e) {
    FAIL() << utf8(e.getMessage());
  }
}

void shiftJisReadByIconvAndXmllint() {
  TempDir dir;
  const std::string path = dir.file("sjis.xml");
  QLPtr<QLXmlSerializer> s = QLXmlUtil::createXmlSerializer();
  // The name is given in lower case, while the declaration checked below spells it Shift_JIS.
  s->setOutput(UnicodeString::fromUTF8(path), u"shift_jis");
  s->startDocument(UnicodeString(), UnicodeString());
  // é and a supplementary ideograph are not in cp932; the rest is, the circled digit only in
  // cp932's extension, which xmllint's strict Shift_JIS does not read (tried apart below).
  UnicodeString text = UnicodeString::fromUTF8("日本語テキスト①é");
  text.append(UChar32(0x2000B));
  s->startTag(QLName(), N(u"文書")).attribute(QLName(), N(u"名前"), u"値").text(text).endTag(QLName(), N(u"文書"));
  s->endDocument();
  const std::string bytes = readAll(path);
  // rfind with position 0 tests that the text starts with the string; what follows the declaration
  // is left open, since the generator comment is not switched off here.
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", 0), 0u) << bytes;
  // References are decimal: U+00E9 is 233 and U+2000B is 131083. Being ASCII, they can be sought
  // in the raw bytes.
  EXPECT_NE(bytes.find("&#233;&#131083;"), std::string::npos);
  const auto decoded = fptest::RunCommand("iconv -f CP932 -t UTF-8 " + fptest::ShellQuote(path));
  ASSERT_TRUE(decoded.ok());
  // iconv changes the encoding and knows nothing of XML, so the references remain; xmllint further
  // down resolves them into characters.
  EXPECT_NE(decoded.text.find("<文書 名前=\"値\">日本語テキスト①&#233;&#131083;</文書>"), std::string::npos)
      << decoded.text;

  QLPtr<QLDocument> doc(new QLDocument);
  // U+FFFD, which cp932 lacks, too: its substitute bytes FC FC are no Shift_JIS.
  UnicodeString plain = UnicodeString::fromUTF8("<文書 名前='値'>日本語テキスト、かな。é\xEF\xBF\xBD");
  plain.append(UChar32(0x2000B)).append(UnicodeString::fromUTF8("</文書>"));
  doc->loadXml(plain);
  const std::string path2 = dir.file("sjis2.xml");
  doc->save(UnicodeString::fromUTF8(path2), nullptr, u"SHIFT_JIS");
  // A name or a processing instruction cp932 cannot hold fails the save; the file stays.
  const std::string kept = dir.file("kept.xml");
  // The unnamed stream is closed at the end of the statement, so the old content is on disk before
  // the save begins.
  std::ofstream(kept) << "<old/>";
  for (bool pi : {false, true}) {
    QLPtr<QLDocument> d(new QLDocument);
    // The first pass has é in an element name, the second in a processing instruction. XML allows
    // no character reference in either place, so there is no fallback as there is for text.
    d->loadXml(UnicodeString::fromUTF8(pi ? "<a/>" : "<caf\xC3\xA9/>"));
    if (pi) d->getDocumentElement()->appendChild(d->createProcessingInstruction(UnicodeString::fromUTF8("p caf\xC3\xA9")));
    try {
      d->save(UnicodeString::fromUTF8(kept), nullptr, u"SHIFT_JIS");
      ADD_FAILURE() << pi;
    } catch (const QLError& e) {
      EXPECT_EQ(e.getErrorCode(), 2065);
      EXPECT_EQ(utf8(e.getRawMessage()), "SYSTEM ERROR: The output encoding has no character U+00E9 for a name or markup text.");
    }
    EXPECT_EQ(readAll(kept), "<old/>");
  }
  const auto parsed = fptest::RunCommand("xmllint --encode UTF-8 " + fptest::ShellQuote(path2));
  ASSERT_TRUE(parsed.ok()) << readAll(path2);
  EXPECT_NE(parsed.text.find("<文書 名前=\"値\">日本語テキスト、かな。é\xEF\xBF\xBD𠀋</文書>"), std::string::npos)
      << parsed.text;
}

TEST(QLDocument, SavedValuesAndForms) {
  QLPtr<QLDocument> doc(new QLDocument);
  doc->getSerializer()->setGenerator(UnicodeString());
  doc->loadXml(u"<r><e/></r>");
  // The source has no white space between the tags, so the first child is the element e and the
  // cast holds.
  QLElement* e = static_cast<QLElement*>(doc->getDocumentElement()->getFirstChild());
  e->setAttribute(N(u"len"), QLValue(QLLength(12.0f)));
  e->setAttribute(N(u"color"), QLValue::parseColor(u"#ff0000", false));
  QLValue compound = QLValue::NULL_VALUE;
  compound.makeCompound();
  // The item with the empty name is saved under the attribute's own name and a named one with a
  // dot and its name appended: space="1" and space.a="2".
  compound.setNamedItem(QLName(), QLValue(1));
  compound.setNamedItem(N(u"a"), QLValue(2));
  e->setAttribute(N(u"space"), compound);
  // A null value and, below, an object value leave no attribute in the saved text.
  e->setAttribute(N(u"gone"), QLValue::NULL_VALUE);
  QLPtr<NamespaceMap> object(new NamespaceMap);
  e->setAttribute(N(u"object"), QLValue(object.get()));
  const std::string saved = utf8(doc->saveXml());
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>", 0), 0u) << saved;
  EXPECT_NE(saved.find("<e len=\"12pt\" color=\""), std::string::npos) << saved;
  EXPECT_NE(saved.find(" space=\"1\" space.a=\"2\"/>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("gone"), std::string::npos);
  EXPECT_EQ(saved.find("object"), std::string::npos);
  // Saving a single node writes its subtree without the XML declaration.
  EXPECT_EQ(utf8(doc->saveXml(e)).substr(0, 3), "<e ");

  // The SVG form of colours under the SVG namespace.
  const std::string colour = saved.substr(saved.find("color=\"") + 7, saved.find("\" space") - saved.find("color=\"") - 7);
  QLPtr<QLDocument> svg(new QLDocument);
  svg->loadXml(u"<svg xmlns='http://www.w3.org/2000/svg'/>");
  svg->getDocumentElement()->setAttribute(N(u"fill"), QLValue::parseColor(u"#ff0000", false));
  const std::string svgSaved = utf8(svg->saveXml(svg->getDocumentElement()));
  const UnicodeString red = QLValue::parseColor(u"#ff0000", false).getColorValue().toString(true);
  // The element's namespace declaration comes after its attributes, as in the serializer test.
  EXPECT_EQ(svgSaved, "<svg fill=\"" + utf8(red) + "\" xmlns=\"http://www.w3.org/2000/svg\"/>");
  EXPECT_EQ(colour, utf8(QLValue::parseColor(u"#ff0000", false).getColorValue().toString(false)));

  // Comment, then document type, after the declaration and the generator comment.
  std::ostringstream out;
  // The setting stays with the document's serializer across saves, so the --> sought before the
  // stylesheet instruction further down is the end of this generator comment.
  doc->getSerializer()->setGenerator(u"g");
  doc->save(u"note", u"r", out, nullptr, u"UTF-8");
  EXPECT_EQ(out.str().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- g --><!--note--><!DOCTYPE r><r>", 0), 0u)
      << out.str();
  std::ostringstream withPi;
  doc->save(withPi, nullptr, u"UTF-8", u"xml-stylesheet href='s.css'");
  EXPECT_NE(withPi.str().find("--><?xml-stylesheet href='s.css'?><r>"), std::string::npos) << withPi.str();

  // A fragment is written as its children.
  QLPtr<QLDocumentFragment> frag = doc->createDocumentFragment();
  frag->appendChild(doc->createElement(N(u"x")));
  frag->appendChildText(u"t");
  EXPECT_EQ(utf8(doc->saveXml(frag)), "<x/>t");
}

// A node type the saver cannot write.
class CommentNode : public QLNode {
 public:
  explicit CommentNode(QLDocument* d) : QLNode(d) {}
  QLName getLocalName() const override { return N(u"#comment"); }
  // This answer makes the save fail with 2066 once the node is in the tree.
  QLNodeType getNodeType() const override { return COMMENT_NODE; }
};

TEST(QLDocument, FailedSaveDropsTheSerializerAndKeepsTheFile) {
  TempDir dir;
  const std::string path = dir.file("doc.xml");
  std::ofstream(path) << "<old/>";
  QLPtr<QLDocument> doc(new QLDocument);
  doc->loadXml(u"<r><a/></r>");
  QLPtr<QLNode> bad(new CommentNode(doc.get()));
  doc->getDocumentElement()->appendChild(bad);
  // Holding a reference keeps the old serializer alive, so a new one cannot be given the same
  // address and the comparison after the failure means something.
  QLPtr<QLXmlSerializer> before = doc->getSerializer();
  try {
    doc->save(UnicodeString::fromUTF8(path));
    FAIL();
  } catch (const QLError& e) {
    EXPECT_EQ(e.getErrorCode(), 2066);
    EXPECT_EQ(utf8(e.getSource()), "QelCommon::QLDocument::doSave");
  }
  EXPECT_NE(doc->getSerializer(), before.get());
  before = nullptr;  // the dropped serializer removes its temporary file
  EXPECT_EQ(readAll(path), "<old/>");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);  // no temporary left
  // With the node gone the same document saves again, which shows that the replacement serializer
  // works and that the old file is now replaced.
  doc->getDocumentElement()->removeChild(bad);
  doc->save(UnicodeString::fromUTF8(path));
  EXPECT_NE(readAll(path).find("<r><a/></r>"), std::string::npos);
}

TEST(QLDocument, StreamingTrioEqualsSave) {
  QLPtr<QLDocument> doc(new QLDocument);
  doc->loadXml(u"<r xmlns='urn:d' a='1'><c1>x</c1><c2 k='v'/></r>");
  std::ostringstream whole;
  doc->save(whole, nullptr, UnicodeString());

  QLPtr<QLDocument> streaming(new QLDocument);
  // The same root without children: the start tag comes from this document, the children from the
  // other.
  streaming->loadXml(u"<r xmlns='urn:d' a='1'/>");
  std::ostringstream pieces;
  // Writes up to the open root tag. The stream must live until closeDocumentElement, and the
  // children have to be saved in between.
  streaming->saveDocumentElement(pieces);
  for (QLNode* c = doc->getDocumentElement()->getFirstChild(); c; c = c->getNextSibling()) {
    streaming->saveChildElement(c);  // nodes of another document's tree serve as well
  }
  streaming->closeDocumentElement();
  EXPECT_EQ(pieces.str(), whole.str());
}

std::vector<std::string> corpus() {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(std::string(FORMPEN_TEST_DATA) + "/xml/wf")) {
    // The extension test also passes over the enc directory, whose files are taken below whatever
    // their extension. The sort is needed because directory order is unspecified.
    if (e.path().extension() == ".xml") files.push_back(e.path().string());
  }
  for (const auto& e : fs::directory_iterator(std::string(FORMPEN_TEST_DATA) + "/xml/wf/enc")) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// One Python run handles the whole list. A file for which no line comes back is absent from the
// map, so the caller compares the sizes.
std::map<std::string, std::string> canonicalForms(const std::vector<std::string>& files) {
  std::string command = "/usr/bin/python3 " + fptest::ShellQuote(std::string(FORMPEN_TEST_DATA) + "/xml/lxml_view.py") + " c14n";
  for (const std::string& f : files) command += " " + fptest::ShellQuote(f);
  const auto out = fptest::RunCommand(command);
  std::map<std::string, std::string> forms;
  // "FILE HEX" per line; the file's path may hold spaces, the hexadecimal form none.
  std::istringstream lines(out.text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.rfind(' ');
    // "my file.xml 3c61" is split at its last blank into the key "my file.xml" and the value
    // "3c61".
    if (space != std::string::npos) forms[line.substr(0, space)] = line.substr(space + 1);
  }
  return forms;
}

bool haveLxml() { return fptest::RunCommand("/usr/bin/python3 -c 'import lxml' 2>/dev/null").ok(); }

TEST(QLDocument, RoundTripKeepsTheCanonicalForm) {
  if (!haveLxml()) GTEST_SKIP() << "python3-lxml missing";
  TempDir dir;
  std::vector<std::string> inputs = corpus();
  std::vector<std::string> all;
  // The originals are collected before the filter, so they are judged along with the outputs.
  for (const std::string& in : inputs) all.push_back(in);
  // libxml2 reads the external entities that this document names (the parser here does not).
  inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                              [](const std::string& f) { return f.find("external_entities_unread") != std::string::npos; }),
               inputs.end());
  std::vector<std::string> shiftJisOutputs;
  int n = 0;
  for (const std::string& in : inputs) {
    for (const char16_t* enc : {u"UTF-8", u"Shift_JIS"}) {
      for (bool pull : {false, true}) {
        QLPtr<QLDocument> doc(new QLDocument);
        // Set before load, so that both ways of reading the document go through the same
        // comparison.
        doc->setPullMode(pull);
        // Outputs are numbered in loop order, four to an input: the second input in Shift_JIS
        // without pull mode is 4 + 2 + 0, or 6.xml. The checking loop counts the same way, so the
        // two must change together.
        const std::string out = dir.file(std::to_string(n++) + ".xml");
        try {
          doc->load(UnicodeString::fromUTF8(in));
          doc->save(UnicodeString::fromUTF8(out), nullptr, enc);
        } catch (const QLError& e) {
          ADD_FAILURE() << in << ": " << utf8(e.getMessage());
        }
        all.push_back(out);
      }
    }
  }
  // A copy under wf/enc is judged by its original, which libxml2 reads in every case (it
  // reads no UTF-32).
  auto original = [](const std::string& in) {
    const fs::path p(in);
    if (p.parent_path().filename() != "enc") return in;
    // The name up to its first dot identifies the original: wf/enc/a.x.xml is judged by wf/a.xml.
    const std::string name = p.filename().string();
    return (p.parent_path().parent_path() / (name.substr(0, name.find('.')) + ".xml")).string();
  };
  std::vector<std::string> judged;
  for (const std::string& f : all) {
    if (fs::path(f).parent_path().filename() != "enc") judged.push_back(f);
  }
  const auto forms = canonicalForms(judged);
  // Must stop the test, as forms.at below would throw for a missing file.
  ASSERT_EQ(forms.size(), judged.size());
  n = 0;
  for (const std::string& in : inputs) {
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(in + " as " + std::to_string(k));
      EXPECT_EQ(forms.at(dir.file(std::to_string(n++) + ".xml")), forms.at(original(in)));
    }
  }
}

TEST(QLDocument, SavedNamespacesAsLxmlReadsThem) {
  if (!haveLxml()) GTEST_SKIP() << "python3-lxml missing";
  QLPtr<QLDocument> doc(new QLDocument);
  doc->loadXml(u"<r xmlns='urn:d' xmlns:p='urn:p'><p:a p:k='1' k='2'><b xmlns=''/></p:a></r>");
  QLElement* r = doc->getDocumentElement();
  // Attributes in namespaces without a prefix of their own, one of them the default namespace
  // in force, and a prefix that the element binds to another namespace.
  r->setAttributeNS(N(u"urn:d"), QLName(), N(u"dflt"), QLValue(UnicodeString(u"3"), UNIT_NONE));
  r->setAttributeNS(N(u"urn:new"), QLName(), N(u"fresh"), QLValue(UnicodeString(u"4"), UNIT_NONE));
  QLElement* a = static_cast<QLElement*>(r->getFirstChild());
  // p already stands for urn:p on this element, so the saver has to find another prefix for
  // urn:clash.
  a->setAttributeNS(N(u"urn:clash"), N(u"p"), N(u"c"), QLValue(UnicodeString(u"5"), UNIT_NONE));
  QLPtr<QLElement> plain = doc->createElement(N(u"p:plain"));
  a->appendChild(plain);
  QLPtr<QLElement> x = doc->createElementNS(N(u"urn:x"), N(u"x"));
  plain->appendChild(x);

  // The namespaces as the model has them.
  std::string expected;
  // Pre-order gives the elements in document order, the order in which the listing is compared.
  QLTreeIterator it(r, nullptr, false, QLTreeIterator::PRE_ORDER);
  while (QLNode* n = it.nextNode()) {
    expected += "{" + utf8(n->getNamespaceUri()) + "}" + utf8(n->getLocalName()) + "\n";
    std::vector<std::string> attrs;
    QLNamedNodeMap* m = n->getAttributes();
    for (QLNode* at = m->getFirst(); at; at = m->getNext(at)) {
      // lxml does not report namespace declarations as attributes, so the model's are left out
      // too.
      if (at->getNamespaceUri() == N(u"http://www.w3.org/2000/xmlns/")) continue;
      attrs.push_back("  @{" + utf8(at->getNamespaceUri()) + "}" + utf8(at->getLocalName()) + "=" + utf8(at->getText()));
    }
    // Attribute order carries no meaning in XML, so the lines are sorted within each element.
    std::sort(attrs.begin(), attrs.end());
    for (const std::string& s : attrs) expected += s + "\n";
  }
  TempDir dir;
  const std::string path = dir.file("ns.xml");
  doc->save(UnicodeString::fromUTF8(path));
  const auto out = fptest::RunCommand("/usr/bin/python3 " +
                                      fptest::ShellQuote(std::string(FORMPEN_TEST_DATA) + "/xml/lxml_view.py") +
                                      " names " + fptest::ShellQuote(path));
  ASSERT_TRUE(out.ok()) << readAll(path);
  // Neither listing contains prefixes, so the saver may choose them freely as long as each name
  // resolves to the same namespace.
  EXPECT_EQ(out.text, expected) << readAll(path);
}

}  // namespace xml_save_test
