// The window's message boxes. A box given no icon takes the one the
// application framework gives a box of its buttons: the exclamation mark for
// OK and OK/Cancel, the question mark for Yes/No and Yes/No/Cancel.
#pragma once
#include <QMessageBox>

namespace pwwindow {

QMessageBox::Icon MessageBoxIcon(QMessageBox::StandardButtons buttons);

// Shows the box (modal) and answers the button pressed.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::Icon icon = QMessageBox::NoIcon,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

}  // namespace pwwindow
