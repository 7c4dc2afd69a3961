// The version box: the product picture, the version, the copyright line and
// the notices of the libraries the program runs on.
#pragma once
#include <QDialog>

#include <string>

#include <unicode/unistr.h>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class CAboutDlg : public QDialog {
public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  icu::UnicodeString m_strVersion;
  icu::UnicodeString m_strCopyright;
  // Paragraphs separated by an empty line (CR LF).
  icu::UnicodeString m_strNotices;

  QLabel* GetPicture() const { return m_picture; }
  QPushButton* GetOkButton() const { return m_ok; }
  QPlainTextEdit* GetNoticesEdit() const { return m_notices; }
  QLabel* GetVersionLabel() const { return m_version; }

  // The notices text: every library's notice, then the trademark notes.
  static icu::UnicodeString BuildNotices();
  // The notice of a shared library by its file name ("libpng16.so.16");
  // empty for one the table does not know.
  static icu::UnicodeString NoticeOfLibrary(const std::string& soname);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void PlaceControls();

  QLabel* m_picture = nullptr;
  QLabel* m_version = nullptr;
  QLabel* m_copyright = nullptr;
  QPlainTextEdit* m_notices = nullptr;
  QPushButton* m_ok = nullptr;
};
