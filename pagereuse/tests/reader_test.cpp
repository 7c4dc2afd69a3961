// The token and value layers, strings, streams and the generic copy.
#include <cstring>
#include <iterator>
#include <tuple>

#include "encrypt.h"
#include "page.h"
#include "pdftool_errors.h"
#include "test_support.h"
#include "token_reader.h"
#include "value_finder.h"

using namespace prtest;
using namespace PDF_TOOL;

// The splits show what later layers must expect: a name keeps its slash, "<<" is one token but a
// lone "<" or "(" stands by itself, and "%" comes back as an ordinary token, since readToken does
// not drop comments.
TEST(Tokens, SplitAsTheReaderSees) {
  struct Case { const char* text; std::vector<std::string> tokens; };
  const Case kCases[] = {
      {"<</Type/Page>>", {"<<", "/Type", "/Page", ">>"}},
      {"<48656C> (a)", {"<", "48656C", ">", "(", "a", ")"}},
      {"12 0 R", {"12", "0", "R"}},
      {"% lone\n", {"%", "lone"}},
      {"[1 2]/N", {"[", "1", "2", "]", "/N"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    std::vector<std::string> got;
    // The stream is tested after the read and before the push, so a read that finds nothing must
    // set the fail state. The last token, such as the "R" of "12 0 R", ends at the end of the data
    // and must still count as read.
    std::string t;
    while (readToken(in, t), in) got.push_back(t);
    EXPECT_EQ(got, c.tokens);
  }
  std::istringstream comment("% a comment\n  /Name");
  skipComments(comment);
  std::string t;
  readToken(comment, t);
  EXPECT_EQ(t, "/Name");
  // A search that reaches the end of the data without a match throws; it does not return quietly.
  std::istringstream none("/A /B");
  EXPECT_THROW(findToken(none, "/C"), CFileError);
}

// The numbers and bytes read straight from the buffer against the stream's own formatted input
// and get/peek: the same value, the same bytes left and the same states, on every case.
TEST(Tokens, NumbersAndBytesReadAsTheStreamReadsThem) {
  // The cases gather signs without digits, blank input, every kind of white space, and the values
  // on both sides of the 32-bit and 64-bit limits.
  const char* const kTexts[] = {
      "12 0 R", "  -7/N", "+5", "-", "+", "", "   ", "\t\n\f\v\r 42", "0x1F", "007 ", "3.5", "-0",
      "2147483647", "2147483648", "-2147483648", "-2147483649", "99999999999999999999 1",
      "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
      "/Name", "obj", "--3", "1e5",
  };
  auto state = [](const std::istream& s) { return std::make_tuple(s.good(), s.eof(), s.fail(), s.bad()); };
  // This clears the flags and uses up the buffer, so it has to come after the comparisons of state
  // and position.
  auto rest = [](std::istream& s) {
    s.clear();
    return std::string(std::istreambuf_iterator<char>(s), {});
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    for (bool pastEnd : {false, true}) {
      // A stream that only hit the end is read again, as the reader's callers leave it.
      std::istringstream ours(text), theirs(text);
      if (pastEnd) {
        // Only eofbit is set, with the text still unread. operator>> would refuse such a stream,
        // so the reference one is cleared below, while readInt has to cope with the flag by
        // itself.
        ours.setstate(std::ios::eofbit);
        theirs.setstate(std::ios::eofbit);
      }
      // 77 shows whether a failed read touches its target. readInt must match operator>> here too:
      // "2147483648" fails but leaves 2147483647, while blank text leaves the 77.
      int32_t v = 77, w = 77;
      const bool ok = readInt(ours, v);
      if (theirs.eof() && !theirs.fail()) theirs.clear();
      theirs >> w;
      EXPECT_EQ(ok, !theirs.fail());
      EXPECT_EQ(v, w);
      EXPECT_EQ(state(ours), state(theirs));
      EXPECT_EQ(tell(ours), tell(theirs));
      EXPECT_EQ(rest(ours), rest(theirs));
    }
    std::istringstream ours(text), theirs(text);
    int64_t v = 77;
    long long w = 77;
    const bool ok = readInt64(ours, v);
    theirs >> w;
    EXPECT_EQ(ok, !theirs.fail());
    // Unlike readInt, readInt64 leaves its target alone on every failure: for
    // "9223372036854775808" the stream stores the largest value in w, and v stays 77.
    EXPECT_EQ(v, ok ? static_cast<int64_t>(w) : 77);
    EXPECT_EQ(state(ours), state(theirs));
    EXPECT_EQ(rest(ours), rest(theirs));
    // Byte by byte to the end and once past it, then on a failed stream.
    std::istringstream a(text), b(text);
    // For "-0" this makes four rounds: two bytes, one at the end, one on the failed stream. The
    // flags are compared after the peek as well as after the get, because a peek at the end sets
    // eofbit alone and the get that follows adds the failure.
    for (size_t i = 0; i <= std::strlen(text) + 1; ++i) {
      EXPECT_EQ(peekByte(a), b.peek());
      EXPECT_EQ(state(a), state(b));
      EXPECT_EQ(getByte(a), b.get());
      EXPECT_EQ(state(a), state(b));
    }
  }
}

// A real is read whole whatever its length: its value is the one its whole text gives, and the
// next token is the one after it (a real of 65 characters or more gave up its tail as a number).
TEST(Tokens, RealsReadWholeWhateverTheirLength) {
  const std::string digits = std::string(2000, '1');
  const std::string zeros = std::string(2000, '0');
  struct Case { std::string text; double value; };
  // Besides length, the table covers a fraction too small to show, which must still read as
  // success with 0 or 1, and "1.2.3", where the value stops at the second point but the rest of
  // the token is consumed.
  const Case kCases[] = {
      {"595." + digits.substr(0, 59), 595.111111},  // 63 characters
      {"595." + digits.substr(0, 60), 595.111111},
      {"595." + digits.substr(0, 61), 595.111111},  // 65
      {"595." + digits.substr(0, 63), 595.111111},  // 67
      {"595." + digits.substr(0, 400), 595.111111},
      {"-595." + digits, -595.111111},
      {zeros + "595.5", 595.5},
      {"-" + zeros + "1.25", -1.25},
      {"0." + zeros + "5", 0},
      {"1." + zeros + "5", 1},
      {"1.2.3", 1.2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text.substr(0, 12) + "... of " + std::to_string(c.text.size()));
    std::istringstream in(c.text + " 842 R");
    float v = 0;
    ASSERT_TRUE(readFloat(in, v));
    // A float near 595 has steps of about 0.00006, so the tolerance admits rounding but no lost
    // digit of weight.
    EXPECT_NEAR(v, c.value, 1e-4);
    std::string next;
    readToken(in, next);
    EXPECT_EQ(next, "842");
  }
}

TEST(ValueFinder, KindOfTheFirstValue) {
  struct Case { const char* text; int32_t kind; const char* first; };
  // Text after the first value must not change the answer, and "12 0 R" has to be seen as a
  // reference before its 12 is taken for a number. Nested brackets and an escaped parenthesis do
  // not end a value early.
  const Case kCases[] = {
      {" 12 0 R /Name", kValueReference, "12 0 R"},
      {"/Name /Other 5", kValueName, "/Name"},
      {"<< /A 1 >>", kValueDictionary, "<< /A 1 >>"},
      {"(a \\) b) rest", kValueString, "(a \\) b)"},
      {"<4142> x", kValueString, "<4142>"},
      {"[1 [2] 3]", kValueArray, "[1 [2] 3]"},
      {"-3.5 x", kValueNumber, "-3.5"},
      {"true", kValueBoolean, "true"},
      {"null", kValueNull, "null"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ValueMatch m;
    EXPECT_EQ(kindOf(c.text, &m), c.kind);
    // start and end are offsets into the whole text, with end one past the value: " 12 0 R /Name"
    // gives 1 and 7.
    EXPECT_EQ(std::string(c.text).substr(m.start, m.end - m.start), c.first);
  }
  EXPECT_TRUE(findMatches(kValueString, "<41 42>", false).empty());
  // An object with a stream is classed by its dictionary. Asking for the stream kind gives the
  // data alone, without the line ends next to the two keywords.
  EXPECT_EQ(valueKind("<< /Length 3 >>\nstream\nabc\nendstream"), kValueDictionary);
  EXPECT_EQ(findFirst(kValueStream, "<< /Length 3 >>\nstream\r\nabc\r\nendstream"), "abc");
  WantedKeys keys;
  EXPECT_THROW(keys.wantedKind("/Missing"), BaseException);
  // The throw is already proved above; this second call only reads the message. rfind at position
  // 0 is a prefix test, so whatever follows the first line is left open.
  try {
    keys.wantedKind("/Missing");
  } catch (const BaseException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Not Found. input param is:  error value: /Missing\n", 0), 0u);
  }
}

TEST(Strings, ReadAndWrittenBack) {
  struct Case { const char* body; bool hex; std::string bytes; };
  // Each body begins after its opening delimiter. An octal escape takes at most three digits, so
  // "\0053" is byte 5 and then "3"; a backslash before a line end joins the lines, and an odd last
  // hex digit is padded with 0, making "7" the byte 0x70.
  const Case kCases[] = {
      {"a(b)c)", false, "a(b)c"},
      {"\\053\\0053)", false, std::string("+\x05" "3")},
      {"x\\\r\ny\\n\\q)", false, "xy\nq"},
      {"48656C6C6F>", true, "Hello"},
      {"7>", true, "\x70"},
      {"4 8\n65>", true, "He"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    CStringType s(c.hex);
    std::istringstream in(c.body);
    s.parseStream(in);
    EXPECT_EQ(s.value, c.bytes);
  }
  // len is set by hand beside value throughout these tests. The expected text has a closing
  // parenthesis but no opening one, which writeLiteral leaves to its caller.
  CStringType lit(false);
  lit.value = "a(b)c\n";
  lit.len = 6;
  std::string out;
  lit.writeLiteral(out);
  EXPECT_EQ(out, "a\\(b\\)c\\n)");
  CStringType longHex(true);
  longHex.value.assign(200, 'x');
  longHex.len = 200;
  out.clear();
  longHex.writeHex(out);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
  CStringType longLit(false);
  longLit.value.assign(250, 'y');
  longLit.len = 250;
  out.clear();
  longLit.writeLiteral(out);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
}

TEST(Strings, FormatNumber) {
  struct Case { float x; const char* text; };
  // Each number carries its own trailing space. The tiny value must become 0, as PDF has no
  // exponent notation.
  const Case kCases[] = {{0.000009f, "0 "}, {12.5f, "12.5 "}, {3.0f, "3 "}, {-1.5f, "-1.5 "}, {100, "100 "}};
  for (const Case& c : kCases) {
    std::string out;
    CStringType::formatNumber(out, c.x);
    EXPECT_EQ(out, c.text);
  }
  CStringType da(false);
  da.value = "/Helv 12 Tf 0 g";
  // The matrix doubles both axes, so the 12 before Tf becomes 24, while the 0 before g is no font
  // size and stays.
  const float m[6] = {2, 0, 0, 2, 0, 0};
  da.scaleFontSizes(m);
  EXPECT_EQ(da.value, "/Helv 24 Tf 0 g");
}

TEST(GenericCopy, RenumbersDropsAndFillsLength) {
  auto objs = onePage("/Annots [5 0 R 6 0 R] /Foo 9 0 R");
  objs[4] = "<< /Length 7 0 R /Filter /FlateDecode >>\nstream\n0123456789\nendstream";
  objs[5] = "<< /Type /Annot >>";
  objs[6] = "<< /Type /Annot >>";
  objs[7] = "10";
  MemTool t(buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(t.rc, 0);
  CDestFile dest;
  dest.addSource(0, &t.source());
  // Only source object 6 is mapped. Lookup goes by source number, so /Foo 9 0 R is still unknown
  // although 9 is now in use as a target.
  dest.map(ObjId{6, 0, 0}, 9, 0);
  CObj page(3, 0, 0);
  ASSERT_TRUE(page.fetchAndCopy(dest, t.source()));
  // /Parent, /Contents and /Foo are not in the map: each goes with its key; the bracket stays.
  EXPECT_EQ(dest.outputText, "<< /Type /Page /Annots [ 9 0 R] >>\nendobj\n");
  // Nothing is mapped in this destination, yet /Length 7 0 R survives: it is resolved in the
  // source and written as the plain number 10.
  CDestFile d2;
  CObj stream(4, 0, 0);
  ASSERT_TRUE(stream.fetchAndCopy(d2, t.source()));
  EXPECT_EQ(d2.outputText,
            "<< /Length 10  /Filter /FlateDecode >>\nstream\r\n0123456789\nendstream\nendobj\n");
}

TEST(PageCopy, DropsBoxesAndContentsAndNullsUnknownReferences) {
  auto objs = onePage("/CropBox [0 0 10 10] /Rotate 90 /Resources << /Font << /F1 5 0 R >> >> /X 6 0 R");
  objs[5] = "<< /Type /Font >>";
  objs[6] = "(x)";
  MemTool t(buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(t.rc, 0);
  CDestFile dest;
  dest.addSource(0, &t.source());
  dest.map(ObjId{5, 0, 0}, 20, 0);
  CPage page(ObjId{3, 0, 0});
  ASSERT_TRUE(page.fetchAndCopy(dest, t.source()));
  // Unlike the generic copy, which removes the key, a page keeps the key of an unmapped reference
  // and writes null. Object 6 exists in the source, but without a mapping /X is null all the same.
  EXPECT_EQ(dest.outputText,
            "<< /Type /Page /Parent null  /Rotate 90 /Resources << /Font << /F1 20 0 R >> >> /X null  >>\nendobj\n");
}

TEST(Encrypt, DictionaryValuesAndDefaults) {
  struct Case { const char* dict; int32_t perms, length, method; bool meta; };
  // 4294967292 is 2^32 - 4 and reads as the signed -4. Without a /Length the key has 40 bits for
  // /V 2, 128 for /V 4 and 256 for /V 5. /EncryptMetadata false has no effect at /V 2 and counts
  // at /V 4.
  const Case kCases[] = {
      {"/Filter /Standard /V 2 /R 3 /P 4294967292", -4, 40, 1, true},
      {"/Filter /Standard /V 2 /R 3 /P -4 /EncryptMetadata false", -4, 40, 1, true},
      {"/Filter /Standard /V 4 /R 4 /P -4 /CF << /StdCF << /CFM /AESV2 /Length 16 >> >>", -4, 128, 2, true},
      {"/Filter /Standard /V 4 /R 4 /P -4 /CF << /StdCF << /CFM /V2 >> >> /EncryptMetadata false", -4, 128, 1, false},
      {"/Filter /Standard /V 5 /R 6 /P -1 /CF << /StdCF << /CFM /AESV3 >> >>", -1, 256, 3, true},
      {"/Filter /Standard /R 3 /P 0", 0, 128, 1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dict);
    std::istringstream in(std::string("<< ") + c.dict + " >>");
    CSourFile s(in);
    CEncrypt e;
    e.direct = true;
    EXPECT_TRUE(e.parse(s));
    EXPECT_EQ(e.permissions, c.perms);
    EXPECT_EQ(e.keyLength, c.length);
    EXPECT_EQ(e.cryptMethod, c.method);
    EXPECT_EQ(e.encryptMetadata, c.meta);
  }
  std::istringstream pk("<< /Filter /Adobe.PubSec /V 4 >>");
  CSourFile s(pk);
  CEncrypt e;
  e.direct = true;
  EXPECT_TRUE(e.parse(s));
  EXPECT_EQ(e.handlerKind, CEncrypt::kHandlerPublicKey);
  // A crypt filter dictionary that never closes ends with the data.
  std::istringstream open("<< /Filter /Standard /CF << /StdCF << /CFM /AESV2");
  CSourFile s2(open);
  CEncrypt e2;
  e2.direct = true;
  EXPECT_FALSE(e2.parse(s2));
}

TEST(Structure, HeaderXrefAndTrailerCases) {
  const auto objs = onePage();
  struct Case { std::string bytes; int rc; };
  std::string noEof = buildPdf(objs, "/Root 1 0 R");
  // The cut removes the end marker and all after it; the 400 spaces of the next case push the
  // marker far from the end instead.
  noEof.resize(noEof.rfind("%%EOF"));
  std::string trailing = buildPdf(objs, "/Root 1 0 R") + std::string(400, ' ') + "\n% tail\n";
  std::string junk = buildPdf(objs, "/Root 1 0 R", std::string("junk\n") + "more junk\n");
  const Case kCases[] = {{noEof, 0}, {trailing, 0}, {junk, 0}};
  for (const Case& c : kCases) {
    MemTool t(c.bytes);
    EXPECT_EQ(t.rc, c.rc);
    EXPECT_EQ(t.tool.getPageCount(), 1);
  }
  MemTool j(junk);
  // "junk\n" is 5 bytes and "more junk\n" 10, so the header starts at 15.
  EXPECT_EQ(j.source().headerOffset, 15);
}

TEST(FileTail, FreeListAndTable) {
  CFileInfo fi;
  for (int n : {1, 2, 5}) {
    XrefEntry e;
    e.position = n * 100;
    e.kind = XrefEntry::makeKind(1, 'n');
    fi.xrefMap[{n, 0}] = e;
  }
  fi.rootNo = 1;
  fi.buildFreeList();
  // The count comes before the lookups below, because operator[] would add an entry for a missing
  // key.
  ASSERT_EQ(fi.xrefMap.size(), 6u);
  // A free entry's position holds the number of the next free object: 0 leads to 3, 3 to 4, and 4
  // back to 0. Free entries are keyed with generation 65535.
  EXPECT_EQ(fi.xrefMap[std::make_pair(0, 65535)].position, 3);
  EXPECT_EQ(fi.xrefMap[std::make_pair(3, 65535)].position, 4);
  EXPECT_EQ(fi.xrefMap[std::make_pair(4, 65535)].position, 0);
  CDestFile dest;
  fi.writeTail(dest);
  // Each table line must be exactly 20 bytes; here the two-byte line end directly after the letter
  // makes up the length.
  EXPECT_NE(dest.outputText.find("xref\r\n0 6\r\n0000000003 65535 f\r\n0000000100 00000 n\r\n"),
            std::string::npos);
  EXPECT_NE(dest.outputText.find("/Size 6 /Root 1 0 R >>"), std::string::npos);
  EXPECT_EQ(dest.outputText.find("/ID"), std::string::npos);
}

TEST(OutputEncryption, FreshVectorForEveryString) {
  CDestFile dest;
  CEncrypt& e = dest.fileInfo.encryption;
  for (int i = 0; i < 16; ++i) e.fileKey[i] = static_cast<uint8_t>(i * 7);
  e.keyLength = 128;
  e.version = 4;
  e.cryptMethod = 2;
  e.securityState = CEncrypt::kOutputEncrypted;
  dest.currentObject = ObjId{12, 0, 0};
  std::string texts[2];
  for (std::string& t : texts) {
    // writeText replaces value with the encrypted bytes, so each round needs a new string. The 18
    // bytes are padded to 32, and the 16-byte vector goes in front.
    CStringType s(true);
    s.value = "same sixteen bytes";
    s.len = static_cast<int32_t>(s.value.size());
    ASSERT_TRUE(s.writeText(dest));
    EXPECT_EQ(s.value.size(), 16u + 32u);  // the vector, then two blocks
    t = s.value;
  }
  EXPECT_NE(texts[0].substr(0, 16), texts[1].substr(0, 16));
  // Nothing is encrypted for object 0.
  dest.currentObject = ObjId{};
  // Key, method and state are unchanged from above; the current object number alone decides that
  // this string stays plain.
  CStringType clear(false);
  clear.value = "plain";
  clear.len = 5;
  ASSERT_TRUE(clear.writeText(dest));
  EXPECT_EQ(clear.value, "plain");
}
