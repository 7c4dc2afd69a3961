// The XML pull parser and its namespace scopes, against libxml2's events and xmllint's and xmlwf's
// verdicts committed under data/xml.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "unicode_print.h"
#include "oldcommon/namespacemanager.h"
#include "oldcommon/qlfilestream.h"
#include "oldcommon/qlxmlparser.h"

namespace xml_parser_test {

using namespace QelCommon;
using Parser = QLXmlParser;

using oldcommon_test::utf8;

// Backslash, newline and tab become two-character escapes, so one event's text stays on one line
// of the oracle file. The loop works on UTF-8 bytes: bytes of a multi-byte character are 0x80 or
// above and so cannot match one of the three. Escaping the backslash as well keeps a real newline
// apart from a backslash followed by n. Other control characters, a carriage return among them,
// pass through unchanged.
std::string escape(const UnicodeString& text) {
  std::string out;
  for (char c : utf8(text)) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// Binary mode matters because the corpus holds UTF-16, Shift_JIS and carriage returns that a
// text-mode read could alter. A file that cannot be opened gives an empty string and no error, so
// callers that loop over the result check counts to notice it.
std::string readFile(const std::string& rel) {
  std::ifstream in(std::string(FORMPEN_TEST_DATA) + "/xml/" + rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The element events of `next`, in the oracle's form; namespace declarations left out.
std::vector<std::string> events(const std::string& bytes) {
  std::istringstream in(bytes);
  QLPtr<Parser> p = createXmlParserImpl();
  // The empty second argument names no encoding, which leaves the parser to work it out from the
  // bytes. No error callback is set either, so an ill-formed document throws QLError out of this
  // function.
  p->setInput(in, UnicodeString(), UnicodeString());
  std::vector<std::string> out;
  // The parser lists xmlns declarations among the ordinary attributes, under this namespace.
  // Comparing the namespace instead of the name catches both xmlns='...' and xmlns:p='...'.
  const QLName xmlnsUri(UnicodeString(u"http://www.w3.org/2000/xmlns/"));
  for (int e = p->next(); e != Parser::END_DOCUMENT; e = p->next()) {
    if (e == Parser::START_TAG) {
      std::string line = "S {" + utf8(p->getNamespace()) + "}" + utf8(p->getName());
      for (int i = 0; i < p->getAttributeCount(); ++i) {
        if (p->getAttributeNamespace(i) == xmlnsUri) continue;
        line += " {" + utf8(p->getAttributeNamespace(i)) + "}" + utf8(p->getAttributeName(i)) + "=" +
                escape(p->getAttributeValue(i));
      }
      out.push_back(line);
    } else if (e == Parser::END_TAG) {
      out.push_back("E {" + utf8(p->getNamespace()) + "}" + utf8(p->getName()));
    } else if (e == Parser::TEXT) {
      out.push_back("T " + escape(p->getText()));
    }
  }
  return out;
}

// A line starting with "# " names a document and the lines after it are its events. The marker
// cannot be mistaken for an event, as those start with S, E or T. An entry is created by its first
// event line, so a header with nothing under it adds no document.
std::map<std::string, std::vector<std::string>> oracleEvents() {
  std::map<std::string, std::vector<std::string>> all;
  std::istringstream in(readFile("events.txt"));
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0) current = line.substr(2);
    else all[current].push_back(line);
  }
  return all;
}

// The code a document raises without a callback (0 when it is read to the end).
int verdictCode(const std::string& bytes) {
  std::istringstream in(bytes);
  QLPtr<Parser> p = createXmlParserImpl();
  try {
    // setInput stands inside the try block because it can throw too: an empty input fails before
    // an event is asked for, with the code the cutting test below expects.
    p->setInput(in, UnicodeString(), UnicodeString());
    while (p->next() != Parser::END_DOCUMENT) {
    }
  } catch (const QLError& e) {
    return e.getErrorCode();
  }
  return 0;
}

TEST(XmlParser, ElementEventsEqualLibxml2sOverTheCorpus) {
  auto oracle = oracleEvents();
  // Without this floor a lost events.txt would give an empty map, and the loop would pass without
  // comparing anything.
  ASSERT_GT(oracle.size(), 15u);
  for (const auto& [file, expected] : oracle) {
    SCOPED_TRACE(file);
    // Catching here ties an error to its own document and lets the remaining ones run.
    try {
      EXPECT_EQ(events(readFile(file)), expected);
    } catch (const QLError& e) {
      ADD_FAILURE() << e.getRawMessage();
    }
  }
}

// xmllint and xmlwf judge every document, and lxml and `xmlwf -n` judge namespaces too; ours must
// agree but where the processing-instruction rule makes the difference, and where a tool lacks the
// encoding. Namespace errors are judged by the namespace-aware tools only.
TEST(XmlParser, WellFormednessVerdictsAndCodes) {
  // Files whose verdict is not compared with the tools. Their code is still checked against the
  // file name. The test looks up the key alone, so the reason text is there for the reader.
  const std::map<std::string, std::string> differences = {
      {"nwf/6188_pi_without_data.xml", "<?pi?> is well-formed XML"},
      {"nwf/6182_bad_version.xml", "xmlwf accepts version 2.0"},
      {"nwf/6198_quadratic.xml", "xmllint allows this amplification (150 MB from 150 kB); xmlwf stops it too"},
      {"nwf/7709_undefined_parameter.xml", "xmlwf accepts an undefined parameter entity in a non-standalone document"},
      {"wf/enc/japanese.euc_jp.xml", "xmlwf lacks EUC-JP"},
      {"wf/enc/japanese.euc_jp_lower.xml", "xmlwf lacks EUC-JP"},
      {"wf/enc/japanese.shift_jis.xml", "xmlwf lacks Shift_JIS"},
      {"wf/enc/japanese.shift_jis_lower.xml", "xmlwf lacks Shift_JIS"},
      {"wf/enc/japanese.windows31j.xml", "xmlwf lacks Windows-31J"},
      {"wf/enc/japanese.cp932.xml", "xmlwf lacks cp932"},
      {"wf/enc/euro_text.windows1252.xml", "xmlwf lacks windows-1252"},
      {"wf/enc/euro_text.iso8859_15.xml", "xmlwf lacks ISO-8859-15"},
      {"wf/enc/japanese.utf32be_bom.xml", "the tools lack UTF-32 files"},
      {"wf/enc/japanese.utf32le.xml", "the tools lack UTF-32 files"},
  };
  // Codes that a parser without namespace support would not raise. 6152 is not among them because
  // it also covers a plain repeated attribute, as in <a b='1' b='2'/>; the one file where
  // namespaces cause the duplicate is therefore named separately below.
  const std::set<int> namespaceCodes = {6151, 6203, 6204};
  std::istringstream list(readFile("verdicts.txt"));
  std::string file;
  int xmllint = 0, xmlwf = 0, lxml = 0, xmlwfNs = 0, checked = 0;
  // A row holds a path and four numbers, where zero means that the tool accepted the document.
  // Fields are split at white space, so a path must not contain any.
  while (list >> file >> xmllint >> xmlwf >> lxml >> xmlwfNs) {
    SCOPED_TRACE(file);
    int code = verdictCode(readFile(file));
    bool nwf = file.rfind("nwf/", 0) == 0;
    bool namespaces = false;
    if (nwf) {
      // The file name starts with the code; thrown codes have bits 0x0700 cleared.
      int expected = std::stoi(file.substr(4, 4));
      // The mask changes some codes and leaves others. 7710 is 0x1E1E and is thrown as 0x181E,
      // which is 6174; 6150 is 0x1806, has none of those bits and is thrown as it is. The error
      // callback gets the unmasked number.
      EXPECT_EQ(code, expected & 0xF8FF);
      namespaces = namespaceCodes.count(expected) || file == "nwf/6152_duplicate_ns.xml";
    } else {
      EXPECT_EQ(code, 0);
    }
    if (!differences.count(file)) {
      // Just acceptance is compared, since the tools number their errors differently. For a
      // namespace error the namespace-aware pair stands in for the plain one, which would accept
      // the document.
      EXPECT_EQ(code != 0, (namespaces ? lxml : xmllint) != 0);
      EXPECT_EQ(code != 0, (namespaces ? xmlwfNs : xmlwf) != 0);
    }
    ++checked;
  }
  // Guards against a lost or misread verdicts.txt: extraction stops at the first malformed field,
  // and the loop would then end early without a failure.
  EXPECT_GT(checked, 80);
}

TEST(XmlParser, MessagesCarryThePositionWithoutACallback) {
  std::istringstream in("<a>");
  QLPtr<Parser> p = createXmlParserImpl();
  p->setInput(in, UnicodeString(), UnicodeString());
  EXPECT_EQ(p->nextToken(), Parser::START_TAG);
  try {
    // The input ends while a is still open, so the second token is the error.
    p->nextToken();
    FAIL();
  } catch (const QLError& e) {
    EXPECT_EQ(e.getErrorCode(), 6145);
    // The thrown message has a second line with the last event and the position: <a> is three
    // characters, hence column 3. Messages given to a callback are compared further down without
    // such a line.
    EXPECT_EQ(e.getRawMessage(), UnicodeString(u"Missing end tag.\nSTART_TAG, Line 1, Col 3."));
    EXPECT_EQ(e.getSource(), UnicodeString(u"QelCommon::XmlParserImpl"));
  }
}

// Gathers what the parser reports through its error callback. The callback is a plain function
// with a void pointer, so the static add gets the object back from that pointer. It stores a copy
// of the error, but the object itself has to outlive the parsing that reports to it.
struct Collected {
  std::vector<QLError> errors;
  static void add(const QLError& e, void* self) { static_cast<Collected*>(self)->errors.push_back(e); }
};

// With a callback set, these errors are reported and the parser recovers. A wrong end tag still
// closes the open element, an undefined entity adds nothing and so leaves no TEXT event, and a
// repeated attribute still gives its START_TAG. The codes are the full ones: 7710 here is what
// verdictCode sees as 6174.
TEST(XmlParser, CallbackGetsFullCodesAndParsingGoesOn) {
  struct Case {
    const char* doc;
    std::vector<int> codes;
    std::vector<int> events;
  } cases[] = {
      {"<a></b>", {6150}, {Parser::START_TAG, Parser::END_TAG, Parser::END_DOCUMENT}},
      {"<a>&nope;</a>", {7710}, {Parser::START_TAG, Parser::END_TAG, Parser::END_DOCUMENT}},
      {"<a b='1' b='2'/>", {6152}, {Parser::START_TAG, Parser::END_TAG, Parser::END_DOCUMENT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    std::istringstream in(c.doc);
    QLPtr<Parser> p = createXmlParserImpl();
    Collected got;
    p->setCallbackError(&Collected::add, &got);
    p->setInput(in, UnicodeString(), UnicodeString());
    std::vector<int> seen;
    // The limit turns a parser that fails to reach the end into a failed comparison instead of a
    // hanging test.
    for (int i = 0; i < 10; ++i) {
      seen.push_back(p->next());
      if (seen.back() == Parser::END_DOCUMENT) break;
    }
    EXPECT_EQ(seen, c.events);
    std::vector<int> codes;
    for (const QLError& e : got.errors) codes.push_back(e.getErrorCode());
    EXPECT_EQ(codes, c.codes);
  }
}

TEST(XmlParser, DeclarationErrorsSayWhatIsMissing) {
  // Each document breaks one rule, and the message quotes the declaration up to the point where
  // something is missing. In the 6199 case the replacement text <b> opens an element whose end tag
  // stands outside the entity, which is an error even though the tags would match once the text is
  // expanded.
  struct Case {
    const char* doc;
    int code;
    const char16_t* message;
  } cases[] = {
      {"<!DOCTYPE a [<!ENTITY% e 'x'>]><a/>", 6166, u"Missing whitespace after '<!ENTITY'."},
      {"<!DOCTYPE a [<!ENTITY e FOO 'x'>]><a/>", 6167, u"ExternalID is expected after '<!ENTITY e'."},
      {"<!DOCTYPE a [<!ENTITY e PUBLIC x>]><a/>", 6168, u"PubidLiteral is expected after '<!ENTITY e PUBLIC'."},
      {"<!DOCTYPE a SYSTEM x><a/>", 6169, u"SystemLiteral is expected after '<!DOCTYPE a SYSTEM|PUBLIC'."},
      {"<!DOCTYPE a [<!ENTITY 'x'>]><a/>", 6175, u"Entity name is expected after '!ENTITY '."},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM 'f' FOO n>]><a/>", 6176, u"NDATA is expected after '<!ENTITY e ...\"f\"'."},
      {"<!DOCTYPE a [<!ENTITY e '<b>'>]><a>&e;</b></a>", 6199, u"Markup in the entity does not end inside it: &e;"},
      {"<a xmlns:p=''/>", 6204, u"Empty namespace name for prefix: p"},
      {"<a xmlns:xml='urn:x'/>", 6203, u"Reserved namespace prefix or name: xmlns:xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    std::istringstream in(c.doc);
    QLPtr<Parser> p = createXmlParserImpl();
    Collected got;
    p->setCallbackError(&Collected::add, &got);
    p->setInput(in, UnicodeString(), UnicodeString());
    // Events are thrown away; the loop just drives the parser past the faulty declaration, with a
    // limit in case recovery does not reach the end.
    for (int i = 0; i < 20 && p->next() != Parser::END_DOCUMENT; ++i) {
    }
    ASSERT_FALSE(got.errors.empty());
    // The first error alone is compared, as recovery from a broken declaration may report more.
    // The assertion before it is fatal so that index 0 exists.
    EXPECT_EQ(got.errors[0].getErrorCode(), c.code);
    // Both sides are turned into UTF-8 so that a mismatch prints as readable text.
    EXPECT_EQ(utf8(got.errors[0].getRawMessage()), utf8(UnicodeString(c.message)));
  }
}

// A document in XML 1.1 may undeclare a prefix.
TEST(XmlParser, Xml11UndeclaresPrefixes) {
  // The two documents differ in the version number alone, so the differing verdicts can come from
  // nothing else. xmlns:p='' takes back the outer binding in 1.1 and is an empty namespace name in
  // 1.0.
  EXPECT_EQ(verdictCode("<?xml version='1.1'?><a xmlns:p='urn:p'><b xmlns:p=''/></a>"), 0);
  EXPECT_EQ(verdictCode("<?xml version='1.0'?><a xmlns:p='urn:p'><b xmlns:p=''/></a>"), 6204);
}

// Runs of ASCII and of three-byte UTF-8 are read in bulk; every token must end where the reader
// of one character at a time (UTF-16 input) puts it, with the same text.
TEST(XmlParser, BulkReadingKeepsPositionsAndText) {
  const std::string doc =
      "<?xml version='1.0'?>\r\n<root a='値 one\ttwo' b=\"x&amp;y\">\n  日本語のテキスト and ASCII\r\n"
      "  <item n='1'>a &lt; b ]] &#x3042;&#12356; 受注&quot;番号</item><!-- コメント - no -->"
      "<![CDATA[生 <raw> ]] ]]>\t<e\xEF\xBD\xA1/>\xE2\x80\xA8x\xC2\x85y\xEF\xBF\xBDz</root>\n";
  // Writes one line per token with its event number, line and column, text, name and attribute
  // values. A token that ends one character too early or too late shows up in the column even when
  // its text happens to agree.
  auto tokens = [](std::istream& in) {
    QLPtr<Parser> p = createXmlParserImpl();
    p->setInput(in, UnicodeString(), UnicodeString());
    std::vector<std::string> out;
    for (int e = p->nextToken(); e != Parser::END_DOCUMENT; e = p->nextToken()) {
      std::string line = std::to_string(e) + " " + std::to_string(p->getLineNumber()) + ":" +
                         std::to_string(p->getColumnNumber()) + " " + escape(p->getText()) + " " + utf8(p->getName());
      if (e == Parser::START_TAG)
        for (int i = 0; i < p->getAttributeCount(); ++i) line += " " + utf8(p->getAttributeValue(i));
      out.push_back(line);
    }
    return out;
  };
  auto both = [&](const std::string& bytes) {
    std::istringstream narrow(bytes);
    const UnicodeString text = UnicodeString::fromUTF8(bytes);
    // The raw UTF-16 code units of the string, two bytes each, in the machine's own byte order and
    // without a byte order mark. The parser has to recognise them by the pattern of the first
    // characters, and the document's declaration names no encoding that would contradict it.
    std::string wide(reinterpret_cast<const char*>(text.getBuffer()), static_cast<size_t>(text.length()) * 2);
    std::istringstream utf16(wide);
    return std::make_pair(tokens(narrow), tokens(utf16));
  };
  const auto [fast, slow] = both(doc);
  // Equal transcripts could also come from two readings that stop at the same wrong place; the
  // fixed count rules that out.
  EXPECT_EQ(fast.size(), 21u);
  EXPECT_EQ(fast, slow);
  // Names ended in every way: by markup, white space, a line end, a name character beyond
  // ASCII, a reference's semicolon, past 64 characters, and a prefix's colon.
  const std::string names = "<r" + std::string(70, 'n') + " a\n=\"1\" b\t='2' c\xC3\xA9" "d='3' x:y='4' xmlns:x='urn:x'>"
                            "&amp;&lt;<e\xC3\xA9/><" + std::string(64, 'm') + "/><f\n/></r" + std::string(70, 'n') + "\n>";
  const auto [namesFast, namesSlow] = both(names);
  // Ten tokens: the root's start, two references, a start and an end for each of the three empty
  // elements, and the root's end.
  EXPECT_EQ(namesFast.size(), 10u);
  EXPECT_EQ(namesFast, namesSlow);
}

// A stream's bytes as it hands them out: in pieces of `piece` bytes, or one at a time from a
// buffer of none (0), which cannot step back either.
class PieceBuf : public std::streambuf {
 public:
  // Takes its own copy of the bytes, since the get area set up in underflow points straight into
  // m_bytes.
  PieceBuf(std::string bytes, size_t piece) : m_bytes(std::move(bytes)), m_piece(piece) {}

 protected:
  // Makes the next piece the get area and moves m_at past it. With a piece size of 0 it shows the
  // current byte without setting up a get area or moving on, so the stream finds no buffered bytes
  // and comes back here for the next look.
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (m_at >= m_bytes.size()) return traits_type::eof();
    // to_int_type keeps a byte such as 0xFF, with which the UTF-16 documents begin, distinct from
    // end of file; a plain conversion from a signed char would give -1.
    if (m_piece == 0) return traits_type::to_int_type(m_bytes[m_at]);
    const size_t n = std::min(m_piece, m_bytes.size() - m_at);
    char* b = m_bytes.data() + m_at;
    setg(b, b, b + n);
    m_at += n;
    return traits_type::to_int_type(*gptr());
  }
  // The inherited version calls underflow and then steps the get pointer, which needs a get area.
  // Pieces of size 0 have none, so this override returns the byte and advances m_at itself.
  int_type uflow() override {
    if (m_piece != 0) return std::streambuf::uflow();
    return m_at < m_bytes.size() ? traits_type::to_int_type(m_bytes[m_at++]) : traits_type::eof();
  }

 private:
  std::string m_bytes;
  size_t m_piece;
  // Offset of the first byte not yet handed out. With real pieces it runs ahead of the reader by
  // whatever is left in the get area.
  size_t m_at = 0;
};

// The parser reads ahead in blocks of what the stream holds; what it gives must not depend on
// how the stream hands its bytes out: at once, in small pieces, one by one or from a file that
// tells how much is left of it. The documents
// cross the parser's block (64 KB) with multi-byte characters, and a code set met in the
// declaration is converted from the bytes already taken on.
TEST(XmlParser, AStreamReadsAlikeWhateverPiecesItGives) {
  // Records what one reading gives, through nextToken or next, followed by the errors reported on
  // the way. Ill-formed documents can thus be compared as well, including the wording of their
  // errors.
  auto transcript = [](std::istream& in, bool tokens) {
    QLPtr<Parser> p = createXmlParserImpl();
    Collected errors;
    p->setCallbackError(&Collected::add, &errors);
    p->setInput(in, UnicodeString(), UnicodeString());
    std::vector<std::string> out;
    // The largest documents have fewer than 3,000 items with a handful of events each, so the
    // limit is reached only by a parser that does not end.
    for (int i = 0; i < 100000; ++i) {
      const int e = tokens ? p->nextToken() : p->next();
      std::string line = std::to_string(e) + " " + std::to_string(p->getLineNumber()) + ":" +
                         std::to_string(p->getColumnNumber()) + " " + utf8(p->getName());
      if (e == Parser::START_TAG)
        for (int a = 0; a < p->getAttributeCount(); ++a) line += " " + utf8(p->getAttributeValue(a));
      else if (e != Parser::END_TAG)
        line += " " + escape(p->getText());
      out.push_back(line);
      if (e == Parser::END_DOCUMENT) break;
    }
    for (const QLError& e : errors.errors) out.push_back("error " + utf8(e.getRawMessage()));
    return out;
  };
  std::string big = "<r>";
  while (big.size() < 70000) big += "<i a='\xE5\x80\xA4'>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text\r\n</i>";
  // The loop appends 25 bytes at a time, which makes about 2,800 items. The later check expects
  // \x93\xFA to read as U+65E5 and \x96\x7B\x8C\xEA as U+672C U+8A9E.
  std::string sjis = "<?xml version='1.0' encoding='Shift_JIS'?>\n<r>";
  while (sjis.size() < 70000) sjis += "<i a='\x93\xFA'>\x96\x7B\x8C\xEA text</i>\r\n";
  // The copies of big with a character or two in front shift its bytes, so that a block ends at a
  // different place within an item. The UTF-16 entry gives its length of 18 because it contains
  // zero bytes, at which a plain C string would stop. Some entries are ill-formed on purpose, so
  // that error reports are compared too.
  const std::string docs[] = {
      "<?xml version='1.0'?>\r\n<root a='\xE5\x80\xA4 one\ttwo' b=\"x&amp;y\">\n  \xE6\x97\xA5\xE6\x9C\xAC and ASCII\r\n"
      "<![CDATA[\xE7\x94\x9F <raw> ]]><!-- c --><e\xEF\xBD\xA1/>\xE2\x80\xA8x\xC2\x85y</root>\n",
      big + "</r>",
      "a" + big + "</r>",
      "\n\n" + big + "</r>",
      sjis + "</r>",
      std::string("\xFF\xFE<\0a\0>\0x\0<\0/\0b\0>\0", 18),
      "<a><b></a>",
      "<a b='part\xE2\x80\xA8 2'>x\xEF\xBF\xBEy<?pi x?>a</a>",
  };
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's file.
  const std::string file = (std::filesystem::temp_directory_path() / ("oldcommon_pieces_" + std::to_string(getpid()))).string();
  for (const std::string& doc : docs) {
    SCOPED_TRACE(doc.substr(0, 40));
    for (bool tokens : {false, true}) {
      std::istringstream whole(doc);
      // The string stream, which holds the whole document at once, gives the reference that the
      // other ways of reading are measured against.
      const std::vector<std::string> expected = transcript(whole, tokens);
      ASSERT_GT(expected.size(), 1u);
      // Five bytes is short enough to cut through three-byte characters, line ends and tags; 0
      // selects the unbuffered mode of PieceBuf.
      for (size_t piece : {size_t(0), size_t(5)}) {
        SCOPED_TRACE(piece);
        PieceBuf buf(doc, piece);
        std::istream in(&buf);
        EXPECT_EQ(transcript(in, tokens), expected);
      }
      // The output stream is a temporary that is destroyed at the end of this statement, so the
      // bytes are written and the file closed before the next line opens it. Opening also drops
      // the content left by the previous round.
      std::ofstream(file, std::ios::binary) << doc;
      QLIFileStream in(UnicodeString::fromUTF8(file).getTerminatedBuffer(), std::ios_base::in | std::ios_base::binary);
      EXPECT_EQ(transcript(in, tokens), expected) << "from a file";
    }
  }
  std::filesystem::remove(file);
  // The converted document reads as its text.
  std::istringstream in(sjis + "</r>");
  QLPtr<Parser> p = createXmlParserImpl();
  p->setInput(in, UnicodeString(), UnicodeString());
  int items = 0;
  for (int e = p->next(); e != Parser::END_DOCUMENT; e = p->next()) {
    if (e != Parser::START_TAG || p->getName().toString() != u"i") continue;
    ++items;
    ASSERT_EQ(p->getAttributeValue(0), UnicodeString(u"\u65E5"));
    // This call takes the TEXT event out of the loop's hands, so the loop goes on with the item's
    // end tag and skips it.
    ASSERT_EQ(p->next(), Parser::TEXT);
    ASSERT_EQ(p->getText(), UnicodeString(u"\u672C\u8A9E text"));
  }
  // Shows that the loop did find items; without it a document that lost its elements would pass.
  EXPECT_GT(items, 2000);
}

// Covers how the encoding is recognised and how line ends are read. A UTF-16 byte order mark is
// reported as plain UTF-16, while input without one gets the name with its byte order. CR LF, CR,
// U+0085 and U+2028 each become a single newline and count as one line.
TEST(XmlParser, DetectionAndNewlines) {
  // The literals with \x85 and \xA8 are split before b, which would otherwise be taken as another
  // hexadecimal digit. Strings with zero bytes carry an explicit length.
  struct Case {
    std::string bytes;
    const char16_t* encoding;
    const char16_t* text;
    int lastLine;
  } cases[] = {
      {"\xEF\xBB\xBF<a>x</a>", u"UTF-8", u"x", 1},
      {std::string("\xFF\xFE<\0a\0>\0x\0<\0/\0a\0>\0", 18), u"UTF-16", u"x", 1},
      {std::string("<\0a\0>\0x\0<\0/\0a\0>\0", 16), u"UTF-16LE", u"x", 1},
      {std::string("\0<\0a\0>\0x\0<\0/\0a\0>", 16), u"UTF-16BE", u"x", 1},
      {"<a>a\r\nb</a>", u"UTF-8", u"a\nb", 2},
      {"<a>a\rb</a>", u"UTF-8", u"a\nb", 2},
      {"<a>a\xC2\x85" "b</a>", u"UTF-8", u"a\nb", 2},
      {"<a>a\xE2\x80\xA8" "b</a>", u"UTF-8", u"a\nb", 2},
      {"<a>\xC3\x28</a>", u"UTF-8", u"\uFFFD", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escape(UnicodeString(c.text)));
    std::istringstream in(c.bytes);
    QLPtr<Parser> p = createXmlParserImpl();
    p->setInput(in, UnicodeString(), UnicodeString());
    EXPECT_EQ(p->getLineNumber(), -1);
    EXPECT_EQ(p->next(), Parser::START_TAG);
    EXPECT_EQ(p->next(), Parser::TEXT);
    EXPECT_EQ(p->getText(), UnicodeString(c.text));
    EXPECT_EQ(p->getLineNumber(), c.lastLine);
    EXPECT_EQ(p->getInputEncoding(), UnicodeString(c.encoding));
  }
  std::istringstream latin("<a>\xE9</a>");
  QLPtr<Parser> p = createXmlParserImpl();
  // Here the caller names the encoding. It has to be used, because \xE9 on its own is not valid
  // UTF-8 and the document declares nothing.
  p->setInput(latin, u"LATIN1", UnicodeString());
  p->next();
  p->next();
  EXPECT_EQ(p->getText(), UnicodeString(u"\u00E9"));
  std::istringstream declared("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>");
  // The same parser takes a second document. The LATIN1 of the first call is not repeated, so this
  // time the encoding comes from the declaration.
  p->setInput(declared, UnicodeString(), UnicodeString());
  p->next();
  p->next();
  EXPECT_EQ(p->getText(), UnicodeString(u"\u00E9"));
}

// Reads one document both ways: nextToken reports comments, references and CDATA sections
// separately, while next joins what surrounds them into one text.
TEST(XmlParser, TokensAndMerging) {
  std::istringstream in(" <a>x<!--c-->y&#65;&amp;<![CDATA[<z>]]></a> ");
  QLPtr<Parser> p = createXmlParserImpl();
  p->setInput(in, UnicodeString(), UnicodeString());
  std::vector<std::pair<int, std::string>> got;
  for (int e = p->nextToken(); e != Parser::END_DOCUMENT; e = p->nextToken())
    got.emplace_back(e, e == Parser::ENTITY_REF ? utf8(p->getName()) + "=" + utf8(p->getText()) : utf8(p->getText()));
  std::vector<std::pair<int, std::string>> expected = {
      {Parser::IGNORABLE_WHITESPACE, " "}, {Parser::START_TAG, ""}, {Parser::TEXT, "x"},
      {Parser::COMMENT, "c"}, {Parser::TEXT, "y"}, {Parser::ENTITY_REF, "=A"},
      {Parser::ENTITY_REF, "amp=&#38;"}, {Parser::CDSECT, "<z>"}, {Parser::END_TAG, ""},
      {Parser::IGNORABLE_WHITESPACE, " "}};
  // A character reference is named #x and its code point in hexadecimal.
  expected[5].second = "#x41=A";
  EXPECT_EQ(got, expected);
  // rewind starts the document over, so both ways of reading are checked on the same parser and
  // stream.
  p->rewind();
  EXPECT_EQ(p->next(), Parser::START_TAG);
  EXPECT_EQ(p->next(), Parser::TEXT);
  // The comment between x and y is dropped without splitting the text, and the two references and
  // the CDATA section are joined on. White space outside the root gives no event.
  EXPECT_EQ(p->getText(), UnicodeString(u"xyA&<z>"));
  EXPECT_EQ(p->next(), Parser::END_TAG);
  EXPECT_EQ(p->next(), Parser::END_DOCUMENT);
  // Asking again after the end repeats END_DOCUMENT instead of throwing.
  EXPECT_EQ(p->next(), Parser::END_DOCUMENT);
}

TEST(XmlParser, ImplicitRootNamespacesAndFeatures) {
  std::istringstream svg("<svg><circle/></svg>");
  QLPtr<Parser> p = createXmlParserImpl();
  p->setInput(svg, UnicodeString(), UnicodeString());
  p->next();
  // The document has no xmlns declaration: a root named svg is enough to bind the SVG namespace as
  // default and the xlink prefix. The child circle inherits the default.
  EXPECT_EQ(p->getNamespace(), QLName(UnicodeString(u"http://www.w3.org/2000/svg")));
  EXPECT_EQ(p->getNamespace(QLName(UnicodeString(u"xlink"))), QLName(UnicodeString(u"http://www.w3.org/1999/xlink")));
  p->next();
  EXPECT_EQ(p->getNamespace(), QLName(UnicodeString(u"http://www.w3.org/2000/svg")));
  EXPECT_TRUE(p->isEmptyElementTag());

  std::istringstream undeclared("<a xmlns:p='u' p:x='1' q:y='2'/>");
  p->setFeature(Parser::ALLOW_UNDECLARED_ATTRIBUTE_PREFIX, true);
  p->setInput(undeclared, UnicodeString(), UnicodeString());
  EXPECT_EQ(p->next(), Parser::START_TAG);
  // The xmlns:p declaration counts as attribute 0 and p:x as 1, which makes q:y number 2. With the
  // feature on, an undeclared prefix is reported as the namespace itself instead of raising an
  // error.
  EXPECT_EQ(p->getAttributeNamespace(2), QLName(UnicodeString(u"q")));
  EXPECT_EQ(p->getAttributeValue(QLName(UnicodeString(u"u")), QLName(UnicodeString(u"x"))), UnicodeString(u"1"));
  // An attribute that is not there gives a bogus string, which callers can tell from one that is
  // present but empty.
  EXPECT_TRUE(p->getAttributeValue(QLName(UnicodeString(u"v")), QLName(UnicodeString(u"x"))).isBogus());

  std::istringstream entity("<a>x&f;y</a>");
  // Set before setInput and still in force after it: features belong to the parser, not to one
  // document.
  p->setFeature(Parser::EXPAND_UNDEFINED_ENTITY_EMPTY, true);
  p->setInput(entity, UnicodeString(), UnicodeString());
  p->next();
  EXPECT_EQ(p->next(), Parser::TEXT);
  EXPECT_EQ(p->getText(), UnicodeString(u"xy"));
  // The current event is TEXT. Attributes and the empty-element flag exist on a start tag, so
  // asking for them here throws instead of returning data left from the last tag.
  EXPECT_THROW(p->getAttributeName(0), QLError);
  EXPECT_THROW(p->isEmptyElementTag(), QLError);
}

// Replacement texts that refer to each other grow exponentially or refer to themselves; both end
// in a parser error instead of exhausting memory or time.
TEST(XmlParser, EntityExpansionIsBounded) {
  for (bool selfReference : {false, true}) {
    QLPtr<Parser> p = createXmlParserImpl();
    auto define = [&] {
    if (selfReference) {
      p->defineEntityReplacementText(QLName(UnicodeString(u"loop")), u"x&loop;");
    } else {
      p->defineEntityReplacementText(QLName(UnicodeString(u"l0")), u"lol");
      for (int i = 1; i < 10; ++i) {
        UnicodeString text;
        // Builds the text of entity l<i> from ten references to the one before it, so l1 is "&l0;"
        // ten times. By l9 that stands for 10^9 copies of "lol", three thousand million characters
        // from under 500 characters of definitions.
        for (int k = 0; k < 10; ++k) text.append(u"&l").append(static_cast<UChar>(u'0' + i - 1)).append(u';');
        p->defineEntityReplacementText(QLName(UnicodeString(u"l") + static_cast<UChar>(u'0' + i)), text);
      }
    }
    };
    // Expansion in content and in an attribute value are both tried, since each must respect the
    // limit. Both documents refer to l9 and loop, of which one run defines just one.
    for (const char* doc : {"<a>&l9;&loop;</a>", "<a b='&l9;&loop;'/>"}) {
      std::istringstream in(doc);
      p->setInput(in, UnicodeString(), UnicodeString());
      // Makes the reference that this run leaves undefined expand to nothing; otherwise it would
      // raise an undefined-entity error before the limit is tested.
      p->setFeature(Parser::EXPAND_UNDEFINED_ENTITY_EMPTY, true);
      define();  // after setInput, which resets the entity table
      try {
        while (p->next() != Parser::END_DOCUMENT) {
        }
        FAIL() << doc;
      } catch (const QLError& e) {
        EXPECT_EQ(e.getErrorCode(), 6198) << doc;
      }
    }
  }
}

// Many references written out in a large document stay within the budget.
TEST(XmlParser, ManyPlainReferencesAreNotLimited) {
  std::string doc = "<a>";
  // Nine bytes of input give two characters of text, so the expansion stays smaller than the
  // document. A limit that simply counted references would wrongly stop it after some of the
  // 800,000.
  for (int i = 0; i < 400000; ++i) doc += "&amp;&lt;";
  doc += "</a>";
  std::istringstream in(doc);
  QLPtr<Parser> p = createXmlParserImpl();
  p->setInput(in, UnicodeString(), UnicodeString());
  p->next();
  EXPECT_EQ(p->next(), Parser::TEXT);
  EXPECT_EQ(p->getText().length(), 800000);
}

// A parser that called itself for each open element could run out of stack at this depth; open
// elements have to be kept in a structure that grows on the heap.
TEST(XmlParser, DeepNestingNeedsNoStack) {
  std::string doc;
  for (int i = 0; i < 100000; ++i) doc += "<e>";
  for (int i = 0; i < 100000; ++i) doc += "</e>";
  std::istringstream in(doc);
  QLPtr<Parser> p = createXmlParserImpl();
  p->setInput(in, UnicodeString(), UnicodeString());
  int depth = 0;
  for (int e = p->next(); e != Parser::END_DOCUMENT; e = p->next()) depth = std::max(depth, p->getDepth());
  // The root counts as depth 1, so the innermost of 100,000 nested elements is reported at exactly
  // 100,000.
  EXPECT_EQ(depth, 100000);
}

TEST(XmlParser, EveryCutOfADocumentEndsCleanly) {
  const std::string doc = readFile("wf/namespaces.xml");
  // Errors are demanded for cuts that include at least the first character of the root's start tag
  // and lack at least the last character of its end tag. Beyond that range the root is complete,
  // and what follows it may be cut anywhere without an error.
  for (size_t n = 0; n < doc.size(); ++n) {
    std::istringstream in(doc.substr(0, n));
    QLPtr<Parser> p = createXmlParserImpl();
    Collected got;
    p->setCallbackError(&Collected::add, &got);
    try {
      p->setInput(in, UnicodeString(), UnicodeString());
      for (int i = 0; i < 10000 && p->nextToken() != Parser::END_DOCUMENT; ++i) {
      }
      // Tells a parser that reached the end from one that was stopped by the loop's limit.
      EXPECT_EQ(p->getEventType(), Parser::END_DOCUMENT) << n;
      // A cut before the root element leaves a prolog, which this parser accepts.
      if (n > doc.find("<r ") && n < doc.rfind("</r>") + 4) { EXPECT_FALSE(got.errors.empty()) << n; }
    } catch (const QLError& e) {
      // This error is thrown although a callback is set, so a caller has to be ready to catch it
      // even when collecting errors.
      EXPECT_EQ(e.getErrorCode(), 4100) << n;  // only the empty input
      EXPECT_EQ(n, 0u);
    }
  }
}

TEST(XmlParser, InternalSubset) {
  // When an entity is declared twice the first declaration holds, hence F and not G. In the second
  // document %p; expands to a declaration of g, which the content can then use. The external
  // entity of the third expands to nothing, as no place has been allowed for reading.
  struct Case {
    const char* doc;
    const char16_t* text;
  } cases[] = {
      {"<!DOCTYPE a [<!ENTITY f 'F'><!ENTITY f 'G'>]><a>x&f;y</a>", u"xFy"},
      {"<!DOCTYPE a [<!ENTITY % p '<!ENTITY g \"P\">'>%p;]><a>&g;</a>", u"P"},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/hostname'>]><a>[&e;]</a>", u"[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    std::istringstream in(c.doc);
    QLPtr<Parser> p = createXmlParserImpl();
    p->setInput(in, UnicodeString(), UnicodeString());
    EXPECT_EQ(p->next(), Parser::START_TAG);
    EXPECT_EQ(p->next(), Parser::TEXT);
    EXPECT_EQ(p->getText(), UnicodeString(c.text));
  }
  // An undefined entity: empty with feature 1, else 7710 to the callback.
  for (bool empty : {true, false}) {
    std::istringstream in("<a>x&f;y</a>");
    QLPtr<Parser> p = createXmlParserImpl();
    Collected got;
    p->setCallbackError(&Collected::add, &got);
    p->setFeature(Parser::EXPAND_UNDEFINED_ENTITY_EMPTY, empty);
    p->setInput(in, UnicodeString(), UnicodeString());
    p->next();
    p->next();
    EXPECT_EQ(p->getText(), UnicodeString(u"xy"));
    // The text is xy in both runs, so the feature decides just whether the omission is reported.
    EXPECT_EQ(got.errors.size(), empty ? 0u : 1u);
  }
  // The SVG 1.1 public identifier binds the SVG and XLink namespaces without declarations.
  std::istringstream svg("<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'><g/>");
  QLPtr<Parser> p = createXmlParserImpl();
  p->setInput(svg, UnicodeString(), UnicodeString());
  // next would skip the document type, whereas nextToken stops at it.
  EXPECT_EQ(p->nextToken(), Parser::DOCDECL);
  EXPECT_EQ(p->nextToken(), Parser::START_TAG);
  // The root is g and not svg, so the namespace can come only from the public identifier and not
  // from the rule for a root named svg.
  EXPECT_EQ(p->getNamespace(), QLName(UnicodeString(u"http://www.w3.org/2000/svg")));
}

TEST(NamespaceManager, Scopes) {
  QLPtr<NamespaceManager> m = new NamespaceManager;
  const QLName xml(UnicodeString(u"xml")), p(UnicodeString(u"p")), a(UnicodeString(u"urn:a"));
  EXPECT_EQ(m->getDepth(), 0);
  // At depth 0, before a scope is opened, xml and xmlns are already bound, in both directions.
  EXPECT_EQ(m->getNamespace(xml), QLName(UnicodeString(u"http://www.w3.org/XML/1998/namespace")));
  EXPECT_EQ(m->getPrefix(QLName(UnicodeString(u"http://www.w3.org/2000/xmlns/"))), QLName(UnicodeString(u"xmlns")));
  // There is no scope to close at depth 0, which is reported as false and not thrown.
  EXPECT_FALSE(m->popScope());
  m->pushScope();
  // An empty prefix stands for the default namespace.
  m->declarePrefix(QLName(), a);
  m->declarePrefix(p, QLName(UnicodeString(u"urn:1")));
  m->declarePrefix(p, QLName(UnicodeString(u"urn:2")));
  // Within one scope the first declaration of a prefix holds, so the second one for p is ignored.
  EXPECT_EQ(m->getNamespace(p), QLName(UnicodeString(u"urn:1")));
  // An index past the last declaration gives an empty name.
  EXPECT_TRUE(m->getDeclaredPrefix(5).isEmpty());
  m->pushScope();
  // An empty namespace for the empty prefix hides the outer default while this scope is open;
  // after popScope the outer value is back.
  m->declarePrefix(QLName(), QLName());
  m->declarePrefix(p, QLName(UnicodeString(u"urn:1")));
  // Two calls were made in this scope and one declaration is counted. For p the call repeats the
  // binding that is already in force from scope 1.
  EXPECT_EQ(m->getScopeDeclarations(2)->getPrefixCount(), 1);
  EXPECT_TRUE(m->getDefaultNamespace().isEmpty());
  EXPECT_TRUE(m->getNamespace(QLName()).isEmpty());
  EXPECT_TRUE(m->popScope());
  EXPECT_EQ(m->getDefaultNamespace(), a);
  EXPECT_EQ(m->getNamespace(QLName()), a);
}

}  // namespace xml_parser_test

namespace xml_parser_test {

// The MathML 2.0 entities a MathML root gets without a DTD, against xmllint --noent reading
// w3c-sgml-lib's MathML 2.0 DTD (data/xml/mathml_entities.txt, made with the entity table). The
// plane-1 letters keep the DTD's unexpanded text, which reads as those characters.
TEST(XmlParser, MathMLEntitiesAsXmllintExpandsThem) {
  std::istringstream oracle(readFile("mathml_entities.txt"));
  std::vector<std::pair<std::string, UnicodeString>> expected;
  std::string line;
  while (std::getline(oracle, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A line holds the entity name and then one or more code points in hexadecimal, since some
    // entities stand for several characters.
    std::istringstream fields(line);
    std::string name, hex;
    fields >> name;
    UnicodeString text;
    while (fields >> hex) text.append(static_cast<UChar32>(std::stoul(hex, nullptr, 16)));
    expected.emplace_back(name, text);
  }
  // Fatal, because the test document is built from this list and a short list would test little.
  ASSERT_EQ(expected.size(), 2086u);
  for (const char* prolog : {"", "<!DOCTYPE math SYSTEM 'http://www.w3.org/Math/DTD/mathml2/mathml2.dtd'>"}) {
    SCOPED_TRACE(prolog);
    std::string doc = std::string(prolog) + "<math xmlns='http://www.w3.org/1998/Math/MathML'>";
    // Wrapping each reference in its own element keeps next from joining neighbours, so the i-th
    // TEXT event belongs to the i-th entry.
    for (const auto& e : expected) doc += "<mi>&" + e.first + ";</mi>";
    doc += "</math>";
    std::istringstream in(doc);
    QLPtr<Parser> p = createXmlParserImpl();
    p->setInput(in, UnicodeString(), UnicodeString());
    size_t i = 0, plane1 = 0;
    for (int e = p->next(); e != Parser::END_DOCUMENT; e = p->next()) {
      if (e != Parser::TEXT) continue;
      // Stops before expected is indexed past its end if more texts arrive than references were
      // written.
      ASSERT_LT(i, expected.size());
      const UnicodeString got = p->getText();
      const UnicodeString& want = expected[i].second;
      if (got.startsWith(UnicodeString(u"%plane1D;"))) {
        ++plane1;
        // "%plane1D;504;" stands for U+1D504.
        UnicodeString digits(got, 9, got.length() - 10);
        std::string d;
        // char32At joins the surrogate pair, so the expected character is compared as one code
        // point.
        EXPECT_EQ(0x1D000u + std::stoul(digits.toUTF8String(d), nullptr, 16), static_cast<uint32_t>(want.char32At(0)))
            << expected[i].first;
      } else {
        EXPECT_EQ(got, want) << expected[i].first;
      }
      ++i;
    }
    EXPECT_EQ(i, expected.size());
    // Fixes how many entries took the branch for unexpanded text, so that a change from one form
    // to the other does not go unnoticed.
    EXPECT_EQ(plane1, 133u);
  }
  // Another root, or the switch that ignores external DTDs, gets none of them.
  for (const char* doc : {"<m><mi>&alpha;</mi></m>", "<math xmlns='urn:other'>&alpha;</math>"}) {
    // 6174 is the thrown form of 7710, the code for an undefined entity. The second document shows
    // that the name math is not enough; the namespace has to match.
    EXPECT_EQ(verdictCode(doc), 6174) << doc;
  }
  std::istringstream in("<math xmlns='http://www.w3.org/1998/Math/MathML'>&alpha;</math>");
  QLPtr<Parser> p = createXmlParserImpl();
  p->setFeature(Parser::IGNORE_EXTERNAL_DTD, true);
  p->setInput(in, UnicodeString(), UnicodeString());
  p->next();
  EXPECT_THROW(p->next(), QLError);
  // The caller's entities win; the set can be added to any document.
  std::istringstream in2("<!DOCTYPE r [<!ENTITY alpha 'a'>]><r>&alpha;&beta;</r>");
  p = createXmlParserImpl();
  p->setInput(in2, UnicodeString(), UnicodeString());
  // Stopping at the document type matters: by then the internal subset has been read and alpha is
  // defined, and the root has not been reached. The set added at this point leaves that alpha
  // alone and supplies beta.
  ASSERT_EQ(p->nextToken(), Parser::DOCDECL);
  p->addMathMLEntityMap();
  ASSERT_EQ(p->next(), Parser::START_TAG);
  ASSERT_EQ(p->next(), Parser::TEXT);
  EXPECT_EQ(p->getText(), UnicodeString(u"a\u03B2"));
}

}  // namespace xml_parser_test

namespace xml_parser_test {

// External DTDs and entities are read only from places the process allows.
class ExternalAccess : public ::testing::Test {
 protected:
  // The list of allowed places and the DTD cache are static and shared by the whole process. They
  // are cleared before and after each test, so that permissions or DTDs do not leak into another
  // one. The folder name contains the process id and the test name to keep parallel runs apart.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("oldcommon_ext_" + std::to_string(getpid()) + "_" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir / "allowed");
    QLXmlExternalAccess::clear();
    QLXmlExternalAccess::clearDtdCache();
  }
  void TearDown() override {
    QLXmlExternalAccess::clear();
    QLXmlExternalAccess::clearDtdCache();
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& rel, const std::string& text) {
    // The temporary stream closes the file at the end of the statement, so the parser can read it
    // straight away. The folder in rel must exist already; SetUp creates just the top one and
    // "allowed".
    std::ofstream(dir / rel, std::ios::binary) << text;
  }
  // The events of `next` over a file, by URI, as the corpus oracle writes them; "error N" at the end
  // when reading stops with an error.
  std::vector<std::string> read(const std::string& rel, bool dtdErrorsIgnored = false) {
    // Each call uses a new parser, yet a DTD read by an earlier call may come from the
    // process-wide cache.
    QLPtr<Parser> p = createXmlParserImpl();
    p->setFeature(Parser::IGNORE_EXTERNAL_DTD_ERROR, dtdErrorsIgnored);
    std::vector<std::string> out;
    try {
      // The document is opened by path, so relative system identifiers such as doc.dtd are found
      // next to it. The document itself is read even when nothing is allowed; the permissions
      // concern what it refers to.
      p->setInput(UnicodeString::fromUTF8((dir / rel).string()), UnicodeString(), UnicodeString());
      for (int e = p->next(); e != Parser::END_DOCUMENT; e = p->next()) {
        if (e == Parser::START_TAG) out.push_back("S " + utf8(p->getName()));
        else if (e == Parser::END_TAG) out.push_back("E " + utf8(p->getName()));
        else if (e == Parser::TEXT) out.push_back("T " + escape(p->getText()));
      }
    } catch (const QLError& e) {
      // Events seen before the error stay in the list, which shows how far the parser got.
      out.push_back("error " + std::to_string(e.getErrorCode()));
    }
    return out;
  }
  std::filesystem::path dir;
};

using Events = std::vector<std::string>;

// One document refers to a DTD, to a file included by that DTD, to an entity inside the allowed
// folder and to one outside it, and is read before and after the folder is allowed.
TEST_F(ExternalAccess, ReadOnlyWhereAllowed) {
  write("allowed/doc.dtd",
        "<?xml version='1.0' encoding='UTF-8'?>\n<!ENTITY e 'from the DTD'>\n<!ENTITY % more SYSTEM 'more.ent'>\n%more;\n"
        "<![IGNORE[ <!ENTITY ignored 'no'> ]]>\n<![INCLUDE[ <!ENTITY included 'yes'> ]]>\n<!ELEMENT a ANY>\n");
  write("allowed/more.ent", "<!ENTITY m 'more'>");
  // The entity declares its own encoding, different from the document's: \xE9 has to come out as
  // the two UTF-8 bytes C3 A9.
  write("allowed/part.xml", "<?xml encoding='ISO-8859-1'?><b>caf\xE9</b>");
  write("outside.xml", "<secret/>");
  write("allowed/doc.xml",
        "<!DOCTYPE a SYSTEM 'doc.dtd' [<!ENTITY part SYSTEM 'part.xml'><!ENTITY out SYSTEM '../outside.xml'>"
        "<!ENTITY e 'internal wins'><!ENTITY ignored 'undeclared there'>]>"
        "<a>&e;|&m;|&included;|&ignored;|&part;|&out;</a>");
  // Nothing allowed: neither the DTD nor the entities are read.
  EXPECT_EQ(read("allowed/doc.xml"), (Events{"S a", "error 6174"}));  // &m; is declared nowhere then
  QLXmlExternalAccess::allow(UnicodeString::fromUTF8((dir / "allowed").string()));
  // The document's own declarations of e and ignored are used, m arrives through %more;, and
  // included comes from the INCLUDE section. part brings in a whole element, which splits the text
  // around it. out lies one folder up and adds nothing, without raising an error.
  EXPECT_EQ(read("allowed/doc.xml"),
            (Events{"S a", "T internal wins|more|yes|undeclared there|", "S b", "T caf\xC3\xA9", "E b", "T |", "E a"}));
  // A link inside the allowed folder that leads out of it is not followed.
  std::filesystem::create_symlink(dir / "outside.xml", dir / "allowed" / "link.xml");
  write("allowed/linked.xml", "<!DOCTYPE a [<!ENTITY l SYSTEM 'link.xml'>]><a>[&l;]</a>");
  EXPECT_EQ(read("allowed/linked.xml"), (Events{"S a", "T []", "E a"}));
}

TEST_F(ExternalAccess, NoRequestUnlessAllowed) {
  // A listener on 127.0.0.1 that counts who calls.
  int server = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in addr{};
  // The port is left at zero, so the system picks a free one at bind and getsockname reads it back
  // for the URL.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
  // The kernel completes connections on a listening socket by itself, so a call would show up as
  // readable even though the test does not accept it.
  ASSERT_EQ(::listen(server, 4), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  write("allowed/net.xml", "<!DOCTYPE a SYSTEM '" + url + "a.dtd' [<!ENTITY n SYSTEM '" + url + "n.xml'>]><a>[&n;]</a>");
  // Allowing a folder must not open the network along with it.
  QLXmlExternalAccess::allow(UnicodeString::fromUTF8((dir / "allowed").string()));
  EXPECT_EQ(read("allowed/net.xml"), (Events{"S a", "T []", "E a"}));
  pollfd pfd{server, POLLIN, 0};
  // Zero means that the 200 ms passed without a connection waiting.
  EXPECT_EQ(::poll(&pfd, 1, 200), 0) << "the parser connected";
  ::close(server);
}

// An entity met part way through the parser's block of the document reads from its own stream,
// converted when it declares a code set, and the document goes on after it where it was.
TEST_F(ExternalAccess, EntitiesReadInTheMiddleOfABlock) {
  // The entity is larger than the parser's 64 KB block and in another encoding than the document,
  // so it needs several refills of its own while the outer position is kept.
  std::string entity = "<?xml encoding='Shift_JIS'?>";
  while (entity.size() < 70000) entity += "<q>\x93\xFA\x96\x7B</q>";
  write("sj.xml", entity);
  // About 30,000 bytes of filler put the reference well inside the first block, with unread
  // document text behind it.
  std::string doc = "<!DOCTYPE a [<!ENTITY sj SYSTEM 'sj.xml'>]><a>";
  while (doc.size() < 30000) doc += "<p>filler</p>";
  doc += "&sj;<z>after</z></a>";
  write("doc.xml", doc);
  QLXmlExternalAccess::allow(UnicodeString::fromUTF8(dir.string()));
  const Events got = read("doc.xml");
  ASSERT_GE(got.size(), 6u);
  size_t q = 0;
  // The bound leaves room for got[i + 1], the text that follows a start tag.
  for (size_t i = 0; i + 2 < got.size(); ++i)
    if (got[i] == "S q") {
      ++q;
      EXPECT_EQ(got[i + 1], "T \xE6\x97\xA5\xE6\x9C\xAC");
    }
  // The text declaration is 28 bytes long and each q element 11, so the division gives the exact
  // number of elements, 6,362. A character lost or doubled at a block boundary would change the
  // count or one of the texts.
  EXPECT_EQ(q, (entity.size() - 28) / 11);
  // The last events come from the outer document, which shows that reading resumed right after the
  // reference. The earlier size check makes stepping back four events valid.
  EXPECT_EQ(Events(got.end() - 4, got.end()), (Events{"S z", "T after", "E z", "E a"}));
}

TEST_F(ExternalAccess, DtdErrorsCacheAndLoops) {
  QLXmlExternalAccess::allow(UnicodeString::fromUTF8(dir.string()));
  write("bad.dtd", "<!ENTITY broken 'no end>");
  write("bad.xml", "<!DOCTYPE a SYSTEM 'bad.dtd'><a>x</a>");
  // The unclosed literal in the DTD stops the parse before the root is reported. With the feature
  // on, as in the next line, the document is read as if the DTD had nothing to give.
  EXPECT_EQ(read("bad.xml"), (Events{"error 6191"}));
  EXPECT_EQ(read("bad.xml", true), (Events{"S a", "T x", "E a"}));

  // A DTD is read once per process until the cache is cleared.
  write("c.dtd", "<!ENTITY v 'first'>");
  write("c.xml", "<!DOCTYPE a SYSTEM 'c.dtd'><a>&v;</a>");
  EXPECT_EQ(read("c.xml"), (Events{"S a", "T first", "E a"}));
  // The file changes, but the next read still has to show the first value, since the cache answers
  // without looking at the file again.
  write("c.dtd", "<!ENTITY v 'second'>");
  EXPECT_EQ(read("c.xml"), (Events{"S a", "T first", "E a"}));
  QLXmlExternalAccess::clearDtdCache();
  EXPECT_EQ(read("c.xml"), (Events{"S a", "T second", "E a"}));

  // An entity that includes itself ends in the expansion limit.
  write("loop.xml", "<!DOCTYPE a [<!ENTITY self SYSTEM 'self.ent'>]><a>&self;</a>");
  write("self.ent", "x&self;");
  const Events loop = read("loop.xml");
  ASSERT_FALSE(loop.empty());
  // Only the last entry is compared, because how much is reported before the limit is reached is
  // left open.
  EXPECT_EQ(loop.back(), "error 6198");
}

}  // namespace xml_parser_test

namespace xml_parser_test {

// A surrogate encoded in UTF-8 is an invalid sequence: it reads as U+FFFD, like any other.
TEST(XmlParser, EncodedSurrogatesReadAsReplacement) {
  // ED A0 80 and ED BF BF would decode to U+D800 and U+DFFF, the first and last surrogates. Each
  // three-byte sequence gives one replacement character and not one per byte, and the y between
  // them is kept.
  const std::vector<std::string> got = events("<a>x\xED\xA0\x80y\xED\xBF\xBF</a>");
  EXPECT_EQ(got, (std::vector<std::string>{"S {}a", "T x\xEF\xBF\xBDy\xEF\xBF\xBD", "E {}a"}));
}

}  // namespace xml_parser_test
