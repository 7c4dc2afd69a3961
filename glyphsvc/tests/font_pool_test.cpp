#include "font_pool.h"

#include <barrier>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corelib/qxobject.h"
#include "glyphsvc/font_description.h"
#include "glyphsvc/text_metric.h"

namespace QXFontService_NS {
namespace {

using QXCommonNS::QXPtr;

// A font of one face whose names and style the test sets; it registers
// itself like the font classes do.
class FakeFont : public FS_BaseFont {
public:
  FakeFont(const char16_t* file, const char16_t* family, int weight, bool italic, int width = 5,
           bool vertical = false)
      : FS_BaseFont(QXUri(UnicodeString(u"/fonts/") + file, QXUri::FILE_PATH), nullptr),
        family_(family), weight_(weight), italic_(italic), width_(width), vertical_(vertical) {}

  FS_FontFileType getFontFileType() override { return FS_FILE_TRUETYPE; }
  bool isType1Font() override { return false; }
  bool isTrueTypeFont() override { return true; }
  bool isType1OrNoCID() override { return false; }
  bool isTrueTypeOrCID() override { return true; }
  bool readFont(QXError&, std::istream*) override { return true; }
  int getWeight(int) override { return weight_; }
  bool isItalic(int) override { return italic_; }
  int getWidthClass(int) override { return width_; }
  UnicodeString getFamilyName(LanguageID, int) override { return family_; }
  UnicodeString getPostScriptName(LanguageID, int) override { return ps_.isEmpty() ? family_ : ps_; }
  void setUniqueName(const UnicodeString& name, int) override { unique_ = name; }
  bool hasVerticalGlyph(int) override { return vertical_; }
  bool getEnumLogFontEx(FS_EnumLogFontEx& out, int) override {
    out.logFont = FS_LogFont(weight_, italic_, family_);
    return true;
  }
  bool getNewTextMetricEx(FS_NewTextMetricEx&, int) override { return true; }
  void registerFontFile(FS_FontPool& pool, const QXUri& uri) override {
    pool.registerFontFile(uri, FS_FontRef(this, 0), FS_RegistrationStyle(weight_, italic_));
  }
  void registerFontNames(FS_FontPool& pool) override {
    pool.registerFontName(family_, FS_FontRef(this, 0), FS_RegistrationStyle(weight_, italic_));
    pool.registerFontNames(aliasNames, FS_FontRef(this, 0), FS_RegistrationStyle(weight_, italic_));
  }

  UnicodeString family_, ps_, unique_;
  int weight_;
  bool italic_;
  int width_;
  bool vertical_;
};

// A pool that owns the fonts it is given, as the manager's does.
struct Pool {
  FS_FontPool pool;
  FakeFont* add(FakeFont* f) {
    QXCommonNS::QXMutex guard(FS_GetPoolLock());
    pool.appendFontObject(f);
    pool.addFont(f);
    return f;
  }
};

struct StyleCase {
  int weight;
  bool italic;
  int expect;  // index of the face that answers
};

TEST(FontPool, StyleFallbackRegularAndBold) {
  Pool p;
  FakeFont* faces[] = {p.add(new FakeFont(u"r.ttf", u"Fam", 400, false)),
                       p.add(new FakeFont(u"b.ttf", u"Fam", 700, false))};
  const StyleCase cases[] = {
      {600, false, 1}, {550, false, 1}, {500, false, 0}, {450, false, 0}, {700, true, 1},
      {400, true, 0},  {100, false, 0}, {900, false, 1}, {0, false, 0},   {1000, false, 1},
      {-5, false, 0},  {800, true, 1},  {300, true, 0},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.weight) + (c.italic ? " italic" : ""));
    FS_FontRef ref = p.pool.findFont(u"Fam", FS_FontStyle(c.weight, c.italic));
    EXPECT_EQ(ref.font, faces[c.expect]);
    EXPECT_EQ(ref.face, 0);
  }
}

TEST(FontPool, StyleFallbackTable) {
  struct Family {
    std::vector<std::pair<int, bool>> faces;
    std::vector<StyleCase> cases;
  };
  const Family families[] = {
      // Only the extremes: up to 500 the light face, from 600 the heavy one.
      {{{100, false}, {900, false}}, {{500, false, 0}, {600, false, 1}, {300, true, 0}, {800, true, 1}}},
      // Only italic faces answer upright requests.
      {{{400, true}, {700, true}}, {{400, false, 0}, {700, false, 1}, {200, false, 0}, {650, false, 1}}},
      // An upright and an italic face: italic falls back to the upright of
      // the same weight before any weight change; the completion then fills
      // each slant from its own faces only.
      {{{400, false}, {700, true}}, {{400, true, 0}, {700, false, 0}, {300, true, 1}, {800, false, 0}}},
      // Nearest lighter up to 500, nearest heavier from 600.
      {{{200, false}, {300, false}, {500, false}, {800, false}},
       {{400, false, 1}, {600, false, 3}, {100, false, 0}, {900, false, 3}, {500, false, 2}}},
      // Only heavy faces: light requests take the lightest of them.
      {{{600, false}, {800, false}}, {{100, false, 0}, {700, false, 1}, {900, false, 1}}},
      // Only light faces: heavy requests take the heaviest of them.
      {{{200, false}, {400, false}}, {{900, false, 1}, {600, false, 1}, {300, false, 0}}},
      // A weight above 900 files under 900 only; 850 rounds up to 900.
      {{{400, false}, {950, false}}, {{900, false, 1}, {850, false, 1}, {600, false, 1}, {950, false, 1}}},
      // 350 fills slot 400 (rounded up) and slot 300 (rounded down).
      {{{350, false}, {700, false}}, {{300, false, 0}, {400, false, 0}, {100, false, 0}}},
      // Weights at the ends of the 32-bit range ask for the heaviest and the lightest.
      {{{200, false}, {800, false}},
       {{std::numeric_limits<int32_t>::max(), false, 1}, {std::numeric_limits<int32_t>::min(), false, 0},
        {std::numeric_limits<int32_t>::max(), true, 1}}},
  };
  int n = 0;
  for (const Family& fam : families) {
    Pool p;
    std::vector<FakeFont*> fonts;
    for (auto [w, i] : fam.faces) {
      std::u16string file = u"f" + std::u16string(1, char16_t(u'a' + fonts.size())) + u".ttf";
      fonts.push_back(p.add(new FakeFont(file.c_str(), u"Fam", w, i)));
    }
    for (const StyleCase& c : fam.cases) {
      SCOPED_TRACE("family " + std::to_string(n) + ": " + std::to_string(c.weight) + (c.italic ? " italic" : ""));
      EXPECT_EQ(p.pool.findFont(u"Fam", FS_FontStyle(c.weight, c.italic)).font, fonts[size_t(c.expect)]);
    }
    ++n;
  }
}

int countFaces(FS_FontResourceType, const FS_EnumLogFontEx*, const FS_NewTextMetricEx*, void* user) {
  ++*static_cast<int*>(user);
  return 0;
}

TEST(FontPool, CompletionStaysAndEnumeratesEighteenStyles) {
  Pool p;
  p.add(new FakeFont(u"r.ttf", u"Fam", 400, false));
  p.add(new FakeFont(u"b.ttf", u"Fam", 700, false));
  int before = 0, after = 0;
  p.pool.enumFontFamilies(u"Fam", countFaces, &before, FS_RESOURCE_POOL);
  EXPECT_EQ(before, 2);
  p.pool.findFont(u"Fam", FS_FontStyle(600, false));
  p.pool.enumFontFamilies(u"Fam", countFaces, &after, FS_RESOURCE_POOL);
  EXPECT_EQ(after, 18);
  // Every face once when no family is given.
  int all = 0;
  p.pool.enumFontFamilies(UnicodeString(), countFaces, &all, FS_RESOURCE_POOL);
  EXPECT_EQ(all, 2);
}

int stopAtSecond(FS_FontResourceType type, const FS_EnumLogFontEx* elf, const FS_NewTextMetricEx*, void* user) {
  auto* seen = static_cast<std::vector<std::pair<int, int>>*>(user);
  seen->push_back({elf->logFont.weight, int(type)});
  return seen->size() == 2 ? 7 : 0;
}

TEST(FontPool, EnumerationStopsAtNonZeroAnswerAndVerticalSkipsFaces) {
  Pool p;
  p.add(new FakeFont(u"a.ttf", u"Fam", 300, false, 5, /*vertical=*/true));
  p.add(new FakeFont(u"b.ttf", u"Fam", 400, false));
  p.add(new FakeFont(u"c.ttf", u"Fam", 700, false, 5, /*vertical=*/true));
  std::vector<std::pair<int, int>> seen;
  EXPECT_EQ(p.pool.enumFontFamilies(u"Fam", stopAtSecond, &seen, FS_RESOURCE_ALIAS), 7);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], std::make_pair(400, int(FS_RESOURCE_ALIAS)));
  seen.clear();
  EXPECT_EQ(p.pool.enumFontFamilies(u"@Fam", stopAtSecond, &seen, FS_RESOURCE_POOL), 7);
  EXPECT_EQ(seen[1].first, 700);  // the 400 face has no vertical glyphs
}

TEST(FontPool, NamesFileNamesAndKeys) {
  Pool p;
  FakeFont* mincho = p.add(new FakeFont(u"MINCHO.TTF", u"MS Mincho", 400, false));
  FakeFont* other = p.add(new FakeFont(u"Other.ttf", u"mincho", 400, false));
  const FS_FontStyle regular(400, false);
  // One font-name key for spaces, hyphens and ideographic spaces in any case.
  for (const char16_t* n : {u"MS Mincho", u"MS-Mincho", u"msmincho", u"MS\u3000MINCHO"}) {
    EXPECT_EQ(p.pool.findFont(n, regular).font, mincho);
  }
  // The file name with or without extension, in any case.
  EXPECT_EQ(p.pool.findFont(u"mincho.ttf", regular).font, mincho);
  EXPECT_EQ(p.pool.findFont(u"OTHER.TTF", regular).font, other);
  EXPECT_EQ(p.pool.findFont(u"other", regular).font, other);
  // A family wins over a file name.
  EXPECT_EQ(p.pool.findFont(u"mincho", regular).font, other);
  EXPECT_TRUE(p.pool.findFont(u"nothing", regular).isEmpty());
  EXPECT_TRUE(p.pool.findFont(UnicodeString(), regular).isEmpty());
}

TEST(FontPool, SameStyleKeepsFirstUnlessNormalWidth) {
  Pool p;
  FakeFont* condensed = p.add(new FakeFont(u"c.ttf", u"Fam", 400, false, /*width=*/3));
  FakeFont* wide = p.add(new FakeFont(u"w.ttf", u"Fam", 400, false, /*width=*/7));
  EXPECT_EQ(p.pool.findFont(u"Fam", FS_FontStyle(400, false)).font, condensed);
  FakeFont* normal = p.add(new FakeFont(u"n.ttf", u"Fam", 400, false, /*width=*/5));
  EXPECT_EQ(p.pool.findFont(u"Fam", FS_FontStyle(400, false)).font, normal);
  FakeFont* later = p.add(new FakeFont(u"l.ttf", u"Fam", 400, false, /*width=*/4));
  EXPECT_EQ(p.pool.findFont(u"Fam", FS_FontStyle(400, false)).font, normal);
  (void)wide;
  (void)later;
}

TEST(FontPool, UniqueNamesCount) {
  Pool p;
  FakeFont* fonts[3];
  for (auto*& f : fonts) {
    f = new FakeFont(u"e.tte", u"Eudc", 0, false);
    QXCommonNS::QXMutex guard(FS_GetPoolLock());
    p.pool.appendFontObject(f);
    p.pool.addUniqueFont(f, UnicodeString());
  }
  EXPECT_EQ(fonts[0]->unique_, UnicodeString(u"Eudc"));
  EXPECT_EQ(fonts[1]->unique_, UnicodeString(u"Eudc0"));
  EXPECT_EQ(fonts[2]->unique_, UnicodeString(u"Eudc1"));
  EXPECT_EQ(p.pool.findFont(u"Eudc1", FS_FontStyle(400, false)).font, fonts[2]);
  FakeFont* v = new FakeFont(u"e.tte", u"Eudc", 0, false);
  FakeFont* zero = new FakeFont(u"z.tte", u"ZeroFamily", 0, false);
  zero->ps_ = u"00";
  {
    QXCommonNS::QXMutex guard(FS_GetPoolLock());
    p.pool.appendFontObject(v);
    p.pool.appendFontObject(zero);
  }
  p.pool.addUniqueFont(v, u"V");
  p.pool.addUniqueFont(zero, u"P");
  EXPECT_EQ(v->unique_, UnicodeString(u"VEudc"));
  EXPECT_EQ(zero->unique_, UnicodeString(u"PZeroFamily"));
}

TEST(FontPool, ClearReleasesEveryFont) {
  FS_FontPool pool;
  QXPtr<FakeFont> keep(new FakeFont(u"k.ttf", u"Keep", 400, false));
  {
    QXCommonNS::QXMutex guard(FS_GetPoolLock());
    pool.appendFontObject(keep);
    pool.addFont(keep);
  }
  EXPECT_EQ(keep->getRefCount(), 2);
  pool.clear();
  EXPECT_EQ(keep->getRefCount(), 1);
  EXPECT_TRUE(pool.findFont(u"Keep", FS_FontStyle()).isEmpty());
}

TEST(FontPool, WeightFromName) {
  const std::pair<const char16_t*, int> cases[] = {
      {u"Thin", 100},      {u"UltraLight", 200}, {u"ExtraLight", 200}, {u"Light", 300},
      {u"Medium", 500},    {u"SemiBold", 600},   {u"DemiBold", 600},   {u"Demi", 400},
      {u"ExtraBold", 800}, {u"Bold", 700},       {u"Black", 900},      {u"ExtraBlack", 900},
      {u"Heavy", 900},     {u"Thin Bold", 100},  {u"Regular", 400},    {u"", 400},
  };
  for (auto [name, weight] : cases) EXPECT_EQ(FS_GetWeightFromName(name), weight) << UnicodeString(name).length();
}

// Two threads complete one family's styles at once; both see the same faces
// and the map ends with the 18 styles.
TEST(FontPool, ConcurrentLookupsAgree) {
  Pool p;
  FakeFont* regular = p.add(new FakeFont(u"r.ttf", u"Fam", 400, false));
  FakeFont* bold = p.add(new FakeFont(u"b.ttf", u"Fam", 700, false));
  std::barrier start(2);
  std::vector<FS_FontRef> got[2];
  auto run = [&](int t) {
    start.arrive_and_wait();
    for (int w = 100; w <= 900; w += 50) got[t].push_back(p.pool.findFont(u"Fam", FS_FontStyle(w, (w / 50) % 2 == 1)));
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  ASSERT_EQ(got[0].size(), got[1].size());
  for (size_t i = 0; i < got[0].size(); ++i) {
    EXPECT_EQ(got[0][i], got[1][i]);
    int w = 100 + 50 * int(i);
    EXPECT_EQ(got[0][i].font, ((w + 99) / 100 * 100) >= 600 ? bold : regular) << w;
  }
  int n = 0;
  p.pool.enumFontFamilies(u"Fam", countFaces, &n, FS_RESOURCE_POOL);
  EXPECT_EQ(n, 18);
}

}  // namespace
}  // namespace QXFontService_NS
