// "パスワード入力": one password, typed masked, under a prompt.
#pragma once
#include <QDialog>

#include <unicode/unistr.h>

class QLabel;
class QLineEdit;

class CPasswordDlg : public QDialog {
public:
  explicit CPasswordDlg(QWidget* parent = nullptr);
  // Empty: the dialog's own prompt.
  void SetPrompt(const icu::UnicodeString& prompt);
  icu::UnicodeString GetPassword() const { return m_password; }
  QLineEdit* edit() const { return m_edit; }
  QLabel* prompt() const { return m_prompt; }
  void accept() override;

private:
  QLabel* m_prompt;
  QLineEdit* m_edit;
  icu::UnicodeString m_password;
};

// The window mode's password question: the dialog under the prompt; false
// when cancelled. Tests may answer in its place.
bool AskPasswordWithDialog(QWidget* parent, const icu::UnicodeString& prompt, icu::UnicodeString& password);
