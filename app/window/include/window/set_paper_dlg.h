// "用紙設定": the paper of a new document of blank pages (a size from the
// table or a custom one, the orientation, the page count), remembered for the
// rest of the run.
#pragma once
#include <QDialog>

#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// Millimetres read in inches (the length conversion of the common library).
double MillimetresToInches(double millimetres);

// The choices kept from one OK to the next opening, for the whole run.
struct CPWPaperChoice {
  int32_t orientation = 0;  // 0 portrait, 1 landscape
  int32_t paperIndex = 1;   // row of the paper table; start-up sets it
  int32_t pageCount = 1;
};
CPWPaperChoice& RememberedPaperChoice();

class CSetPaperDlg : public QDialog {
public:
  static constexpr int kCustomIndex = 9;
  static constexpr int kPaperCount = 10;
  struct Paper {
    const char* name;
    double width, height;  // millimetres, portrait
  };
  static const Paper kPapers[kPaperCount];

  explicit CSetPaperDlg(QWidget* parent = nullptr);

  // After OK: the size in the unit of the settings (millimetres or inches).
  double Width() const { return m_width; }
  double Height() const { return m_height; }
  int32_t PageCount() const { return m_pageCount; }
  int32_t Orientation() const { return m_orientation; }
  int32_t PaperIndex() const { return m_paperIndex; }
  // 7 millimetres, 8 inches (the common library's unit codes).
  int32_t UnitCode() const { return m_unit; }

  QComboBox* sizeBox() const { return m_size; }
  QLineEdit* widthEdit() const { return m_widthEdit; }
  QLineEdit* heightEdit() const { return m_heightEdit; }
  QSpinBox* widthSpin() const { return m_widthSpin; }
  QSpinBox* heightSpin() const { return m_heightSpin; }
  QRadioButton* portraitButton() const { return m_portrait; }
  QRadioButton* landscapeButton() const { return m_landscape; }
  QLineEdit* pageCountEdit() const { return m_pagesEdit; }
  QLabel* unitLabel(int i) const { return m_units[i]; }
  // The refusals on OK (a message box when empty).
  std::function<void(const QString&)> showMessage;

  void accept() override;

private:
  void ApplySizeChoice();
  void OnSizeEdited();
  // Millimetres in the dialog's unit.
  double FromMillimetres(double mm) const;
  void Refuse(const QString& text, QLineEdit* field);

  int32_t m_unit = 7;
  double m_customWidth = 100, m_customHeight = 100;
  double m_width = 0, m_height = 0;
  int32_t m_pageCount = 1, m_orientation = 0, m_paperIndex = 1;
  bool m_initialised = false;
  QComboBox* m_size = nullptr;
  QLineEdit* m_widthEdit = nullptr;
  QLineEdit* m_heightEdit = nullptr;
  QSpinBox* m_widthSpin = nullptr;
  QSpinBox* m_heightSpin = nullptr;
  QRadioButton* m_portrait = nullptr;
  QRadioButton* m_landscape = nullptr;
  QLineEdit* m_pagesEdit = nullptr;
  QSpinBox* m_pagesSpin = nullptr;
  QLabel* m_units[2] = {nullptr, nullptr};
};
