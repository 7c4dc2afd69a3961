/*
 * Asks for a password in a modal dialog and hands it back as an ICU string. AskPasswordWithDialog
 * runs the whole exchange: it sets the prompt, waits for the dialog and fetches the text that
 * accept() kept.
 */
#include "window/password_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "view/qt_text.h"

CPasswordDlg::CPasswordDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("パスワード入力"));
  auto* layout = new QVBoxLayout(this);
  m_prompt = new QLabel(QString::fromUtf8("このPDFファイルは保護されています。 パスワードを入力してください。\n"
                                          "　（編集パスワードがかかっている場合はそれを入力してください）"),
                        this);
  m_prompt->setWordWrap(true);
  layout->addWidget(m_prompt);
  auto* label = new QLabel(QString::fromUtf8("パスワード(&U):"), this);
  m_edit = new QLineEdit(this);
  m_edit->setEchoMode(QLineEdit::Password);
  label->setBuddy(m_edit);
  layout->addWidget(label);
  layout->addWidget(m_edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  m_edit->setFocus();
}

// An empty prompt leaves the default text from the constructor in place.
void CPasswordDlg::SetPrompt(const icu::UnicodeString& prompt) {
  if (!prompt.isEmpty()) m_prompt->setText(pwwindow::ToQString(prompt));
}

// The text is stored before the base call ends the dialog, so GetPassword has it once exec()
// returns.
void CPasswordDlg::accept() {
  m_password = pwwindow::FromQString(m_edit->text());
  QDialog::accept();
}

// On Cancel the result is false and password is not touched. OK with an empty box returns true and
// an empty password.
bool AskPasswordWithDialog(QWidget* parent, const icu::UnicodeString& prompt, icu::UnicodeString& password) {
  CPasswordDlg dialog(parent);
  dialog.SetPrompt(prompt);
  if (dialog.exec() != QDialog::Accepted) return false;
  password = dialog.GetPassword();
  return true;
}
