/*
 * Runs a modal message box and returns the clicked standard button, deriving the icon from the
 * button set when the caller passes NoIcon.
 */
#include "window/message_box.h"

namespace pwwindow {

QMessageBox::Icon MessageBoxIcon(QMessageBox::StandardButtons buttons) {
  // Either button is enough: Yes | Cancel gives Question, Ok | Cancel gives Warning.
  return buttons & (QMessageBox::Yes | QMessageBox::No) ? QMessageBox::Question : QMessageBox::Warning;
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons, QMessageBox::Icon icon,
                                           QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon == QMessageBox::NoIcon ? MessageBoxIcon(buttons) : icon, title, text, buttons, parent);
  // With NoButton, Qt picks the default itself.
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  // Callers can get Cancel here even if buttons did not include it.
  if (box.exec() == -1) return QMessageBox::Cancel;
  return box.standardButton(box.clickedButton());
}

}  // namespace pwwindow
