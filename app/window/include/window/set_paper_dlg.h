// "用紙設定": the paper of a new document of blank pages (a size from the
// table or a custom one, the orientation, the page count), remembered for the
// rest of the run.
#pragma once
#include <QDialog>

#include <cstdint>
#include <functional>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class CSpinButtonCtrl;

// Millimetres read in inches (the length conversion of the common library).
double MillimetresToInches(double millimetres);

// The choices kept from one OK to the next opening, for the whole run.
struct CPWPaperChoice {
  int32_t orientation = 0;  // 0 portrait, 1 landscape
  int32_t paperIndex = 1;   // row of the paper table; start-up sets it
  int32_t pageCount = 1;
  // The blank-page insertion's last custom size, millimetres (0: none yet).
  double customWidthMm = 0, customHeightMm = 0;
};
CPWPaperChoice& RememberedPaperChoice();

// The paper fields of the blank-paper dialogs: the size box over the paper
// table, width and height with their spinners (editable for the custom size
// only), the orientation and the unit labels, in the unit of the settings.
class CPWPaperSizeFields : public QObject {
public:
  static constexpr int kCustomIndex = 9;
  static constexpr int kPaperCount = 10;
  struct Paper {
    const char* name;
    double width, height;  // millimetres, portrait
  };
  static const Paper kPapers[kPaperCount];

  // The custom size to start from in millimetres; negative for 100 mm each.
  CPWPaperSizeFields(QWidget* parent, int32_t paperIndex, int32_t orientation, double customWidthMm = -1,
                     double customHeightMm = -1);
  // Lays the fields out from a row of a grid on.
  void AddTo(QGridLayout* grid, int row);

  // 7 millimetres, 8 inches (the common library's unit codes).
  int32_t UnitCode() const { return m_unit; }
  int32_t PaperIndex() const { return m_paperIndex; }
  int32_t Orientation() const;
  // The custom size in the fields' unit.
  double CustomWidth() const { return m_customWidth; }
  double CustomHeight() const { return m_customHeight; }
  // Millimetres in the fields' unit and back.
  double FromMillimetres(double mm) const;
  double ToMillimetres(double value) const;
  // Checks width and height on OK: false after showing the refusal (the
  // field selected); an empty text keeps its value when emptyKeeps, else
  // it is refused as no number.
  bool ReadSize(double& width, double& height, const std::function<void(const QString&, QLineEdit*)>& refuse,
                bool emptyKeeps) const;

  QComboBox* sizeBox = nullptr;
  QLineEdit* widthEdit = nullptr;
  QLineEdit* heightEdit = nullptr;
  CSpinButtonCtrl* widthSpin = nullptr;
  CSpinButtonCtrl* heightSpin = nullptr;
  QRadioButton* portrait = nullptr;
  QRadioButton* landscape = nullptr;
  QLabel* units[2] = {nullptr, nullptr};

private:
  void ApplySizeChoice();
  void OnSizeEdited();

  int32_t m_unit = 7;
  int32_t m_paperIndex = 1;
  double m_customWidth = 100, m_customHeight = 100;
  bool m_initialised = false;
};

// The checks of the dialogs' number fields. Empty text: true, value kept.
// Whole numbers refused with the "%d ～ %d" message, decimals with "%.2f".
bool ReadWholeField(QLineEdit* edit, int64_t low, int64_t high, int32_t& value,
                    const std::function<void(const QString&, QLineEdit*)>& refuse);

// The dialogs' spin button beside a number field: whole steps from the
// field's number (or the last position) within low to high, written into it.
CSpinButtonCtrl* PaperSpinner(QWidget* parent, QLineEdit* buddy, int low, int high);

class CSetPaperDlg : public QDialog {
public:
  static constexpr int kCustomIndex = CPWPaperSizeFields::kCustomIndex;

  explicit CSetPaperDlg(QWidget* parent = nullptr);

  // After OK: the size in the unit of the settings (millimetres or inches).
  double Width() const { return m_width; }
  double Height() const { return m_height; }
  int32_t PageCount() const { return m_pageCount; }
  int32_t Orientation() const { return m_fields->Orientation(); }
  int32_t PaperIndex() const { return m_fields->PaperIndex(); }
  int32_t UnitCode() const { return m_fields->UnitCode(); }

  QComboBox* sizeBox() const { return m_fields->sizeBox; }
  QLineEdit* widthEdit() const { return m_fields->widthEdit; }
  QLineEdit* heightEdit() const { return m_fields->heightEdit; }
  CSpinButtonCtrl* widthSpin() const { return m_fields->widthSpin; }
  CSpinButtonCtrl* heightSpin() const { return m_fields->heightSpin; }
  QRadioButton* portraitButton() const { return m_fields->portrait; }
  QRadioButton* landscapeButton() const { return m_fields->landscape; }
  QLineEdit* pageCountEdit() const { return m_pagesEdit; }
  QLabel* unitLabel(int i) const { return m_fields->units[i]; }
  // The refusals on OK (a message box when empty).
  std::function<void(const QString&)> showMessage;

  void accept() override;

private:
  void Refuse(const QString& text, QLineEdit* field);

  CPWPaperSizeFields* m_fields = nullptr;
  double m_width = 0, m_height = 0;
  int32_t m_pageCount = 1;
  QLineEdit* m_pagesEdit = nullptr;
  CSpinButtonCtrl* m_pagesSpin = nullptr;
};
