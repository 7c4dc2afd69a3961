// The document commands' small dialogs: number edit, placement and
// position, trimming range, other-pages output and PDF page selection. Each
// shows its request, checks on OK through the rule the scripted set uses
// (commands/dialog_models.h) and writes the answer back into the request.
#pragma once
#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

#include "commands/command_dialogs.h"
#include "commands/dialog_models.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class CPWColorPicker;
class CPWStepLengthField;

namespace Viewkit {
class PDFCtrlDocument;
}

// How a dialog shows a refusal: the seam's message box by default.
using CPWDialogMessage = std::function<void(uint32_t id, const icu::UnicodeString& text)>;

class CPWNumberEditDlg : public QDialog {
public:
  CPWNumberEditDlg(const CPWNumberRequest& request, QWidget* parent = nullptr);
  // The value after OK (a colour: -1 for none).
  double Value() const { return m_value; }

  CPWStepLengthField* field() const { return m_field; }
  CPWColorPicker* picker() const { return m_picker; }
  QLabel* label() const { return m_label; }
  QLabel* unitLabel() const { return m_unit; }

  CPWDialogMessage showMessage;
  void accept() override;

private:
  const CPWNumberRequest& m_request;
  fpdlg::NumberEditModel m_model;
  double m_value = 0.0;
  CPWStepLengthField* m_field = nullptr;
  CPWColorPicker* m_picker = nullptr;
  QLabel* m_label = nullptr;
  QLabel* m_unit = nullptr;
};

// The four fields of the geometry dialogs, their spinners and the check.
class CPWGeometryDlg : public QDialog {
public:
  CPWStepLengthField* field(int i) const { return m_fields[i]; }
  QLabel* unitLabel(int i) const { return m_units[i]; }
  CPWDialogMessage showMessage;
  void accept() override;

protected:
  CPWGeometryDlg(const fpdlg::GeometryModel& model, CPWLengthField* fields, const icu::UnicodeString& unit,
                 QWidget* parent);
  // Rows of the layout: a label, the field and its unit.
  QWidget* MakeRow(int i, const QString& label);
  virtual void StoreExtra() {}

  fpdlg::GeometryModel m_model;
  CPWLengthField* m_target;
  QString m_unitText;
  CPWStepLengthField* m_fields[4]{};
  QLabel* m_units[4]{};
};

// "位置と大きさ": the anchor point, its position and the size.
class CPlacementDlg : public CPWGeometryDlg {
public:
  CPlacementDlg(CPWPlacementRequest& request, QWidget* parent = nullptr);
  QComboBox* anchor() const { return m_anchor; }
  // The anchor code (1..9) of a combo item and back (-1: none).
  static int32_t CodeOfItem(int item);
  static int ItemOfCode(int32_t code);

private:
  void StoreExtra() override;
  CPWPlacementRequest& m_request;
  QComboBox* m_anchor = nullptr;
};

// "位置": the start and end point of a line.
class CPositionDlg : public CPWGeometryDlg {
public:
  CPositionDlg(CPWPositionRequest& request, QWidget* parent = nullptr);
};

// "トリミングの範囲": the edges cut off and the image's own size.
class CTrimingRangeDlg : public CPWGeometryDlg {
public:
  CTrimingRangeDlg(CPWTrimmingRequest& request, QWidget* parent = nullptr);
  QLabel* widthLabel() const { return m_width; }
  QLabel* heightLabel() const { return m_height; }

private:
  QLabel* m_width = nullptr;
  QLabel* m_height = nullptr;
};

// "他ページ出力指定".
class COutPagesDlg : public QDialog {
public:
  COutPagesDlg(CPWOutPagesRequest& request, QWidget* parent = nullptr);
  QRadioButton* choice(int i) const { return m_choices[i]; }
  QLineEdit* area() const { return m_area; }
  CPWDialogMessage showMessage;
  void accept() override;

private:
  int32_t Choice() const;
  void EnableArea();
  CPWOutPagesRequest& m_request;
  QRadioButton* m_choices[3]{};
  QLineEdit* m_area = nullptr;
};

// "ページ選択": a zoomable preview of a PDF file's pages.
class CSelectPdfPageDlg : public QDialog {
public:
  CSelectPdfPageDlg(CPWPdfPageRequest& request, QWidget* parent = nullptr);
  ~CSelectPdfPageDlg() override;
  // False when the file could not be opened (the dialog is then not shown).
  bool IsOpen() const;

  QLineEdit* pageEdit() const { return m_pageEdit; }
  QLabel* pageLabel() const { return m_pageLabel; }
  QSlider* zoom() const { return m_zoom; }
  QCheckBox* fillBackground() const { return m_fill; }
  QPushButton* button(int i) const { return m_buttons[i]; }  // first, previous, next, last
  // The preview as drawn and its scale in pixels per point.
  const QImage& preview() const { return m_image; }
  double previewPixelsPerPoint() const { return m_pixelsPerPoint; }
  int32_t page() const { return m_model.Page(); }

  void accept() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Refresh();
  void ApplyPageEdit();
  CPWPdfPageRequest& m_request;
  std::unique_ptr<Viewkit::PDFCtrlDocument> m_pdf;
  fpdlg::PdfPageChoiceModel m_model;
  QLineEdit* m_pageEdit = nullptr;
  QLabel* m_pageLabel = nullptr;
  QSlider* m_zoom = nullptr;
  QCheckBox* m_fill = nullptr;
  QPushButton* m_buttons[4]{};
  QLabel* m_previewLabel = nullptr;
  QImage m_image;
  double m_pixelsPerPoint = 0.0;
};
