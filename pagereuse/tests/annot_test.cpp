// Annotations of a source page: the filters, what is gathered for the kept
// ones, recorded destinations, and the copier's rewriting of page references,
// destinations, geometry and strings.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "annot.h"
#include "fptest/regex.h"
#include "pdfsecurity/object_crypt.h"
#include "test_support.h"
#include "token_reader.h"

namespace annot_test {

using namespace PDF_TOOL;

namespace {

std::string annotFixture(const std::string& name) { return prtest::dataPath("annot/" + name); }

bool gathered(CSourFile& s, int n) { return s.visitedRefs.count(ObjId{n, 0, 0}) > 0; }

// An object that was not gathered gives 0, and so does a gathered one without roles. Where the
// difference matters, as for the font resources in object 6, a test checks gathered() as well.
int32_t rolesOf(CSourFile& s, int n) {
  auto it = s.visitedRefs.find(ObjId{n, 0, 0});
  return it == s.visitedRefs.end() ? 0 : it->roles;
}

// Place 0 in the key is the one used for an annotation or action that is an object. Dictionaries
// written in an array are looked up by their holder and their own place instead. The result is
// null when nothing was recorded and otherwise points into destList.
const DestRecord* destOf(CSourFile& s, int owner) {
  auto it = s.destList.find(destKeyOf(ObjId{owner, 0, 0}, 0));
  return it == s.destList.end() ? nullptr : &it->second;
}

// Copies gathered object n with every gathered object numbered n + 100 and
// every destination numbered from 900; the output page is 99 0.
struct Copier {
  // A reference, not a copy: tests change the page matrix or the rotation of the source after
  // building a Copier, and the next copy uses the new values.
  CSourFile& s;
  CDestFile dest;
  DestMap destMap;
  // The annotations written in the /Annots array: 700 and on, in their order.
  explicit Copier(CSourFile& src) : s(src) {
    // Build a Copier after the page is selected, since it numbers what is gathered at that moment.
    // Another selection needs a new Copier, as in the test of direct dictionaries.
    dest.addSource(0, &s);
    for (const ObjId& id : s.visitedRefs) dest.map(id, id.num + 100, 0);
    int32_t next = 900;
    // The numbers are stored in the source's own records, so tests read them back through destOf()
    // once a Copier exists. This has to come before buildDestMap(), which works from these
    // records.
    for (auto& [key, r] : s.destList) r.destObjNo = next++, r.destGenNo = 0;
    destMap = buildDestMap(s, 0);
    int32_t n = 700;
    // The counter moves on for dropped dictionaries too, so a number tells the place. With places
    // 0 and 2 kept out of four, the numbers become 700, 0, 702, 0.
    for (DirectAnnot& d : s.directAnnots) d.newNum = d.kept ? n : 0, ++n;
  }
  // The dictionary at place index of the selected page's /Annots array.
  const DirectAnnot* direct(int32_t index) const {
    for (const DirectAnnot& d : s.directAnnots)
      if (d.index == index) return &d;
    return nullptr;
  }
  // A place that holds no dictionary gives an empty text and sets ok to false, so callers that
  // pass ok can tell it from a copy.
  std::string copyDirect(int32_t index, bool* ok = nullptr) {
    dest.outputText.clear();
    const DirectAnnot* d = direct(index);
    bool r = d != nullptr;
    if (d) {
      // The encryption test decrypts the copied strings with this same number, so it must be the
      // one the dictionary is to be written under.
      dest.currentObject = ObjId{d->newNum, 0, 0};
      r = copyDirectAnnot(dest, s, *d, 99, 0, &destMap);
    }
    if (ok) *ok = r;
    return dest.outputText;
  }
  std::string copy(int n, bool* ok = nullptr) {
    dest.outputText.clear();
    // The roles are taken from the gathered entry because the copier receives them with the id. An
    // object that was not gathered is passed with roles 0.
    ObjId id{n, 0, rolesOf(s, n)};
    dest.currentObject = ObjId{n + 100, 0, 0};
    const bool r = copyAnnotObject(dest, s, id, 99, 0, &destMap);
    if (ok) *ok = r;
    return dest.outputText;
  }
};

// The value written after key in a copied text.
std::string valueAfter(const std::string& text, const std::string& key) {
  size_t at = 0;
  // A match counts when the key ends there, that is when the next byte is not a regular character.
  // Looking for "/R" passes over "/Rect", and "/P" passes over "/Popup" and "/Parent".
  while ((at = text.find(key, at)) != std::string::npos) {
    const size_t e = at + key.size();
    if (e >= text.size() || PDF_TOOL::byteClass(static_cast<unsigned char>(text[e])) != 0) break;
    at = e;
  }
  if (at == std::string::npos) return "<none>";
  size_t i = at + key.size();
  // An array is recognised when it follows the key with no space, and it ends at the first "]". A
  // nested array such as /InkList would be cut short, so tests search the whole text for it.
  if (i < text.size() && text[i] == '[') return text.substr(i, text.find(']', i) - i + 1);
  while (i < text.size() && text[i] == ' ') ++i;
  // Any other value runs to the next "/" or ">", so "/N 123 0 R >>" gives "123 0 R" once the
  // trailing space is removed. A value that is itself a name would come out empty.
  size_t e = i;
  while (e < text.size() && !std::strchr("/>", text[e])) ++e;
  std::string v = text.substr(i, e - i);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v;
}

// The gathered object whose (decrypted) text holds every needle: the
// variants written by qpdf number their objects anew.
int findGathered(CSourFile& s, std::initializer_list<const char*> needles) {
  for (const ObjId& id : s.visitedRefs) {
    std::string text;
    // Objects that cannot be copied as text are passed over, so one of them does not end the
    // search.
    if (!prtest::copyObject(s, id.num, id.gen, text)) continue;
    bool all = true;
    for (const char* n : needles) all = all && text.find(n) != std::string::npos;
    if (all) return id.num;
  }
  // Zero can stand for "not found" because object number 0 is reserved in a PDF and does not name
  // a real object.
  return 0;
}

}  // namespace

TEST(AnnotFilters, Subtypes) {
  // The enable value is a bit mask. With 0x40000000, /FooMark passes and /Link does not. With
  // 0x80000000 the custom list decides, so /FooMark passes while /Stamp and /BarMark, which are
  // not listed, fail. -1 sets all bits.
  struct Case {
    const char* subtype;
    int32_t enable;
    std::vector<std::string> custom;
    bool kept;
  } cases[] = {
      {"/Link", 0x1, {}, true},
      {"/Link", 0x2, {}, false},
      {"/Text", 0x2, {}, true},
      {"/Highlight", 0x200, {}, true},
      {"/3D", 0x800000, {}, true},
      {"/Stamp", 0, {}, false},
      {"/Stamp", -1, {}, true},
      {"/FooMark", 0x40000000, {}, true},
      {"/Link", 0x40000000, {}, false},
      {"/FooMark", static_cast<int32_t>(0x80000000u), {"/FooMark"}, true},
      {"/Stamp", static_cast<int32_t>(0x80000000u), {"/FooMark"}, false},
      {"/BarMark", static_cast<int32_t>(0x80000000u), {"/FooMark"}, false},
  };
  for (const Case& c : cases) {
    // The call adds to the roles it is given. Starting without KeptAnnot makes that bit the sign
    // of acceptance.
    int32_t roles = ERole::Annotation;
    acceptSubtype(c.subtype, c.enable, roles, c.custom);
    EXPECT_EQ((roles & ERole::KeptAnnot) != 0, c.kept) << c.subtype << " " << c.enable;
  }
  // A kept object stays kept whatever the mask says.
  int32_t roles = ERole::KeptAnnot;
  acceptSubtype("/Stamp", 0, roles, {});
  EXPECT_EQ(roles, ERole::KeptAnnot);
}

TEST(AnnotFilters, FieldKindsAndWidgets) {
  // The kind comes from the type and the field flags. 0x10000 marks a push button and 0x8000 a
  // radio button; 0x18000 sets both and gives kind 0, so the push button flag wins. A button with
  // neither is kind 2. An unknown type is kind 8 and has no enable bit.
  struct Case {
    const char* ft;
    int32_t ff;
    int kind;
    int32_t bit;
  } cases[] = {
      {"/Btn", 0x10000, 0, 0x2}, {"/Btn", 0x8000, 1, 0x1},  {"/Btn", 0x18000, 0, 0x2},
      {"/Btn", 0, 2, 0x4},       {"/Ch", 0, 3, 0x8},        {"/Ch", 0x20000, 4, 0x10},
      {"/Tx", 0x1000, 5, 0x20},  {"/Sig", 0, 6, 0x40},      {"/Xx", 0, 8, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fieldKind(c.ff, c.ft), c.kind) << c.ft << " " << c.ff;
    int32_t roles = 0;
    acceptWidget(c.ff, c.ft, c.bit, roles);
    EXPECT_EQ(roles, c.bit ? (ERole::KeptAnnot | ERole::KeptField) : 0) << c.ft;
    roles = 0;
    // Every field bit except the right one is set: for /Tx that is 0x7f without 0x20, or 0x5f. For
    // /Xx all seven bits remain set and it is still refused.
    acceptWidget(c.ff, c.ft, 0x7f & ~c.bit, roles);
    EXPECT_EQ(roles, 0) << c.ft;
    roles = 0;
    // -1 is more than all seven field bits together: it accepts /Xx as well, which 0x7f did not.
    acceptWidget(c.ff, c.ft, -1, roles);
    EXPECT_EQ(roles, ERole::KeptAnnot | ERole::KeptField);
  }
}

TEST(AnnotGathering, LinksOnly) {
  prtest::OpenTool t(annotFixture("annots.pdf"));
  ASSERT_EQ(t.rc, 0);
  t->setAnnotsEnable(PDF_TOOL_ANNOTS_LINK);
  t->setAcroFormsEnable(PDF_TOOL_FORMS_NONE);
  ASSERT_EQ(t->setPageNo(1), 0);
  CSourFile& s = t.source();
  for (int n : {10, 11, 12, 13}) {
    EXPECT_TRUE(gathered(s, n)) << n;
    EXPECT_TRUE(rolesOf(s, n) & ERole::KeptAnnot) << n;
  }
  for (int n : {14, 15, 16, 17, 18, 19, 23}) EXPECT_FALSE(gathered(s, n)) << n;
  EXPECT_TRUE(rolesOf(s, 7) & ERole::AnnotArray);
  // The action chain comes back to its start; each action is read once.
  EXPECT_TRUE(rolesOf(s, 30) & ERole::LinkAction);
  EXPECT_TRUE(gathered(s, 31));

  // Destinations are recorded while the page is selected, under the object that holds them. A link
  // with an action object, such as 12, has its record under action 30 and not under itself.
  const DestRecord* d = destOf(s, 10);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->page, 2);
  EXPECT_EQ(d->kind, 1);
  EXPECT_EQ(d->p[0], 72);
  EXPECT_EQ(d->p[1], 720);
  // An operand without a number is held as kNullNumber and not as a coordinate.
  EXPECT_EQ(d->p[2], kNullNumber);
  ASSERT_TRUE(destOf(s, 11));
  EXPECT_EQ(destOf(s, 11)->name, "chap1");
  ASSERT_TRUE(destOf(s, 30));
  EXPECT_EQ(destOf(s, 30)->page, 1);
  EXPECT_EQ(destOf(s, 30)->kind, 2);
  ASSERT_TRUE(destOf(s, 31));
  EXPECT_EQ(destOf(s, 31)->kind, 3);
  EXPECT_EQ(destOf(s, 31)->p[0], 500);
  EXPECT_FALSE(destOf(s, 13));  // a remote link has no destination here
  // The four are those of links 10 and 11 and of actions 30 and 31.
  EXPECT_EQ(s.destList.size(), 4u);

  // The array copy lists the links alone; the others are dropped, not null.
  Copier c(s);
  const std::string arr = c.copy(7);
  EXPECT_NE(arr.find("[ 110 0 R 111 0 R 112 0 R 113 0 R]"), std::string::npos) << arr;
  EXPECT_EQ(arr.find("null"), std::string::npos);
}

TEST(AnnotGathering, NothingEnabled) {
  prtest::OpenTool t(annotFixture("annots.pdf"));
  ASSERT_EQ(t.rc, 0);
  // Neither mask is set in this test, so the selection runs with the defaults, which keep no
  // annotation and no widget.
  ASSERT_EQ(t->setPageNo(1), 0);
  CSourFile& s = t.source();
  for (int n : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 30}) EXPECT_FALSE(gathered(s, n)) << n;
  Copier c(s);
  const std::string arr = c.copy(7);
  // The array is still written as a valid empty one when all its entries are dropped.
  EXPECT_NE(arr.find("[]"), std::string::npos) << arr;
}

TEST(AnnotGathering, NotesWidgetsAndCustomSubtypes) {
  prtest::OpenTool t(annotFixture("annots.pdf"));
  ASSERT_EQ(t.rc, 0);
  // Combining the enumerators gives an integer, hence the cast. The custom bit works together with
  // the list of subtypes set next, and both have to be in place before the page is selected.
  t->setAnnotsEnable(static_cast<PDF_TOOL_AnnotsEnableE>(PDF_TOOL_ANNOTS_TEXT | PDF_TOOL_ANNOTS_POPUP |
                                                         PDF_TOOL_ANNOTS_HIGHLIGHT |
                                                         PDF_TOOL_ANNOTS_CUSTOM));
  t->setAnnotsCustomSubtype({"/FooMark"});
  t->setAcroFormsEnable(PDF_TOOL_FORMS_TEXT);
  ASSERT_EQ(t->setPageNo(1), 0);
  CSourFile& s = t.source();
  for (int n : {14, 15, 16, 17, 19, 23}) EXPECT_TRUE(gathered(s, n)) << n;
  for (int n : {10, 11, 12, 13, 18}) EXPECT_FALSE(gathered(s, n)) << n;
  // The text field's type is on its parent: the parent is the kept field.
  EXPECT_TRUE(rolesOf(s, 17) & ERole::KeptField);
  const IdSet& kept = s.catalog.acroForm.keptFields;
  // The kept field is looked up in the form's own set, apart from the gathered objects. The widget
  // is 17, but the entry here is its parent 41.
  auto f = kept.find(ObjId{41, 0, 0});
  ASSERT_NE(f, kept.end());
  EXPECT_TRUE(f->roles & ERole::KeptField);
  EXPECT_TRUE(rolesOf(s, 41) & ERole::FieldParent);
  // The appearance's font resources are gathered without annotation roles.
  EXPECT_TRUE(gathered(s, 6));
  EXPECT_FALSE(rolesOf(s, 6) & ERole::Annotation);

  Copier c(s);
  const std::string note = c.copy(14);
  // The page reference becomes the output page handed to the copier, whatever the source page's
  // number was. Other references get the number of their gathered object, so pop-up 15 turns into
  // 115.
  EXPECT_EQ(valueAfter(note, "/P"), "99 0 R") << note;
  EXPECT_EQ(valueAfter(note, "/Popup"), "115 0 R");
  EXPECT_EQ(valueAfter(note, "/N"), "123 0 R");
  const std::string popup = c.copy(15);
  EXPECT_EQ(valueAfter(popup, "/Parent"), "114 0 R") << popup;
  // The widget's field parent lists only the kids that are copied.
  const std::string field = c.copy(41);
  EXPECT_NE(field.find("/Kids [ 117 0 R]"), std::string::npos) << field;
}

TEST(AnnotGathering, PopupWithoutItsNote) {
  prtest::OpenTool t(annotFixture("annots.pdf"));
  ASSERT_EQ(t.rc, 0);
  t->setAnnotsEnable(PDF_TOOL_ANNOTS_POPUP);
  ASSERT_EQ(t->setPageNo(1), 0);
  CSourFile& s = t.source();
  EXPECT_TRUE(gathered(s, 15));
  EXPECT_FALSE(gathered(s, 14));
  Copier c(s);
  // The note was not gathered and so has no new number. The key is kept with a null value, which
  // leaves the dictionary's keys and values paired.
  EXPECT_EQ(valueAfter(c.copy(15), "/Parent"), "null");
}

TEST(AnnotCopy, Destinations) {
  prtest::OpenTool t(annotFixture("annots.pdf"));
  ASSERT_EQ(t.rc, 0);
  t->setAnnotsEnable(PDF_TOOL_ANNOTS_LINK);
  ASSERT_EQ(t->setPageNo(1), 0);
  CSourFile& s = t.source();
  Copier c(s);
  // These numbers exist only since the Copier above was built; read earlier, they would not be the
  // ones written in the copies.
  const int32_t d10 = destOf(s, 10)->destObjNo, d11 = destOf(s, 11)->destObjNo;
  const int32_t d30 = destOf(s, 30)->destObjNo;
  std::string text = c.copy(10);
  // The destination array is replaced by a reference to a destination object of its own, so
  // nothing of the old array may remain in the link.
  EXPECT_NE(text.find("/Dest " + std::to_string(d10) + " 0 R"), std::string::npos) << text;
  EXPECT_EQ(text.find("XYZ"), std::string::npos);
  text = c.copy(11);
  EXPECT_NE(text.find("/D " + std::to_string(d11) + " 0 R"), std::string::npos) << text;
  text = c.copy(12);
  EXPECT_EQ(valueAfter(text, "/A"), "130 0 R") << text;
  // The action object, reached from the link, has its own destination.
  text = c.copy(30);
  EXPECT_NE(text.find("/D " + std::to_string(d30) + " 0 R"), std::string::npos) << text;
  EXPECT_EQ(valueAfter(text, "/Next"), "131 0 R");
  // A remote link keeps its /D as it is.
  text = c.copy(13);
  EXPECT_NE(text.find("/D [0 /Fit]"), std::string::npos) << text;
  // Without destination numbers every destination is null.
  c.destMap.clear();
  text = c.copy(10);
  EXPECT_NE(text.find("/Dest null"), std::string::npos) << text;
}

TEST(AnnotCopy, GeometryFollowsMatrixAndRotation) {
  // A matrix a b c d e f takes x to a*x + c*y + e and y to b*x + d*y + f. In the third case (72,
  // 500) goes to (112, 72) and (172, 520) to (92, 172). /Rect is then put in order again as [92 72
  // 112 172], while the points of /QuadPoints keep their order.
  struct Case {
    float m[6];
    const char* rect;
    const char* quads;
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, "[72 500 172 520]", "[72 520 172 520 72 500 172 500 ]"},
      {{0.5f, 0, 0, 0.5f, 100, 200}, "[136 450 186 460]", "[136 460 186 460 136 450 186 450 ]"},
      {{0, 1, -1, 0, 612, 0}, "[92 72 112 172]", "[92 72 92 172 112 72 112 172 ]"},
      {{1, 0, 0, 1, -50, 25.5f}, "[22 525.5 122 545.5]", "[22 545.5 122 545.5 22 525.5 122 525.5 ]"},
      {{-1, 0, 0, -1, 612, 792}, "[440 272 540 292]", "[540 272 440 272 540 292 440 292 ]"},
  };
  prtest::OpenTool t(annotFixture("annots.pdf"));
  ASSERT_EQ(t.rc, 0);
  t->setAnnotsEnable(PDF_TOOL_ANNOTS_HIGHLIGHT);
  ASSERT_EQ(t->setPageNo(1), 0);
  CSourFile& s = t.source();
  Copier c(s);
  for (const Case& k : cases) {
    std::copy(k.m, k.m + 6, s.pageMatrix);
    const std::string text = c.copy(16);
    EXPECT_EQ(valueAfter(text, "/Rect"), k.rect) << text;
    EXPECT_EQ(valueAfter(text, "/QuadPoints"), k.quads) << text;
  }
}

TEST(AnnotCopy, NoRotateAndWidgetRotation) {
  // The note's upper left corner (10, 60) stays in place while its 20 by 40 rectangle turns about
  // it; at 90 it becomes [10 60 50 80]. A widget's /R becomes its own angle minus the page's,
  // modulo 360: 90 - 180 gives 270. An empty /MK counts as 0 and gets an /R just when the page is
  // turned. A rotation of 360 acts like 0.
  struct Case {
    int32_t rotate;
    const char* rect;   // the NoRotate note
    const char* r21;    // /MK << /R 90 >>
    const char* r22;    // /MK << >>
  } cases[] = {
      {90, "[10 60 50 80]", "0", "270"},
      {180, "[-10 60 10 100]", "270", "180"},
      {270, "[-30 40 10 60]", "180", "90"},
      {0, "[10 20 30 60]", "90", "<none>"},
      {360, "[10 20 30 60]", "90", "<none>"},
  };
  prtest::OpenTool t(annotFixture("annots.pdf"));
  ASSERT_EQ(t.rc, 0);
  t->setAnnotsEnable(PDF_TOOL_ANNOTS_ALL);
  t->setAcroFormsEnable(PDF_TOOL_FORMS_ALL);
  ASSERT_EQ(t->setPageNo(2), 0);
  CSourFile& s = t.source();
  // A reference, so that the loop below changes the record the copier reads. The list counts from
  // 0, so entry 1 is page 2.
  PageRecord& rec = s.pageRecords[s.pageList[1]];
  EXPECT_EQ(rec.rotation, 90);
  Copier c(s);
  for (const Case& k : cases) {
    rec.rotation = k.rotate;
    EXPECT_EQ(valueAfter(c.copy(20), "/Rect"), k.rect) << k.rotate;
    const std::string w21 = c.copy(21), w22 = c.copy(22);
    EXPECT_EQ(valueAfter(w21, "/R"), k.r21) << w21;
    EXPECT_EQ(valueAfter(w22, "/R"), k.r22) << w22;
    // The widget's own rectangle is not turned.
    EXPECT_EQ(valueAfter(w21, "/Rect"), "[100 100 200 120]");
  }
}

TEST(AnnotCopy, SmallCasesFromBytes) {
  // The page's placement, a line, a border difference, an ink list and a
  // form matrix; a short /Rect or an odd point list fails the copy.
  std::map<int, std::string> objs = prtest::onePage("/Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R]");
  objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objs[10] = "<< /Type /Annot /Subtype /Square /Rect [0 0 200 100] /RD [1 2 3 4]"
             " /QuadPoints [0 0 10 0 0 10 10 10] /AP << /N 15 0 R >> >>";
  objs[11] = "<< /Type /Annot /Subtype /Line /Rect [0 0 10 10] /L [10 10 0 0]"
             " /InkList [[0 0 2 2] [4 4]] >>";
  objs[12] = "<< /Type /Annot /Subtype /Square /Rect [0 0 10] >>";
  objs[13] = "<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /InkList [[0 0 1]] >>";
  objs[14] = "<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /DA (/Helv 12 Tf 0 g) >>";
  objs[15] = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Matrix [0 1 -1 0 100 0]"
             " /Length 0 >>\nstream\n\nendstream";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  m.tool.setAnnotsEnable(PDF_TOOL_ANNOTS_ALL);
  ASSERT_EQ(m.tool.setPageNo(1), 0);
  CSourFile& s = m.source();
  // Halves all lengths and then moves by (100, 200). Points take both steps: the corner (200, 100)
  // goes to (200, 250).
  const float pm[6] = {0.5f, 0, 0, 0.5f, 100, 200};
  std::copy(pm, pm + 6, s.pageMatrix);
  Copier c(s);
  std::string t = c.copy(10);
  EXPECT_EQ(valueAfter(t, "/Rect"), "[100 200 200 250]") << t;
  EXPECT_EQ(valueAfter(t, "/QuadPoints"), "[100 200 105 200 100 205 105 205 ]");
  // /RD holds distances from the edges, so they are scaled but not moved: 1 2 3 4 becomes 0.5 1
  // 1.5 2.
  EXPECT_EQ(valueAfter(t, "/RD"), "[0.5 1 1.5 2]");
  t = c.copy(11);
  EXPECT_EQ(valueAfter(t, "/L"), "[105 205 100 200]") << t;  // not ordered
  EXPECT_NE(t.find("/InkList[[100 200 101 201 ][102 202 ]]"), std::string::npos) << t;
  t = c.copy(15);
  // The linear part of the form matrix is scaled and its offset 100 0 stays. /BBox is in the
  // form's own space, before the matrix, and is left as it was.
  EXPECT_EQ(valueAfter(t, "/Matrix"), "[0 0.5 -0.5 0 100 0]") << t;
  EXPECT_EQ(valueAfter(t, "/BBox"), "[0 0 200 100]");
  t = c.copy(14);
  // The font size in the appearance string follows the scale too, from 12 to 6. Otherwise the text
  // would be too large for the smaller rectangle.
  EXPECT_NE(t.find("(/Helv 6 Tf 0 g)"), std::string::npos) << t;
  // A form matrix is followed by the placement: a quarter turn, then the
  // page scaled in x, takes the form's x axis to the page's y axis unscaled.
  const float stretch[6] = {2, 0, 0, 1, 0, 0};
  std::copy(stretch, stretch + 6, s.pageMatrix);
  t = c.copy(15);
  EXPECT_EQ(valueAfter(t, "/Matrix"), "[0 1 -2 0 100 0]") << t;
  bool ok = true;
  c.copy(12, &ok);
  EXPECT_FALSE(ok);
  c.copy(13, &ok);
  EXPECT_FALSE(ok);
}

// Strings of a copied note, rich text included, are encrypted for the object the note becomes;
// a note written in the /Annots array is decrypted with its holder's key first.
TEST(AnnotCopy, RichTextIsEncryptedForTheOutput) {
  struct Case {
    const char* file;
    int place;  // -1: the note is an object
    std::vector<std::pair<const char*, const char*>> strings;
  };
  const std::vector<std::pair<const char*, const char*>> object = {
      {"/RC", "<body><p>rich</p></body>"}, {"/DS", "font: 12pt Helvetica"}, {"/Contents", "A note"}};
  const std::vector<std::pair<const char*, const char*>> direct = {
      {"/RC", "<body><p>direct rich</p></body>"}, {"/Contents", "A direct note"}};
  // The same texts are expected from the plain file, from RC4 and AES-256 input and from object
  // streams, so the source's encryption must be undone before the output's is applied.
  const Case cases[] = {
      {"annots.pdf", -1, object},         {"annots_rc4.pdf", -1, object},
      {"annots_aes256.pdf", -1, object},  {"annots_objstm.pdf", -1, object},
      {"direct_annots.pdf", 3, direct},   {"direct_annots_rc4.pdf", 3, direct},
      {"direct_annots_aes256.pdf", 3, direct}, {"direct_annots_objstm.pdf", 3, direct},
  };
  for (const Case& k : cases) {
    const char* name = k.file;
    prtest::OpenTool t(annotFixture(name), "owner");
    ASSERT_EQ(t.rc, 0) << name;
    t->setAnnotsEnable(PDF_TOOL_ANNOTS_TEXT);
    ASSERT_EQ(t->setPageNo(1), 0) << name;
    CSourFile& s = t.source();
    // The note is searched by its content because its number differs between the variants. A note
    // written in the array is addressed by its place and needs no number here.
    const int note = k.place < 0 ? findGathered(s, {"/Subtype /Text", "/Popup"}) : 0;
    ASSERT_TRUE(k.place >= 0 || note > 0) << name;
    Copier c(s);
    // RC4 output: encrypting twice gives the text back.
    CEncrypt& e = c.dest.fileInfo.encryption;
    for (int i = 0; i < 16; ++i) e.fileKey[i] = static_cast<uint8_t>(i * 13 + 1);
    // Counted in bits, which matches the 16 key bytes filled above.
    e.keyLength = 128;
    e.version = 2;
    e.cryptMethod = 1;
    e.securityState = CEncrypt::kOutputEncrypted;
    bool ok = false;
    const std::string text = k.place < 0 ? c.copy(note, &ok) : c.copyDirect(k.place, &ok);
    ASSERT_TRUE(ok) << name;
    // The object number is part of each object's RC4 key, so the strings decrypt only with the
    // number the note is written under, not with its source number.
    const int32_t number = k.place < 0 ? note + 100 : c.direct(k.place)->newNum;
    for (const auto& [key, want] : k.strings) {
      // A plain search replaces valueAfter(), because an encrypted string can hold any byte, "/"
      // and ">" included, and would be cut there.
      const size_t at = text.find(key);
      ASSERT_NE(at, std::string::npos) << key << " in " << text;
      size_t i = at + std::strlen(key);
      while (text[i] == ' ') ++i;
      // Parsing starts after the opening "(" or "<". Which of the two it was tells the parser
      // whether the string is in hex.
      std::istringstream in(text.substr(i + 1));
      CStringType str(text[i] == '<');
      str.parseStream(in);
      std::string v = str.value;
      // Neither word may be readable in the output, so a string passed through without encryption
      // fails here already.
      EXPECT_EQ(v.find("note"), std::string::npos) << name << key;
      EXPECT_EQ(v.find("rich"), std::string::npos) << name << key;
      ASSERT_EQ(pcrypt::encryptForObject(e, number, 0, v), 0);
      EXPECT_EQ(v, want) << name << key;
    }
  }
}

// Dictionaries written in /Annots, in the page's own array and in an array object: filtered
// like annotation objects, their links' destinations recorded under their holder and place,
// each copied as an object that the array copy refers to.
TEST(AnnotGathering, DirectDictionariesBecomeObjects) {
  // The text's tokens, brackets apart, before any "endobj".
  auto words = [](std::string text) {
    text = text.substr(0, text.find("endobj"));
    // A bracket is replaced by three characters and the index moves on by two, to the space behind
    // it. Without that step the same bracket would be met and padded again without end.
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '[' || text[i] == ']') text.replace(i, 1, std::string(" ") + text[i] + " "), i += 2;
    std::istringstream in(text);
    std::string out, w;
    while (in >> w) out += (out.empty() ? "" : " ") + w;
    return out;
  };
  for (const char* name : {"direct_annots.pdf", "direct_annots_rc4.pdf", "direct_annots_aes256.pdf",
                           "direct_annots_objstm.pdf"}) {
    prtest::OpenTool t(annotFixture(name), "owner");
    ASSERT_EQ(t.rc, 0) << name;
    t->setAnnotsEnable(PDF_TOOL_ANNOTS_LINK);
    t->setAcroFormsEnable(PDF_TOOL_FORMS_NONE);
    ASSERT_EQ(t->setPageNo(1), 0) << name;
    CSourFile& s = t.source();
    const ObjId page = s.pageList[0];
    // Dropped dictionaries are recorded as well, with kept set to false. The two links are at
    // places 0 and 2.
    ASSERT_EQ(s.directAnnots.size(), 4u) << name;
    for (const DirectAnnot& d : s.directAnnots) {
      // The array belongs to the page itself, so the page object is the holder. On page 2 below,
      // the holder is the array object.
      EXPECT_EQ(d.owner.num, page.num) << name;
      EXPECT_EQ(d.kept, d.index == 0 || d.index == 2) << name << " " << d.index;
    }
    // Nothing of the dropped ones (the note's appearance) nor the indirect highlight.
    EXPECT_EQ(findGathered(s, {"/BBox"}), 0) << name;
    EXPECT_EQ(findGathered(s, {"/Highlight"}), 0) << name;
    auto byDest = s.destList.find(destKeyOf(page, 0));
    auto byAction = s.destList.find(destKeyOf(page, 2));
    ASSERT_NE(byDest, s.destList.end()) << name;
    ASSERT_NE(byAction, s.destList.end()) << name;
    EXPECT_EQ(byDest->second.page, 2);
    EXPECT_EQ(byDest->second.kind, 1);
    EXPECT_EQ(byDest->second.p[1], 720);
    EXPECT_EQ(byAction->second.page, 2);
    EXPECT_EQ(byAction->second.kind, 3);
    EXPECT_EQ(byAction->second.p[0], 500);
    EXPECT_EQ(s.destList.size(), 2u) << name;
    Copier c(s);
    std::string text = c.copyDirect(0);
    // The copy is the bare dictionary, without an object header or "endobj" around it.
    EXPECT_EQ(text.rfind("<<", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), ">>") << text;
    EXPECT_NE(text.find("/Dest " + std::to_string(byDest->second.destObjNo) + " 0 R"),
              std::string::npos) << text;
    EXPECT_NE(text.find("/P 99 0 R"), std::string::npos) << text;
    text = c.copyDirect(2);
    EXPECT_NE(text.find("/D " + std::to_string(byAction->second.destObjNo) + " 0 R"),
              std::string::npos) << text;
    c.dest.outputText.clear();
    // This array has no object of its own, so copy() cannot reach it and it is written by a
    // separate call. The dropped places would have been 701 and 703 and leave no gap or null.
    ASSERT_TRUE(copyDirectAnnotArray(c.dest, s, 99, 0, &c.destMap)) << name;
    EXPECT_EQ(words(c.dest.outputText), "[ 700 0 R 702 0 R ]") << c.dest.outputText;

    // Page 2, rotated by 90: the array object holds them; a widget without a parent field is
    // kept, but no form lists it.
    t->setAnnotsEnable(PDF_TOOL_ANNOTS_ALL);
    t->setAcroFormsEnable(PDF_TOOL_FORMS_ALL);
    ASSERT_EQ(t->setPageNo(2), 0) << name;
    // Three and not seven: the list describes the page now selected, and the four entries of page
    // 1 are gone.
    ASSERT_EQ(s.directAnnots.size(), 3u) << name;
    ASSERT_EQ(s.annotArrays.size(), 1u) << name;
    const ObjId array = *s.annotArrays.begin();
    for (const DirectAnnot& d : s.directAnnots) {
      EXPECT_EQ(d.owner.num, array.num) << name;
      EXPECT_TRUE(d.kept) << name;
    }
    EXPECT_TRUE(s.catalog.acroForm.keptFields.empty()) << name;
    auto back = s.destList.find(destKeyOf(array, 2));
    ASSERT_NE(back, s.destList.end()) << name;
    EXPECT_EQ(back->second.page, 1);
    EXPECT_EQ(back->second.kind, 2);
    // A new Copier is needed because the one above numbered the dictionaries and destinations of
    // page 1.
    Copier c2(s);
    EXPECT_EQ(valueAfter(c2.copyDirect(1), "/R"), "0") << name;
    EXPECT_EQ(valueAfter(c2.copyDirect(0), "/Rect"), "[10 60 50 80]") << name;
    // The indirect note between them keeps its place.
    const std::string arr = words(c2.copy(array.num));
    fptest::Match m;
    // The numbers 700 to 702 count the dictionaries alone. The note between the first two is an
    // object, so its number is captured, and taking 100 off gives its source number.
    ASSERT_TRUE(fptest::FullMatch(arr, "\\[ 700 0 R (\\d+) 0 R 701 0 R 702 0 R \\]", &m))
        << arr;
    EXPECT_TRUE(rolesOf(s, std::stoi(m[1].str()) - 100) & ERole::KeptAnnot) << arr;
  }
}

TEST(AnnotGathering, ObjectStreamsAndEncryptionGatherTheSame) {
  for (const char* name : {"annots_rc4.pdf", "annots_aes256.pdf", "annots_objstm.pdf"}) {
    prtest::OpenTool t(annotFixture(name), "owner");
    ASSERT_EQ(t.rc, 0) << name;
    t->setAnnotsEnable(PDF_TOOL_ANNOTS_ALL);
    t->setAcroFormsEnable(PDF_TOOL_FORMS_ALL);
    ASSERT_EQ(t->setPageNo(1), 0) << name;
    CSourFile& s = t.source();
    // The same count as for the plain file in LinksOnly, although all annotations and fields are
    // enabled here.
    EXPECT_EQ(s.destList.size(), 4u) << name;
    int named = 0;
    for (const auto& [key, r] : s.destList) named += r.name == "chap1";
    EXPECT_EQ(named, 1) << name;
    const int highlight = findGathered(s, {"/Highlight"});
    ASSERT_GT(highlight, 0) << name;
    Copier c(s);
    const std::string text = c.copy(highlight);
    EXPECT_EQ(valueAfter(text, "/Rect"), "[72 500 172 520]") << name << text;
  }
}

namespace {

struct OracleLine {
  std::string file, subtype;
  int page = 0, obj = 0, flags = 0;
  int place = -1;  // written in the array: its place among the array's dictionaries
  std::vector<double> rect, quads;
};

std::vector<OracleLine> readOracle() {
  std::istringstream in(prtest::readFile(annotFixture("annots_oracle.txt")));
  std::vector<OracleLine> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    OracleLine o;
    std::string tag;
    // A line without the leading fields is skipped. The test that uses the result checks the
    // number of lines, so a skipped record does not pass unseen.
    if (!(l >> o.file >> o.page >> o.obj >> o.subtype >> o.flags >> tag)) continue;
    o.rect.resize(4);
    for (double& v : o.rect) l >> v;
    size_t n = 0;
    l >> tag >> n;
    o.quads.resize(n);
    for (double& v : o.quads) l >> v;
    // The tag "D" and a place end the lines of dictionaries written in an array. Other lines leave
    // place at -1, which selects the copy by object number.
    if (l >> tag && tag == "D") l >> o.place;
    out.push_back(o);
  }
  return out;
}

std::vector<double> numbersAfter(const std::string& text, const std::string& key) {
  std::vector<double> v;
  const std::string value = valueAfter(text, key);
  // A missing key or a value that is no array gives an empty list. That matches an oracle line
  // with no quad points, so annotations without /QuadPoints need no special case.
  if (value.empty() || value[0] != '[') return v;
  std::istringstream in(value.substr(1, value.size() - 2));
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

}  // namespace

// Every annotation of every variant, as qpdf reads it, moved by a table of
// placements: the copy's /Rect and /QuadPoints are the placed ones. Those
// written in an /Annots array (the page's own or an array object) are copied
// as the objects they become.
TEST(AnnotCopy, GeometryAgainstQpdfReading) {
  const float matrices[][6] = {
      {1, 0, 0, 1, 0, 0},     {0.5f, 0, 0, 0.5f, 100, 200}, {0, 1, -1, 0, 612, 0},
      {-1, 0, 0, -1, 612, 792}, {1.5f, 0, 0, 2, -20, 10},   {0, -1, 1, 0, 0, 612},
  };
  const std::vector<OracleLine> oracle = readOracle();
  ASSERT_EQ(oracle.size(), 52u + 36u);
  // Each file is opened once and reused for its further lines, while the page is selected again
  // for every line.
  std::map<std::string, std::unique_ptr<prtest::OpenTool>> tools;
  int checked = 0;
  for (const OracleLine& o : oracle) {
    auto& t = tools[o.file];
    if (!t) {
      t = std::make_unique<prtest::OpenTool>(annotFixture(o.file), "owner");
      ASSERT_EQ(t->rc, 0) << o.file;
      (*t)->setAnnotsEnable(PDF_TOOL_ANNOTS_ALL);
      (*t)->setAcroFormsEnable(PDF_TOOL_FORMS_ALL);
    }
    ASSERT_EQ((*t)->setPageNo(o.page), 0) << o.file;
    CSourFile& s = t->source();
    const std::string what = o.file + " " + std::to_string(o.obj) + " " + std::to_string(o.place);
    if (o.place < 0) {
      ASSERT_TRUE(gathered(s, o.obj)) << what;
    } else {
      // The temporary Copier is gone after this statement, but the pointer it returned leads into
      // the source's own list and can be used within it.
      ASSERT_TRUE(Copier(s).direct(o.place)) << what;
      ASSERT_TRUE(Copier(s).direct(o.place)->kept) << what;
    }
    const int32_t rotate = s.pageRecords[s.pageList[static_cast<size_t>(o.page - 1)]].rotation;
    for (const auto& m : matrices) {
      std::copy(m, m + 6, s.pageMatrix);
      Copier c(s);
      bool ok = false;
      const std::string text = o.place < 0 ? c.copy(o.obj, &ok) : c.copyDirect(o.place, &ok);
      ASSERT_TRUE(ok) << what;
      double r[4] = {o.rect[0], o.rect[1], o.rect[2], o.rect[3]};
      // Flag 16 is NoRotate. The expected rectangle is turned about its upper left corner for a
      // page rotated by 90: [10 20 30 60], 20 wide and 40 high, becomes [10 60 50 80].
      if ((o.flags & 16) && (rotate / 90) % 4 == 1) {
        const double w = r[2] - r[0], h = r[3] - r[1];
        const double x1 = r[0], y2 = r[3];
        r[0] = x1, r[1] = y2, r[2] = x1 + h, r[3] = y2 + w;
      }
      const double ax = m[0] * r[0] + m[2] * r[1] + m[4], ay = m[1] * r[0] + m[3] * r[1] + m[5];
      const double bx = m[0] * r[2] + m[2] * r[3] + m[4], by = m[1] * r[2] + m[3] * r[3] + m[5];
      // Two opposite corners are enough, since these matrices keep the sides parallel to the axes.
      // Turns and mirrored axes can swap the corners, hence the minimum and maximum.
      const double want[4] = {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
      const std::vector<double> got = numbersAfter(text, "/Rect");
      ASSERT_EQ(got.size(), 4u) << what << text;
      // Matrices are floats and the numbers are written as decimal text, so the comparison leaves
      // room for rounding.
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[static_cast<size_t>(i)], want[i], 1e-3) << what;
      const std::vector<double> quads = numbersAfter(text, "/QuadPoints");
      ASSERT_EQ(quads.size(), o.quads.size()) << what;
      for (size_t i = 0; i + 1 < quads.size(); i += 2) {
        // Points are compared one by one in their source order; unlike /Rect they are not sorted,
        // and the NoRotate turn is not applied to them.
        EXPECT_NEAR(quads[i], m[0] * o.quads[i] + m[2] * o.quads[i + 1] + m[4], 1e-3);
        EXPECT_NEAR(quads[i + 1], m[1] * o.quads[i] + m[3] * o.quads[i + 1] + m[5], 1e-3);
      }
      ++checked;
    }
  }
  // 88 lines with six matrices make 528 copies, which shows that no line was passed over.
  EXPECT_EQ(checked, (52 + 36) * 6);
}

}  // namespace annot_test
