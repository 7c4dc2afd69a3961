/*
 * Turns property values into text and back, and owns the items that hold them. Typed text is
 * parsed according to the item's kind, and a real value then passes through the spin's range
 * check. Spin steps and that check both start from the item's formatted text, so the shown digits,
 * not the stored double, decide the result. Colours are kept with red in the low byte but written
 * as RRGGBB. Changing a value leaves the mixed mark as it is, so ValueText stays empty until
 * SetMixed(false).
 */
#include "proplist/property_grid.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace fpprop {

std::string FormatReal(const std::string& format, double value) {
  char buffer[64];
  const std::string& f = format.empty() ? std::string("%.1f") : format;
  const int n = std::snprintf(buffer, sizeof buffer, f.c_str(), value);
  if (n < 0) return {};
  // snprintf returns the full length even when it cuts the text, so the count is limited to the 63
  // characters that the buffer holds.
  return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// Text after the number is ignored, so "12abc" gives 12. Infinities and NaN are refused, and value
// is left untouched on failure.
bool ParseReal(const icu::UnicodeString& text, double& value) {
  std::string narrow;
  text.toUTF8String(narrow);
  const char* begin = narrow.c_str();
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(v)) return false;
  value = v;
  return true;
}

icu::UnicodeString PropertyGrid::ColorText(int32_t color) {
  if (color < 0) return icu::UnicodeString(u"色なし");
  char buffer[8];
  // Red comes from the low byte: 0x0080FF is written as "FF8000".
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  return icu::UnicodeString(buffer);
}

icu::UnicodeString PropertyItem::UnderlyingText() const {
  switch (kind) {
    case ItemKind::kText:
    case ItemKind::kPlain:
      return text;
    case ItemKind::kNumber:
      return icu::UnicodeString(std::to_string(number).c_str());
    case ItemKind::kReal:
      // The text carries the format's rounding: 1.26 under "%.1f" reads "1.3", and a spin step
      // goes on from 1.3.
      return icu::UnicodeString::fromUTF8(FormatReal(format, real));
    case ItemKind::kCheck:
      return check ? icu::UnicodeString(u"True") : icu::UnicodeString(u"False");
    case ItemKind::kList: {
      const ListEntry* e = FindEntry(data);
      return e ? e->text : icu::UnicodeString();
    }
    case ItemKind::kColor:
      return PropertyGrid::ColorText(color);
    default:
      return {};
  }
}

icu::UnicodeString PropertyItem::ValueText() const { return mixed ? icu::UnicodeString() : UnderlyingText(); }

void PropertyItem::SetMixed(bool on) {
  mixed = on;
  // Clearing the mark also resets the caption to the grid's own colour, whatever it was before.
  captionColor = on ? kMixedCaptionColor : -1;
}

const ListEntry* PropertyItem::FindEntry(int32_t value) const {
  // The first of several entries with equal data wins. The pointer refers into entries and is
  // valid only while that vector is unchanged.
  for (const ListEntry& e : entries)
    if (e.data == value) return &e;
  return nullptr;
}

void PropertyGrid::ResetContent() {
  // This destroys the items, so pointers and references obtained from Add or Find must not be used
  // afterwards.
  m_items.clear();
  ++m_generation;
}

PropertyItem& PropertyGrid::Add(int parent, int id, ItemKind kind, const icu::UnicodeString& caption) {
  auto item = std::make_unique<PropertyItem>();
  item->id = id;
  item->parent = parent;
  item->kind = kind;
  item->caption = caption;
  item->flags = kind == ItemKind::kGroup || kind == ItemKind::kPlain || kind == ItemKind::kCategory ? kFlagsDisplay
                                                                                                    : kFlagsEdit;
  // The vector holds pointers, so its growth moves only those and earlier references stay valid.
  m_items.push_back(std::move(item));
  return *m_items.back();
}

PropertyItem* PropertyGrid::Find(int id) {
  // Ids are not checked for duplicates when added; the item created first is found.
  for (auto& i : m_items)
    if (i->id == id) return i.get();
  return nullptr;
}

const PropertyItem* PropertyGrid::Find(int id) const {
  for (const auto& i : m_items)
    if (i->id == id) return i.get();
  return nullptr;
}

namespace {

// The scaled value of a text as the spin reads it: no number gives 0; the
// product is taken in single precision.
int32_t propScaledValue(const icu::UnicodeString& text, double scale) {
  double v = 0;
  if (!ParseReal(text, v)) v = 0;
  // Adding 0.5 before floor rounds halves upward: 1.25 at scale 10 gives 12.5 and then 13, while
  // -2.5 at scale 1 gives -2.
  const float p = std::floor(static_cast<float>(v) * static_cast<float>(scale) + 0.5f);
  // Converting an out-of-range float to int32_t is undefined, so the ends are caught first. The
  // negated test also sends NaN to the minimum.
  if (!(p > -2147483520.0f)) return std::numeric_limits<int32_t>::min();
  if (!(p < 2147483520.0f)) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(p);
}

bool propOnlyBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == 0;
}

}  // namespace

void PropertyGrid::ClampItemValue(PropertyItem& item) {
  if (!item.spin.present || !item.spin.scaled) return;
  const int32_t p = propScaledValue(item.UnderlyingText(), item.spin.scale);
  // The minimum must not exceed the maximum, as std::clamp requires. With scale 10 and a maximum
  // of 100, a shown 12.3 becomes 123, is held to 100 and is stored as 10.0. A value within range
  // keeps its full precision.
  const int32_t c = std::clamp(p, item.spin.minimum, item.spin.maximum);
  if (c != p) item.real = std::stod(FormatReal(item.spin.format, c / item.spin.scale));
}

bool PropertyGrid::SpinStep(PropertyItem& item, int delta) {
  if (!item.spin.present) return false;
  if (item.kind == ItemKind::kNumber && !item.spin.scaled) {
    // The sum is taken in 64 bits so that a step from the largest int32_t cannot overflow before
    // the clamp.
    const int64_t next = static_cast<int64_t>(item.number) + delta;
    item.number = static_cast<int32_t>(std::clamp<int64_t>(next, item.spin.minimum, item.spin.maximum));
    return true;
  }
  if (item.kind != ItemKind::kReal) return false;
  const int32_t p = propScaledValue(item.UnderlyingText(), item.spin.scale);
  const int64_t sum = std::clamp<int64_t>(static_cast<int64_t>(p) + delta, item.spin.minimum, item.spin.maximum);
  // The text the spin writes is what the item takes.
  double v = 0;
  // Reading the formatted text back keeps the stored value equal to the shown digits: 1.2 at scale
  // 10 goes 12, 13, "1.3", 1.3.
  ParseReal(icu::UnicodeString::fromUTF8(FormatReal(item.spin.format, sum / item.spin.scale)), v);
  item.real = v;
  return true;
}

bool PropertyGrid::SetValueFromText(PropertyItem& item, const icu::UnicodeString& text) {
  switch (item.kind) {
    case ItemKind::kText:
      item.text = text;
      return true;
    case ItemKind::kNumber: {
      std::string narrow;
      text.toUTF8String(narrow);
      const char* begin = narrow.c_str();
      char* end = nullptr;
      errno = 0;
      const long long v = std::strtoll(begin, &end, 10);
      // Unlike ParseReal, typed input may be followed only by spaces or tabs: "12 " is taken,
      // "12abc" is refused.
      if (end == begin || !propOnlyBlanks(end)) return false;
      // Numbers too large are held to the int32_t limits, not refused: 99999999999 becomes
      // 2147483647.
      item.number = static_cast<int32_t>(std::clamp<long long>(v, std::numeric_limits<int32_t>::min(),
                                                               std::numeric_limits<int32_t>::max()));
      return true;
    }
    case ItemKind::kReal: {
      double v = 0;
      std::string narrow;
      text.toUTF8String(narrow);
      char* end = nullptr;
      v = std::strtod(narrow.c_str(), &end);
      if (end == narrow.c_str() || !propOnlyBlanks(end) || !std::isfinite(v)) return false;
      // The value must be stored first, because ClampItemValue reads it back from the item.
      item.real = v;
      ClampItemValue(item);
      return true;
    }
    case ItemKind::kColor: {
      if (text.isEmpty() || text == icu::UnicodeString(u"色なし")) {
        // Empty text and the no-colour word are accepted only if the item's popup allows no
        // colour.
        if (!(item.popupStyle & kPopupNoColor)) return false;
        item.color = -1;
        return true;
      }
      std::string narrow;
      text.toUTF8String(narrow);
      int32_t rgb = 0;
      int digits = 0;
      for (char ch : narrow) {
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        // Reading stops at the first character that is not a hex digit, or after six digits.
        // "#FF0000" therefore yields no digits and is refused.
        if (d < 0 || digits == 6) break;
        rgb = rgb * 16 + d;
        ++digits;
      }
      if (digits != 6) return false;
      // Swaps red and blue into the stored order, the reverse of ColorText: FF8000 becomes
      // 0x0080FF.
      item.color = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace fpprop
