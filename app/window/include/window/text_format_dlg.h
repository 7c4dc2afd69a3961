// "表示形式入力支援": builds a text or field box's display format from a
// category and its choices, with the box's value shown in the result.
#pragma once
#include <QDialog>

#include "commands/dialog_models.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class CPWStepLengthField;

class CTextFormatDlg : public QDialog {
public:
  // locale: the options' locale; the locale table must be built.
  CTextFormatDlg(const fpdlg::TextFormatModel::Source& source, const icu::UnicodeString& locale,
                 QWidget* parent = nullptr);
  // The format after OK.
  icu::UnicodeString Format() const { return m_model.Format(); }

  QListWidget* categories() const { return m_categories; }
  QListWidget* types() const { return m_types; }
  QListWidget* currencyStyles() const { return m_currencyStyles; }
  QComboBox* currency() const { return m_currency; }
  CPWStepLengthField* decimals() const { return m_decimals; }
  QCheckBox* grouping() const { return m_grouping; }
  QLineEdit* custom() const { return m_custom; }
  QListWidget* samples() const { return m_samples; }
  QLabel* resultLabel() const { return m_result; }
  QLabel* formatLine() const { return m_formatLine; }
  QLabel* description() const { return m_description; }
  QLabel* typeLabel() const { return m_typeLabel; }

private:
  void ShowCategory();
  void ShowPreview();

  fpdlg::TextFormatModel m_model;
  bool m_initialised = false;
  QListWidget* m_categories = nullptr;
  QListWidget* m_types = nullptr;
  QListWidget* m_currencyStyles = nullptr;
  QComboBox* m_currency = nullptr;
  QLabel* m_currencyLabel = nullptr;
  CPWStepLengthField* m_decimals = nullptr;
  QLabel* m_decimalsLabel = nullptr;
  QCheckBox* m_grouping = nullptr;
  QLineEdit* m_custom = nullptr;
  QListWidget* m_samples = nullptr;
  QStackedWidget* m_lists = nullptr;
  QLabel* m_result = nullptr;
  QLabel* m_formatLine = nullptr;
  QLabel* m_description = nullptr;
  QLabel* m_typeLabel = nullptr;
};
