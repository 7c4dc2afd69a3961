// The property pane's grid without a window: categories, groups and items
// with their kinds, values, entries, spin ranges, read-only and mixed
// states. The pane's logic builds and fills it; a window only shows it and
// hands the user's edits back through the setters here.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

namespace fpprop {

enum class ItemKind { kCategory, kGroup, kPlain, kText, kNumber, kReal, kCheck, kList, kColor };

// Edit flags: display only, editable text, editable text with an ellipsis button.
inline constexpr uint32_t kFlagsDisplay = 0;
inline constexpr uint32_t kFlagsEdit = 1;
inline constexpr uint32_t kFlagsEllipsis = 3;
// The caption colour of an item whose objects disagree.
inline constexpr int32_t kMixedCaptionColor = 0xFFCCCC;
// Popup styles of colour items: 0x1 allows no colour, 0x1000 shows the dropper.
inline constexpr uint32_t kPopupNoColor = 0x1;
inline constexpr uint32_t kPopupDropper = 0x1000;

struct ListEntry {
  icu::UnicodeString text;
  int32_t data = 0;
  int32_t image = -1;
};

// A spin button: a number item steps by 1; a real item (scaled) steps by
// 1 / scale, its limits in scaled units.
struct SpinButton {
  bool present = false;
  bool scaled = false;
  int32_t minimum = 0;
  int32_t maximum = 0;
  double scale = 10.0;
  std::string format = "%.1f";
};

struct PropertyItem {
  int id = 0;
  int parent = 0;  // 0: a top-level category
  ItemKind kind = ItemKind::kPlain;
  icu::UnicodeString caption;
  uint32_t flags = kFlagsEdit;
  bool readOnly = false;
  bool mixed = false;
  bool expanded = false;
  // -1: the grid's own caption colour.
  int32_t captionColor = -1;

  // The value of each kind (only the field of the item's kind counts).
  icu::UnicodeString text;
  int32_t number = 0;
  double real = 0;
  bool check = false;
  int32_t data = 0;
  int32_t color = 0;
  std::string format;  // real items: printf format of the shown value
  std::vector<ListEntry> entries;
  int32_t valueImage = -1;
  uint32_t popupStyle = 0;
  SpinButton spin;
  // The text holds the program's yen sign (display formats): shown as "¥".
  bool yenSign = false;

  // The value as the grid writes it; empty while mixed.
  icu::UnicodeString ValueText() const;
  // The value as text whether mixed or not (what a spin step starts from).
  icu::UnicodeString UnderlyingText() const;
  bool IsEditable() const { return !readOnly && flags != kFlagsDisplay && kind != ItemKind::kCategory &&
                                   kind != ItemKind::kGroup && kind != ItemKind::kPlain; }
  void SetMixed(bool on);
  const ListEntry* FindEntry(int32_t data) const;
};

class PropertyGrid {
public:
  void ResetContent();
  // Items are kept in creation order; their addresses stay until the next reset.
  PropertyItem& Add(int parent, int id, ItemKind kind, const icu::UnicodeString& caption);
  PropertyItem* Find(int id);
  const PropertyItem* Find(int id) const;
  const std::vector<std::unique_ptr<PropertyItem>>& Items() const { return m_items; }
  bool Empty() const { return m_items.empty(); }
  // The number of resets so far (a window rebuilds when it moves on).
  uint64_t Generation() const { return m_generation; }

  // Typed text into a text, number, real or colour item. A number or real
  // item takes only a number (refused: false, the item unchanged); a real
  // item with a spin is held to its range as the spin holds it.
  static bool SetValueFromText(PropertyItem& item, const icu::UnicodeString& text);
  // The real spin's range check of the item's text: the text is rewritten
  // when the value lies outside [minimum, maximum] / scale.
  static void ClampItemValue(PropertyItem& item);
  // One spin step (delta +1 or -1 per click) from the item's text; the new
  // text is formatted with the spin's format. False without a spin.
  static bool SpinStep(PropertyItem& item, int delta);
  // The colour text of a colour item ("色なし" for -1, else RRGGBB).
  static icu::UnicodeString ColorText(int32_t color);

private:
  std::vector<std::unique_ptr<PropertyItem>> m_items;
  uint64_t m_generation = 0;
};

// printf of one double with a format of the catalogue ("%.1f", "%0.2f").
std::string FormatReal(const std::string& format, double value);
// The real number at the start of a narrow text, as the C library reads it;
// false for text that is no number.
bool ParseReal(const icu::UnicodeString& text, double& value);

}  // namespace fpprop
