// The program's font dialog: face, style, size and effects of a font
// description, with a colour picker (control 1178) in place of a colour
// box. The size is kept in tenths of a point, as typed or chosen.
#pragma once
#include <QDialog>

#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_font.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class CPWColorPicker;

namespace pwwindow {
// The installed faces as the font service lists them, sorted, without the
// vertical "@" variants.
std::vector<icu::UnicodeString> FontFaceNames();
}  // namespace pwwindow

class CPWFontDlg : public QDialog {
public:
  static constexpr int kColorPickerId = 1178;

  // font: height in pixels of a device of dpi pixels per inch (negative for
  // the em height, as a font description gives it); color 0x00BBGGRR.
  CPWFontDlg(const LOGFONTW& font, double dpi, COLORREF color, QWidget* parent = nullptr);

  // What was chosen (after OK): the size in tenths of a point; weight 700
  // for the bold styles, 400 otherwise.
  int GetSize() const { return m_sizeTenths; }
  LONG GetWeight() const;
  bool IsItalic() const;
  bool IsUnderline() const;
  bool IsStrikeOut() const;
  icu::UnicodeString GetFaceName() const;
  COLORREF GetColor() const;

  // Tenths of a point of a size text ("10.5"); 0 for text that is no size
  // from 1 to 1638 points.
  static int ParseSizeTenths(const QString& text);
  // The size in tenths of a point a font description's height gives at
  // that resolution, to the nearest half point.
  static int HeightToTenths(LONG height, double dpi);

  QComboBox* FaceBox() const { return m_face; }
  QComboBox* StyleBox() const { return m_style; }
  QComboBox* SizeBox() const { return m_size; }
  QCheckBox* StrikeOutBox() const { return m_strikeOut; }
  QCheckBox* UnderlineBox() const { return m_underline; }
  CPWColorPicker* ColorPicker() const { return m_color; }
  QDialogButtonBox* Buttons() const { return m_buttons; }

  void accept() override;

private:
  void OnSizeEdited();

  QComboBox* m_face = nullptr;
  QComboBox* m_style = nullptr;
  QComboBox* m_size = nullptr;
  QCheckBox* m_strikeOut = nullptr;
  QCheckBox* m_underline = nullptr;
  CPWColorPicker* m_color = nullptr;
  QDialogButtonBox* m_buttons = nullptr;
  int m_sizeTenths = 0;
};
