// The save dialog of the PDF output and of "save as": the file chooser with
// the output options below it (page range, objects only, show afterwards,
// header and footer, PDF settings) and, when saving as, the file type and
// the password of the edit information.
#pragma once
#include <QAbstractSpinBox>
#include <QDialog>

#include <functional>

#include "commands/command_dialogs.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// A page number edit with a spinner: the text is taken as typed (its
// leading digits), a step asks onStep, which decides what is shown.
class CPWPageStepField : public QAbstractSpinBox {
public:
  explicit CPWPageStepField(QWidget* parent = nullptr);
  void stepBy(int steps) override;
  QLineEdit* edit() const { return lineEdit(); }
  QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
  std::function<void(int steps)> onStep;
  // The largest number the field takes: it is made wide enough to show it whole.
  void SetLargest(int largest);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
  int m_largest = 99999;
};

class CPWPdfOutSaveAsFileDlg : public QDialog {
public:
  // Save-as mode is the request's showPassword; suiteLink: the suite tool's
  // link is active, so the PDF is never shown afterwards.
  CPWPdfOutSaveAsFileDlg(CPWSaveDialogRequest& request, bool suiteLink, QWidget* parent = nullptr);

  // Button 1293 (header and footer settings) and button 20143 (PDF settings):
  // the dialog stays open.
  std::function<void()> onHeaderFooter;
  std::function<void()> onPdfSettings;

  // The file type, 1-based as in the filter list; setting it is choosing it.
  int FileType() const { return m_fileType; }
  void SetFileType(int type);
  // The name in the chooser's name field.
  QString FileName() const;
  void SetFileName(const QString& name);

  QFileDialog* chooser() const { return m_files; }
  QCheckBox* objectsOnly() const { return m_objectsOnly; }
  QCheckBox* showAfter() const { return m_showAfter; }
  QCheckBox* layers() const { return m_layers; }
  QCheckBox* header() const { return m_header; }
  QCheckBox* footer() const { return m_footer; }
  QRadioButton* rangeAll() const { return m_all; }
  QRadioButton* rangeCurrent() const { return m_current; }
  QRadioButton* rangePages() const { return m_pages; }
  CPWPageStepField* fromField() const { return m_from; }
  CPWPageStepField* toField() const { return m_to; }
  QLineEdit* password() const { return m_password; }
  QLabel* passwordLabel() const { return m_passwordLabel; }
  QPushButton* pdfSettingsButton() const { return m_pdfSettings; }
  QPushButton* headerFooterButton() const { return m_hfButton; }

  // The options as the dialog holds them now.
  const CPWOutputOptions& Options() const { return m_options; }

  // Takes the chosen file: the request gets the path, the file type, the
  // options and the password.
  void accept() override;

private:
  void ApplyEnableRule();
  void SetRangeMode(int mode);
  void EnableRangeControls(bool on);
  void StepFrom(int steps);
  void StepTo(int steps);
  void ShowNumber(CPWPageStepField* field, int value);
  bool eventFilter(QObject* watched, QEvent* event) override;
  QString Extension(int type) const;

  CPWSaveDialogRequest& m_request;
  CPWOutputOptions m_options;
  bool m_saveAs;
  bool m_suiteLink;
  int m_fileType = 1;
  int m_firstPage = 1;
  int m_pageCount = 1;
  QFileDialog* m_files = nullptr;
  QCheckBox* m_objectsOnly = nullptr;
  QCheckBox* m_showAfter = nullptr;
  QCheckBox* m_layers = nullptr;
  QCheckBox* m_header = nullptr;
  QCheckBox* m_footer = nullptr;
  QRadioButton* m_all = nullptr;
  QRadioButton* m_current = nullptr;
  QRadioButton* m_pages = nullptr;
  CPWPageStepField* m_from = nullptr;
  CPWPageStepField* m_to = nullptr;
  QLabel* m_fromLabel = nullptr;
  QLabel* m_toLabel = nullptr;
  QLineEdit* m_password = nullptr;
  QLabel* m_passwordLabel = nullptr;
  QPushButton* m_pdfSettings = nullptr;
  QPushButton* m_hfButton = nullptr;
};
