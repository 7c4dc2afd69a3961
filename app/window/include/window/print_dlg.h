// The print dialog ("印刷") and its setup form ("印刷設定"): the queue, the
// range and copies (print form) or the paper and orientation (setup form),
// and the program's print options with the two edge corrections.
#pragma once
#include <QAbstractSpinBox>
#include <QDialog>

#include <functional>

#include "commands/command_dialogs.h"
#include "pageview/view_printing.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// An edit with a spinner whose steps follow the field's unit (a tenth of a
// millimetre or a hundredth of an inch), clamped into its limits; or steps
// that a dialog's rule makes of the text.
class CPWStepLengthField : public QAbstractSpinBox {
public:
  using Stepper = std::function<icu::UnicodeString(const icu::UnicodeString& text, int32_t step)>;
  CPWStepLengthField(const pwprintfield::Unit& unit, QWidget* parent = nullptr);
  CPWStepLengthField(Stepper stepper, QWidget* parent = nullptr);
  void stepBy(int steps) override;
  QLineEdit* edit() const { return lineEdit(); }
  // True when the text is a length within the unit's limits; else the
  // message is shown (by show, or in a message box) and the field takes
  // the focus with its text selected.
  bool CheckValue(const std::function<void(const QString&)>& show);
  QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }

protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
  pwprintfield::Unit m_unit;
  Stepper m_stepper;
};

class CPWPrintDlg : public QDialog {
public:
  CPWPrintDlg(CPWPrintRequest& request, QWidget* parent = nullptr);

  // Button 1292: the header and footer settings, the dialog staying open.
  std::function<void()> onHeaderFooter;
  // The message a refused correction shows (tests read it).
  std::function<void(const QString&)> showMessage;

  // The controls, by their roles.
  QComboBox* printer() const { return m_printer; }
  QCheckBox* objectsOnly() const { return m_objectsOnly; }
  QCheckBox* annotations() const { return m_annotations; }
  QCheckBox* fitToPaper() const { return m_fit; }
  QCheckBox* layers() const { return m_layers; }
  QCheckBox* header() const { return m_header; }
  QCheckBox* footer() const { return m_footer; }
  CPWStepLengthField* offsetLeft() const { return m_left; }
  CPWStepLengthField* offsetTop() const { return m_top; }
  QRadioButton* rangeAll() const { return m_all; }
  QRadioButton* rangeCurrent() const { return m_current; }
  QRadioButton* rangePages() const { return m_pages; }
  QSpinBox* fromPage() const { return m_from; }
  QSpinBox* toPage() const { return m_to; }
  QSpinBox* copies() const { return m_copies; }
  QComboBox* paperSize() const { return m_paper; }
  QPushButton* headerFooterButton() const { return m_hfButton; }

  void accept() override;

private:
  void ApplyFit();
  bool CheckOffset(CPWStepLengthField* field);

  CPWPrintRequest& m_request;
  pwprintfield::Unit m_unit;
  QComboBox* m_printer = nullptr;
  QComboBox* m_paper = nullptr;
  QRadioButton* m_portrait = nullptr;
  QRadioButton* m_landscape = nullptr;
  QRadioButton* m_all = nullptr;
  QRadioButton* m_current = nullptr;
  QRadioButton* m_pages = nullptr;
  QSpinBox* m_from = nullptr;
  QSpinBox* m_to = nullptr;
  QSpinBox* m_copies = nullptr;
  QCheckBox* m_objectsOnly = nullptr;
  QCheckBox* m_annotations = nullptr;
  QCheckBox* m_fit = nullptr;
  QCheckBox* m_layers = nullptr;
  QCheckBox* m_header = nullptr;
  QCheckBox* m_footer = nullptr;
  CPWStepLengthField* m_left = nullptr;
  CPWStepLengthField* m_top = nullptr;
  QLabel* m_leftLabel = nullptr;
  QLabel* m_topLabel = nullptr;
  QLabel* m_leftUnit = nullptr;
  QLabel* m_topUnit = nullptr;
  QPushButton* m_hfButton = nullptr;
};
