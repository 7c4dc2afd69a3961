// "ヘッダー/フッター設定": for the header and the footer, a text in three
// parts with placeholder codes, their positions, font, size and colour, the
// title the title code stands for, ready-made arrangements and a preview.
#pragma once
#include <QDialog>

#include "commands/header_footer_dialog.h"
#include "commands/header_footer_presets.h"
#include "document/print_settings.h"
#include "pageview/view_printing.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CPWStepLengthField;

class CHeaderFooterSettingDlg : public QDialog {
public:
  explicit CHeaderFooterSettingDlg(const CPWHeaderFooterSettings& settings, QWidget* parent = nullptr);

  const CPWHeaderFooterSettings& Settings() const { return m_settings; }
  const CPWHeaderFooterPresets& Presets() const { return m_presets; }
  int32_t Side() const { return m_side; }

  QRadioButton* headerButton() const { return m_sideButtons[0]; }
  QRadioButton* footerButton() const { return m_sideButtons[1]; }
  QLineEdit* titleEdit() const { return m_title; }
  QLineEdit* partEdit(int i) const { return m_parts[i]; }
  QComboBox* presetBox() const { return m_presetBox; }
  QComboBox* sizeBox() const { return m_size; }
  QPushButton* codeButton(int i) const { return m_codes[i]; }
  QLabel* preview(int side, int part) const { return m_previews[side][part]; }
  QLabel* unitLabel(int i) const { return m_units[i]; }
  CPWStepLengthField* positionField(int i) const { return m_positions[i]; }
  std::function<void(const QString&)> showMessage;

  void accept() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LoadSide(int32_t side);
  void StoreSide();
  bool CheckPositions();
  void FillPresetBox();
  void ApplyPreset(int32_t index);
  void UpdatePreviews(int32_t side);
  void SwitchSide(int32_t side);

  CPWHeaderFooterSettings m_settings;
  CPWHeaderFooterPresets m_presets;
  pwprintfield::Unit m_unit;
  int32_t m_side = 0;
  bool m_loading = false;
  QRadioButton* m_sideButtons[2] = {nullptr, nullptr};
  QLineEdit* m_title = nullptr;
  QLineEdit* m_parts[3] = {nullptr, nullptr, nullptr};
  QLineEdit* m_target = nullptr;
  CPWStepLengthField* m_positions[4] = {nullptr, nullptr, nullptr, nullptr};
  QLabel* m_units[4] = {nullptr, nullptr, nullptr, nullptr};
  QComboBox* m_font = nullptr;
  QComboBox* m_size = nullptr;
  QPushButton* m_color = nullptr;
  int32_t m_colorValue = 0;
  QComboBox* m_presetBox = nullptr;
  QPushButton* m_codes[7] = {};
  QLabel* m_previews[2][3] = {};
};

// The dialog as the document command runs it.
class CPWFrameHeaderFooterDialog : public CPWHeaderFooterDialog {
public:
  explicit CPWFrameHeaderFooterDialog(QWidget* parent) : m_parent(parent) {}
  bool DoModal(CPWHeaderFooterSettings& settings) override;

private:
  QWidget* m_parent;
};
