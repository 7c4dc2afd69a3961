// The save forms of the edit box: runs of equal attributes in an XML element
// and in an archive, read back into a formatter; damaged input of both.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_fonts.h"
#include "corelib/qxerror.h"
#include "gdi/gdi_font.h"
#include "textpane/edit_box_wnd.h"

namespace save_forms_test {

using namespace QxEditbox;
using namespace textpane_test;
using QXCommonNS::QXDocument;
using QXCommonNS::QXError;

namespace {

// Handed to SaveToXml as its namespace argument. LoadFromXml takes no such argument, and the
// hand-written XML in the reader tests uses plain names without a prefix.
const char kNs[] = "urn:x-formpen:textbox";

EbAttr Face(int size, int weight = 400, QXColor color = QXColor(0x000000u)) {
  EbAttr a;
  a.setFaceName(u"IPAexGothic");
  a.setFontSize(size);
  a.setFontWeight(weight);
  a.m_textColor = color;
  return a;
}

// The runs as (length, descriptor).
std::vector<std::pair<int32_t, std::string>> Runs(const EbFormatter& f) {
  std::vector<std::pair<int32_t, std::string>> out;
  const std::vector<EbAttr>& attrs = f.getAttribute();
  for (size_t i = 0; i < attrs.size(); ++i) {
    // The i == 0 test comes first so that attrs[i - 1] is never read before the start and
    // out.back() always exists in the else branch. Neighbours that compare equal merge, so two
    // stored runs with the same attribute show up here as one.
    if (i == 0 || attrs[i] != attrs[i - 1])
      out.emplace_back(1, utf8(attrs[i].toString()));
    else
      ++out.back().first;
  }
  return out;
}

// "Ab" bold then upright, a supplementary character and a red line.
void Sample(EbFormatter& f) {
  // Gives six UTF-16 units in runs of 1, 3 and 2: "A", then "b" with a surrogate pair, then the
  // newline with its red character. The default's size, 210, matches no run, so a default put in
  // place of a run's own attribute would show.
  f.appendText(u"A", Face(200, 700));
  f.appendText(u"b\U00020B9F", Face(200));
  f.appendText(u"\n赤", Face(420, 400, QXColor(0xFF0000u)));
  f.setDefault(Face(210));
  f.setDefaultCJK(u"IPAexMincho");
}

std::string SaveXml(const EbFormatter& f) {
  std::ostringstream os;
  QXPtr<QXXmlSerializer> s = QXCommonNS::QXXmlUtil::createXmlSerializer();
  s->setOutput(os);
  s->startDocument();
  s->startTag(QXName(), QXName("text"));
  // Has to come straight after startTag: SaveToXml puts the default styles on the caller's still
  // open element as attributes, then adds the runs and the text inside it.
  EditBoxWnd::SaveToXml(*s, QXName(kNs), f);
  s->endTag(QXName(), QXName("text"));
  s->endDocument();
  return os.str();
}

void LoadXml(const std::string& xml, EbFormatter& f) {
  QXPtr<QXDocument> doc = new QXDocument;
  doc->loadXml(UnicodeString::fromUTF8(xml));
  // Guards the dereference below. A fatal assertion leaves just this function, which must
  // therefore return void, and the calling test goes on with the formatter as it is.
  ASSERT_NE(doc->getDocumentElement(), nullptr);
  EditBoxWnd::LoadFromXml(*doc->getDocumentElement(), f);
}

std::string Desc(const EbAttr& a) { return utf8(a.toString()); }

std::string Element(int count, const EbAttr& a) {
  // The descriptor quotes its fields with single quotes, so it fits between double quotes without
  // escaping.
  return "<attribute count=\"" + std::to_string(count) + "\" style=\"" + Desc(a) + "\"/>";
}

// xmllint's verdict on a text.
int Xmllint(const std::string& xml) {
  // The process id keeps parallel test processes apart; the random number separates calls within
  // one process.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("textpane-xml-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(std::rand()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "t.xml";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // xmllint opens it.
  std::ofstream(file, std::ios::binary) << xml;
  // Zero means xmllint ran and accepted the text. A shell that can't find xmllint also gives a
  // non-zero status, so the tool must be installed for the round-trip test to pass.
  const int rc = std::system(("xmllint --noout '" + file.string() + "' 2>&1").c_str());
  std::filesystem::remove_all(dir);
  return rc;
}

TEST(EditBoxSaveForms, XmlRoundTripKeepsTextAndRuns) {
  EbFormatter f;
  Sample(f);
  const std::string xml = SaveXml(f);
  EXPECT_EQ(Xmllint(xml), 0) << xml;
  // Runs in text order; the supplementary character counts two units.
  EXPECT_NE(xml.find("count=\"1\" style=\"" + Desc(Face(200, 700)) + "\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("count=\"3\" style=\"" + Desc(Face(200)) + "\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("default-cjk-style=\"IPAexMincho\""), std::string::npos) << xml;

  EbFormatter g;
  LoadXml(xml, g);
  EXPECT_EQ(g.getText(), f.getText());
  EXPECT_EQ(Runs(g), Runs(f));
  EXPECT_EQ(g.getDefaultCJK(), u"IPAexMincho");
}

TEST(EditBoxSaveForms, XmlOfEmptyAndUniformTexts) {
  EbFormatter empty;
  empty.setDefault(Face(210, 700));
  empty.setDefaultCJK(u"IPAexMincho");
  const std::string xml = SaveXml(empty);
  // Searches for the run element's name: without text no run is written, while both defaults still
  // are.
  EXPECT_EQ(xml.find("attribute"), std::string::npos) << xml;
  EXPECT_NE(xml.find("default-style=\"" + Desc(Face(210, 700)) + "\""), std::string::npos) << xml;
  EbFormatter g;
  LoadXml(xml, g);
  EXPECT_TRUE(g.getText().isEmpty());
  EXPECT_EQ(Desc(g.getDefault()), Desc(Face(210, 700)));
  EXPECT_EQ(g.getDefaultCJK(), u"IPAexMincho");

  EbFormatter one;
  one.appendText(u"いろはにほへと", Face(200));
  const std::string x1 = SaveXml(one);
  // First and last hit coincide when the name occurs once, which also requires a self-closing
  // element. They would be equal with no hit at all too, so the count check below is needed; the
  // seven kana are one unit each.
  EXPECT_EQ(x1.find("attribute"), x1.rfind("attribute")) << x1;
  EXPECT_NE(x1.find("count=\"7\""), std::string::npos) << x1;
}

TEST(EditBoxSaveForms, XmlReaderCases) {
  const EbAttr a = Face(200, 700), b = Face(300);
  // Each row is the inside of a text element with the text and runs expected from it. Runs take
  // units from the front of the text: counts 2 and 2 split "abcd" evenly, while 99 on "abc" is cut
  // to 3 and leaves nothing for the next run. A missing style or an empty count stops the reading,
  // but a count of 0 or -3 is just passed over.
  struct Case {
    const char* name;
    std::string content;
    std::u16string text;
    std::vector<std::pair<int32_t, std::string>> runs;
  } cases[] = {
      {"comment and PI between runs, foreign element skipped",
       Element(2, a) + "<!-- c --><?pi x?><other count=\"9\" style=\"" + Desc(b) + "\"/>" + Element(2, b) + "abcd",
       u"abcd", {{2, Desc(a)}, {2, Desc(b)}}},
      {"count beyond the text takes all of it", Element(99, a) + Element(2, b) + "abc", u"abc", {{3, Desc(a)}}},
      {"a run without style ends the runs", Element(1, a) + "<attribute count=\"2\"/>" + Element(1, b) + "abcd",
       u"a", {{1, Desc(a)}}},
      {"a run with an empty count ends the runs", Element(1, a) + "<attribute count=\"\" style=\"x\"/>abcd", u"a",
       {{1, Desc(a)}}},
      {"text no run covers is lost", Element(2, a) + "abcd", u"ab", {{2, Desc(a)}}},
      {"negative and zero counts consume nothing", Element(-3, b) + Element(0, b) + Element(2, a) + "ab", u"ab",
       {{2, Desc(a)}}},
      {"only the last text child is the text", "old" + Element(2, a) + "xy", u"xy", {{2, Desc(a)}}},
      {"no text: no runs", Element(2, a), u"", {}},
  };
  for (const Case& c : cases) {
    EbFormatter f;
    LoadXml("<text xmlns:n=\"urn:n\">" + c.content + "</text>", f);
    EXPECT_EQ(f.getText(), UnicodeString(c.text.c_str())) << c.name;
    EXPECT_EQ(Runs(f), c.runs) << c.name;
  }
  // Missing defaults leave the formatter's as they were.
  EbFormatter f;
  // Set before the load so that a change would be seen. The XML covers two forms of absence:
  // default-style is there but empty, and the CJK attribute isn't there.
  f.setDefault(b);
  f.setDefaultCJK(u"IPAexMincho");
  LoadXml("<text default-style=\"\">x</text>", f);
  EXPECT_EQ(Desc(f.getDefault()), Desc(b));
  EXPECT_EQ(f.getDefaultCJK(), u"IPAexMincho");
}

TEST(EditBoxSaveForms, XmlWithEntitiesReadsNoFile) {
  // An external entity is never fetched: the load fails or the text stays
  // without the file's contents.
  const std::filesystem::path secret = std::filesystem::temp_directory_path() /
                                       ("textpane-secret-" + std::to_string(::getpid()));
  std::ofstream(secret) << "SECRET";
  // The run must be long enough to cover an expanded entity: "a", "SECRET" and "b" make 8 units,
  // below the count of 9. With a shorter run the reader would drop the uncovered text and the
  // check could pass for the wrong reason.
  const std::string xml = "<!DOCTYPE text [<!ENTITY x SYSTEM \"file://" + secret.string() +
                          "\">]><text>" + Element(9, Face(200)) + "a&x;b</text>";
  EbFormatter f;
  // Refusing the document with a QXError is as acceptable as loading it without the entity; an
  // exception of another type still fails the test.
  try {
    LoadXml(xml, f);
  } catch (const QXError&) {
  }
  std::filesystem::remove(secret);
  EXPECT_EQ(f.getText().indexOf(u"SECRET"), -1);
}

TEST(EditBoxSaveForms, XmlStylesResolveWithTheFontsOfTheirTime) {
  // A face no font has stands for the GUI face; loads after the GUI face changed see the new one.
  const std::string xml =
      "<text default-style=\"'NoSuchFaceAnywhere',210,400,false,'#000000','transparent','transparent',"
      "'transparent','1.0'\"><attribute count=\"1\" style=\"'NoSuchFaceAnywhere',220,400,false,'#000000',"
      "'transparent','transparent','transparent','1.0'\"/>a</text>";
  // The same XML is loaded on every pass, so a result kept from an earlier load would show the
  // wrong face. The third pass goes back to the first face to test the change in both directions.
  for (const char16_t* gui : {u"DejaVu Sans", u"IPAexGothic", u"DejaVu Sans"}) {
    SCOPED_TRACE(utf8(UnicodeString(gui)));
    gdi::setGuiFont(gui, 0);
    EbFormatter f;
    LoadXml(xml, f);
    EXPECT_EQ(f.getDefault().getFaceName(), UnicodeString(gui));
    EXPECT_EQ(f.getAttr(0).getFaceName(), UnicodeString(gui));
  }
  // The GUI face is shared state that outlives this test, so it is set to a fixed face for
  // whatever runs next.
  gdi::setGuiFont(u"IPAexGothic", 0);
}

// MFC's string bytes, written out by hand.
void PutString(std::vector<uint8_t>& out, const UnicodeString& s) {
  // Marker for a string of 16-bit units; a one-byte length in units and the units themselves
  // follow.
  out.insert(out.end(), {0xFF, 0xFE, 0xFF});
  // A length byte of 255 announces a longer length field in MFC's format, which this helper
  // doesn't write.
  ASSERT_LT(s.length(), 255);
  out.push_back(uint8_t(s.length()));
  for (int32_t i = 0; i < s.length(); ++i) {
    // Low byte first: U+8D64 becomes 64 8D.
    out.push_back(uint8_t(s[i]));
    out.push_back(uint8_t(s[i] >> 8));
  }
}
void PutInt(std::vector<uint8_t>& out, int32_t v) {
  // Little-endian. The cast to unsigned makes the shift well defined for negative counts: -5
  // becomes FB FF FF FF.
  for (int k = 0; k < 4; ++k) out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}

TEST(EditBoxSaveForms, ArchiveBytesAndRoundTrip) {
  EbFormatter f;
  Sample(f);
  std::vector<uint8_t> bytes;
  {
    // The constructor decides the direction: a vector makes an archive that stores, a pointer with
    // a size one that loads. SerializeText serves both.
    CArchive ar(bytes);
    EditBoxWnd::SerializeText(ar, f);
  }
  std::vector<uint8_t> want;
  PutString(want, u"EbFormatterVersion1.0");
  PutString(want, f.getDefault().toString());
  PutString(want, u"IPAexMincho");
  PutString(want, f.getText());
  // The number of runs is not stored. The reader knows it is done when the counts, here 1 + 3 + 2,
  // have covered the text's six units.
  for (const auto& [n, d] : Runs(f)) {
    PutInt(want, n);
    PutString(want, UnicodeString::fromUTF8(d));
  }
  EXPECT_EQ(bytes, want);
  // The supplementary character makes the second run three units long.
  EXPECT_EQ(Runs(f)[1].first, 3);

  EbFormatter g;
  CArchive in(bytes.data(), bytes.size());
  EditBoxWnd::SerializeText(in, g);
  // Shows that the reader stops exactly behind the last run.
  EXPECT_EQ(in.GetRemaining(), 0u);
  EXPECT_EQ(g.getText(), f.getText());
  EXPECT_EQ(Runs(g), Runs(f));
  EXPECT_EQ(g.getDefaultCJK(), u"IPAexMincho");

  // An empty text is the four strings alone.
  EbFormatter e;
  std::vector<uint8_t> eb;
  CArchive ea(eb);
  EditBoxWnd::SerializeText(ea, e);
  std::vector<uint8_t> ew;
  PutString(ew, u"EbFormatterVersion1.0");
  PutString(ew, e.getDefault().toString());
  PutString(ew, e.getDefaultCJK());
  PutString(ew, u"");
  EXPECT_EQ(eb, ew);
}

TEST(EditBoxSaveForms, ArchiveGoldenBytes) {
  // "Ab" in one attribute, written by the archive form's rules.
  EbFormatter f;
  EbAttr a = Face(200);
  f.appendText(u"Ab", a);
  f.setDefaultCJK(u"X");
  std::vector<uint8_t> bytes;
  CArchive ar(bytes);
  EditBoxWnd::SerializeText(ar, f);
  const std::string d = Desc(a);
  // Spelled out as literal bytes, independent of PutString; 21 is the length of the version
  // string.
  std::vector<uint8_t> head = {0xFF, 0xFE, 0xFF, 21};
  for (char c : std::string("EbFormatterVersion1.0")) head.insert(head.end(), {uint8_t(c), 0});
  // The three-iterator std::equal reads as many bytes as head has, so the size must be checked
  // first.
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  // The CJK face "X", the text "Ab", a count of 2 and the start of the run's descriptor string.
  std::vector<uint8_t> tail = {0xFF, 0xFE, 0xFF, 1, 'X', 0, 0xFF, 0xFE, 0xFF, 2, 'A', 0, 'b', 0, 2, 0, 0, 0,
                               0xFF, 0xFE, 0xFF, uint8_t(d.size())};
  for (char c : d) tail.insert(tail.end(), {uint8_t(c), 0});
  // The default's descriptor between head and tail is checked by size alone: 4 bytes of marker and
  // length, then two per character. The sum takes it to be as long as d, so a default whose
  // descriptor has another length fails here.
  ASSERT_EQ(bytes.size(), head.size() + 4 + 2 * d.size() + tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - ptrdiff_t(tail.size())));
}

TEST(EditBoxSaveForms, OldArchivesAndDamagedOnes) {
  const EbAttr a = Face(200, 700), b = Face(300);
  {  // Before the version string: the first string is the default.
    std::vector<uint8_t> old;
    // The old layout has neither version nor CJK face, so the text comes second and the CJK face
    // set below must survive the load.
    PutString(old, b.toString());
    PutString(old, u"xyz");
    PutInt(old, 3);
    PutString(old, a.toString());
    EbFormatter f;
    f.setDefaultCJK(u"IPAexMincho");
    CArchive in(old.data(), old.size());
    EditBoxWnd::SerializeText(in, f);
    EXPECT_EQ(f.getText(), u"xyz");
    EXPECT_EQ(Runs(f), (std::vector<std::pair<int32_t, std::string>>{{3, Desc(a)}}));
    EXPECT_EQ(f.getDefaultCJK(), u"IPAexMincho");
  }
  {  // Runs of no length or less consume nothing; one beyond the text takes the rest.
    std::vector<uint8_t> v;
    // A version number other than 1.0 is read with the same layout.
    PutString(v, u"EbFormatterVersion2.5");
    PutString(v, b.toString());
    PutString(v, u"C");
    PutString(v, u"abc");
    // The descriptor behind a count of -5 or 0 still has to be read to reach the next count. Then
    // 1 covers "a", and 1000 is cut to the two units left.
    PutInt(v, -5);
    PutString(v, b.toString());
    PutInt(v, 0);
    PutString(v, b.toString());
    PutInt(v, 1);
    PutString(v, b.toString());
    PutInt(v, 1000);
    PutString(v, a.toString());
    EbFormatter f;
    CArchive in(v.data(), v.size());
    EditBoxWnd::SerializeText(in, f);
    EXPECT_EQ(f.getText(), u"abc");
    EXPECT_EQ(Runs(f), (std::vector<std::pair<int32_t, std::string>>{{1, Desc(b)}, {2, Desc(a)}}));
    EXPECT_EQ(f.getDefaultCJK(), u"C");
  }
  // Every truncation of a good archive is the archive's exception.
  EbFormatter s;
  Sample(s);
  std::vector<uint8_t> good;
  CArchive st(good);
  EditBoxWnd::SerializeText(st, s);
  // Stops one byte short of the full archive. A cut exactly between two runs throws as well,
  // because part of the text is still uncovered and another count is expected.
  for (size_t n = 0; n < good.size(); ++n) {
    EbFormatter f;
    CArchive in(good.data(), n);
    EXPECT_THROW(EditBoxWnd::SerializeText(in, f), CArchiveException) << n;
  }
  {  // Only runs of no length: reading ends at the end of the data.
    // Nothing ever covers "abc", so after three empty runs the reader looks for a fourth count and
    // must throw, not loop. Uncovered text is thus an error in an archive, whereas the XML reader
    // drops it.
    std::vector<uint8_t> v;
    PutString(v, u"EbFormatterVersion1.0");
    PutString(v, b.toString());
    PutString(v, u"C");
    PutString(v, u"abc");
    for (int i = 0; i < 3; ++i) {
      PutInt(v, 0);
      PutString(v, b.toString());
    }
    EbFormatter f;
    CArchive in(v.data(), v.size());
    EXPECT_THROW(EditBoxWnd::SerializeText(in, f), CArchiveException);
  }
}

}  // namespace

}  // namespace save_forms_test
