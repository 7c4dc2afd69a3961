// The colour popup of the command bars, grids and pickers: a grid of
// colours, "色なし" when the style allows no colour, the dropper when the
// style shows it, and "その他の色..." for any colour. It tells its listener
// what was chosen and closes.
#pragma once
#include <QFrame>

#include <cstdint>
#include <functional>

#include "gdi/gdi_types.h"

class QRect;

namespace xtp {

class ColorPopup : public QFrame {
public:
  // Style bits.
  static constexpr uint32_t kNoFill = 0x1;
  static constexpr uint32_t kDropper = 0x1000;

  // current and default: -1 for none.
  ColorPopup(QWidget* parent, uint32_t style, COLORREF current, COLORREF defaultColor);

  uint32_t GetStyle() const { return m_style; }
  COLORREF GetCurrentColor() const { return m_current; }
  COLORREF GetDefaultColor() const { return m_default; }
  // Shows the popup below the rectangle (screen coordinates), or above it
  // when the screen has no room below, within that screen; takes the focus.
  void ShowAt(const QRect& screenRect);

  // What was chosen: a colour, no colour, the dropper. Each closes the popup.
  std::function<void(COLORREF)> onSelected;
  std::function<void()> onNoColor;
  std::function<void()> onDropper;

  // The same choices as a click makes them (and tests).
  void ChooseColor(COLORREF color);
  void ChooseNoColor();
  void ChooseDropper();

  // The colours of the grid, row by row.
  static const COLORREF* StandardColors(int& count);

private:
  uint32_t m_style;
  COLORREF m_current;
  COLORREF m_default;
};

}  // namespace xtp
