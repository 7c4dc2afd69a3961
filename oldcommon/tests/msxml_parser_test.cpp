// The second parser, over the platform's DOM document: its events against the library's own
// parser over the corpus, the walk's merging, attributes, errors and temporary files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "unicode_print.h"
#include "oldcommon/qldocument.h"
#include "oldcommon/qlxmlserializer.h"
#include "oldcommon/qlmsxmlparser.h"
#include "oldcommon/qlxmlparser.h"

namespace msxml_parser_test {

using namespace QelCommon;
using Parser = QLXmlParser;
namespace fs = std::filesystem;

using oldcommon_test::utf8;

// The element events of `next` with attributes (namespace declarations left out) and texts.
std::vector<std::string> events(Parser& p) {
  std::vector<std::string> out;
  const QLName xmlnsUri(UnicodeString(u"http://www.w3.org/2000/xmlns/"));
  for (int e = p.next(); e != Parser::END_DOCUMENT; e = p.next()) {
    if (e == Parser::START_TAG) {
      std::string line = "S {" + utf8(p.getNamespace()) + "}" + utf8(p.getName());
      for (int i = 0; i < p.getAttributeCount(); ++i) {
        // The parser over the DOM lists declarations among the attributes, so they are filtered by
        // namespace before the two event lists are compared.
        if (p.getAttributeNamespace(i) == xmlnsUri) continue;
        line += " {" + utf8(p.getAttributeNamespace(i)) + "}" + utf8(p.getAttributeName(i)) + "=" + utf8(p.getAttributeValue(i));
      }
      out.push_back(line);
    } else if (e == Parser::END_TAG) {
      out.push_back("E {" + utf8(p.getNamespace()) + "}" + utf8(p.getName()));
    } else if (e == Parser::TEXT) {
      out.push_back("T " + utf8(p.getText()));
    }
  }
  return out;
}

std::string data(const std::string& rel) {
  std::string path(FORMPEN_TEST_DATA);
  path += "/xml/";
  path += rel;
  return path;
}

struct TempFile {
  std::string path;
  TempFile(const std::string& name, const std::string& text)
      : path((fs::temp_directory_path() / ("msxmlp_" + std::to_string(getpid()) + "_" + name)).string()) {
    // The unnamed stream is closed at the end of this statement, so the file is complete before a
    // parser opens it.
    std::ofstream(path, std::ios::binary) << text;
  }
  ~TempFile() { fs::remove(path); }
  UnicodeString uri() const { return UnicodeString::fromUTF8(path); }
};

TEST(QLMSXmlParser, CorpusEventsEqualTheOwnParser) {
  // The own parser's extras (svg and chart roots in their namespaces) and what the platform's
  // reader does not decode (UTF-32) are the known differences.
  const std::vector<std::string> differ = {"svg_root", "utf32"};
  int compared = 0;
  for (const auto& dir : {data("wf"), data("wf/enc")}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string path = entry.path().string();
      if (entry.path().extension() != ".xml") continue;
      bool skip = false;
      // The names are matched anywhere in the path, so one entry covers all files whose names
      // contain it.
      for (const std::string& d : differ) skip = skip || path.find(d) != std::string::npos;
      if (skip) continue;
      SCOPED_TRACE(path);
      QLPtr<Parser> own = createXmlParserImpl();
      QLPtr<QLMSXmlParser> ms(new QLMSXmlParser);
      own->setInput(UnicodeString::fromUTF8(path), UnicodeString(), UnicodeString());
      try {
        ms->setInput(UnicodeString::fromUTF8(path), UnicodeString(), UnicodeString());
      } catch (const QLError& e) {
        ADD_FAILURE() << utf8(e.getMessage());
        // A file that fails to load is reported and passed over. It does not count as compared,
        // and the rest of the corpus still runs.
        continue;
      }
      EXPECT_EQ(events(*ms), events(*own));
      // After a successful load there is no line to report. A failed one does give a line, as the
      // test of errors shows.
      EXPECT_EQ(ms->getLineNumber(), -1);
      ++compared;
    }
  }
  // Without this bound an empty or thinned-out directory would pass unnoticed.
  EXPECT_GE(compared, 18);
}

TEST(QLMSXmlParser, MergingTokensAndComments) {
  TempFile f("merge.xml", "<!--before--><a><!--c-->x<![CDATA[y]]>z<?p q?></a><!--after-->");
  QLPtr<QLMSXmlParser> p(new QLMSXmlParser);
  p->setInput(f.uri(), UnicodeString(), UnicodeString());
  EXPECT_EQ(p->getEventType(), Parser::START_DOCUMENT);
  std::vector<int> tokens;
  std::vector<std::string> texts;
  // nextToken reports the pieces separately, so x, y and z arrive as text, CDATA and text. The
  // comment before the root does not appear among the tokens, while the one after it does.
  for (int e = p->nextToken(); e != Parser::END_DOCUMENT; e = p->nextToken()) {
    tokens.push_back(e);
    if (e == Parser::COMMENT || e == Parser::PROCESSING_INSTRUCTION) texts.push_back(utf8(p->getText()));
  }
  EXPECT_EQ(tokens, (std::vector<int>{Parser::START_TAG, Parser::COMMENT, Parser::TEXT, Parser::CDSECT, Parser::TEXT,
                                      Parser::PROCESSING_INSTRUCTION, Parser::END_TAG, Parser::COMMENT}));
  // The text of a processing instruction is its data without the target: q, not p q.
  EXPECT_EQ(texts, (std::vector<std::string>{"c", "q", "after"}));
  // Asking again at the end keeps giving END_DOCUMENT.
  EXPECT_EQ(p->nextToken(), Parser::END_DOCUMENT);

  // Rewinding walks the loaded document again without a new setInput. This time next joins text
  // and CDATA across the instruction into xyz, and comments and instructions are not reported.
  p->rewind();
  std::vector<int> merged;
  for (int e = p->next(); e != Parser::END_DOCUMENT; e = p->next()) {
    merged.push_back(e);
    if (e == Parser::TEXT) {
      EXPECT_EQ(p->getText(), UnicodeString(u"xyz"));
    }
  }
  EXPECT_EQ(merged, (std::vector<int>{Parser::START_TAG, Parser::TEXT, Parser::END_TAG}));
}

TEST(QLMSXmlParser, AttributesAndEmptyTags) {
  TempFile f("attrs.xml", "<r xmlns='urn:x' b='1'><e/><f></f><g> </g></r>");
  QLPtr<QLMSXmlParser> p(new QLMSXmlParser);
  p->setInput(f.uri(), UnicodeString(), UnicodeString());
  ASSERT_EQ(p->next(), Parser::START_TAG);
  // The namespace declaration counts as an attribute and comes first, so b has index 1.
  EXPECT_EQ(p->getAttributeCount(), 2);
  EXPECT_EQ(p->getAttributeNamespace(0), QLName(UnicodeString(u"http://www.w3.org/2000/xmlns/")));
  EXPECT_EQ(p->getAttributeValue(QLName(UnicodeString(u"urn:x")), QLName(UnicodeString(u"b"))), UnicodeString(u"1"));
  // An attribute that is not found gives a bogus string, which differs from an attribute that is
  // present but empty.
  EXPECT_TRUE(p->getAttributeValue(QLName(UnicodeString(u"urn:y")), QLName(UnicodeString(u"b"))).isBogus());
  EXPECT_EQ(p->getNamespaceCount(1), 1);
  EXPECT_EQ(p->getDepth(), 1);
  std::vector<bool> empty;
  // The root tag has been taken already, so the flags belong to e, f and g. The forms <e/> and
  // <f></f> are both empty. The single blank in g is content, so its flag is false, and it arrives
  // as whitespace text.
  for (int e = p->next(); e != Parser::END_DOCUMENT; e = p->next()) {
    if (e == Parser::START_TAG) empty.push_back(p->isEmptyElementTag());
    if (e == Parser::TEXT) {
      EXPECT_TRUE(p->isWhitespace());
    }
  }
  EXPECT_EQ(empty, (std::vector<bool>{true, true, false}));
  // The loop has run to END_DOCUMENT, where no element is current, so asking for an attribute or
  // for the empty flag must throw.
  try {
    p->getAttributeName(0);
    FAIL();
  } catch (const QLError& e) {
    EXPECT_EQ(e.getErrorCode(), 2052);
  }
  EXPECT_THROW(p->isEmptyElementTag(), QLError);
}

TEST(QLMSXmlParser, ErrorsAndTemporaryFiles) {
  TempFile bad("bad.xml", "<a>\n<b></a>");
  QLPtr<QLMSXmlParser> p(new QLMSXmlParser);
  try {
    p->setInput(bad.uri(), UnicodeString(), UnicodeString());
    FAIL();
  } catch (const QLError& e) {
    EXPECT_EQ(e.getErrorCode(), 6275);
    const std::string m = utf8(e.getMessage());
    // Searching backwards from index 0 can match only at the start, so this tests a prefix. The
    // reason that follows is left open because its wording comes from the platform.
    EXPECT_EQ(m.rfind("MSXML parse error.\nReason :", 0), 0u) << m;
    EXPECT_NE(m.find("\nEND_DOCUMENT."), std::string::npos) << m;
    EXPECT_EQ(utf8(e.getSource()), "QelCommon::QLMSXmlParser");
  }
  EXPECT_EQ(p->getLineNumber(), 2);
  EXPECT_GT(p->getColumnNumber(), 0);
  // A failed load leaves nothing to walk, so the first event is already the end.
  EXPECT_EQ(p->next(), Parser::END_DOCUMENT);

  // A stream is read from a temporary file that goes with the input and never shows.
  const fs::path tmp(utf8(QLTempFile::getTempDirectory()));
  auto copies = [&tmp] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp)) {
      const std::string n = e.path().filename().string();
      // Both the start and the end of the name must be xml, and a length above 6 keeps the two
      // from overlapping or touching. Files made by TempFile start with msxmlp_ and are not
      // counted.
      if (n.size() > 6 && n.rfind("xml", 0) == 0 && n.compare(n.size() - 3, 3, "xml") == 0) names.insert(n);
    }
    return names;
  };
  // The directory may hold matching files from elsewhere. Taking the names first lets the later
  // comparison pick out the file made by this input.
  const std::set<std::string> before = copies();
  std::istringstream in("<a>text</a>");
  p->setInput(in, UnicodeString(), UnicodeString());
  std::vector<std::string> made;
  for (const std::string& n : copies()) {
    if (!before.count(n)) made.push_back(n);
  }
  // Stopping here protects made[0] below.
  ASSERT_EQ(made.size(), 1u);
  // A stream input has no name to show. The same state after loading from a path includes that
  // path, as checked further down.
  EXPECT_EQ(p->getPositionDescription(), UnicodeString(u"START_DOCUMENT."));
  EXPECT_EQ(events(*p), (std::vector<std::string>{"S {}a", "T text", "E {}a"}));
  // The events are read before this call, because closing the input removes its temporary file.
  p->closeStream();
  EXPECT_FALSE(fs::exists(tmp / made[0]));
  std::istringstream broken("<a>");
  // The temporary file must also go when parsing fails, which the loop after this checks by
  // finding no new name.
  EXPECT_THROW(p->setInput(broken, UnicodeString(), UnicodeString()), QLError);
  for (const std::string& n : copies()) EXPECT_TRUE(before.count(n)) << n << " stayed";

  TempFile good("good.xml", "<a/>");
  p->setInput(good.uri(), UnicodeString(), UnicodeString());
  EXPECT_EQ(p->getPositionDescription(), UnicodeString(u"START_DOCUMENT, '").append(good.uri()).append(u"'."));

  // Without the 4.0 and 3.0 documents there is nothing to load with, 6.0 or not.
  setenv("FORMPEN_MSXML_VERSIONS", "6.0", 1);
  try {
    p->setInput(good.uri(), UnicodeString(), UnicodeString());
    // This records the failure without leaving the function. FAIL would return at once and skip
    // the unsetenv below.
    ADD_FAILURE();
  } catch (const QLError& e) {
    // Failing to create a document has its own code, apart from the 6275 of a parse error.
    EXPECT_EQ(e.getErrorCode(), 6273);
    EXPECT_EQ(utf8(e.getRawMessage()), "MSXML CreateInstance is failed.\nEND_DOCUMENT.");
  }
  // The variable belongs to the whole process, so leaving it set would make later loads in the
  // same run fail.
  unsetenv("FORMPEN_MSXML_VERSIONS");
}

TEST(QLMSXmlParser, DocumentsLoadTheSameTree) {
  const std::string path = data("wf/namespaces.xml");
  QLPtr<QLDocument> own(new QLDocument), ms(new QLDocument);
  own->load(UnicodeString::fromUTF8(path));
  // The parser must be set before load, which reads through it. The other document keeps its
  // default parser and provides the reference.
  ms->setParser(QLPtr<QLXmlParser>(new QLMSXmlParser));
  ms->load(UnicodeString::fromUTF8(path));
  // The generator text is emptied on both sides, so the comparison rests on the loaded tree.
  own->getSerializer()->setGenerator(UnicodeString());
  ms->getSerializer()->setGenerator(UnicodeString());
  EXPECT_EQ(ms->saveXml(), own->saveXml());
  // The loaded elements report no source line.
  EXPECT_EQ(ms->getDocumentElement()->getSourceLineNumber(), -1);
}

}  // namespace msxml_parser_test
