// An edit with a browse button that opens a file chooser. The filter is
// given in the dialogs' "description|patterns|...|" form.
#pragma once
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

class CXTBrowseEdit : public QWidget {
public:
  explicit CXTBrowseEdit(QWidget* parent = nullptr);

  // The button opens a file to open, with the filter.
  void SetDlgOpenFile(bool open, const QString& filter);
  QLineEdit* Edit() const { return m_edit; }
  QToolButton* BrowseButton() const { return m_button; }
  QString GetWindowText() const;
  void SetWindowText(const QString& text);
  // The filter in the file chooser's form ("description (patterns);;...").
  static QString ChooserFilter(const QString& filter);

  // Stands in for the file chooser (tests): the chosen path, empty to cancel.
  std::function<QString(const QString& filter)> m_chooseFile;

private:
  void OnBrowse();
  QLineEdit* m_edit = nullptr;
  QToolButton* m_button = nullptr;
  QString m_filter;
  bool m_open = true;
};
