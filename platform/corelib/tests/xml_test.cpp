/*
 * Tests reading, building, changing and writing XML through the document tree, the serializer, the
 * pull parser and loadEach, which hands over elements as they finish. Many tests make a round
 * trip: they save a tree, load it again and compare the two through dump, a text form of the tree,
 * while xmllint judges some saved files independently. Others check limits: malformed markup,
 * external entities, huge expansions and too many attributes must be refused or left out, several
 * of them within a bound of processor time. Tests that need files work in a TempDir of their own.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fptest/cpu_time.h"
#include "corelib/qxerror.h"
#include "corelib/qxmemstream.h"
#include "corelib/qxxml.h"

namespace xml_test {

using namespace QXCommonNS;
namespace fs = std::filesystem;

namespace {

const char* kNs = "http://formpen.example/xmlns/project";

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

UnicodeString u8(const std::string& s) { return UnicodeString::fromUTF8(s); }
QXName N(const char* s) { return QXName(UnicodeString::fromUTF8(s)); }

// A directory of its own for each test, removed with all its contents at the end of the scope,
// also when a failed ASSERT returns early.
class TempDir {
public:
  TempDir() {
    // mkdtemp writes the random letters over the X's in place, so it needs the string's own buffer
    // rather than a constant.
    std::string t = (fs::temp_directory_path() / "qxxml-XXXXXX").string();
    path_ = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// The stream closes on return, so the next reader or outside command finds the whole file.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives xmllint's exit code, 0 for a well-formed file; the quotes keep the path one argument of
// the shell command.
int xmllint(const std::string& path) {
  std::string cmd = "xmllint --noout '" + path + "' 2>&1";
  return WEXITSTATUS(std::system(cmd.c_str()));
}

// A canonical text of a tree: names with namespaces, attributes, text.
std::string dump(const QXNode* n) {
  std::string s;
  switch (n->getNodeType()) {
    case QXNode::ELEMENT_NODE: {
      // Prefix and namespace are both written, so trees that differ in either do not match;
      // neighbouring text nodes show as two quoted runs and are not joined.
      const auto* e = static_cast<const QXElement*>(n);
      s += "<{" + utf8(e->getNamespaceUri().toString()) + "}" + utf8(e->getPrefix().toString()) + ":" +
           utf8(e->getLocalName().toString());
      for (int32_t i = 0; i < e->getAttributeCount(); ++i) {
        const auto* a = e->getAttributeAt(i);
        s += " {" + utf8(a->namespaceUri.toString()) + "}" + utf8(a->getNodeName().toString()) + "=[" +
             utf8(a->value.getStringValue()) + "]";
      }
      s += ">";
      for (const QXNode* c = n->getFirstChild(); c; c = c->getNextSibling()) s += dump(c);
      s += "</>";
      break;
    }
    case QXNode::TEXT_NODE:
      s += "'" + utf8(n->getText()) + "'";
      break;
    case QXNode::PROCESSING_INSTRUCTION_NODE:
      s += "<?" + utf8(n->getLocalName().toString()) + " " + utf8(n->getText()) + "?>";
      break;
    // The document node has no mark of its own; kinds not named above show only through their
    // children, so one without children leaves no trace here.
    default:
      for (const QXNode* c = n->getFirstChild(); c; c = c->getNextSibling()) s += dump(c);
  }
  return s;
}

// Holds what escaping has to get right in an attribute: both quotes, ampersand, angle brackets,
// and the line break, tab and carriage return that a parser would otherwise turn into blanks.
const char* kTitle = "日本語の題 & <タグ> \"引用\" 'x'\n二行目\tタブ\r";

// Writes the sample project document through the serializer.
void writeSample(QXXmlSerializer& s) {
  const QXName ns = N(kNs), pw = N("pw"), none;
  s.startDocument();
  // Set before the first tag, so the declaration is written on that tag and is in force for
  // everything inside.
  s.setPrefix(pw, ns);
  s.startTag(ns, pw, N("document"));
  s.attribute(none, N("version"), u8("2"));
  s.attribute(none, N("title"), u8(kTitle));
  s.attribute(none, N("empty"), UnicodeString());
  s.startTag(none, pw, N("page"));  // the prefix is bound on the root
  s.attribute(none, N("rotation"), u8("90"));
  s.startTag(ns, pw, N("object"));
  s.attribute(none, N("type"), u8("text"));
  s.text(u8("本文テキスト 1 < 2"));
  // An end tag may leave out the namespace; the name alone then has to match the open element.
  s.endTag(none, N("object"));
  s.startTag(ns, pw, N("object"));
  s.attribute(none, N("type"), u8("rect"));
  s.endTag(ns, N("object"));
  s.endTag(none, N("page"));
  s.endTag(ns, N("document"));
  s.endDocument();
}

}  // namespace

TEST(QXXml, SerializedDocumentReloadsAsTheSameTree) {
  TempDir dir;
  std::string path = dir.file("project.xml");
  QXPtr<QXXmlSerializer> s = QXXmlUtil::createXmlSerializer();
  s->setOutput(u8(path));
  writeSample(*s);
  // xmllint is asked first: a mistake that the serializer and the loader shared could pass the
  // round trip.
  EXPECT_EQ(xmllint(path), 0) << readFile(path);

  QXPtr<QXDocument> doc(new QXDocument);
  doc->load(u8(path), nullptr);
  QXElement* root = doc->getDocumentElement();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->getLocalName(), N("document"));
  EXPECT_EQ(root->getNamespaceUri(), N(kNs));
  EXPECT_EQ(root->getPrefix(), N("pw"));
  // Declarations stay in the tree as attributes, under their written name.
  EXPECT_EQ(utf8(root->getAttribute(N("xmlns:pw")).getStringValue()), kNs);
  EXPECT_EQ(root->getAttribute(N("version")).getIntegerValue(), 2);
  EXPECT_EQ(utf8(root->getAttribute(N("title")).getStringValue()), kTitle);
  // An empty attribute must differ from a missing one: the first is a string of length 0, the
  // second has kind 0.
  QXValue empty = root->getAttribute(N("empty"));
  EXPECT_TRUE(empty.isString());
  EXPECT_EQ(empty.getStringValue().length(), 0);
  QXValue absent = root->getAttribute(N("missing"));
  EXPECT_EQ(absent.getKind(), 0);

  QXElement* page = static_cast<QXElement*>(root->getFirstChild());
  ASSERT_TRUE(page && page->isElementNode());
  EXPECT_EQ(page->getNamespaceUri(), N(kNs));
  QXNode* object = page->getFirstChild();
  ASSERT_TRUE(object);
  EXPECT_EQ(utf8(object->getText()), "本文テキスト 1 < 2");
  EXPECT_EQ(utf8(static_cast<QXElement*>(object->getNextSibling())->getAttribute(N("type")).getStringValue()),
            "rect");
  // The page has exactly two children: the serializer adds no line breaks or indentation that
  // would load as text nodes.
  EXPECT_EQ(object->getNextSibling()->getNextSibling(), nullptr);

  // Saving the loaded tree and loading it again changes nothing.
  std::ostringstream again;
  doc->save(again);
  QXPtr<QXDocument> doc2(new QXDocument);
  std::istringstream in(again.str());
  doc2->load(in);
  EXPECT_EQ(dump(doc2), dump(doc));
  std::string path2 = dir.file("again.xml");
  doc->save(u8(path2));
  EXPECT_EQ(xmllint(path2), 0);
}

TEST(QXXml, BuiltTreeSavesWellFormedXml) {
  TempDir dir;
  QXPtr<QXDocument> doc(new QXDocument);
  const QXName svg = N("http://www.w3.org/2000/svg"), xlink = N("http://www.w3.org/1999/xlink");
  QXPtr<QXElement> root = doc->createElementNS(svg, QXName(), N("svg"));
  doc->appendChild(root);
  root->setAttribute(N("width"), QXValue(12.5, QXUnitPt));
  root->setAttribute(N("id"), QXValue("r&d"));
  QXPtr<QXElement> a = doc->createElementNS(svg, QXName(), N("a"));
  // The namespace, prefix and local name are given, but no declaration is set on the tree: the
  // save has to write the one for xlink.
  a->setAttributeNS(xlink, N("xlink"), N("href"), QXValue("#p1"));
  a->appendChildText(u8("link\x01 text"));  // a control character XML cannot carry
  root->appendChild(a);
  // Saved inside svg's default namespace, this element would join it unless the writer undoes the
  // default; on reload its namespace must still be null.
  QXPtr<QXElement> plain = doc->createElement(N("g"));  // no namespace inside svg
  root->appendChild(plain);
  std::string path = dir.file("out.svg");
  doc->save(u8(path));
  EXPECT_EQ(xmllint(path), 0) << readFile(path);

  QXPtr<QXDocument> back(new QXDocument);
  back->load(u8(path));
  QXElement* r = back->getDocumentElement();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->getNamespaceUri(), svg);
  EXPECT_EQ(utf8(r->getAttribute(N("id")).getStringValue()), "r&d");
  QXElement* ba = static_cast<QXElement*>(r->getFirstChild());
  EXPECT_EQ(utf8(ba->getAttributeNS(xlink, N("href")).getStringValue()), "#p1");
  EXPECT_EQ(utf8(ba->getText()), "link text");
  QXNode* g = ba->getNextSibling();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->getNamespaceUri(), QXName());
  EXPECT_EQ(g->getLocalName(), N("g"));
}

TEST(QXXml, MalformedInputRaisesTheParseError) {
  // Among these are tags left open, an empty input, a repeated attribute, bytes that are not
  // UTF-8, an unbound prefix, an unknown entity and a second root. The last is built with its
  // length, 8, because a plain literal would end at the zero byte inside.
  const std::string bad[] = {
      "<a><b></a>", "<a>", "", "<a x='1' x='2'/>", "<a t=\"\xff\xfe\"/>", "<p:a/>", "<a>&undefined;</a>",
      "<?xml version=\"1.0\"?><a/><b/>", std::string("<a>\0</a>", 8),
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    QXPtr<QXDocument> doc(new QXDocument);
    // The tree loaded first serves as a witness: it has to be there unchanged after the failure.
    doc->loadXml(u8("<keep/>"));
    std::istringstream in(text);
    try {
      doc->load(in);
      ADD_FAILURE() << "no error";
    } catch (const QXError& e) {
      EXPECT_EQ(e.getErrorCode(), 179);
      EXPECT_FALSE(e.getRawMessage().isEmpty());
    }
    // A failed load leaves the tree as it was.
    ASSERT_TRUE(doc->getDocumentElement());
    EXPECT_EQ(doc->getDocumentElement()->getLocalName(), N("keep"));
  }
  TempDir dir;
  std::string path = dir.file("bad.xml");
  // The two bytes are not valid UTF-8 and stand on the second line, which is the line the error
  // must report.
  writeFile(path, "<project>\n  <hf-settings title=\"\x82\xa0\"/>\n</project>");
  QXPtr<QXDocument> doc(new QXDocument);
  try {
    doc->load(u8(path), nullptr);
    ADD_FAILURE() << "no error";
  } catch (const QXError& e) {
    EXPECT_EQ(e.getErrorCode(), 179);
    EXPECT_EQ(e.getLineNumber(), 2);
  }
  // The error is the one that made the input malformed, not a warning that came after it.
  writeFile(path, "<r><a></b><c xmlns=\"relative\"/></r>");
  try {
    doc->load(u8(path), nullptr);
    ADD_FAILURE() << "no error";
  } catch (const QXError& e) {
    EXPECT_NE(utf8(e.getRawMessage()).find("mismatch"), std::string::npos) << utf8(e.getRawMessage());
  }
  try {
    // A file that is not there has a code of its own, 4099, apart from the 179 of malformed text.
    doc->load(u8(dir.file("missing.xml")), nullptr);
    ADD_FAILURE() << "no error";
  } catch (const QXError& e) {
    EXPECT_EQ(e.getErrorCode(), 4099);
  }
}

TEST(QXXml, ExternalEntitiesAndDtdsAreNeverRead) {
  TempDir dir;
  std::string secret = dir.file("secret.txt");
  writeFile(secret, "SECRET-CONTENT");
  std::string dtd = dir.file("evil.dtd");
  writeFile(dtd, "<!ENTITY y SYSTEM \"file://" + secret + "\"><!ENTITY z \"FROM-DTD\">");
  // The outside text is asked for in several ways: as an entity by file URL and by bare path,
  // through an external DTD, through a parameter entity and over the network.
  const std::string docs[] = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]><r a=\"1\">&x;</r>",
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret + "\">]><r>before &x; after</r>",
      "<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r>&y;&z;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + dtd + "\"> %p;]><r>&y;&z;</r>",
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><r>&x;</r>",
  };
  for (const std::string& text : docs) {
    SCOPED_TRACE(text);
    QXPtr<QXDocument> doc(new QXDocument);
    doc->getParser()->setFeature(6, true);
    std::istringstream in(text);
    // Either outcome passes: the loader may refuse the document, then with the parse error, or
    // load it with the references giving nothing of the outside text.
    try {
      doc->load(in);
    } catch (const QXError& e) {
      EXPECT_EQ(e.getErrorCode(), 179);
      continue;
    }
    std::string all = doc->getDocumentElement() ? utf8(doc->getDocumentElement()->getText()) : "";
    EXPECT_EQ(all.find("SECRET"), std::string::npos);
    EXPECT_EQ(all.find("FROM-DTD"), std::string::npos);
    // getText covers the element text alone, so the saved form is searched too.
    EXPECT_EQ(utf8(doc->saveXml()).find("SECRET"), std::string::npos);
  }
  // The pull parser reads through the same loader.
  QXPtr<QXXmlParser> p = QXXmlUtil::createXmlParser();
  std::string path = dir.file("x.xml");
  writeFile(path, docs[0]);
  p->setInput(u8(path));
  while (p->next() != QXXmlParser::END_DOCUMENT) {
    if (p->getEventType() == QXXmlParser::TEXT) {
      EXPECT_EQ(utf8(p->getText()).find("SECRET"), std::string::npos);
    }
  }
}

// A reader that opened the FIFO would let the writer below in; nobody may.
TEST(QXXml, ExternalFilesAreNeverOpened) {
  TempDir dir;
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string docs[] = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + fifo + "\">]><r>&x;</r>",
      "<!DOCTYPE r SYSTEM \"" + fifo + "\"><r/>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + fifo + "\"> %p;]><r/>",
      "<?xml-stylesheet href=\"" + fifo + "\"?><r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" +
          fifo + "\"/></r>",
  };
  for (const std::string& text : docs) {
    SCOPED_TRACE(text);
    std::atomic<bool> done{false}, opened{false};
    // Opening a FIFO for writing without blocking fails as long as nobody has it open for reading.
    // So a successful open here proves that the load, running in the other thread, opened the
    // file; the bytes written then let it go on instead of hanging.
    std::thread writer([&] {
      while (!done) {
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          opened = true;
          (void)!::write(fd, "FETCHED", 7);
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    QXPtr<QXDocument> doc(new QXDocument);
    std::istringstream in(text);
    try {
      doc->load(in);
    } catch (const QXError& e) {
      EXPECT_EQ(e.getErrorCode(), 179);
    }
    // The pause comes before the stop flag so that the writer, which tries about once a
    // millisecond, gets further tries after the load has returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    done = true;
    // Joined before the check and before the locals the thread refers to go away.
    writer.join();
    EXPECT_FALSE(opened);
  }
}

TEST(QXXml, InternalEntitiesExpandWithinABudget) {
  QXPtr<QXDocument> doc(new QXDocument);
  // The entity's text joins the text around it and its markup becomes nodes: the bracket and the
  // words up to the b element form one text node, so b is the second child.
  doc->loadXml(u8("<!DOCTYPE r [<!ENTITY e \"ok &amp; <b>fine</b>\"><!ENTITY v \"val\">]><r a=\"&v;x\">[&e;]</r>"));
  QXElement* r = doc->getDocumentElement();
  ASSERT_TRUE(r);
  EXPECT_EQ(utf8(r->getText()), "[ok & fine]");
  EXPECT_EQ(utf8(r->getAttribute(N("a")).getStringValue()), "valx");
  EXPECT_EQ(utf8(static_cast<QXElement*>(r->getFirstChild()->getNextSibling())->getLocalName().toString()), "b");

  // Each level names the one before ten times: nine levels over 16 letters would come to 16 * 10^9
  // characters from a text of less than a kilobyte.
  std::string lol = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaa\">";
  std::string prev = "a";
  for (int i = 0; i < 9; ++i) {
    std::string name = "e" + std::to_string(i);
    lol += "<!ENTITY " + name + " \"";
    for (int k = 0; k < 10; ++k) lol += "&" + prev + ";";
    lol += "\">";
    prev = name;
  }
  lol += "]><r>&" + prev + ";</r>";
  // Processor time is measured rather than elapsed time, so a busy machine does not fail the test.
  const double start = fptest::CpuSeconds();
  EXPECT_THROW(doc->loadXml(u8(lol)), QXError);
  EXPECT_LT(fptest::CpuSeconds() - start, 20.0);
}

// An entity's elements are copied at every reference and charged as its text is: a few
// references load, thousands of copies of thousands of elements are refused.
TEST(QXXml, EntitiesOfElementsAreBoundedAsText) {
  // Builds a document whose entity e holds the item so many times and whose root refers to e so
  // many times; the copies come to the product, 3 * 10 = 30 in the first use.
  auto repeated = [](const std::string& item, int items, int references) {
    std::string x = "<!DOCTYPE r [<!ENTITY e \"";
    for (int i = 0; i < items; ++i) x += item;
    x += "\">]><r>";
    for (int i = 0; i < references; ++i) x += "&e;";
    return x + "</r>";
  };
  QXPtr<QXDocument> doc(new QXDocument);
  doc->loadXml(u8(repeated("<z k='v'/>", 3, 10)));
  int32_t count = 0;
  for (QXNode* c = doc->getDocumentElement()->getFirstChild(); c; c = c->getNextSibling()) ++count;
  EXPECT_EQ(count, 30);
  // Each kind of node is small in the text and huge once copied: 20,000 elements by 300 references
  // would be six million. The nested case reaches a million elements, ten times more at each of
  // six steps, and either bound may stop it, so its message is left open.
  struct Case {
    const char* name;
    std::string xml;
    bool ours = true;  // refused by the copy's budget, not by libxml2's own bound first
  } cases[] = {
      {"empty elements", repeated("<z/>", 20000, 300)},
      {"processing instructions", repeated("<?p?>", 20000, 300)},
      {"comments", repeated("<!---->", 20000, 3000)},
      {"namespace declarations", repeated([] {
         std::string z = "<z";
         for (int i = 0; i < 500; ++i) z += " xmlns:p" + std::to_string(i) + "='u" + std::to_string(i) + "'";
         return z + "/>";
       }(), 1, 1500)},
      {"elements of entities", "<!DOCTYPE r [<!ENTITY a \"<z/><z/><z/><z/><z/><z/><z/><z/><z/><z/>\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
                               "<r>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</r>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double start = fptest::CpuSeconds();
    try {
      doc->loadXml(u8(c.xml));
      ADD_FAILURE() << "loaded";
    } catch (const QXError& e) {
      EXPECT_EQ(e.getErrorCode(), 179);
      if (c.ours) { EXPECT_EQ(utf8(e.getRawMessage()), "Entity expansion is too large."); }
    }
    EXPECT_LT(fptest::CpuSeconds() - start, 20.0);
  }
}

// A namespace error inside an entity refuses the document as the same markup outside one does,
// and every tree that loads saves a text that loads again to the same text.
TEST(QXXml, EntityContentFollowsTheNamespaceRules) {
  const char* refused[] = {
      "<a:b/>", "<:/>", "<b a:c='1'/>", "<b xmlns:p=''/>", "<b xmlns:p='u' xmlns:q='u' p:x='1' q:x='2'/>",
      "<c><a:b/></c>", "<a:/>",
  };
  // Each piece of markup is tried in the open first and then inside an entity; both must end in
  // the same kind of error.
  for (const char* markup : refused) {
    for (bool inEntity : {false, true}) {
      const std::string xml = inEntity ? std::string("<!DOCTYPE r [<!ENTITY e \"") + markup + "\">]><r>&e;</r>"
                                       : std::string("<r>") + markup + "</r>";
      SCOPED_TRACE(xml);
      QXPtr<QXDocument> doc(new QXDocument);
      try {
        doc->loadXml(u8(xml));
        ADD_FAILURE() << "loaded: " << utf8(doc->saveXml());
      } catch (const QXError& e) {
        EXPECT_EQ(e.getErrorCode(), 179);
        EXPECT_NE(utf8(e.getRawMessage()).find("XML parse error: "), std::string::npos) << utf8(e.getRawMessage());
      }
    }
  }
  // A prefix of an entity's content takes the binding where the entity is referenced.
  EXPECT_THROW(QXPtr<QXDocument>(new QXDocument)->loadXml(u8("<!DOCTYPE r [<!ENTITY e \"<a:b/>\">]><r><x xmlns:a='u'>&e;</x>&e;</r>")), QXError);
  // saved is the text expected in the output, or null where only the reload is checked. In the
  // second row one entity gives a:b in two namespaces, since x and y bind the prefix differently.
  const struct {
    const char* xml;
    const char* saved;
  } loaded[] = {
      {"<!DOCTYPE r [<!ENTITY e \"<a:b a:c='1'/>\">]><r xmlns:a='u'>&e;</r>", "<r xmlns:a=\"u\"><a:b a:c=\"1\"/></r>"},
      {"<!DOCTYPE r [<!ENTITY e \"<a:b/>\">]><r><x xmlns:a='u'>&e;</x><y xmlns:a='w'>&e;</y></r>",
       "<r><x xmlns:a=\"u\"><a:b/></x><y xmlns:a=\"w\"><a:b/></y></r>"},
      {"<!DOCTYPE r [<!ENTITY e \"<b c='0' a:c='1' xml:lang='ja'><d/></b>\">]><r xmlns='n' xmlns:a='u'>&e;</r>",
       "<r xmlns=\"n\" xmlns:a=\"u\"><b c=\"0\" a:c=\"1\" xml:lang=\"ja\"><d/></b></r>"},
      {"<!DOCTYPE r [<!ENTITY e \"<c xmlns:a='q'><a:b a:k='1'/></c>\">]><r xmlns:a='u'>&e;</r>",
       "<r xmlns:a=\"u\"><c xmlns:a=\"q\"><a:b a:k=\"1\"/></c></r>"},
      {"<!DOCTYPE r [<!ENTITY e \"<b xmlns='d'><c xmlns:p='q' p:k='v'/></b>\">]><r>&e;&e;</r>", nullptr},
      {"<!DOCTYPE r [<!ENTITY e \"t<?p d?>\">]><r>&e;</r>", "<r>t<?p d?></r>"},
  };
  for (const auto& c : loaded) {
    SCOPED_TRACE(c.xml);
    QXPtr<QXDocument> doc(new QXDocument);
    doc->loadXml(u8(c.xml));
    const std::string saved = utf8(doc->saveXml());
    if (c.saved) { EXPECT_NE(saved.find(c.saved), std::string::npos) << saved; }
    QXPtr<QXDocument> again(new QXDocument);
    // What was saved has to load again, and saving that must give the same text: one more round
    // may change nothing.
    ASSERT_NO_THROW(again->loadXml(u8(saved))) << saved;
    EXPECT_EQ(utf8(again->saveXml()), saved);
    EXPECT_EQ(dump(again.get()), dump(doc.get()));
  }
}

// Elements of many attributes and namespace declarations keep them all, in order, found by name.
TEST(QXXml, ManyAttributesAndDeclarationsLoadWhole) {
  for (bool inEntity : {false, true}) {
    std::string tag = "<o";
    for (int i = 0; i < 500; ++i) tag += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    for (int i = 0; i < 500; ++i) tag += " xmlns:p" + std::to_string(i) + "='u" + std::to_string(i) + "'";
    tag += " p7:k='x'/>";
    const std::string xml = inEntity ? "<!DOCTYPE r [<!ENTITY e \"" + tag + "\">]><r>&e;</r>" : "<r>" + tag + "</r>";
    SCOPED_TRACE(inEntity);
    QXPtr<QXDocument> doc(new QXDocument);
    doc->loadXml(u8(xml));
    const auto* o = static_cast<const QXElement*>(doc->getDocumentElement()->getFirstChild());
    ASSERT_TRUE(o);
    // 500 attributes, 500 declarations and p7:k make 1001, just below the limit of 1,024 on one
    // element.
    ASSERT_EQ(o->getAttributeCount(), 1001);
    const QXName xmlnsNs = QXXmlUtil::getXmlnsNamespace();
    int declarations = 0;
    for (int32_t i = 0; i < o->getAttributeCount(); ++i)
      if (o->getAttributeAt(i)->namespaceUri == xmlnsNs) ++declarations;
    EXPECT_EQ(declarations, 500);
    EXPECT_EQ(utf8(o->getAttribute(N("a499")).getStringValue()), "499");
    EXPECT_EQ(utf8(o->getAttributeNS(QXName(), N("a0")).getStringValue()), "0");
    EXPECT_EQ(utf8(o->getAttributeNS(xmlnsNs, N("p499")).getStringValue()), "u499");
    EXPECT_EQ(utf8(o->getAttributeNS(N("u7"), N("k")).getStringValue()), "x");
    // Saved with every declaration once and the attribute under its own prefix, it loads the same.
    const std::string saved = utf8(doc->saveXml());
    EXPECT_NE(saved.find(" p7:k=\"x\""), std::string::npos);
    // A prefix of the form ns1 is one the serializer makes up itself; its absence shows that p7
    // was found and reused.
    EXPECT_EQ(saved.find("xmlns:ns1"), std::string::npos);
    QXPtr<QXDocument> again(new QXDocument);
    again->loadXml(u8(saved));
    EXPECT_EQ(dump(again->getDocumentElement()), dump(doc->getDocumentElement()));
  }
}

// An element of more than 1,024 attributes, namespace declarations counted, is
// refused before the parser sees it, in the document and in an internal
// entity's text, on every road in; what only looks like attributes (in
// comments, CDATA, processing instructions, values and text) counts nothing.
TEST(QXXml, AnElementOfTooManyAttributesIsRefused) {
  // open is the text that begins the tag. Usually it is the bare sign; one case passes a character
  // reference instead, which becomes the sign only when the parser reads the entity's value.
  auto tag = [](int attributes, int declarations, const std::string& open = "<") {
    std::string t = open + "o";
    for (int i = 0; i < attributes; ++i) t += " a" + std::to_string(i) + "='v'";
    for (int i = 0; i < declarations; ++i) t += " xmlns:p" + std::to_string(i) + "=\"u\"";
    return t + "/>";
  };
  // value is the part after CDATA: a quoted default counts towards the limit, while #IMPLIED
  // declares the attribute without one.
  auto defaults = [](int count, const std::string& value) {
    std::string d;
    for (int i = 0; i < count; ++i) d += " a" + std::to_string(i) + " CDATA " + value;
    return d;
  };
  // Three thousand equals signs, and below as many name and value pairs, would pass the limit if
  // looks alone were counted.
  const std::string equals(3000, '=');
  const std::string spread = [&] {
    std::string t;
    for (int i = 0; i < 3000; ++i) t += " a=b";
    return t;
  }();
  struct Case {
    const char* name;
    std::string xml;
    int line;  // of the tag refused; 0: loads
    const char* message = "XML parse error: too many attributes on one element";
  };
  // The cases lie on both sides of each limit: 1,024 attributes load and 1,025 do not, 16 defaults
  // load and 17 do not. 1,000 attributes with 25 declarations make 1,025 together. Sixteen
  // defaults declared twice are the same sixteen names and still load, and an entity is refused
  // although nothing refers to it.
  const Case cases[] = {
      {"1024 attributes", "<r>\n" + tag(1024, 0) + "</r>", 0},
      {"1025 attributes", "<r>\n" + tag(1025, 0) + "</r>", 2},
      {"declarations counted", "<r>\n\n" + tag(1000, 25) + "</r>", 3},
      {"declarations alone", "<r>" + tag(0, 1025) + "</r>", 1},
      {"in an entity never used", "<!DOCTYPE r [\n<!ENTITY e \"" + tag(1025, 0) + "\">]><r/>", 2},
      {"in an entity by character references", "<!DOCTYPE r [<!ENTITY e \"" + tag(1025, 0, "&#60;") + "\">]><r>&e;</r>",
       1},
      {"1024 in an entity", "<!DOCTYPE r [<!ENTITY e \"" + tag(1024, 0) + "\">]><r>&e;</r>", 0},
      {"defaults of the DTD", "<!DOCTYPE r [\n<!ATTLIST r" + defaults(17, "'v'") + ">]><r/>", 2,
       "XML parse error: too many attributes with defaults on element r"},
      {"16 defaults", "<!DOCTYPE r [<!ATTLIST r" + defaults(16, "'v'") + ">]><r a0='w'/>", 0},
      {"16 defaults declared twice", "<!DOCTYPE r [<!ATTLIST r" + defaults(16, "'v'") + "><!ATTLIST r" +
       defaults(16, "'w'") + ">]><r/>", 0},
      {"declared without defaults", "<!DOCTYPE r [<!ATTLIST r" + defaults(1025, "#IMPLIED") + ">]><r/>", 0},
      {"comment, CDATA, PI, values and text",
       "<?p" + spread + "?><!DOCTYPE r [<!--" + spread + "--><!ENTITY e \"" + spread + "\">]><r a='" + equals +
           "' b=\"" + spread + "\">" + spread + "<![CDATA[<o" + spread + ">]]><!--<o" + spread + "-->&e;</r>",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QXPtr<QXDocument> doc(new QXDocument);
    try {
      doc->loadXml(u8(c.xml));
      EXPECT_EQ(c.line, 0) << "loaded";
    } catch (const QXError& e) {
      EXPECT_NE(c.line, 0) << utf8(e.getRawMessage());
      EXPECT_EQ(e.getErrorCode(), QXXML_ERR_PARSE);
      EXPECT_EQ(utf8(e.getRawMessage()), c.message);
      EXPECT_EQ(e.getLineNumber(), c.line);
    }
  }
}

// A file read whole, or as the parser reads it (in steps, the elements kept).
void loadWholeOrInSteps(QXDocument& doc, const std::string& path, bool inSteps) {
  // Returning false leaves the element in the tree, so both roads have to end with the same
  // document.
  if (inSteps)
    doc.loadEach(u8(path), [](QXElement&, int32_t) { return false; });
  else
    doc.load(u8(path));
}

// A file of a million attributes on one element is refused at once, read whole
// or as the parser reads it, in UTF-8, UTF-16, EBCDIC and UTF-7 (after UTF-8's
// byte order mark too); a file of 1,024 loads. An encoding the scan cannot read
// (one iconv knows and ICU does not), and a DTD giving one element more than a
// few attributes by default, are refused as well.
TEST(QXXml, AMillionAttributesAreRefusedAtOnceOnEveryRoad) {
  TempDir dir;
  auto element = [](int count, const std::string& encoding = "") {
    std::string t = "<?xml version=\"1.0\"" + (encoding.empty() ? "" : " encoding=\"" + encoding + "\"") + "?>\n<r";
    for (int i = 0; i < count; ++i) t += " a" + std::to_string(i) + "=\"v\"";
    return t + "/>";
  };
  // Encodings whose markup is in other bytes than ASCII's: EBCDIC, and UTF-7 with
  // the markup characters in its base64 form after the declaration.
  auto ebcdic = [](const std::string& ascii) {
    // Each of these characters becomes one byte in ibm-37, so the text's length is also the size
    // of the output.
    const UnicodeString text = u8(ascii);
    std::string out(static_cast<size_t>(text.length()), '\0');
    text.extract(0, text.length(), out.data(), static_cast<uint32_t>(out.size()), "ibm-37");
    return out;
  };
  auto utf7 = [](const std::string& ascii) {
    // The body starts after the first line break; the declaration before it stays in plain
    // letters, so that the encoding's name can be read.
    const size_t body = ascii.find('\n') + 1;
    std::string out = ascii.substr(0, body);
    for (char c : ascii.substr(body)) {
      switch (c) {
        case '<': out += "+ADw-"; break;
        case '=': out += "+AD0-"; break;
        case '"': out += "+ACI-"; break;
        case '>': out += "+AD4-"; break;
        default: out += c;
      }
    }
    return out;
  };
  auto utf16 = [](const std::string& ascii) {
    // Little-endian: the mark FF FE, then each ASCII byte followed by a zero.
    std::string t = "\xFF\xFE";
    for (char c : ascii) t += c, t += '\0';
    return t;
  };
  // A UTF-16 file whose declaration names an 8-bit encoding, in which the rest is
  // written (libxml2 would switch to it once the first line is read).
  auto latin1After16 = [&](int count) {
    // Only the first line is widened to 16 bits; the rest follows in single bytes, as the declared
    // encoding has it.
    const std::string whole = element(count, "ISO-8859-1");
    const size_t body = whole.find('\n') + 1;
    return utf16(whole.substr(0, body)).append(whole.substr(body));
  };
  std::string defaults = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ATTLIST r";
  for (int i = 0; i < 200000; ++i) defaults += " a" + std::to_string(i) + " CDATA 'v'";
  defaults += ">]><r/>";
  // 1,024 defaults on an element written 20,000 times (95 KB).
  std::string everyElement = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ATTLIST e";
  for (int i = 0; i < 1024; ++i) everyElement += " d" + std::to_string(i) + " CDATA \"v\"";
  everyElement += ">]><r>";
  for (int i = 0; i < 20000; ++i) everyElement += "<e/>";
  everyElement += "</r>";
  const std::string tooMany = "XML parse error: too many attributes on one element";
  const std::string bom = "\xEF\xBB\xBF";
  struct File {
    const char* name;
    std::string bytes;
    std::string refusal;  // empty: loads, with 1,024 attributes
    int line;
  };
  const File files[] = {
      {"million.xml", element(1000000), tooMany, 2},
      {"defaults.xml", defaults, "XML parse error: too many attributes with defaults on element r", 2},
      {"defaults-everywhere.xml", everyElement, "XML parse error: too many attributes with defaults on element e", 2},
      {"million16.xml", utf16(element(1000000)), tooMany, 2},
      {"most16.xml", utf16(element(1024)), "", 0},
      {"million-latin1-after-16.xml", latin1After16(1000000), "XML parse error", 0},
      {"million-ebcdic.xml", ebcdic(element(1000000, "IBM037")), tooMany, 2},
      {"most-ebcdic.xml", ebcdic(element(1024, "IBM037")), "", 0},
      {"million-ebcdic-us.xml", ebcdic(element(1000000, "EBCDIC-US")),
       "XML parse error: unsupported encoding EBCDIC-US", 1},
      {"most-ebcdic-us.xml", ebcdic(element(1024, "EBCDIC-US")), "XML parse error: unsupported encoding EBCDIC-US", 1},
      {"million-utf7.xml", utf7(element(1000000, "UTF-7")), tooMany, 2},
      {"most-utf7.xml", utf7(element(1024, "UTF-7")), "", 0},
      {"million-bom-utf7.xml", bom + utf7(element(1000000, "UTF-7")), tooMany, 2},
      {"most-bom-utf7.xml", bom + utf7(element(1024, "UTF-7")), "", 0},
  };
  for (const File& f : files) {
    const std::string path = dir.file(f.name);
    writeFile(path, f.bytes);
    for (bool each : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (each ? " loadEach" : " load"));
      const double start = fptest::CpuSeconds();
      QXPtr<QXDocument> doc(new QXDocument);
      try {
        loadWholeOrInSteps(*doc, path, each);
        EXPECT_EQ(f.refusal, "");
        EXPECT_EQ(doc->getDocumentElement()->getAttributeCount(), 1024);
      } catch (const QXError& e) {
        EXPECT_NE(f.refusal, "") << utf8(e.getRawMessage());
        // A search backwards from position 0 can find the text only at the start, so this compares
        // the message's beginning.
        EXPECT_EQ(utf8(e.getRawMessage()).rfind(f.refusal, 0), 0u) << utf8(e.getRawMessage());
        if (f.line) { EXPECT_EQ(e.getLineNumber(), f.line); }
      }
      // One second covers creating the document and the whole load; the file is written before the
      // clock starts.
      EXPECT_LT(fptest::CpuSeconds() - start, 1.0);
    }
  }
}

// What the scan decodes libxml2 reads in the scan's characters: the text of a
// document in EBCDIC, UTF-7 (after a byte order mark), UTF-16 and UCS-4 comes out
// as written, read whole or in steps, and bytes not in the encoding refuse it.
TEST(QXXml, DecodedDocumentsReadAsWritten) {
  TempDir dir;
  // The accent, the Japanese characters and the one beyond the basic plane take two, three and
  // four bytes in UTF-8, the last a pair in UTF-16.
  const UnicodeString text = u8("caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
  auto encode = [](const UnicodeString& s, const char* encoding) {
    // Eight bytes for each UTF-16 unit, and eight over, leave room for the escapes of UTF-7 as
    // well as for four-byte encodings; the string is cut to the true length afterwards.
    std::string out(static_cast<size_t>(s.length()) * 8 + 8, '\0');
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(encoding, &status);
    const int32_t length =
        ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), s.getBuffer(), s.length(), &status);
    ucnv_close(c);
    EXPECT_TRUE(U_SUCCESS(status)) << encoding;
    out.resize(static_cast<size_t>(length));
    return out;
  };
  auto document = [&](const char* label, const UnicodeString& value) {
    return UnicodeString(u"<?xml version=\"1.0\" encoding=\"") + UnicodeString(label, -1, US_INV) +
           u"\"?>\n<r v=\"" + value + u"\">" + value + u"</r>";
  };
  // ibm-37 has no Japanese characters, so the EBCDIC case uses a text within its reach.
  const UnicodeString latin = u8("caf\xC3\xA9 ok");
  struct Case {
    const char* name;
    std::string bytes;
    UnicodeString value;
  };
  // Long enough that the parser reads it in several steps.
  const UnicodeString longText = [&] {
    // Ten UTF-16 units by 5,000 make 50,000, and the document holds the value twice.
    UnicodeString t;
    for (int i = 0; i < 5000; ++i) t += text;
    return t;
  }();
  const Case cases[] = {
      {"ebcdic", encode(document("IBM037", latin), "ibm-37"), latin},
      {"utf7-after-bom", "\xEF\xBB\xBF" + encode(document("UTF-7", text), "UTF-7"), text},
      {"utf7-long", encode(document("UTF-7", longText), "UTF-7"), longText},
      {"utf16le", "\xFF\xFE" + encode(document("UTF-16", text), "UTF-16LE"), text},
      {"utf16be-no-mark", encode(document("UTF-16", longText), "UTF-16BE"), longText},
      {"ucs4be", std::string("\x00\x00\xFE\xFF", 4) + encode(document("UCS-4", text), "UTF-32BE"), text},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".xml");
    writeFile(path, c.bytes);
    for (bool each : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (each ? " loadEach" : " load"));
      QXPtr<QXDocument> doc(new QXDocument);
      try {
        loadWholeOrInSteps(*doc, path, each);
      } catch (const QXError& e) {
        ADD_FAILURE() << utf8(e.getRawMessage());
        // There is no tree to look at after a failure, and the remaining cases still run.
        continue;
      }
      QXElement* r = doc->getDocumentElement();
      ASSERT_NE(r, nullptr);
      EXPECT_TRUE(r->getAttribute(QXName(UnicodeString(u"v"))).getStringValue() == c.value);
      EXPECT_TRUE(r->getText() == c.value);
    }
  }
  // A byte UTF-7 has no character for, in EBCDIC's place of a UTF-8 file's text.
  for (const std::string& bad : {std::string("<?xml version=\"1.0\" encoding=\"UTF-7\"?><r>\xFF</r>"),
                                 encode(document("IBM037", latin), "ibm-37") + "\xFF"}) {
    QXPtr<QXDocument> doc(new QXDocument);
    try {
      QXStrStream in(bad, false);
      doc->load(in);
      ADD_FAILURE() << "loaded";
    } catch (const QXError& e) {
      EXPECT_EQ(e.getErrorCode(), QXXML_ERR_PARSE);
    }
  }
}

TEST(QXXml, ShiftJisOutputRoundTrips) {
  TempDir dir;
  QXPtr<QXDocument> doc(new QXDocument);
  // The text is already in characters here, so the encoding it declares must not be applied to it
  // again while loading.
  doc->loadXml(u8("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r t=\"日本 \xF0\x9F\x98\x80\">漢字かな\xF0\x9F\x98\x80</r>"));
  std::string path = dir.file("sjis.xml");
  // The emoji has no code in Shift_JIS and has to be written as a character reference, in the
  // attribute and in the text; on reload both come back as the character.
  doc->save(u8(path), nullptr, u8("Shift_JIS"));
  std::string bytes = readFile(path);
  EXPECT_NE(bytes.find("encoding=\"Shift_JIS\""), std::string::npos);
  EXPECT_NE(bytes.find("\x8a\xbf\x8e\x9a"), std::string::npos);  // 漢字 in cp932
  EXPECT_NE(bytes.find("&#128512;"), std::string::npos);         // not in cp932
  EXPECT_EQ(xmllint(path), 0);
  QXPtr<QXDocument> back(new QXDocument);
  back->load(u8(path));
  EXPECT_EQ(dump(back), dump(doc));
}

TEST(QXXml, SaveFormsAndSaveXml) {
  QXPtr<QXDocument> doc(new QXDocument);
  doc->loadXml(u8("<?pi data?><r><c x=\"1\">t</c></r>"));
  std::ostringstream out;
  // The first argument is the text of a comment that must appear in the output, along with the
  // document's own processing instruction.
  doc->save(u8("made by test"), UnicodeString(), out, nullptr, UnicodeString());
  std::string s = out.str();
  EXPECT_EQ(s.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  EXPECT_NE(s.find("<!--made by test-->"), std::string::npos);
  EXPECT_NE(s.find("<?pi data?>"), std::string::npos);
  EXPECT_NE(s.find("<r><c x=\"1\">t</c></r>"), std::string::npos);
  QXNode* c = doc->getDocumentElement()->getFirstChild();
  // Given a node of the tree, saveXml returns that element alone, without declaration or
  // surroundings.
  EXPECT_EQ(utf8(doc->saveXml(c)), "<c x=\"1\">t</c>");
}

TEST(QXXml, TreeOperations) {
  QXPtr<QXDocument> doc(new QXDocument);
  QXPtr<QXElement> root = doc->createElement(N("root"));
  doc->appendChild(root);
  QXPtr<QXElement> a = doc->createElement(N("a")), b = doc->createElement(N("b")), c = doc->createElement(N("c"));
  root->appendChild(a);
  root->appendChild(b);
  root->appendChild(c);
  EXPECT_EQ(root->getChildNodeCount(), 3);
  // One reference is held by the pointer here and one by the parent.
  EXPECT_EQ(a->getRefCount(), 2);
  // Appending a child again moves it to the end.
  root->appendChild(a);
  EXPECT_EQ(root->getFirstChild(), b.get());
  EXPECT_EQ(root->getLastChild(), a.get());
  // The move must not leave a reference of the old place behind.
  EXPECT_EQ(a->getRefCount(), 2);
  root->insertBefore(a, b);
  EXPECT_EQ(root->getFirstChild(), a.get());
  EXPECT_EQ(a->getNextSibling(), b.get());
  // Cycles are refused.
  try {
    // root already contains a; letting this through would close a ring of parents, in which a walk
    // upwards would not end.
    a->appendChild(root);
    ADD_FAILURE();
  } catch (const QXError& e) {
    EXPECT_EQ(e.getErrorCode(), 2058);
  }
  try {
    a->removeChild(b);
    ADD_FAILURE();
  } catch (const QXError& e) {
    EXPECT_EQ(e.getErrorCode(), 2057);
  }
  QXPtr<QXNode> removed = root->removeChild(b);
  EXPECT_EQ(removed.get(), b.get());
  EXPECT_EQ(b->getParentNode(), nullptr);
  // b is now held by the variable b and by removed, which makes the count 2 although no tree holds
  // it.
  EXPECT_EQ(b->getRefCount(), 2);
  // The new child comes first, the old one second; the old one is handed back.
  QXPtr<QXNode> old = root->replaceChild(b, c);
  EXPECT_EQ(old.get(), c.get());
  EXPECT_EQ(root->getLastChild(), b.get());
  EXPECT_EQ(a->getOwnerDocument(), doc.get());
  EXPECT_EQ(a->getNodeDepth(), 1);
  // A node still referenced survives its tree, detached.
  doc = nullptr;
  // With the last pointer to root gone, the tree is destroyed and gives up its references, which
  // leaves the one held by the variable a.
  root = nullptr;
  EXPECT_EQ(a->getParentNode(), nullptr);
  EXPECT_EQ(a->getRefCount(), 1);
}

TEST(QXXml, TypedPointersAndTextTests) {
  QXPtr<QXDocument> doc(new QXDocument);
  doc->loadXml(u8("<r>text<e/></r>"));
  QXNode* first = doc->getDocumentElement()->getFirstChild();
  // The pointer checks the node's type when built from a plain node: a text node leaves it null,
  // while the element beside it is taken.
  QXPtr<QXElement> notElement(first);
  EXPECT_TRUE(notElement.isNull());
  EXPECT_TRUE(first->isText());
  QXPtr<QXElement> element(first->getNextSibling());
  ASSERT_FALSE(element.isNull());
  EXPECT_TRUE(element->isA(QXElement::getStaticTypeID()));
  EXPECT_FALSE(element->hasChildNodesFast());
  element->setText(u8("new"));
  EXPECT_EQ(utf8(element->getText()), "new");
}

TEST(QXXml, TreeIteratorOrders) {
  QXPtr<QXDocument> doc(new QXDocument);
  doc->loadXml(u8("<a><b/>t</a>"));
  QXNode* a = doc->getDocumentElement();
  auto walk = [&](int order, const QXNode* start) {
    std::string s;
    QXTreeIterator it(a, start, false, order);
    for (QXNode* n = it.nextNode(); n; n = it.nextNode())
      s += n->isText() ? "t" : utf8(n->getLocalName().toString());
    return s;
  };
  // Both orders together visit an element twice, before and after its children, and a text once:
  // a, b, b, t, a.
  EXPECT_EQ(walk(QXTreeIterator::PRE_POST_ORDER, nullptr), "abbta");
  EXPECT_EQ(walk(QXTreeIterator::PRE_ORDER, nullptr), "abt");
  EXPECT_EQ(walk(QXTreeIterator::POST_ORDER, nullptr), "bta");
  // The start node counts as entered but not yet left: in post-order it is still given, in
  // pre-order the walk goes on with the next node, t.
  EXPECT_EQ(walk(QXTreeIterator::POST_ORDER, a->getFirstChild()), "bta");
  EXPECT_EQ(walk(QXTreeIterator::PRE_ORDER, a->getFirstChild()), "t");
  std::string back;
  QXTreeIterator it(a, nullptr, false, QXTreeIterator::PRE_POST_ORDER);
  it.setToEnd();
  // Walking back from the end reverses abbta but does not give the closing visit of a, so the
  // letters are tbba.
  for (QXNode* n = it.previousNode(); n; n = it.previousNode())
    back += n->isText() ? "t" : utf8(n->getLocalName().toString());
  EXPECT_EQ(back, "tbba");
}

TEST(QXXml, PullParserEvents) {
  TempDir dir;
  std::string path = dir.file("font-config.xml");
  writeFile(path,
            "<?xml version=\"1.0\"?>\n<!-- c -->\n<font-config xmlns:x=\"urn:x\" windows-registry=\"disable\">\n"
            "  <font-folder path=\"/usr/share/fonts\" recursive=\"true\"/>\n</font-config>\n");
  QXPtr<QXXmlParser> p = QXXmlUtil::createXmlParser();
  p->setInput(u8(path), UnicodeString(), UnicodeString());
  EXPECT_EQ(p->getEventType(), QXXmlParser::START_DOCUMENT);
  // The comment before the element gives no event.
  ASSERT_EQ(p->next(), QXXmlParser::START_TAG);
  EXPECT_EQ(p->getName(), N("font-config"));
  EXPECT_EQ(p->getDepth(), 1);
  EXPECT_EQ(p->getAttributeCount(), 1);  // the declaration is left out
  EXPECT_EQ(utf8(p->getAttributeValue(QXName(), N("windows-registry"))), "disable");
  // A missing attribute reads as an empty string, so this call cannot tell it from an empty one.
  EXPECT_EQ(utf8(p->getAttributeValue(QXName(), N("absent"))), "");
  ASSERT_EQ(p->next(), QXXmlParser::TEXT);
  // Line breaks and indentation between tags do arrive as text; isWhitespace lets a reader skip
  // them.
  EXPECT_TRUE(p->isWhitespace());
  ASSERT_EQ(p->next(), QXXmlParser::START_TAG);
  EXPECT_EQ(p->getName(), N("font-folder"));
  EXPECT_TRUE(p->isEmptyElementTag());
  EXPECT_EQ(p->getDepth(), 2);
  EXPECT_EQ(p->getLineNumber(), 4);
  EXPECT_EQ(utf8(p->getAttributeName(1).toString()), "recursive");
  // An empty element still has its end event, so starts and ends pair up.
  EXPECT_EQ(p->next(), QXXmlParser::END_TAG);
  EXPECT_EQ(p->getName(), N("font-folder"));
  EXPECT_EQ(p->next(), QXXmlParser::TEXT);
  EXPECT_EQ(p->next(), QXXmlParser::END_TAG);
  EXPECT_EQ(p->getName(), N("font-config"));
  EXPECT_EQ(p->next(), QXXmlParser::END_DOCUMENT);
  // Asking past the end is allowed and repeats the end event.
  EXPECT_EQ(p->next(), QXXmlParser::END_DOCUMENT);

  try {
    p->setInput(u8(dir.file("none.xml")));
    ADD_FAILURE();
  } catch (const QXError& e) {
    EXPECT_EQ(e.getErrorCode(), 4099);
  }
  // The failed setInput leaves no earlier input to go on with: the parser stands at the end.
  EXPECT_EQ(p->next(), QXXmlParser::END_DOCUMENT);
}

TEST(QXXml, SerializerRefusesWhatWouldNotBeWellFormed) {
  // run is a plain function pointer, which the lambdas below convert to because they capture
  // nothing.
  struct Case {
    const char* what;
    uint16_t code;
    void (*run)(QXXmlSerializer&);
  };
  const QXName none;
  (void)none;
  const Case cases[] = {
      {"attribute after text", 2061,
       [](QXXmlSerializer& s) { s.startTag(QXName(), N("a")).text(u8("x")).attribute(QXName(), N("b"), u8("1")); }},
      {"mismatched end tag", 2063, [](QXXmlSerializer& s) { s.startTag(QXName(), N("a")).endTag(QXName(), N("b")); }},
      {"end tag at depth 0", 2062, [](QXXmlSerializer& s) { s.endTag(QXName(), N("a")); }},
      {"second declaration", 2060, [](QXXmlSerializer& s) { s.startDocument(); }},
      {"duplicate attribute", 2065,
       [](QXXmlSerializer& s) {
         s.startTag(QXName(), N("a")).attribute(QXName(), N("b"), u8("1")).attribute(QXName(), N("b"), u8("2"));
       }},
      {"invalid name", 2065, [](QXXmlSerializer& s) { s.startTag(QXName(), N("a b")); }},
      {"unbound prefix", 2065, [](QXXmlSerializer& s) { s.startTag(QXName(), N("pw"), N("a")); }},
      {"second root", 2066,
       [](QXXmlSerializer& s) { s.startTag(QXName(), N("a")).endTag(QXName(), N("a")).startTag(QXName(), N("b")); }},
      {"text outside the root", 2066, [](QXXmlSerializer& s) { s.text(u8("x")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream out;
    QXXmlSerializer s;
    s.setOutput(out);
    // Every case starts after the declaration, which is why a further startDocument in one of them
    // is the second.
    s.startDocument();
    try {
      c.run(s);
      ADD_FAILURE() << "no error";
    } catch (const QXError& e) {
      EXPECT_EQ(e.getErrorCode(), c.code);
    }
  }
  // Without setOutput there is nowhere to write, which has its own code, 4101.
  QXXmlSerializer s;
  try {
    s.text(u8("x"));
    ADD_FAILURE();
  } catch (const QXError& e) {
    EXPECT_EQ(e.getErrorCode(), 4101);
  }
}

// Text and attribute values written as UTF-8: runs of plain ASCII, escapes, characters beyond
// ASCII and the plane (a pair), and what XML cannot carry (controls, a lone surrogate) dropped.
TEST(QXXml, SerializerWritesUtf8AroundEscapes) {
  UnicodeString mixed = u8("ab&c<d>e\"f\tg\nh\ri\x01j \u3042\U0001F600 end");
  // The z between the two halves keeps them from forming a valid pair; both are to be dropped and
  // the z kept.
  mixed.append(static_cast<char16_t>(0xD800)).append(u"z").append(static_cast<char16_t>(0xDC00));
  std::ostringstream out;
  QXPtr<QXXmlSerializer> s = QXXmlUtil::createXmlSerializer();
  s->setOutput(out);
  s->startTag(QXName(), N("r"));
  s->attribute(QXName(), N("a"), mixed);
  s->text(mixed);
  s->endDocument();
  // In the attribute the quote, tab and line break are escaped as well; in the text they stand as
  // they are. The carriage return is escaped in both, because a parser would turn a raw one into a
  // line break or a blank.
  EXPECT_EQ(out.str(),
            "<r a=\"ab&amp;c&lt;d&gt;e&quot;f&#9;g&#10;h&#13;ij \xE3\x81\x82\xF0\x9F\x98\x80 endz\">"
            "ab&amp;c&lt;d&gt;e\"f\tg\nh&#13;ij \xE3\x81\x82\xF0\x9F\x98\x80 endz</r>");
  // Names: a letter beyond ASCII starts one, a digit or a pair's half does not.
  EXPECT_TRUE(QXXmlUtil::isNCName(u8("\u3042x-1.b")));
  EXPECT_FALSE(QXXmlUtil::isNCName(u8("1x")));
  EXPECT_FALSE(QXXmlUtil::isNCName(UnicodeString(u"a").append(static_cast<char16_t>(0xD800))));
  EXPECT_FALSE(QXXmlUtil::isNCName(UnicodeString()));
}

TEST(QXXml, SerializerNamespacesAndEscapes) {
  std::ostringstream out;
  QXPtr<QXXmlSerializer> s = QXXmlUtil::createXmlSerializer();
  s->setOutput(out);
  const QXName ns = N("urn:a"), other = N("urn:b");
  s->startTag(ns, N("r"));                                  // default namespace
  // An attribute without a prefix is in no namespace and cannot use the default, so urn:b needs a
  // prefix of its own, here ns1.
  s->attribute(other, N("k"), u8("v\"<&>\t\n"));            // generated prefix
  s->attribute(QXXmlUtil::getXmlnsNamespace(), N("q"), u8("urn:q"));
  s->startTag(ns, N("c")).endTag(ns, N("c"));               // no new declaration
  s->startTag(QXName(), N("plain")).endTag(QXName(), N("plain"));  // undeclares the default
  // The prefix q was bound by the attribute above, so the tag needs no declaration of its own.
  s->startTag(N("urn:q"), N("q"), N("d")).endTag(QXName(), N("d"));
  s->text(u8("a]]>b"));
  // Two hyphens in a row, or one at the end, are not allowed in a comment, so blanks are put in.
  s->comment(u8("x--y-"));
  s->endDocument();  // closes r
  std::string x = out.str();
  EXPECT_EQ(x,
            "<r ns1:k=\"v&quot;&lt;&amp;&gt;&#9;&#10;\" xmlns=\"urn:a\" xmlns:ns1=\"urn:b\" xmlns:q=\"urn:q\">"
            "<c/><plain xmlns=\"\"/><q:d/>a]]&gt;b<!--x- -y- --></r>");
  QXPtr<QXDocument> doc(new QXDocument);
  doc->loadXml(u8(x));
  QXElement* r = doc->getDocumentElement();
  // The tab and line break survive since they were written as references; raw ones would come back
  // as blanks.
  EXPECT_EQ(utf8(r->getAttributeNS(other, N("k")).getStringValue()), "v\"<&>\t\n");
  EXPECT_EQ(static_cast<QXElement*>(r->getFirstChild()->getNextSibling())->getNamespaceUri(), QXName());
}

TEST(QXXml, UnfinishedFileOutputLeavesTheOldFile) {
  TempDir dir;
  std::string path = dir.file("keep.xml");
  writeFile(path, "<good/>");
  {
    QXXmlSerializer s;
    s.setOutput(u8(path));
    s.startDocument();
    s.startTag(QXName(), N("half"));
    // Even flushed output must not show at the target path yet: a reader still finds the old
    // content while the document is unfinished.
    s.flush();
    EXPECT_EQ(readFile(path), "<good/>");
  }  // destroyed without endDocument
  EXPECT_EQ(readFile(path), "<good/>");
  size_t files = 0;
  // Just the old file may be left, so whatever the writer kept beside it in this directory has to
  // be gone.
  for (auto& e : fs::directory_iterator(fs::path(path).parent_path())) (void)e, ++files;
  EXPECT_EQ(files, 1u);
}

TEST(QXXml, LoadsFromQXStrStreamIntoAParent) {
  std::string bytes = "<child a=\"1\"/>";
  QXStrStream in(bytes, false);
  QXPtr<QXDocument> doc(new QXDocument);
  doc->loadXml(u8("<root/>"));
  // With a parent given, the loaded element is added under it and the existing root stays.
  doc->load(in, doc->getDocumentElement());
  QXNode* child = doc->getDocumentElement()->getFirstChild();
  ASSERT_TRUE(child);
  EXPECT_EQ(child->getLocalName(), N("child"));
}

}  // namespace xml_test

namespace xml_test {

// The tree loadEach builds as the parser reads equals the one load builds,
// mixed content, entities, namespaces and what lies around the document
// element included; elements reach the handler as they finish, and those it
// takes stay out of the tree.
TEST(QXXml, LoadEachHandsOverFinishedElements) {
  TempDir dir;
  const std::string path = dir.file("each.xml");
  writeFile(path,
            "<?xml version=\"1.0\"?>\n<?before here?>\n"
            "<!DOCTYPE r [<!ENTITY e \"ent <b>bold</b> tail\"><!ENTITY v \"val\">]>\n"
            "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" a=\"&v;x\">head"
            "<item n=\"1\">one<p:sub/>after</item> mid &e; <![CDATA[<cd>]]>"
            "<item n=\"2\" p:q=\"\"/><!-- note --><other>tail &amp; more</other>end</r>\n<?after there?>");
  QXPtr<QXDocument> whole(new QXDocument);
  whole->load(u8(path));

  std::vector<std::string> seen;
  QXPtr<QXDocument> each(new QXDocument);
  // The handler gets each element once it is finished, children before parents, with its depth, 0
  // for the document element; returning false keeps the element in the tree.
  each->loadEach(u8(path), [&](QXElement& e, int32_t depth) {
    seen.push_back(utf8(e.getLocalName().toString()) + "@" + std::to_string(depth));
    return false;
  });
  EXPECT_EQ(dump(each), dump(whole));
  // The b element that came out of the entity is in the tree but is not handed over.
  const std::vector<std::string> order = {"sub@2", "item@1", "item@1", "other@1", "r@0"};
  EXPECT_EQ(seen, order);
  QXElement* other = static_cast<QXElement*>(each->getDocumentElement()->getLastChild()->getPreviousSibling());
  ASSERT_TRUE(other && other->isElementNode());
  EXPECT_EQ(other->getSourceLineNumber(), 4);

  // Taken items leave the tree; the rest stays as it was (texts on both sides of one may join).
  QXPtr<QXDocument> taken(new QXDocument);
  int items = 0;
  taken->loadEach(u8(path), [&](QXElement& e, int32_t) {
    const bool item = e.getLocalName() == N("item");
    items += item;
    return item;
  });
  EXPECT_EQ(items, 2);
  QXElement* r = whole->getDocumentElement();
  // The next sibling is read first, since removal takes c out of the chain.
  for (QXNode* c = r->getFirstChild(); c;) {
    QXNode* next = c->getNextSibling();
    if (c->isElementNode() && c->getLocalName() == N("item")) r->removeChild(c);
    c = next;
  }
  const std::string expected = dump(whole);
  std::string got = dump(taken);
  // In a dump two neighbouring texts read 'a''b'; taking the doubled quotes out makes them one, so
  // both sides compare alike wherever the texts were split.
  for (size_t at; (at = got.find("''")) != std::string::npos;) got.erase(at, 2);
  std::string joined = expected;
  for (size_t at; (at = joined.find("''")) != std::string::npos;) joined.erase(at, 2);
  EXPECT_EQ(got, joined);
}

TEST(QXXml, AttributeValuesOfEveryKind) {
  // Plain values, references of each kind, normalised white space, a prefix; a DTD's default is
  // not taken.
  const std::string xml =
      "<!DOCTYPE r [<!ATTLIST s d CDATA \"dflt\"><!ENTITY v \"val\">]>"
      "<r xmlns:p=\"urn:p\" a=\"plain\" b=\"x &amp; y\" c=\"&#x41;&#38;\" e=\"&v;!\" f=\"\" "
      "g=\"&lt;&gt;&quot;\" p:h=\"pre\" p:a=\"pa\" i=\" sp  ace \" j=\"t&#9;a\tb\nc\"><s k=\"in\"/></r>";
  // A tab written as a reference stays a tab, while a raw tab and line break become blanks; runs
  // of blanks are kept, since these attributes have no declared type that would collapse them.
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"a", "plain"}, {"b", "x & y"}, {"c", "A&"}, {"e", "val!"}, {"f", ""}, {"g", "<>\""},
      {"i", " sp  ace "}, {"j", "t\ta b c"}};
  TempDir dir;
  const std::string path = dir.file("attrs.xml");
  writeFile(path, xml);
  QXPtr<QXDocument> whole(new QXDocument), each(new QXDocument);
  whole->loadXml(u8(xml));
  each->loadEach(u8(path), [](QXElement&, int32_t) { return false; });
  // Both ways of loading are held to the same list.
  for (QXDocument* doc : {whole.get(), each.get()}) {
    QXElement* r = doc->getDocumentElement();
    ASSERT_NE(r, nullptr);
    for (const auto& [name, value] : expected) {
      SCOPED_TRACE(name);
      const QXValue v = r->getAttribute(N(name));
      ASSERT_FALSE(v.isNull());
      EXPECT_EQ(utf8(v.getStringValue()), value);
    }
    EXPECT_EQ(utf8(r->getAttributeNS(N("urn:p"), N("h")).getStringValue()), "pre");
    EXPECT_EQ(utf8(r->getAttributeNS(N("urn:p"), N("a")).getStringValue()), "pa");
    EXPECT_TRUE(r->getAttribute(N("k")).isNull());
    ASSERT_TRUE(r->getFirstChild() && r->getFirstChild()->isElementNode());
    const QXElement* sub = static_cast<QXElement*>(r->getFirstChild());
    EXPECT_EQ(utf8(sub->getAttribute(N("k")).getStringValue()), "in");
    EXPECT_TRUE(sub->getAttribute(N("d")).isNull());
  }
}

// What the parser reports becomes the tree in document order: comments leave no trace
// (texts on both sides join), entities give their parsed content wherever they are used,
// the DTD's processing instructions and defaulted attributes stay out while a namespace it
// declares by default is kept, and a line past 65535 reads as 65535.
TEST(QXXml, ParsedContentInDocumentOrder) {
  const std::string xml =
      "<!DOCTYPE r [<!ENTITY in \"<i k='&amp;'>&sub;</i>!\"><!ENTITY sub \"S\"><!ENTITY none \"\">"
      "<?dtd pi?><!-- dtd --><!ATTLIST r d CDATA \"dflt\" xmlns:q CDATA \"urn:q\">]>\n"
      "<?top x?><r a=\"&sub;&none;\">one<!-- c -->two&in;&none;three<![CDATA[<&>]]><?p  d ?>"
      "<q:e/>" + std::string(65540, '\n') + "<last/></r><!-- end --><?tail?>";
  TempDir dir;
  const std::string path = dir.file("order.xml");
  writeFile(path, xml);
  QXPtr<QXDocument> doc(new QXDocument);
  doc->loadEach(u8(path), [](QXElement&, int32_t) { return false; });
  std::string got = dump(doc);
  const size_t blank = got.find(std::string(65540, '\n'));
  ASSERT_NE(blank, std::string::npos);
  // The long run of line breaks is shortened so that the expected text can be written out.
  got.replace(blank, 65540, "(blank lines)");
  EXPECT_EQ(got,
            "<?top x?><{}:r {http://www.w3.org/2000/xmlns/}xmlns:q=[urn:q] {}a=[S]>'onetwo'<{}:i {}k=[&]>'S'</>"
            "'!three<&>'<?p d ?><{urn:q}q:e></>'(blank lines)'<{}:last></></><?tail ?>");
  const QXElement* r = doc->getDocumentElement();
  EXPECT_EQ(r->getSourceLineNumber(), 2);
  EXPECT_EQ(static_cast<const QXElement*>(r->getLastChild())->getSourceLineNumber(), 65535);
}

// Lookups by name on a loaded element of many attributes stay right as the attributes change.
TEST(QXXml, AttributeLookupsFollowChanges) {
  std::string xml = "<r xmlns:p=\"urn:p\"><e";
  for (int i = 0; i < 20; ++i) xml += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
  xml += "/></r>";
  QXPtr<QXDocument> doc(new QXDocument);
  doc->loadXml(u8(xml));
  QXElement* e = static_cast<QXElement*>(doc->getDocumentElement()->getFirstChild());
  ASSERT_TRUE(e && e->isElementNode());
  // A dash stands for an absent attribute; no value here uses it.
  const auto text = [](const QXElement* of, const char* name) {
    const QXValue v = of->getAttribute(N(name));
    return v.isNull() ? std::string("-") : utf8(v.getStringValue());
  };
  for (int i = 19; i >= 0; --i) {
    const std::string name = "a" + std::to_string(i);
    EXPECT_EQ(text(e, name.c_str()), "v" + std::to_string(i));
  }
  EXPECT_EQ(text(e, "a20"), "-");
  EXPECT_EQ(e->peekAttribute(N("a20")), nullptr);
  ASSERT_NE(e->peekAttribute(N("a3")), nullptr);
  EXPECT_EQ(utf8(e->peekAttribute(N("a3"))->getStringValue()), "v3");

  // The changes come after lookups on the same element, so whatever those lookups rely on has to
  // be kept up to date through removal, replacement and addition.
  e->removeAttribute(N("a0"));
  e->setAttribute(N("a5"), QXValue(UnicodeString(u"five")));
  e->setAttribute(N("new"), QXValue(UnicodeString(u"n")));
  // Same local name, other namespace: it must stand beside the plain a7 and not replace it.
  e->setAttributeNS(N("urn:p"), N("p"), N("a7"), QXValue(UnicodeString(u"pa7")));
  // The clone is taken after the changes, so it has to answer as the changed element does.
  const QXPtr<QXNode> copy = e->cloneNode(false);
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"a0", "-"}, {"a1", "v1"}, {"a5", "five"}, {"a7", "v7"}, {"p:a7", "pa7"}, {"a19", "v19"}, {"new", "n"}, {"a20", "-"}};
  for (const QXElement* of : {static_cast<const QXElement*>(e), static_cast<const QXElement*>(copy.get())}) {
    for (const auto& [name, value] : expected) {
      SCOPED_TRACE(name);
      EXPECT_EQ(text(of, name), value);
    }
  }
  e->removeAttributeNS(QXName(), N("a7"));
  EXPECT_EQ(text(e, "a7"), "-");
  EXPECT_EQ(text(e, "p:a7"), "pa7");
  EXPECT_EQ(text(e, "a19"), "v19");
}

TEST(QXXml, LoadEachStopsAtTheHandlersFailureAndAtMalformedInput) {
  TempDir dir;
  const std::string path = dir.file("each.xml");
  std::string big = "<r>";
  // Enough items that the failure at the tenth call comes long before the end of the file.
  for (int i = 0; i < 5000; ++i) big += "<item n=\"" + std::to_string(i) + "\"/>";
  writeFile(path, big + "</r>");
  QXPtr<QXDocument> doc(new QXDocument);
  doc->loadXml(u8("<kept/>"));
  int calls = 0;
  EXPECT_THROW(doc->loadEach(u8(path),
                             [&](QXElement&, int32_t) -> bool {
                               if (++calls == 10) throw std::runtime_error("enough");
                               return true;
                             }),
               std::runtime_error);
  // No further element may be handed over once the handler has thrown.
  EXPECT_EQ(calls, 10);
  EXPECT_EQ(dump(doc), "<{}:kept></>");

  // The error lies behind 5,000 complete items, so the handler may already have taken them; even
  // so, the document has to keep its old tree.
  writeFile(path, big + "<open></r>");
  try {
    doc->loadEach(u8(path), [](QXElement&, int32_t) { return true; });
    ADD_FAILURE() << "malformed input loaded";
  } catch (const QXError& e) {
    EXPECT_EQ(e.getErrorCode(), QXXML_ERR_PARSE);
  }
  EXPECT_EQ(dump(doc), "<{}:kept></>");
  EXPECT_THROW(doc->loadEach(u8(dir.file("none.xml")), [](QXElement&, int32_t) { return false; }), QXError);
}

// Namespace declarations a DTD gives an element by default are kept once: on the document
// element when the prefix is bound nowhere above (in force for every element after), not
// again where they are in force, on the element itself where another binding of the prefix
// is in force or for the default namespace; each element's names and lookups resolve as
// xmllint's tree does, and the tree saves and loads again alike.
TEST(QXXml, DefaultedNamespaceDeclarationsAreKeptOnce) {
  // Prefix declarations can move up to the document element as long as the prefix is not bound
  // there already; a default namespace cannot, since it would pull unprefixed elements such as r
  // into it.
  const std::string dtd = "<!DOCTYPE r [<!ATTLIST e xmlns:p CDATA \"urn:p\" xmlns:q CDATA \"urn:q\">"
                          "<!ATTLIST d xmlns CDATA \"urn:d\">]>";
  const std::string decl = "{http://www.w3.org/2000/xmlns/}xmlns:";
  struct Case {
    const char* what;
    std::string body;
    std::string tree;
  } cases[] = {
      {"siblings", "<r><e/><e><e p:a='1'/></e><f/></r>",
       "<{}:r " + decl + "p=[urn:p] " + decl + "q=[urn:q]><{}:e></><{}:e><{}:e {urn:p}p:a=[1]></></><{}:f></></>"},
      {"the document element", "<e><e/></e>", "<{}:e " + decl + "p=[urn:p] " + decl + "q=[urn:q]><{}:e></></>"},
      {"bound otherwise above", "<r xmlns:p='urn:x'><f><e/></f><e/></r>",
       "<{}:r " + decl + "p=[urn:x] " + decl + "q=[urn:q]><{}:f><{}:e " + decl +
           "p=[urn:p]></></><{}:e " + decl + "p=[urn:p]></></>"},
      // Written as the DTD gives it: one declaration, taken as the DTD's.
      {"written as the default", "<r><e xmlns:p='urn:p'/><e/></r>",
       "<{}:r " + decl + "p=[urn:p] " + decl + "q=[urn:q]><{}:e></><{}:e></></>"},
      // Hidden by a binding of the same prefix and in force again once it closes.
      {"hidden and restored", "<r xmlns:p='urn:x'><f xmlns:p='urn:p'><e/></f><e/></r>",
       "<{}:r " + decl + "p=[urn:x] " + decl + "q=[urn:q]><{}:f " + decl + "p=[urn:p]><{}:e></></><{}:e " + decl +
           "p=[urn:p]></></>"},
      {"the default namespace", "<r><d/><d><d/></d></r>",
       "<{}:r><{urn:d}:d {http://www.w3.org/2000/xmlns/}xmlns=[urn:d]></>"
       "<{urn:d}:d {http://www.w3.org/2000/xmlns/}xmlns=[urn:d]><{urn:d}:d></></></>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QXPtr<QXDocument> doc(new QXDocument);
    doc->loadXml(u8(dtd + c.body));
    EXPECT_EQ(dump(doc->getDocumentElement()), c.tree);
    QXTreeIterator it(doc->getDocumentElement(), nullptr, false, QXTreeIterator::PRE_ORDER);
    for (QXNode* n = it.nextNode(); n; n = it.nextNode()) {
      // Wherever the declaration ended up, every e has to find both prefixes in force.
      if (!n->isElementNode() || n->getLocalName() != N("e")) continue;
      const auto* e = static_cast<const QXElement*>(n);
      EXPECT_EQ(utf8(e->lookupNamespaceUri(N("p")).toString()), "urn:p");
      EXPECT_EQ(utf8(e->lookupNamespaceUri(N("q")).toString()), "urn:q");
    }
    QXPtr<QXDocument> again(new QXDocument);
    again->loadXml(doc->saveXml());
    EXPECT_EQ(dump(again->getDocumentElement()), c.tree);
  }
  // Sixteen declarations by default on 20,000 elements: sixteen attributes in the tree.
  std::string many = "<!DOCTYPE r [<!ATTLIST e";
  for (int i = 0; i < 16; ++i) many += " xmlns:p" + std::to_string(i) + " CDATA \"urn:" + std::to_string(i) + "\"";
  many += ">]><r>";
  for (int i = 0; i < 20000; ++i) many += "<e/>";
  many += "</r>";
  QXPtr<QXDocument> doc(new QXDocument);
  doc->loadXml(u8(many));
  int32_t attributes = 0, elements = 0;
  QXTreeIterator it(doc.get(), nullptr, false, QXTreeIterator::PRE_ORDER);
  for (QXNode* n = it.nextNode(); n; n = it.nextNode())
    if (n->isElementNode()) attributes += static_cast<QXElement*>(n)->getAttributeCount(), ++elements;
  // The root and 20,000 elements; had each e kept its own declarations, there would be 320,000
  // attributes.
  EXPECT_EQ(elements, 20001);
  EXPECT_EQ(attributes, 16);
  // A default namespace of a long name on every element is counted with the attributes,
  // within the document's bound: refused once it holds more than the document's size allows.
  std::string wide = "<!DOCTYPE r [<!ATTLIST d xmlns CDATA \"urn:" + std::string(1000, 'd') + "\">]><r>";
  // About 1,000 characters on each of 100,000 elements would be some 100 million, from a text of
  // about 400,000.
  for (int i = 0; i < 100000; ++i) wide += "<d/>";
  wide += "</r>";
  const double start = fptest::CpuSeconds();
  EXPECT_THROW(doc->loadXml(u8(wide)), QXError);
  EXPECT_LT(fptest::CpuSeconds() - start, 20.0);
}

// A declaration the namespace rules refuse, given by a DTD's default, refuses the document as the
// same declaration written on the element does (the loaded tree could not be saved).
TEST(QXXml, DefaultedDeclarationsFollowTheNamespaceRules) {
  for (const char* declaration : {"xmlns:p:", "xmlns:q"}) {
    SCOPED_TRACE(declaration);
    // The first name has a colon too many; the second would bind a prefix to an empty name, which
    // the namespace rules of XML 1.0 do not allow.
    const std::string value = std::string(declaration) == "xmlns:q" ? "" : "urn:x";
    auto refusal = [](const std::string& xml) {
      QXPtr<QXDocument> doc(new QXDocument);
      try {
        doc->loadXml(u8(xml));
      } catch (const QXError& e) {
        return utf8(e.getRawMessage());
      }
      return std::string("loaded");
    };
    const std::string written = refusal("<r>\n<e " + std::string(declaration) + "='" + value + "'/></r>");
    EXPECT_EQ(written.rfind("XML parse error: ", 0), 0u) << written;
    // The two texts put e on different lines, so the messages can agree only if they name no line.
    EXPECT_EQ(refusal("<!DOCTYPE r [<!ATTLIST e " + std::string(declaration) + " CDATA '" + value + "'>]>\n<r>\n<e/></r>"),
              written);
  }
}

// Sixteen declarations by default on each of 1,000 element names, 100,000 such elements: each
// element finds what is in force without a walk over the 16,000 prefixes moved to the document
// element, whole or in steps.
TEST(QXXml, DefaultedNamespacesOfManyNamesLoadInTime) {
  TempDir dir;
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [";
  for (int n = 0; n < 1000; ++n) {
    xml += "<!ATTLIST e" + std::to_string(n);
    for (int i = 0; i < 16; ++i) {
      // Each pair of numbers gives a prefix of its own, so 1,000 names by 16 make 16,000 distinct
      // bindings.
      const std::string at = std::to_string(n) + "_" + std::to_string(i);
      xml += " xmlns:p" + at + " CDATA \"urn:" + at + "\"";
    }
    xml += ">";
  }
  xml += "]>\n<r>";
  for (int i = 0; i < 100000; ++i) xml += "<e" + std::to_string(i % 1000) + "/>";
  xml += "</r>\n";
  const std::string path = dir.file("ns-hoisted-1000names-100000.xml");
  writeFile(path, xml);
  for (bool each : {false, true}) {
    SCOPED_TRACE(each ? "loadEach" : "load");
    const double start = fptest::CpuSeconds();
    QXPtr<QXDocument> doc(new QXDocument);
    loadWholeOrInSteps(*doc, path, each);
    // The bound is scaled by a factor for builds with sanitizers, which run slower.
    EXPECT_LT(fptest::CpuSeconds() - start, 2.0 * fptest::kSanitizerSlowdown);
    const QXElement* r = doc->getDocumentElement();
    // All of the declarations sit on the document element and none on its children, which find
    // their bindings by looking upwards.
    EXPECT_EQ(r->getAttributeCount(), 16000);
    int32_t elements = 0, attributes = 0;
    for (const QXNode* n = r->getFirstChild(); n; n = n->getNextSibling()) {
      ++elements;
      attributes += static_cast<const QXElement*>(n)->getAttributeCount();
    }
    EXPECT_EQ(elements, 100000);
    EXPECT_EQ(attributes, 0);
    EXPECT_EQ(utf8(r->lookupNamespaceUri(N("p999_15")).toString()), "urn:999_15");
  }
}

// An entity whose text is empty adds no text node: the document saves as it loaded, and its
// saved form saves the same again.
TEST(QXXml, AnEmptyEntityAddsNoText) {
  // The last text uses an entity that is empty only by way of another one: f refers to e.
  for (const char* xml : {"<!DOCTYPE r [<!ENTITY e \"\">]><r>&e;</r>", "<!DOCTYPE r [<!ENTITY e \"\">]><r>&e;&e;</r>",
                          "<!DOCTYPE r [<!ENTITY e \"\"><!ENTITY f \"&e;\">]><r>a&f;<b/>&e;</r>"}) {
    SCOPED_TRACE(xml);
    QXPtr<QXDocument> doc(new QXDocument);
    doc->loadXml(u8(xml));
    for (const QXNode* n = doc->getDocumentElement()->getFirstChild(); n; n = n->getNextSibling()) {
      if (n->getNodeType() == QXNode::TEXT_NODE) {
        EXPECT_FALSE(n->getText().isEmpty());
      }
    }
    const UnicodeString saved = doc->saveXml();
    QXPtr<QXDocument> again(new QXDocument);
    again->loadXml(saved);
    EXPECT_EQ(utf8(again->saveXml()), utf8(saved));
  }
  QXPtr<QXDocument> doc(new QXDocument);
  doc->loadXml(u8("<!DOCTYPE r [<!ENTITY e \"\">]><r>&e;</r>"));
  // There must be no child at all, not even an empty text.
  EXPECT_EQ(doc->getDocumentElement()->getFirstChild(), nullptr);
}

}  // namespace xml_test
