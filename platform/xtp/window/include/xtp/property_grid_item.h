// One item of a property grid: its caption, its value as text, the edit
// flags of its in-place editor, and the hooks a subclass overrides to draw
// its value or answer its in-place button. The grid owning it sets the
// item's rectangle and hears its notifications.
#pragma once
#include <QString>

#include <cstdint>
#include <functional>

#include "gdi/gdi_types.h"

class QWidget;

namespace xtp {

class PropertyGridItem {
public:
  // Edit flags: an editable text, a drop-down button.
  static constexpr uint32_t kEditable = 0x1;
  static constexpr uint32_t kComboButton = 0x4;
  // Notifications to the grid: a value changed by the user, the dropper chosen.
  static constexpr int kValueChanged = 1;
  static constexpr int kDropperSelected = 50;

  explicit PropertyGridItem(const QString& caption) : m_caption(caption) {}
  virtual ~PropertyGridItem() = default;
  PropertyGridItem(const PropertyGridItem&) = delete;
  PropertyGridItem& operator=(const PropertyGridItem&) = delete;

  const QString& GetCaption() const { return m_caption; }
  const QString& GetValue() const { return m_value; }
  virtual void SetValue(const QString& value) { m_value = value; }
  const QString& GetDefaultValue() const { return m_defaultValue; }
  void SetDefaultValue(const QString& value) { m_defaultValue = value; }
  uint32_t GetFlags() const { return m_flags; }
  void SetFlags(uint32_t flags) { m_flags = flags; }

  // The user's edit: the value is taken, then the grid is told.
  virtual void OnValueChanged(const QString& value) {
    SetValue(value);
    Notify(kValueChanged);
  }
  virtual void OnDropperSelected() { Notify(kDropperSelected); }
  // Draws the value in the rectangle; false leaves it to the grid.
  virtual bool OnDrawItemValue(HDC, const RECT&) { return false; }
  virtual void OnInplaceButtonDown() {}

  // Set by the grid: its window, the item's rectangle in it, its listener.
  QWidget* m_pGrid = nullptr;
  RECT m_rcItem{0, 0, 0, 0};
  std::function<void(PropertyGridItem& item, int code)> m_notify;

protected:
  void Notify(int code) {
    if (m_notify) m_notify(*this, code);
  }

private:
  QString m_caption;
  QString m_value;
  QString m_defaultValue;
  uint32_t m_flags = 0;
};

// An item holding a colour (red in the low byte; -1 none).
class PropertyGridItemColor : public PropertyGridItem {
public:
  PropertyGridItemColor(const QString& caption, COLORREF color) : PropertyGridItem(caption), m_clr(color) {}
  COLORREF GetColor() const { return m_clr; }
  virtual void SetColor(COLORREF color) { m_clr = color; }

protected:
  COLORREF m_clr;
};

}  // namespace xtp
