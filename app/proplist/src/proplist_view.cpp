// The update cycle of the property pane and its catalogue: which categories,
// groups and items a property list shows, with their entries and ranges.
#include "proplist/proplist_view.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_table_object.h"
#include "proplist_internal.h"

namespace fpprop {

// Fills the property grid for the objects selected in the active document, plus the template
// object of the current insert mode. An update passes the guards in UpdateProperties, then Rebuild
// gathers the objects, records them in m_built, lays out the catalogue in BuildItems and runs
// FillValues. RefreshValues runs FillValues alone as long as m_built still matches the objects.
// The catalogue adds its categories first, then items only under categories that were added.
// Lengths follow the display unit picked here: setting 0 is millimetres, 1 or absent settings
// inches, anything else no unit.
LengthUnit DisplayUnit() {
  const CPWSettings* s = GetAppContext().settings;
  const int32_t u = s ? s->m_unitType : 1;
  return u == 0 ? LengthUnit::kMillimetre : u == 1 ? LengthUnit::kInch : LengthUnit::kNone;
}

// An inch is 1440 twips or 25.4 mm, so 720 twips give 12.7 or 0.5. Without a unit the twips pass
// through unchanged.
double TwipsToUnit(double twips, LengthUnit unit) {
  switch (unit) {
    case LengthUnit::kMillimetre:
      return twips * 25.4 / 1440.0;
    case LengthUnit::kInch:
      return twips / 1440.0;
    default:
      return twips;
  }
}

// The fraction is cut, not rounded, so a round trip can lose a little: 10 mm is 566.93 twips,
// becomes 566, and reads back as about 9.98 mm. Without a unit the value itself is taken as twips.
int32_t UnitToTwips(double value, LengthUnit unit) {
  double t = value;
  if (unit == LengthUnit::kMillimetre) t = value * 1440.0 / 25.4;
  if (unit == LengthUnit::kInch) t = value * 1440.0;
  // NaN and infinity have to be caught before the cast, which is undefined for them; they become
  // 0.
  if (!std::isfinite(t)) return 0;
  t = std::trunc(t);
  if (t > 2147483647.0) return 2147483647;
  // The lower limit mirrors the upper one, so the most negative 32-bit value is never returned and
  // a result can be negated without overflow.
  if (t < -2147483647.0) return -2147483647;
  return static_cast<int32_t>(t);
}

// Maps an insert mode to the type of object it creates. 0 means the mode creates none, and
// MakePropertyList then adds no template. Several modes share a type: 10 and 48 both give
// PWOBJ_RECT, yet they use different templates, so the type alone does not identify the template.
int32_t CreateTypeOfInsertMode(int32_t m) {
  if (m >= 4 && m <= 9) return PWOBJ_TEXT;
  if (m == 10 || m == 11 || m == 48 || m == 49) return PWOBJ_RECT;
  if (m == 12 || m == 13) return PWOBJ_TAPE;
  if (m == 14 || m == 15) return PWOBJ_ELLIPSE;
  if (m == 16 || m == 17 || (m >= 50 && m <= 53)) return PWOBJ_LINE;
  if (m == 18 || m == 19) return PWOBJ_CURVE;
  if (m == 20 || m == 21) return PWOBJ_CHECK;
  if (m >= 22 && m <= 27) return PWOBJ_FIELDBOX;
  if (m >= 28 && m <= 33) return PWOBJ_TABLE;
  if (m == 42 || m == 43) return PWOBJ_POLYLINE;
  if (m == 56 || m == 57) return PWOBJ_INKTOOL;
  if (m == 62 || m == 63) return PWOBJ_CONNECTOR;
  return 0;
}

// Modes 48 to 53 take their template from the special list: 48 and 49 use index 1, 50 and 51 index
// 2, 52 and 53 index 3. Other modes index the default list by object type. An index outside its
// list throws instead of returning null.
CPWObject* GetDefaultObjectForInsertMode(CPenwickDoc& doc, int32_t mode, int32_t type) {
  if (mode >= 48 && mode <= 53) {
    const int32_t index = mode <= 49 ? 1 : mode <= 51 ? 2 : 3;
    if (static_cast<size_t>(index) >= doc.m_defaultSpcObjects.m_objects.size())
      throw std::invalid_argument("template index");
    return doc.m_defaultSpcObjects.Get(index);
  }
  if (type < 0 || static_cast<size_t>(type) >= doc.m_defaultObjects.m_objects.size())
    throw std::invalid_argument("template index");
  return doc.m_defaultObjects.Get(type);
}

CPWProplistView::CPWProplistView() = default;
CPWProplistView::~CPWProplistView() = default;

// The hint travels on as its plain number, so the values tested in UpdateProperties are those of
// UpdateHint. The last argument is ignored.
void CPWProplistView::OnUpdate(CPenwickDoc* doc, UpdateHint hint, void*) {
  UpdateProperties(doc, static_cast<int>(hint));
}

// A null doc stands for the active document. The guards come before the hint is looked at, so even
// a clearing hint does nothing while an edit is being applied or when it comes from another
// document.
void CPWProplistView::UpdateProperties(CPenwickDoc* doc, int hint) {
  AppContext& app = GetAppContext();
  if (!app.hasMainWindow) return;
  if (!doc) doc = app.activeDoc;
  if (!doc) return;
  // The pane shows the active document's objects, and its edits go there:
  // another document's updates leave it as it is.
  if (app.activeDoc && doc != app.activeDoc) return;
  // An edit in progress rebuilds once it is done.
  if (m_bApplying) return;
  // Hint 4 empties the pane and hands HoldUpdate no rebuild. Clearing m_built matters: BuiltOf
  // yields at least one record, so an empty m_built matches nothing and the next RefreshValues
  // goes through a rebuild. The title is left alone, unlike in ShowNoDocument.
  if (hint == 4) {
    doc->HoldUpdate(this, nullptr);
    m_built.clear();
    m_grid.ResetContent();
    if (onRebuilt) onRebuilt();
    return;
  }
  // Only hints 1, 2 and 6 lead to a rebuild. The callback below captures this view and the
  // document by pointer, so both must still exist when a held rebuild runs.
  if (hint != 1 && hint != 2 && hint != 6) return;
  // A step that changes the selection and then the objects rebuilds once.
  if (doc->HoldUpdate(this, [this, doc] { Rebuild(*doc); })) return;
  // Reached when HoldUpdate returns false, meaning the rebuild was not taken over and has to
  // happen now.
  Rebuild(*doc);
}

// Updates values without laying out the grid again, which is possible only while the same objects
// are shown. It repeats the guards of UpdateProperties because the short path does not pass
// through them.
void CPWProplistView::RefreshValues(CPenwickDoc* doc) {
  AppContext& app = GetAppContext();
  if (!app.hasMainWindow) return;
  if (!doc) doc = app.activeDoc;
  if (!doc || (app.activeDoc && doc != app.activeDoc) || m_bApplying) return;
  int32_t type = 0;
  const std::vector<CPWObject*> list = MakePropertyList(*doc, false, &type);
  // A different selection or insert type needs other items, so it goes through a rebuild under
  // hint 2. An empty list goes the same way, which leaves the grid empty.
  if (list.empty() || BuiltOf(list, type) != m_built) {
    UpdateProperties(doc, 2);
    return;
  }
  FillValues(*doc, list);
}

// Makes the fingerprint that tells whether the grid still fits. The leading record has no object
// and carries the insert type, so a change of type alone is noticed. Id and type are stored beside
// each pointer, so a new object at a reused address can still be told apart. One selected object
// gives two records.
std::vector<CPWProplistView::Built> CPWProplistView::BuiltOf(const std::vector<CPWObject*>& list, int32_t type) {
  std::vector<Built> built{{nullptr, type, -1}};
  for (const CPWObject* o : list) built.push_back({o, o->GetId(), o->GetType()});
  return built;
}

// Clears title and template flag as well as the grid, and tells both listeners. It has no guards,
// so it takes effect even while an edit is being applied.
void CPWProplistView::ShowNoDocument() {
  m_built.clear();
  m_grid.ResetContent();
  m_title.remove();
  m_bTemplate = false;
  if (onRebuilt) onRebuilt();
  if (onTitle) onTitle(m_title);
}

// Collects the objects the pane describes, selected ones first and the insert template last. The
// result holds plain pointers to objects owned elsewhere, so it is for immediate use. The type
// argument may be null.
std::vector<CPWObject*> CPWProplistView::MakePropertyList(CPenwickDoc& doc, bool expandCells, int32_t* type) const {
  CPWObjectArray selected;
  {
    // The braces limit this object's lifetime to the selection query; it is gone before the
    // template is looked up.
    const CPenwickDoc::SelectionAnswers kept(&doc);
    doc.GetSelectedPWObjects(&selected, expandCells, true);
  }
  const int32_t t = CreateTypeOfInsertMode(doc.m_insertMode);
  if (type) *type = t;
  if (t != 0)
    if (CPWObject* templ = GetDefaultObjectForInsertMode(doc, doc.m_insertMode, t)) selected.push_back(templ);
  std::vector<CPWObject*> list;
  for (CPWObject* o : selected) {
    // A table in cell selection mode is replaced by its selected cells, so the pane describes the
    // cells. With no cell selected the table itself stays in the list.
    if (o->GetType() == PWOBJ_TABLE && static_cast<CPWTableObject*>(o)->IsCellSelectMode()) {
      std::vector<CPWObject*> cells;
      if (static_cast<CPWTableObject*>(o)->GetSelectedCells(&cells) > 0) {
        list.insert(list.end(), cells.begin(), cells.end());
        continue;
      }
    }
    list.push_back(o);
  }
  return list;
}

// Order matters: the old content goes first, because groups are looked up by id and a leftover one
// would be reused. Items must exist before FillValues runs, and the listeners are called last,
// when grid and title agree.
void CPWProplistView::Rebuild(CPenwickDoc& doc) {
  m_grid.ResetContent();
  int32_t type = 0;
  const std::vector<CPWObject*> list = MakePropertyList(doc, false, &type);
  m_built = BuiltOf(list, type);
  // True whenever the insert mode creates an object, even if selected objects are in the list
  // beside the template.
  m_bTemplate = type != 0;
  if (list.empty()) {
    m_title.remove();
  } else {
    BuildItems(doc, list, type);
    FillValues(doc, list);
    // Two or more objects share one general caption, while a single one shows its type name. A
    // selected object together with a template already counts as two.
    m_title = list.size() >= 2 ? FormpenLoadString(23070) : list.front()->GetTypeDisplayName();
  }
  if (onRebuilt) onRebuilt();
  if (onTitle) onTitle(m_title);
}

namespace {

using U = icu::UnicodeString;

// Helper that lives only during BuildItems. It refers to the grid and the object list without
// owning them. Property codes such as 100 or 701 are asked of support, while ids such as 40001
// name grid items; the two number ranges are unrelated.
struct PropCatalogue {
  PropertyGrid& grid;
  const std::vector<CPWObject*>& list;
  LengthUnit unit;
  PWPropertySupport support;

  bool Supported(int property) const { return support.Supported(property); }
  bool Category(int code) const { return support.Category(code); }
  // Selected cells count one by one, so a table with three cells selected is not single.
  bool Single() const { return list.size() == 1; }
  // Everything other than millimetres, including no unit at all, takes the inch ids, captions and
  // formats.
  bool Metric() const { return unit == LengthUnit::kMillimetre; }
  // The metric or the inch identifier and caption of a length item.
  int Id(int metric, int inch) const { return Metric() ? metric : inch; }
  // Spin limits are whole numbers, and this is how many of them make up one unit: 15 stands for
  // 1.5 mm, 150 for 1.50 in. The decimals in LengthFormat match it, so change both together.
  double Scale() const { return Metric() ? 10.0 : 100.0; }
  std::string LengthFormat() const { return Metric() ? "%.1f" : "%.2f"; }

  PropertyItem& Add(int parent, int id, ItemKind kind, const char16_t* caption) {
    return grid.Add(parent, id, kind, U(caption));
  }
  PropertyItem& List(int parent, int id, const char16_t* caption, std::initializer_list<ListEntry> entries) {
    PropertyItem& i = Add(parent, id, ItemKind::kList, caption);
    i.entries = entries;
    return i;
  }
  // A group made by the first of its items.
  int Group(int parent, int id, const char16_t* caption) {
    // Several properties can share a group and any of them may be unsupported, so whichever comes
    // first creates it. Later calls just get the id back, and their caption is not used.
    if (!grid.Find(id)) {
      PropertyItem& g = Add(parent, id, ItemKind::kGroup, caption);
      g.flags = kFlagsDisplay;
      g.expanded = true;
    }
    return id;
  }
  // The limits are in scaled units, not display units: 0 to 1000 with scale 10 means 0.0 to 100.0.
  PropertyItem& Real(int parent, int id, const char16_t* caption, const std::string& format, int32_t lo, int32_t hi,
                     double scale, const std::string& spinFormat) {
    PropertyItem& i = Add(parent, id, ItemKind::kReal, caption);
    i.format = format;
    i.spin.present = true;
    i.spin.scaled = true;
    i.spin.minimum = lo;
    i.spin.maximum = hi;
    i.spin.scale = scale;
    i.spin.format = spinFormat;
    return i;
  }
  PropertyItem& Number(int parent, int id, const char16_t* caption, int32_t lo, int32_t hi) {
    PropertyItem& i = Add(parent, id, ItemKind::kNumber, caption);
    i.spin.present = true;
    i.spin.minimum = lo;
    i.spin.maximum = hi;
    return i;
  }
  PropertyItem& Check(int parent, int id, const char16_t* caption, bool value) {
    PropertyItem& i = Add(parent, id, ItemKind::kCheck, caption);
    i.check = value;
    return i;
  }
};

// A page limit: k times the extent in twips, scaled, truncated, converted
// to the display unit and truncated again.
int32_t propPageLimit(double k, LONG extent, LengthUnit unit, double scale) {
  // For a page 11906 twips wide, k = 2 and scale 10 in millimetres, 238120 becomes 4200.17 and
  // then 4200, a limit of 420.0 mm. Truncation goes towards zero, so k = -2 gives exactly -4200.
  const double scaled = std::trunc(k * extent * scale);
  return static_cast<int32_t>(std::trunc(TwipsToUnit(scaled, unit)));
}

}  // namespace

// Builds the structure with starting values only; Rebuild calls FillValues straight after. Each
// section needs its category in the grid, and each item needs its property to be supported by the
// listed objects.
void CPWProplistView::BuildItems(CPenwickDoc& doc, const std::vector<CPWObject*>& list, int32_t type) {
  PropCatalogue c{m_grid, list, DisplayUnit(), PWPropertySupport(type != 0, list)};
  // The line width unit belongs to the document and is independent of the display unit, so widths
  // can be in millimetres while positions are in inches.
  const bool metricLine = doc.m_lineWidthUnit == 7;
  // Without a PDF document or a current page of at least 1 the size stays zero, and so do all
  // limits derived from it.
  SIZE page{0, 0};
  if (doc.m_pPdfDocument && doc.m_currentPage >= 1) page = doc.m_pPdfDocument->getPageSize(doc.m_currentPage);
  // Must equal the catalogue's Scale(), since these limits are passed to Real together with that
  // factor.
  const double s = c.unit == LengthUnit::kMillimetre ? 10.0 : 100.0;
  const int32_t w2 = propPageLimit(2, page.cx, c.unit, s), wm2 = propPageLimit(-2, page.cx, c.unit, s);
  const int32_t h2 = propPageLimit(2, page.cy, c.unit, s), hm2 = propPageLimit(-2, page.cy, c.unit, s);

  std::vector<int> categories;
  // Adds a category only if the objects support its code and, for singleOnly, if just one object
  // is listed. The sections below test whether the id is in the grid, so these conditions are
  // decided in one place.
  auto category = [&](int id, const char16_t* caption, int code, bool singleOnly) {
    if (singleOnly && !c.Single()) return;
    if (!c.Category(code)) return;
    PropertyItem& cat = c.Add(0, id, ItemKind::kCategory, caption);
    cat.flags = kFlagsDisplay;
    categories.push_back(id);
  };
  category(40002, u"操作", 3, false);
  category(40000, u"一般", 109, false);
  category(40120, u"形状", 902, false);
  category(40015, u"線", 206, false);
  category(40023, u"テキスト", 309, false);
  category(40097, u"ペン", 406, false);
  category(40042, u"表", 501, false);
  category(40046, u"差込", 604, false);
  category(40053, u"サイズ", 705, true);
  category(40105, u"情報", 804, true);
  auto has = [&](int id) { return m_grid.Find(id) != nullptr; };

  if (has(40002) && c.Single()) {
    if (c.Supported(0)) c.Check(40002, 40003, u"選択したツールを維持", false);
    if (c.Supported(1)) c.List(40002, 40104, u"入力", {{U(u"タブレット"), 0, -1}, {U(u"マウス"), 1, -1}});
  }

  if (has(40000)) {
    if (c.Single() && c.Supported(100)) c.Add(40000, 40001, ItemKind::kPlain, u"オブジェクト名").flags = kFlagsDisplay;
    if (c.Supported(103)) {
      PropertyItem& i = c.Add(c.Group(40000, 40069, u"背景"), 40070, ItemKind::kColor, u"色");
      i.color = 0xFFFFFF;
      i.popupStyle = 0x1021;
    }
    if (c.Supported(104)) c.Number(c.Group(40000, 40069, u"背景"), 40071, u"透明度(%)", 0, 100).number = 0;
    if (c.Supported(101)) c.Check(40000, 40004, u"出力しない", true);
    if (c.Supported(105))
      c.List(c.Group(40000, 40008, u"他ページ出力"), 40010, u"指定方法",
             {{U(u"指定なし"), 0, -1}, {U(u"全ページ"), 1, -1}, {U(u"ページ指定"), 2, -1}});
    if (c.Supported(106)) c.Add(c.Group(40000, 40008, u"他ページ出力"), 40011, ItemKind::kText, u"ページ指定");
    if (c.Supported(107)) c.Check(40000, 40007, u"領域を閉じる", false);
    if (c.Supported(102)) c.Check(40000, 40005, u"ロック", true);
  }

  if (has(40120)) {
    if (c.Supported(900))
      c.List(40120, 40121, u"チェックマーク種類",
             {{U(u"レ (チェック)"), 0, -1}, {U(u"〇 (マル)"), 1, -1}, {U(u"× (バツ)"), 2, -1},
              {U(u"△ (三角)"), 3, -1}, {U(u"◎ (２重マル)"), 4, -1}});
    if (c.Supported(901)) c.List(40120, 40122, u"ストレッチ", {{U(u"する"), 0, -1}, {U(u"しない"), 1, -1}});
  }

  if (has(40015)) {
    if (c.Supported(200)) {
      // The selected entry follows the document's unit: 1 for millimetres, 0 for points. The
      // custom width item below uses the same flag, so the two agree.
      c.List(40015, 40116, u"太さの単位", {{U(u"ポイント(pt)"), 0, -1}, {U(u"ミリ(mm)"), 1, -1}}).data =
          metricLine ? 1 : 0;
      c.Add(40015, 40016, ItemKind::kList, u"太さ").data = 1;
      if (metricLine) {
        const int32_t lo = static_cast<int32_t>(0.25 * 25.4 / 72.0 * 10.0);
        // Ten points are 3.53 mm, scaled to 35.28 and cut to 35, so the spin stops at 3.5 mm. The
        // point branch writes its limits directly: 25 to 1000 at scale 100 is 0.25 to 10.00 pt.
        const int32_t hi = static_cast<int32_t>(10.0 * 25.4 / 72.0 * 10.0);
        c.Real(40015, 40109, u"カスタム", "%0.1f", lo, hi, 10.0, "%.1f");
      } else {
        c.Real(40015, 40109, u"カスタム", "%0.2f", 25, 1000, 100.0, "%.2f");
      }
    }
    if (c.Supported(201))
      c.List(40015, 40017, u"種類", {{U(u"実線"), 0, 6}, {U(u"点線"), 1, 7}, {U(u"破線"), 2, 8}});
    if (c.Supported(203)) c.List(40015, 40019, u"数", {{U(u"一本線"), 0, 9}, {U(u"二本線"), 1, 10}});
    if (c.Supported(204)) {
      const int g = c.Group(40015, 40021, u"矢印");
      static const char16_t* const kArrows[] = {u"なし",          u"開いた矢印(外向き)", u"閉じた矢印(外向き)",
                                                u"開いた矢印（内向き）", u"閉じた矢印（内向き）", u"突き合わせ",
                                                u"ひし形",        u"円形",               u"四角形",
                                                u"スラッシュ"};
      std::vector<ListEntry> arrows;
      // The third number runs in step with the index, from 11 for the first entry to 20 for the
      // last. The loop bound has to match the length of kArrows. Both line ends get a copy of the
      // same list.
      for (int i = 0; i < 10; ++i) arrows.push_back({U(kArrows[i]), i, 11 + i});
      c.Add(g, 40111, ItemKind::kList, u"種類(始点)").entries = arrows;
      c.Add(g, 40112, ItemKind::kList, u"種類(終点)").entries = arrows;
    }
    if (c.Supported(202)) {
      PropertyItem& i = c.Add(40015, 40018, ItemKind::kColor, u"色");
      i.color = 0;
      i.popupStyle = 0x1021;
    }
    if (c.Supported(205))
      c.List(40015, 40108, u"斜線種類",
             {{U(u"なし"), 0, -1}, {U(u"左上から右下"), 1, -1}, {U(u"右上から左下"), 2, -1}, {U(u"クロス"), 3, -1}});
  }

  if (has(40023)) {
    if (c.Supported(300)) {
      PropertyItem& format = c.Add(40023, 40025, ItemKind::kText, u"表示形式");
      format.flags = kFlagsEllipsis;
      format.yenSign = true;
    }
    if (c.Supported(301)) c.Add(40023, 40026, ItemKind::kText, u"式").flags = kFlagsEllipsis;
    if (c.Supported(302)) {
      const int g = c.Group(40023, 40027, u"配置");
      // Position and stored value differ here: the fourth entry stores 4 and the fifth 3. Code has
      // to go by the stored value, as going by position would swap the last two. The vertical list
      // does the same.
      c.List(g, 40030, u"横",
             {{U(u"左揃え"), 0, 32976}, {U(u"中央揃え"), 1, 32977}, {U(u"右揃え"), 2, 32978},
              {U(u"両端揃え"), 4, 32979}, {U(u"均等割り付け"), 3, 32980}})
          .valueImage = 32976;
      c.List(g, 40031, u"縦",
             {{U(u"上揃え"), 0, 32981}, {U(u"中央揃え"), 1, 32982}, {U(u"下揃え"), 2, 32983},
              {U(u"両端揃え"), 4, 32984}, {U(u"均等割り付け"), 3, 32985}})
          .valueImage = 32981;
    }
    if (c.Supported(305)) {
      // Same group as for property 302 above; it is created here if that property was not
      // supported.
      const int g = c.Group(40023, 40027, u"配置");
      c.Number(g, 40034, u"桁割", 1, 100);
      c.Number(g, 40035, u"行割", 1, 100);
    }
    if (c.Supported(304)) {
      const int g = c.Group(40023, 40029, u"余白");
      // The upper limit is 100 mm in both units: 1000 at scale 10, or 393.7 rounded to 394 at
      // scale 100, which is 3.94 in.
      const int32_t hi = c.Metric() ? 1000 : static_cast<int32_t>(std::floor(100.0 / 25.4 * 100.0 + 0.5));
      // Metric and inch versions have different ids and only one of them is in the grid, so a
      // lookup has to use the id for the unit the grid was built with.
      c.Real(g, c.Id(40032, 40036), c.Metric() ? u"左右(mm）" : u"左右(in）", c.Metric() ? "%.1f" : "%.2f", 0, hi,
             c.Scale(), c.LengthFormat());
      c.Real(g, c.Id(40033, 40037), c.Metric() ? u"上下(mm)" : u"上下(in)", c.Metric() ? "%0.1f" : "%0.2f", 0, hi,
             c.Scale(), c.LengthFormat());
    }
    if (c.Supported(303)) c.Check(40023, 40028, u"縦書き", false);
    if (c.Supported(306)) c.Check(40023, 40039, u"反転", false);
    if (c.Supported(308)) c.Check(40023, 40040, u"自動フォントサイズ", false);
  }

  if (has(40097)) {
    if (c.Supported(400)) c.List(40097, 40102, u"種類", {{U(u"ペン"), 0, -1}, {U(u"消しペン"), 2, -1}});
    if (c.Supported(402)) {
      PropertyItem& i = c.Add(40097, 40099, ItemKind::kColor, u"色");
      i.color = 0;
      i.popupStyle = 0x21;
    }
    if (c.Supported(404)) c.Check(40097, 40101, u"筆圧", true);
    if (c.Supported(401)) {
      PropertyItem& i = c.Add(40097, 40098, ItemKind::kList, u"太さ");
      i.data = 1;
      static const char16_t* const kWidths[] = {u"太さ 1", u"太さ 2", u"太さ 3", u"太さ 4", u"太さ 5", u"太さ 6"};
      // Stored values start at 1, so the first entry holds 1 and the last 6.
      for (int k = 0; k < 6; ++k) i.entries.push_back({U(kWidths[k]), k + 1, -1});
    }
    if (c.Supported(405)) c.Number(40097, 40103, u"解像度", 50, 500);
  }

  if (has(40042) && c.Supported(500)) {
    // The counts are held to 1..64 when applied; the spin offers that range.
    c.Number(40042, 40043, u"行数", 1, 64);
    c.Number(40042, 40044, u"列数", 1, 64);
  }

  if (has(40046)) {
    if (c.Supported(600)) {
      // At least 1, so that with no data rows the spin range is 1 to 1 instead of ending below its
      // start.
      const int32_t records = std::max<int32_t>(1, doc.m_dataSource.GetRowCount());
      c.Add(40046, 40045, ItemKind::kText, u"差込データ").flags = kFlagsEllipsis;
      PropertyItem& sh = c.Number(40046, 40048, u"シート番号", 1, 256);
      sh.flags = kFlagsEllipsis;
      sh.number = 1;
      c.Number(40046, 40050, u"開始行", 1, records).number = 1;
      c.Number(40046, 40051, u"終了行", 1, records).number = 1;
    }
    if (c.Single() && c.Supported(601)) c.Number(40046, 40047, u"差込順序", 1, 100000);
    if (c.Supported(602)) c.Check(40046, 40049, u"出力時繰り返し", false);
    if (c.Supported(603)) c.Check(40046, 40052, u"画像ファイルを表示", false);
  }

  if (has(40053)) {
    const std::string f = c.LengthFormat();
    const double sc = c.Scale();
    const bool m = c.Metric();
    if (c.Supported(700)) {
      const int g = c.Group(40053, 40054, u"位置と大きさ");
      // The stored values are laid out like a numeric keypad: 7 to 9 along the top, 4 to 6 in the
      // middle, 1 to 3 at the bottom. The start value 7 is the top left corner, and valueImage
      // below is that entry's number.
      PropertyItem& a = c.List(g, 40072, u"配置",
                               {{U(u"左上隅"), 7, 33136}, {U(u"中央上"), 8, 33137}, {U(u"右上隅"), 9, 33138},
                                {U(u"左中央"), 4, 33133}, {U(u"中央"), 5, 33134}, {U(u"右中央"), 6, 33135},
                                {U(u"左下隅"), 1, 33128}, {U(u"中央下"), 2, 33131}, {U(u"右下隅"), 3, 33132}});
      a.data = 7;
      a.valueImage = 33136;
      // Positions may be negative, reaching two page extents either way, whereas width and height
      // below start at 0.
      c.Real(g, c.Id(40057, 40061), m ? u"横位置(mm)" : u"横位置(in)", f, wm2, w2, sc, f);
      c.Real(g, c.Id(40058, 40062), m ? u"縦位置(mm)" : u"縦位置(in)", f, hm2, h2, sc, f);
    }
    if (c.Supported(701)) {
      const int g = c.Group(40053, 40054, u"位置と大きさ");
      c.Real(g, c.Id(40059, 40063), m ? u"幅(mm)" : u"幅(in)", f, 0, w2, sc, f);
      c.Real(g, c.Id(40060, 40064), m ? u"高さ(mm)" : u"高さ(in)", f, 0, h2, sc, f);
    }
    if (c.Supported(702)) {
      const int g = c.Group(40053, 40065, u"拡大/縮小");
      c.Number(g, 40066, u"幅(%)", 1, 10000);
      c.Number(g, 40067, u"高さ(%)", 1, 10000);
      c.Check(g, 40068, u"縦横比を固定", true);
    }
    if (c.Supported(703)) {
      const int g = c.Group(40053, 40083, u"トリミングの範囲");
      c.Real(g, c.Id(40084, 40088), m ? u"左端(mm)" : u"左端(in)", f, wm2, w2, sc, f);
      c.Real(g, c.Id(40085, 40089), m ? u"右端(mm)" : u"右端(in)", f, wm2, w2, sc, f);
      c.Real(g, c.Id(40086, 40090), m ? u"上端(mm)" : u"上端(in)", f, wm2, w2, sc, f);
      c.Real(g, c.Id(40087, 40091), m ? u"下端(mm)" : u"下端(in)", f, wm2, w2, sc, f);
      const int o = c.Group(40053, 40092, u"原型サイズ");
      // The original size is for display only, so it is added without Real and gets no spin range.
      PropertyItem& fw = c.Add(o, c.Id(40093, 40095), ItemKind::kReal, m ? u"幅(mm)" : u"幅(in)");
      fw.format = f;
      fw.flags = kFlagsDisplay;
      PropertyItem& fh = c.Add(o, c.Id(40094, 40096), ItemKind::kReal, m ? u"高さ(mm)" : u"高さ(in)");
      fh.format = f;
      fh.flags = kFlagsDisplay;
    }
    if (c.Supported(704)) {
      const int g = c.Group(40053, 40055, u"位置");
      // Nested groups: the start and end groups sit inside the position group, whose returned id
      // serves as their parent.
      const int a = c.Group(g, 40073, u"始点");
      c.Real(a, c.Id(40075, 40077), m ? u"横位置(mm)" : u"横位置(in)", f, wm2, w2, sc, f);
      c.Real(a, c.Id(40076, 40078), m ? u"縦位置(mm)" : u"縦位置(in)", f, wm2, w2, sc, f);
      const int b = c.Group(g, 40074, u"終点");
      c.Real(b, c.Id(40079, 40081), m ? u"横位置(mm)" : u"横位置(in)", f, wm2, w2, sc, f);
      c.Real(b, c.Id(40080, 40082), m ? u"縦位置(mm)" : u"縦位置(in)", f, wm2, w2, sc, f);
    }
  }

  if (has(40105)) {
    if (c.Supported(801)) c.Add(40105, 40107, ItemKind::kPlain, u"作成日時").flags = kFlagsDisplay;
    if (c.Supported(803)) {
      const int g = c.Group(40105, 40117, u"接続先オブジェクト");
      c.Add(g, 40118, ItemKind::kPlain, u"始点").flags = kFlagsDisplay;
      c.Add(g, 40119, ItemKind::kPlain, u"終点").flags = kFlagsDisplay;
    }
  }

  // Categories are opened once all items are in. The list holds only ids that the lambda added,
  // and nothing here removes items, so Find needs no null test. Groups were opened when created.
  for (int id : categories) m_grid.Find(id)->expanded = true;
}

}  // namespace fpprop
