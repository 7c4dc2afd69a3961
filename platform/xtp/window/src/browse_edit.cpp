/*
 * Joins a line edit and a browse button into one widget that takes a path by typing or from a file
 * chooser. The filter is stored as given and converted on each browse, and the edit's text serves
 * as the chooser's starting path.
 */
#include "xtp/browse_edit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStringList>
#include <QToolButton>

CXTBrowseEdit::CXTBrowseEdit(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  m_edit = new QLineEdit(this);
  m_button = new QToolButton(this);
  m_button->setText(QStringLiteral("..."));
  m_button->setFocusPolicy(Qt::TabFocus);
  layout->addWidget(m_edit, 1);
  layout->addWidget(m_button);
  setFocusProxy(m_edit);
  connect(m_button, &QToolButton::clicked, this, [this] { OnBrowse(); });
}

void CXTBrowseEdit::SetDlgOpenFile(bool open, const QString& filter) {
  m_open = open;
  m_filter = filter;
}

QString CXTBrowseEdit::GetWindowText() const { return m_edit->text(); }

void CXTBrowseEdit::SetWindowText(const QString& text) { m_edit->setText(text); }

// Walks the parts in pairs of description and patterns, skipping pairs with an empty description,
// such as those left by the closing bars. "Text (*.txt)|*.txt;*.log|All|*.*||" becomes "Text
// (*.txt *.log);;All (*.*)".
QString CXTBrowseEdit::ChooserFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList entries;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) continue;
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // The description already names its patterns in brackets.
    QString description = parts[i];
    const int open = description.indexOf(QLatin1Char('('));
    // A bracket at the very start is kept, since cutting there would leave no description.
    if (open > 0) description = description.left(open).trimmed();
    entries << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

void CXTBrowseEdit::OnBrowse() {
  const QString filter = ChooserFilter(m_filter);
  QString path;
  if (m_chooseFile)
    path = m_chooseFile(filter);
  else if (m_open)
    path = QFileDialog::getOpenFileName(this, QString(), m_edit->text(), filter);
  else
    path = QFileDialog::getSaveFileName(this, QString(), m_edit->text(), filter);
  // An empty path means the user cancelled, so the old text stays.
  if (!path.isEmpty()) m_edit->setText(path);
}
