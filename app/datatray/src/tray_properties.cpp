// The property summary of a tray entry's stored object.
#include "datatray/tray_properties.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "datatray/tool_data_tray.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_object.h"
#include "seals/seal_data.h"
#include "viewkit/image_document.h"

using icu::UnicodeString;

// Searches depth first and tests a property before its children, so the first match in display
// order is returned, or null if there is none. The pointer leads into this tree and is valid only
// while the tree is unchanged.
const CPWTrayProperty* CPWTrayProperty::Find(unsigned itemId) const {
  if (id == itemId) return this;
  for (const CPWTrayProperty& c : children)
    if (const CPWTrayProperty* f = c.Find(itemId)) return f;
  return nullptr;
}

namespace {

std::string TrayNarrow(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The text is converted as invariant characters, which is enough for the digits, sign and point of
// a number. Output longer than the buffer would be cut off by snprintf, not overrun it.
UnicodeString TrayFormat(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return UnicodeString(text, -1, US_INV);
}

UnicodeString TrayDecimal(int64_t v) { return UnicodeString::fromUTF8(std::to_string(v)); }

}  // namespace

// The format is told from the first bytes, not from the file's extension. The pixel size comes
// separately from the image document, so a file may have a known format and still no size if the
// document can't open it. An unreadable file gives "Unknown" and the default size.
CPWTrayPreviewFacts TrayPreviewFactsOf(const UnicodeString& path) {
  CPWTrayPreviewFacts facts;
  facts.format = u"Unknown";
  // Zeroed, so that the comparisons with a file shorter than 48 bytes read defined values. The
  // furthest test, for EMF, ends at byte 44.
  unsigned char head[48] = {};
  {
    std::ifstream in(TrayNarrow(path), std::ios::binary);
    if (!in) return facts;
    in.read(reinterpret_cast<char*>(head), sizeof head);
  }
  // The length is passed in because some signatures contain zero bytes, which would end a C string
  // early. Comparing as unsigned char makes bytes such as 0x89 match even where char is signed.
  auto starts = [&](const char* magic, size_t n, size_t at = 0) {
    return std::equal(magic, magic + n, head + at, [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
  };
  if (starts("BM", 2))
    facts.format = u"BMP";
  else if (starts("\x89PNG", 4))
    facts.format = u"PNG";
  else if (starts("GIF8", 4))
    facts.format = u"GIF";
  else if (starts("II*\0", 4) || starts("MM\0*", 4))
    facts.format = u"TIFF";
  else if (starts("\xff\xd8", 2))
    facts.format = u"JPEG";
  else if (starts("\xd7\xcd\xc6\x9a", 4) || starts("\x01\x00\x09\x00", 4) || starts("\x02\x00\x09\x00", 4))
    facts.format = u"WMF";
  else if (starts("\x01\x00\x00\x00", 4) && starts(" EMF", 4, 40))
    facts.format = u"EMF";
  else if (starts("%PDF", 4))
    facts.format = u"PDF";
  Viewkit::ImageDocument doc;
  if (doc.openDocument(path)) facts.pixels = doc.getPixelSize();
  return facts;
}

namespace {

// Lives only for one call of BuildTrayPropertySummary, since it holds references to the entry and
// its object. The entry must have an object: the constructor dereferences it without a test.
class TraySummary {
public:
  TraySummary(CToolDataTrayInfo& entry, int unit, const CPWTrayPreviewFacts& preview)
      : entry_(entry), object_(*entry.GetObject()), inches_(unit != 0), preview_(preview) {
    // The object knows its own properties but not the tray's, so those are added here by the
    // entry's kind, and only where the object supports the group they are shown in. Kind 2, for
    // example, gets the image format and pixel size, and kind 3 the seal's format and size.
    const int32_t kind = entry.GetKind();
    if (object_.IsPropertyGroupSupported(109, false)) {
      if (kind == 4) extra_.push_back(5000);
      if (kind == 4 && entry.IsMultiObject()) extra_.push_back(5001);
      if (kind == 2) extra_.push_back(5002);
      if (kind == 3) extra_.push_back(5003);
    }
    if (object_.IsPropertyGroupSupported(705, false)) {
      if (kind == 2) extra_.insert(extra_.end(), {5100, 702, 703});
      if (kind == 3) extra_.push_back(5101);
    }
  }

  std::vector<CPWTrayProperty> Build() {
    std::vector<CPWTrayProperty> out;
    if (GroupShown(109)) out.push_back(General());
    if (GroupShown(705)) out.push_back(Size());
    return out;
  }

private:
  bool InExtra(int id) const { return std::find(extra_.begin(), extra_.end(), id) != extra_.end(); }
  // A property shows if the object supports it or the entry's kind added it. The position (704) is
  // hidden for several objects, whatever the object says.
  bool Shown(int id) const {
    if (id == 704 && entry_.IsMultiObject()) return false;
    return object_.IsPropertySupported(id, false) || InExtra(id);
  }
  bool GroupShown(int limit) const {
    // The integer division finds the start of the group: 109 tests ids 100 to 108, and 705 tests
    // 700 to 704. The added ids from 5000 up are outside these ranges, so they can't make a group
    // appear by themselves, but 702 and 703 can.
    for (int id = limit / 100 * 100; id < limit; ++id)
      if (Shown(id)) return true;
    return false;
  }
  // An inch is 1440 twips, so 1440 gives "1.00" in inches and "25.4" in millimetres.
  UnicodeString Length(double twips) const {
    return inches_ ? TrayFormat("%.2f", twips / 1440.0) : TrayFormat("%.1f", twips / 1440.0 * 25.4);
  }
  static CPWTrayProperty Item(unsigned id, const char16_t* caption, const UnicodeString& value = {}) {
    CPWTrayProperty p;
    p.id = id;
    p.caption = caption;
    p.value = value;
    return p;
  }
  // Two length items, captions by unit.
  void Pair(CPWTrayProperty& group, unsigned mmFirst, unsigned inFirst, const char16_t* first, const char16_t* second,
            double a, double b) const {
    const UnicodeString unit = inches_ ? u"(in)" : u"(mm)";
    // The unit selects the ids as well as the captions, and the second item has the id after the
    // first. Width and height are 40059 and 40060 in millimetres, 40063 and 40064 in inches.
    const unsigned base = inches_ ? inFirst : mmFirst;
    CPWTrayProperty x = Item(base, u"", Length(a));
    x.caption = UnicodeString(first) + unit;
    CPWTrayProperty y = Item(base + 1, u"", Length(b));
    y.caption = UnicodeString(second) + unit;
    group.children.push_back(x);
    group.children.push_back(y);
  }

  CPWTrayProperty General() const {
    CPWTrayProperty cat = Item(40000, u"一般");
    if (Shown(5000))
      cat.children.push_back(
          Item(40200, u"オブジェクト種類", entry_.IsMultiObject() ? FormpenLoadString(22551) : object_.GetTypeDisplayName()));
    if (Shown(5001)) {
      // An object without a member list counts as one.
      const auto* members = object_.GetMemberObjects();
      cat.children.push_back(Item(40206, u"オブジェクト数", TrayDecimal(members ? members->size() : 1)));
    }
    if (Shown(5002)) cat.children.push_back(Item(40201, u"画像形式", preview_.format));
    if (Shown(5003)) {
      const UnicodeString f = preview_.format == UnicodeString(u"PNG") ? FormpenLoadString(23417) : preview_.format;
      cat.children.push_back(Item(40205, u"印影形式", f));
    }
    return cat;
  }

  CPWTrayProperty Size() {
    CPWTrayProperty cat = Item(40053, u"サイズ");
    // Null for an object that isn't an image, which keeps the scale and trimming parts below from
    // being reached.
    auto* image = dynamic_cast<CPWImageObject*>(&object_);
    if (Shown(701) || Shown(5101)) {
      CPWTrayProperty g = Item(40056, u"大きさ");
      double w = 0, h = 0;
      if (Shown(5101) && entry_.GetSealData()) {
        // The seal's own size, in twips.
        const CSealData& seal = *entry_.GetSealData();
        w = seal.m_Size.width.GetValue().getRealValue(29);
        h = seal.m_Size.height.GetValue().getRealValue(29);
      } else {
        RECT r{};
        object_.GetRect(r, 1);
        w = r.right - r.left;
        h = r.bottom - r.top;
      }
      Pair(g, 40059, 40063, u"幅", u"高さ", w, h);
      cat.children.push_back(g);
    }
    if (!entry_.IsMultiObject() && (object_.IsPropertySupported(704, false) || InExtra(704))) {
      RECT frame{};
      object_.GetRect(frame, 1);
      // The smaller coordinate is used because a frame's corners may be swapped. With left 300 and
      // right 100, dx is 100, and the shift puts the leftmost edge at 0.
      const LONG dx = std::min(frame.left, frame.right), dy = std::min(frame.top, frame.bottom);
      object_.Move(-dx, -dy, false);
      RECT points{};
      object_.GetRect(points, object_.GetType() == PWOBJ_LINE ? 0 : 1);
      CPWTrayProperty g = Item(40055, u"位置");
      CPWTrayProperty start = Item(40073, u"始点");
      Pair(start, 40075, 40077, u"横位置", u"縦位置", points.left, points.top);
      CPWTrayProperty end = Item(40074, u"終点");
      Pair(end, 40079, 40081, u"横位置", u"縦位置", points.right, points.bottom);
      g.children.push_back(start);
      g.children.push_back(end);
      cat.children.push_back(g);
    }
    if (Shown(702) && image) {
      CPWTrayProperty g = Item(40065, u"拡大/縮小");
      // The cast drops any fraction, so the ratio is shown as a whole percentage.
      g.children.push_back(Item(40066, u"幅(%)", TrayDecimal(static_cast<int64_t>(image->GetWidthRatio()))));
      g.children.push_back(Item(40067, u"高さ(%)", TrayDecimal(static_cast<int64_t>(image->GetHeightRatio()))));
      CPWTrayProperty fixed = Item(40068, u"縦横比を固定");
      fixed.isCheck = true;
      fixed.checked = image->IsFixRatio();
      g.children.push_back(fixed);
      cat.children.push_back(g);
    }
    if (Shown(703) && image) {
      const RECT trim = image->GetTrimRect();
      SIZE natural = image->GetImageSize();
      // An image object may not know its size yet. The entry's image file then supplies it, as the
      // far edges of the trimming range are worked out from it.
      if (natural.cx == 0 && natural.cy == 0 && !entry_.GetImageFile().isEmpty()) {
        CPWImageHolder holder;
        if (holder.LoadFromFile(entry_.GetImageFile())) natural = holder.GetImageSize();
      }
      CPWTrayProperty g = Item(40083, u"トリミングの範囲");
      // The right trim is measured from the right edge but shown as a position from the left: a
      // width of 1000 with 200 trimmed gives 800. With nothing trimmed it shows 0, not the full
      // width. The bottom works the same way.
      Pair(g, 40084, 40088, u"左端", u"右端", trim.left, trim.right == 0 ? 0 : natural.cx - trim.right);
      Pair(g, 40086, 40090, u"上端", u"下端", trim.top, trim.bottom == 0 ? 0 : natural.cy - trim.bottom);
      cat.children.push_back(g);
      CPWTrayProperty n = Item(40092, u"原型サイズ");
      Pair(n, 40093, 40095, u"幅", u"高さ", natural.cx, natural.cy);
      cat.children.push_back(n);
    }
    if (Shown(5100)) {
      CPWTrayProperty g = Item(40202, u"画像サイズ");
      g.children.push_back(Item(40203, u"幅(px)", TrayDecimal(preview_.pixels.cx)));
      g.children.push_back(Item(40204, u"高さ(px)", TrayDecimal(preview_.pixels.cy)));
      cat.children.push_back(g);
    }
    return cat;
  }

  CToolDataTrayInfo& entry_;
  CPWObject& object_;
  bool inches_;
  CPWTrayPreviewFacts preview_;
  std::vector<int> extra_;
};

}  // namespace

// The tests must come before the TraySummary is made, because it needs an object; without one, or
// for a kind outside 2 to 4, the result is empty. A unit of 0 means millimetres and any other
// value inches. The preview's facts come from the caller, so one file needn't be examined again
// for each summary.
std::vector<CPWTrayProperty> BuildTrayPropertySummary(CToolDataTrayInfo& entry, int unit,
                                                      const CPWTrayPreviewFacts& preview) {
  const int32_t kind = entry.GetKind();
  if (!entry.GetObject() || kind < 2 || kind > 4) return {};
  return TraySummary(entry, unit, preview).Build();
}
