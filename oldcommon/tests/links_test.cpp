// Open parameters and destinations, data URI headers and identifiers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fptest/run_command.h"
#include "oldcommon/qldatauri.h"
#include "oldcommon/qlutil.h"
#include "oldcommon/qluuid.h"
#include "oldcommon/qlvalue.h"
#include "unicode_print.h"

namespace links_test {

using namespace QelCommon;

// Checks how link texts become compound values: open parameters, destinations, fragments and data
// URI headers, and then identifiers. The small builders make expected values of a definite kind,
// and expectItems compares a parsed value with a list of them. Two tests take their expectations
// from Python, passed as hex text so that no byte upsets the line format. Those parts are skipped
// where python3 is missing.
QLName key(const char16_t* t) { return QLName(UnicodeString(t)); }
QLValue nameValue(const char16_t* t) { return QLValue(key(t)); }
QLValue str(const char16_t* t) { return QLValue(UnicodeString(t), UNIT_NONE); }
// A length, as opposed to the plain number that num builds. Offsets such as left and top are
// expected as lengths, zoom factors as numbers.
QLValue pt(float x) { return QLValue(QLLength(x)); }
QLValue num(float x) { return QLValue(x, UNIT_NUMBER); }

using Items = std::vector<std::pair<const char16_t*, QLValue>>;

// The value holds exactly these items (besides the empty-name entry), each of the same kind.
void expectItems(const QLValue& v, const Items& want, const std::string& where) {
  int count = 0;
  // A value without a map counts as having no items, so it passes only when the expected list is
  // empty.
  if (const QLNamedValueMap* map = v.getNamedValueMap()) {
    for (QLNamedValueMapIterator it(map); it.hasNext();) {
      if (!it.next().getName().isEmpty()) ++count;
    }
  }
  // The count rules out surplus items, and the loop below then finds the expected ones by name.
  // This needs distinct names in the list.
  EXPECT_EQ(count, int(want.size())) << where << ": " << v.toString();
  for (const auto& [name, value] : want) {
    const QLValue got = v.getNamedItem(key(name));
    // The low byte of the kind word is compared as well as the value, so an integer page and a
    // plain number of the same size are told apart in the report.
    EXPECT_EQ(got.getKindWord() & 0xFF, value.getKindWord() & 0xFF) << where << " " << UnicodeString(name);
    EXPECT_EQ(got, value) << where << " " << UnicodeString(name) << ": " << got.toString();
  }
}

TEST(OpenParameters, PdfTable) {
  // A valid page brings a last-page: page=3 gives 3 and 3, 2-5 gives 2 and 5, and the reversed 5-2
  // gives 5 and 5. Page 0 is ignored, leaving page 1 without a last-page. A nameddest replaces
  // page and view altogether. Views that cannot be used, such as a viewrect of zero width, fall
  // back to xyz. Lengths are in points, so 1in becomes 72. With two views the later name wins, yet
  // the top set by the earlier one remains.
  struct Case {
    const char16_t* text;
    Items items;
  } cases[] = {
      {u"a.pdf#page=3&zoom=150,10,20",
       {{u"uri", str(u"a.pdf")}, {u"page", QLValue(3)}, {u"last-page", QLValue(3)}, {u"zoom", num(150)},
        {u"left", pt(10)}, {u"top", pt(20)}, {u"view", nameValue(u"xyz")}}},
      {u"a.pdf", {{u"uri", str(u"a.pdf")}, {u"page", QLValue(1)}, {u"view", nameValue(u"xyz")}}},
      {u"a.pdf#page=2-5", {{u"uri", str(u"a.pdf")}, {u"page", QLValue(2)}, {u"last-page", QLValue(5)}, {u"view", nameValue(u"xyz")}}},
      {u"a.pdf#page=5-2", {{u"uri", str(u"a.pdf")}, {u"page", QLValue(5)}, {u"last-page", QLValue(5)}, {u"view", nameValue(u"xyz")}}},
      {u"a.pdf#page=0", {{u"uri", str(u"a.pdf")}, {u"page", QLValue(1)}, {u"view", nameValue(u"xyz")}}},
      {u"a.pdf#page=3&nameddest=intro", {{u"uri", str(u"a.pdf")}, {u"nameddest", nameValue(u"intro")}}},
      {u"a.pdf#page=3&foo=bar",
       {{u"uri", str(u"a.pdf")}, {u"foo", str(u"bar")}, {u"page", QLValue(1)}, {u"view", nameValue(u"xyz")}}},
      {u"a.pdf#view=FitH", {{u"uri", str(u"a.pdf")}, {u"view", nameValue(u"fith")}, {u"top", pt(0)}, {u"page", QLValue(1)}}},
      {u"a.pdf#view=FitR,1,2,3,4", {{u"uri", str(u"a.pdf")}, {u"page", QLValue(1)}, {u"view", nameValue(u"xyz")}}},
      {u"a.pdf#viewrect=0,0,0,100", {{u"uri", str(u"a.pdf")}, {u"page", QLValue(1)}, {u"view", nameValue(u"xyz")}}},
      {u"a.pdf#viewrect=1in,2,50,10",
       {{u"uri", str(u"a.pdf")}, {u"view", nameValue(u"viewrect")}, {u"left", pt(72)}, {u"top", pt(2)},
        {u"width", pt(50)}, {u"height", pt(10)}, {u"page", QLValue(1)}}},
      {u"a.pdf#zoom=0", {{u"uri", str(u"a.pdf")}, {u"zoom", QLValue(0)}, {u"view", nameValue(u"xyz")}, {u"page", QLValue(1)}}},
      {u"a.pdf#view=fith,10&view=fitv,20",
       {{u"uri", str(u"a.pdf")}, {u"view", nameValue(u"fitv")}, {u"top", pt(10)}, {u"left", pt(20)}, {u"page", QLValue(1)}}},
  };
  for (const Case& c : cases) {
    std::string where;
    UnicodeString(c.text).toUTF8String(where);
    expectItems(QLValue::parsePDFOpenParameters(UnicodeString(c.text)), c.items, where);
  }
  // Parameters without a file before the # give null, not a value with defaults.
  EXPECT_TRUE(QLValue::parsePDFOpenParameters(UnicodeString(u"#page=2")).isNull());
}

TEST(OpenParameters, Destinations) {
  // Type names match without regard to case and come back in lower case. A bare number is taken as
  // a zoom with type xyz-top, which is also the fallback for empty, unknown or negative text. Here
  // 150% is expected as 150, while the link further down turns zoom=50% into 0.5.
  struct Case {
    const char16_t* text;
    const char16_t* name;
    float zoom;  // NaN: no zoom item
  } types[] = {{u"FitH", u"fith", NAN},     {u"150%", u"xyz-top", 150}, {u"1.5", u"xyz-top", 1.5f},
               {u"XYZ 200", u"xyz", 200},   {u"bogus", u"xyz-top", NAN}, {u"", u"xyz-top", NAN},
               {u"-3", u"xyz-top", NAN},    {u"xyz-left x", u"xyz-left", NAN}};
  for (const Case& c : types) {
    const QLValue v = QLValue::parseDestinationType(UnicodeString(c.text));
    // The main value sits under the empty name, which is why expectItems leaves that entry out of
    // its count.
    EXPECT_EQ(v.getNamedItem(QLName()), nameValue(c.name)) << UnicodeString(c.text);
    // NaN compares unequal to everything, itself included, so the marker needs isnan.
    if (std::isnan(c.zoom)) {
      EXPECT_FALSE(v.isCompound()) << UnicodeString(c.text);
    } else {
      EXPECT_EQ(v.getNamedItem(key(u"zoom")), num(c.zoom)) << UnicodeString(c.text);
    }
  }

  // The second argument is the page to use when the text names none. The text 7#zoom=200 keeps
  // page 7, while a blank before #zoom=50 yields page 9. A page given in the fragment also brings
  // its last-page, and a named destination gets no page at all.
  QLValue v = QLValue::parseInternalDestination(UnicodeString(u"chapter1"), 9);
  EXPECT_EQ(v.getNamedItem(QLName()), nameValue(u"chapter1"));
  expectItems(v, {{u"nameddest", nameValue(u"chapter1")}}, "chapter1");
  v = QLValue::parseInternalDestination(UnicodeString(u"7#zoom=200"), 9);
  EXPECT_EQ(v.getNamedItem(QLName()), QLValue(7));
  expectItems(v, {{u"page", QLValue(7)}, {u"zoom", num(200)}, {u"view", nameValue(u"xyz")}}, "7#zoom");
  expectItems(QLValue::parseInternalDestination(UnicodeString(u"#page=4"), 9),
              {{u"page", QLValue(4)}, {u"last-page", QLValue(4)}}, "#page=4");
  expectItems(QLValue::parseInternalDestination(UnicodeString(u" #zoom=50"), 9),
              {{u"zoom", num(50)}, {u"view", nameValue(u"xyz")}, {u"page", QLValue(9)}}, "#zoom=50");
  EXPECT_TRUE(QLValue::parseInternalDestination(UnicodeString(u"  "), 9).isNull());
  EXPECT_TRUE(QLValue::parseInternalDestination(UnicodeString(u"'q'"), 9).isNull());

  v = QLValue::parseXlinkHref(UnicodeString(u"doc.xml#sec2"));
  expectItems(v, {{u"uri", str(u"doc.xml")}, {u"nameddest", nameValue(u"sec2")}}, "sec2");
  // A bare number after the # is neither a destination name nor a page here, so the defaults
  // apply: page 1 and view xyz.
  expectItems(QLValue::parseXlinkHref(UnicodeString(u"doc.xml#5")),
              {{u"uri", str(u"doc.xml")}, {u"page", QLValue(1)}, {u"view", nameValue(u"xyz")}}, "#5");
  expectItems(QLValue::parseXlinkHref(UnicodeString(u"doc.xml#page=2&zoom=50%")),
              {{u"uri", str(u"doc.xml")}, {u"page", QLValue(2)}, {u"last-page", QLValue(2)}, {u"zoom", num(0.5f)},
               {u"view", nameValue(u"xyz")}},
              "#page=2");
  EXPECT_TRUE(QLValue::parseXlinkHref(UnicodeString()).isNull());

  // Parameters other than the known ones are dropped, so x=3 leaves no item.
  expectItems(QLValue::parseExcelOpenParameters(UnicodeString(u"book.xls#Sheet=2&chart=1&x=3")),
              {{u"sheet", QLValue(2)}, {u"chart", QLValue(1)}}, "xls");
  EXPECT_TRUE(QLValue::parseExcelOpenParameters(UnicodeString(u"book.xls")).isNull());

  // Splitting comes before decoding, so the %26 in c%26d becomes an ampersand within the value and
  // does not start a new parameter. The true argument goes with lower-case names: A%20B is found
  // as "a b". The Python comparison below passes false because it needs the case kept.
  v = QLValue::parseUriFragmentParameters(UnicodeString(u"x.svg#A%20B=c%26d"), true);
  EXPECT_EQ(v.getNamedItem(QLName()), str(u"x.svg"));
  expectItems(v, {{u"a b", str(u"c&d")}}, "fragment");
  // Without a fragment the result is the plain string, not a compound value.
  EXPECT_EQ(QLValue::parseUriFragmentParameters(UnicodeString(u"x.svg"), true), str(u"x.svg"));
}

std::string fromHex(const std::string& hex) {
  std::string out;
  // Two digits make one byte, so 41 gives the letter A. The bound i + 1 leaves out a lone last
  // digit.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Fragment parameters against Python's urllib.parse.parse_qsl.
TEST(OpenParameters, FragmentsEqualParseQsl) {
  if (!fptest::HaveCommand("python3")) GTEST_SKIP() << "python3 missing";
  // The fixed seed repeats the same 1000 queries. Names that are equal after decoding are left
  // out, because a map on this side could hold just one of them. Parts have at least one
  // character, since parse_qsl drops blank values by default.
  const auto out = fptest::RunCommand(
      "python3 -c \"import random,urllib.parse as u\nr=random.Random(110)\n"
      "raw='abcXYZ019-._~'\n"
      "def part():\n s=''\n for _ in range(r.randint(1,8)):\n"
      "  s+=r.choice(raw) if r.random()<0.6 else '%%%02X'%r.randint(0x21,0x7E)\n return s\n"
      "for _ in range(1000):\n ks=set(); q=[]\n"
      " for _ in range(r.randint(1,6)):\n  k=part()\n  if u.unquote(k) in ks: continue\n"
      "  ks.add(u.unquote(k)); q.append(k+'='+part())\n"
      " s='&'.join(q); print('Q', s)\n"
      " for k,v in u.parse_qsl(s): print('P', k.encode().hex(), v.encode().hex())\n"
      "print('E')\"");
  ASSERT_TRUE(out.ok());
  std::istringstream lines(out.text);
  std::string tag, query;
  std::map<std::string, std::string> want;
  int queries = 0;
  auto check = [&]() {
    // No query has been read yet when the first Q line arrives.
    if (query.empty()) return;
    const QLValue v = QLValue::parseUriFragmentParameters(UnicodeString::fromUTF8("x.svg#" + query), false);
    std::map<std::string, std::string> got;
    for (QLNamedValueMapIterator it(v.getNamedValueMap()); it.hasNext();) {
      const QLNamedValue& item = it.next();
      if (item.getName().isEmpty()) continue;
      std::string k, val;
      item.getName().toString().toUTF8String(k);
      item.getStringValue().toUTF8String(val);
      got[k] = val;
    }
    EXPECT_EQ(got, want) << query;
    ++queries;
  };
  while (lines >> tag) {
    if (tag == "Q" || tag == "E") {
      // The expected pairs follow their Q line, so a query can be checked only when the next Q
      // comes in. The closing E does this for the last one.
      check();
      want.clear();
      query.clear();
      if (tag == "Q") lines >> query;
    } else {
      std::string k, v;
      lines >> k >> v;
      want[fromHex(k)] = fromHex(v);
    }
  }
  // A script that ended early would otherwise pass with fewer comparisons.
  EXPECT_EQ(queries, 1000);
}

TEST(DataUri, Headers) {
  // The position is the index of the first data character, or -1 when the text is not accepted:
  // data:image/png;base64, has 22 characters, so the data starts at 22. Without base64 the media
  // type stays empty although the position is given. A page counts only before base64, and may
  // have blanks or quotes around it. A negative or non-numeric page leaves 0.
  struct Case {
    const char16_t* text;
    const char16_t* media;
    int32_t pos, page;
  } cases[] = {
      {u"data:image/png;base64,iVBOR", u"image/png", 22, 0},
      {u"data:image/tiff;page=2;base64,SUkq", u"image/tiff", 30, 2},
      {u"data:image/tiff;base64;page=2,SUkq", u"image/tiff", 30, 0},
      {u"data:text/plain,Hello", u"", 16, 0},
      {u"data:text/plain", u"", -1, 0},
      {u"DATA:image/png;base64,x", u"", -1, 0},
      {u"http://host/a.png", u"", -1, 0},
      {u"data: image/png ;page = 3 ;base64,x", u"image/png", 34, 3},
      {u"data:image/gif;page='4';base64,x", u"image/gif", 31, 4},
      {u"data:image/gif;page=-4;page=x;base64,x", u"image/gif", 37, 0},
  };
  for (const Case& c : cases) {
    const QLDataUri uri(UnicodeString(c.text), QLUri::URISTR_URI);
    EXPECT_EQ(uri.getMediaType(), UnicodeString(c.media)) << UnicodeString(c.text);
    EXPECT_EQ(uri.getDataPos(), c.pos) << UnicodeString(c.text);
    EXPECT_EQ(uri.getPageNumber(), c.page) << UnicodeString(c.text);
  }
  const QLDataUri copy = QLDataUri(UnicodeString(cases[1].text), QLUri::URISTR_URI);
  EXPECT_EQ(copy.getPageNumber(), 2);
}

// Headers that the library's own encoder writes: the data begins where the Base64 text begins.
TEST(DataUri, ReadsEncoderOutput) {
  for (const char16_t* parameter : {u"", u"page=3", u"charset=utf-8"}) {
    std::istringstream in(std::string("\x89PNG\r\n\x1a\n", 8));
    const UnicodeString text = QLUtil::encodeBase64(in, 8, UnicodeString(u"image/png"), UnicodeString(parameter));
    const QLDataUri uri(text, QLUri::URISTR_URI);
    EXPECT_EQ(uri.getMediaType(), UnicodeString(u"image/png"));
    // Stopping here keeps a position of -1 from being used as a start index below.
    ASSERT_GT(uri.getDataPos(), 0);
    // Eight bytes are two groups of three and a rest of two, so the text has 12 characters with
    // one padding sign.
    EXPECT_EQ(UnicodeString(text, uri.getDataPos()), UnicodeString(u"iVBORw0KGgo="));
    EXPECT_EQ(uri.getPageNumber(), UnicodeString(parameter) == u"page=3" ? 3 : 0);
  }
}

std::string bytesOf(const QLUUID& id) {
  const QLUUIDData& d = id.getUuid();
  std::string s;
  char buf[3];
  auto put = [&](uint32_t v, int bytes) {
    // Bytes go out with the highest first, whatever the host's byte order: 0x12345678 becomes
    // 12345678. Python's UUID(bytes=...) expects the same order.
    for (int i = bytes - 1; i >= 0; --i) {
      std::snprintf(buf, sizeof buf, "%02x", (v >> (8 * i)) & 0xFF);
      s += buf;
    }
  };
  put(d.data1, 4);
  put(d.data2, 2);
  put(d.data3, 2);
  for (uint8_t b : d.data4) put(b, 1);
  return s;
}

TEST(Uuid, FreshRandomVersionFour) {
  std::set<std::string> seen;
  std::string sample;
  for (int i = 0; i < 100000; ++i) {
    const QLUUID id;
    const std::string hex = bytesOf(id);
    ASSERT_TRUE(seen.insert(hex).second) << hex;
    // The version is the top four bits of data3. The variant is the top two bits of data4[0],
    // which must be 10, so that byte lies between 0x80 and 0xBF.
    ASSERT_EQ(id.getUuid().data3 >> 12, 4) << hex;
    ASSERT_EQ(id.getUuid().data4[0] & 0xC0, 0x80) << hex;
    // Only the first 1000 go to Python, because the sample travels on the command line, whose
    // length is limited.
    if (i < 1000) sample += hex + "\n";
  }
  const QLUUID a;
  QLUUID b;
  const QLUUID c(a);
  b = a;
  // Copying and assigning must carry the identifier over, not draw a fresh one as the default
  // constructor does. The 16 bytes are 4 + 2 + 2 + 8, the whole structure.
  EXPECT_EQ(std::memcmp(&a.getUuid(), &b.getUuid(), 16), 0);
  EXPECT_EQ(std::memcmp(&a.getUuid(), &c.getUuid(), 16), 0);

  if (!fptest::HaveCommand("python3")) GTEST_SKIP() << "python3 missing";
  const auto out = fptest::RunCommand("printf '" + sample +
                                      "' | python3 -c \"import sys,uuid\nprint(sum(uuid.UUID(bytes=bytes.fromhex(l.strip())).version==4 "
                                      "and uuid.UUID(bytes=bytes.fromhex(l.strip())).variant==uuid.RFC_4122 for l in sys.stdin))\"");
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.text, "1000\n");
}

}  // namespace links_test
