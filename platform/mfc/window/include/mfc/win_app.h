// The window application: the one QApplication of a window run, made only
// when a window system can be reached, and the message pump of long steps.
#pragma once
#include <functional>
#include <memory>
#include <string>

class QApplication;
class QCoreApplication;

namespace mfcwin {

// The window system a start would use: the Qt platform asked for
// (QT_QPA_PLATFORM), else the Wayland or X display named by the
// environment; empty when nothing names one.
std::string DisplayName();

// Makes the QApplication, given only the program's name (no switch of the
// command line reaches Qt). When no window system is named, or the one named
// cannot be opened, noDisplay is told which one was tried; a failure inside
// Qt then ends the process with exitStatus (Qt cannot go on from there).
// Null when there is no display.
std::unique_ptr<QApplication> CreateApplication(const std::string& programName, int exitStatus,
                                                const std::function<void(const std::string& display)>& noDisplay);

// Before the QApplication is made: the dates and sizes Qt formats itself
// (the file dialogs') are Japanese, whatever the session's locale.
void UseJapaneseFormatsInQt();

// Gives Qt's own texts (the standard buttons, the file dialog) in Japanese,
// as the program's are: Qt's translations of the system, kept by the
// application. False when they are not installed (Qt's texts stay English).
bool InstallQtTranslations(QCoreApplication& app);

// Tends every file dialog of Qt's own: sizes its columns (size, type, date)
// to the values they show, once a folder is read, the name taking the rest
// of the width (their widths were measured for English texts); and a name
// typed in its name box, a full path included, is what Return opens or
// saves, whatever entries beside it the typing passed over. Called once,
// after the QApplication is made.
void WatchFileDialogs(QCoreApplication& app);

// Handles the events waiting now, without waiting for more (long steps call
// it between their parts). False once the application is quitting.
bool PumpWaitingMessages();

}  // namespace mfcwin
