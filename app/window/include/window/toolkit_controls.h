// The program's small controls over the command bars and grids: the colour
// item of the property pane with its popup, the colour picker button of the
// dialogs, the close button of the command bars, and the tool bar's edit and
// combo boxes that sit three pixels lower than their base.
#pragma once
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <cstdint>
#include <functional>

#include "xtp/color_popup.h"
#include "xtp/property_grid_item.h"

class CUXPropertyGridItemColor;

// The popup of a colour item: what it chooses goes back to that item.
class CCustomItemColorPopup : public xtp::ColorPopup {
public:
  CCustomItemColorPopup(CUXPropertyGridItemColor& item, QWidget* parent, uint32_t style, COLORREF current,
                        COLORREF defaultColor);
};

class CUXPropertyGridItemColor : public xtp::PropertyGridItemColor {
public:
  // The popup's own style bits, added to the item's.
  static constexpr uint32_t kFixedPopupStyle = 0x26;
  // How far the popup's left edge sits from the item's right edge.
  static constexpr int kPopupWidth = 158;

  // caption: a resource id; style: 0x1 allows no colour, 0x1000 shows the dropper.
  CUXPropertyGridItemColor(uint32_t captionId, COLORREF color, uint32_t popupStyle);
  ~CUXPropertyGridItemColor() override;

  void SetColor(COLORREF color) override;
  void SetValue(const QString& text) override;
  bool OnDrawItemValue(HDC dc, const RECT& rc) override;
  void OnInplaceButtonDown() override;

  // "色なし" for -1, else six upper-case hex digits, red first.
  static QString ColorToText(COLORREF color);
  // "色なし" and "" give -1 (while the item may be edited or have no
  // colour); else the hex digits up to the first other character, RRGGBB.
  COLORREF TextToColor(const QString& text) const;

  uint32_t GetPopupStyle() const { return m_nPopupStyle; }
  // The popup opened last, while it is open.
  CCustomItemColorPopup* GetPopup() const { return m_popup; }

private:
  uint32_t m_nPopupStyle;
  QPointer<CCustomItemColorPopup> m_popup;
};

// A dialog's colour button. Until a colour is chosen (and after "色なし")
// it holds white and shows its text in place of a swatch.
class CPWColorPicker : public QToolButton {
public:
  // Notifications to the owner: a colour was chosen (both, in this order)
  // and no colour was chosen.
  static constexpr int kColorSelectEnd = 10027;
  static constexpr int kColorSelected = 10028;
  static constexpr int kColorNone = 10030;

  explicit CPWColorPicker(QWidget* parent = nullptr);

  void SetColor(COLORREF color);
  COLORREF GetColor() const { return m_clr; }
  void SetDefaultColor(COLORREF color) { m_clrDefault = color; }
  COLORREF GetDefaultColor() const { return m_clrDefault; }
  void SetPopupStyle(uint32_t style) { m_nPopupStyle = style; }
  bool IsShowingText() const { return m_bShowText; }

  // The popup's answers and the button's press.
  void OnColorSelected(COLORREF color);
  void OnNoColor();
  xtp::ColorPopup* OpenPopup();

  // The owner hears the notification codes.
  std::function<void(int code)> m_notify;

private:
  void UpdateFace();
  COLORREF m_clr = 0xFFFFFF;
  COLORREF m_clrDefault = 0;
  uint32_t m_nPopupStyle = 0;
  bool m_bShowText = true;
};

// The command bars' button that closes the active document: 16 x 16 at any
// resolution, a cross in the bar's text colour.
class CUXControlCloseButton : public QToolButton {
public:
  explicit CUXControlCloseButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(16, 16); }
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The point size, in tenths, that keeps the cross's pixel size: 8 points at 96 dpi.
  static int GlyphPointSizeTenths(int dpi);
  // Asks the main window to close the active document (command 57602).
  void OnExecute();
  // The cross as drawn for a device of that resolution.
  QImage PaintCross(int dpi) const;

protected:
  void paintEvent(QPaintEvent* event) override;
};

// Tool bar fields three pixels lower than the toolkit's.
class CUXVistaControlEdit : public QLineEdit {
public:
  using QLineEdit::QLineEdit;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
};
class CUXVistaControlComboBox : public QComboBox {
public:
  using QComboBox::QComboBox;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
};
class CUXVistaControlFontComboBox : public CUXVistaControlComboBox {
public:
  using CUXVistaControlComboBox::CUXVistaControlComboBox;
};
class CUXVistaControlSizeComboBox : public CUXVistaControlComboBox {
public:
  using CUXVistaControlComboBox::CUXVistaControlComboBox;
};
