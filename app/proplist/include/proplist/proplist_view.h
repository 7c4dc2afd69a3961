// The property pane's logic: which items a selection (or the template object
// of the insert mode) shows, their values with mixed marks and read-only
// rules, and an edit applied to every target as one undo step. It fills a
// PropertyGrid; the window's pane shows that grid and reports the user's
// edits back through OnGridNotify.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <unicode/unistr.h>

#include "document/app_context.h"
#include "document/update_hint.h"
#include "proplist/property_grid.h"

class CPenwickDoc;
class CPWObject;

namespace fpprop {

// Grid notifications: a value changed, an in-place button pressed, the
// dropper of a colour item chosen.
inline constexpr int kNotifyValueChanged = 3;
inline constexpr int kNotifyButton = 5;
inline constexpr int kNotifyDropper = 50;
// The ellipsis button's identifier.
inline constexpr int kEllipsisButton = 100;

// Display unit of lengths: from the settings' unit type.
enum class LengthUnit { kMillimetre, kInch, kNone };
LengthUnit DisplayUnit();
// Twips to the display unit and back (the value in twips truncated toward zero).
double TwipsToUnit(double twips, LengthUnit unit);
int32_t UnitToTwips(double value, LengthUnit unit);

// The object type that the insert mode creates (0: none).
int32_t CreateTypeOfInsertMode(int32_t mode);
// The template object of the insert mode's type, or null (no such entry).
CPWObject* GetDefaultObjectForInsertMode(CPenwickDoc& doc, int32_t mode, int32_t type);

class CPWProplistView : public DocumentObserver {
public:
  CPWProplistView();
  ~CPWProplistView() override;

  PropertyGrid& GetGrid() { return m_grid; }
  const PropertyGrid& GetGrid() const { return m_grid; }
  // The object type name, "共通" for several, empty for none.
  const icu::UnicodeString& GetTitle() const { return m_title; }
  bool IsTemplate() const { return m_bTemplate; }

  // The update entry: hints 1, 2 and 6 rebuild, 4 empties the grid, others
  // do nothing. A null document is the active one.
  void UpdateProperties(CPenwickDoc* doc, int hint);
  void OnUpdate(CPenwickDoc* doc, UpdateHint hint, void* object) override;
  // The objects the grid shows changed without a change of which they are
  // (a text box growing while it is typed into): their values are read
  // again; a grid built for other objects is built anew. A null document is
  // the active one.
  void RefreshValues(CPenwickDoc* doc);
  // No document is active any more: an empty grid under the bare title.
  void ShowNoDocument();

  // The list the grid describes: the selection with a table in
  // cell-selection mode replaced by its selected cells, then the template.
  std::vector<CPWObject*> MakePropertyList(CPenwickDoc& doc, bool expandCellsFirst, int32_t* type) const;
  void BuildItems(CPenwickDoc& doc, const std::vector<CPWObject*>& list, int32_t type);
  void FillValues(CPenwickDoc& doc, const std::vector<CPWObject*>& list);
  // Some object after the first has another value for the item than the
  // first. std::invalid_argument for an empty list.
  bool ValuesDiffer(CPenwickDoc& doc, const std::vector<CPWObject*>& list, int id) const;

  // A notification of the grid for an item (code 5: button is the button id).
  int OnGridNotify(int code, int itemId, int button = kEllipsisButton);

  // What the pane asks of its window: the title shown ("%s プロパティ"
  // is the window's), the rebuilt grid, item states changed in place,
  // commands for the main window, a message box with OK.
  std::function<void(const icu::UnicodeString& title)> onTitle;
  std::function<void()> onRebuilt;
  std::function<void()> onValuesChanged;
  std::function<void(uint32_t command)> sendCommand;
  // The formula dialog of the main window is showing (40026 read-only).
  std::function<bool()> formulaDialogVisible;
  // The data source viewer, when shown, turns to a sheet's page (40048) and
  // shows the sheet's first and last rows again (40050, 40051).
  std::function<void(int32_t sheetIndex)> showSheetPage;
  std::function<void(int32_t sheetIndex)> showSheetRows;

private:
  void Rebuild(CPenwickDoc& doc);
  void ApplyEdit(CPenwickDoc& doc, PropertyItem& item);

  PropertyGrid m_grid;
  // What the grid was built for: each listed object, its id and type (an
  // object made where a deleted one was is another), and the template type.
  struct Built {
    const CPWObject* object;
    int32_t id, type;
    bool operator==(const Built&) const = default;
  };
  static std::vector<Built> BuiltOf(const std::vector<CPWObject*>& list, int32_t type);
  std::vector<Built> m_built;
  icu::UnicodeString m_title;
  bool m_bTemplate = false;
  bool m_bApplying = false;
};

}  // namespace fpprop
