// Seams for tests and hosts: the clock the DOS-style calls read, and the letters
// that count as real drives (none on Linux).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace miscfuncs {

struct LocalMoment {
  int year, month, day;  // month 1-12
  int weekday;           // 0 = Sunday
  int hour, minute, second, millisecond;
};

// An empty function restores the system clock.
void setLocalClock(std::function<LocalMoment()> clock);

// Bit n set: letter A + n is a real drive that mounts skip; in the second mask, a
// removable one (a floppy drive the disk-access module reaches).
void setRealDrives(uint32_t mask, uint32_t removable = 0);
bool isRemovableDrive(int index);

// The disk-access module's file (absolute); empty: Volaccess.so in the framework's folder.
void setVolaccessPath(const std::string& path);

// Writes the initial folders of a new virtual disk (the converter engine's part, on the
// drive "X:"); 0 lets the creation go on. Without one, creation fails with 1, as with
// an engine that offers no folders.
void setInitialFolderWriter(std::function<int(const uint8_t* binInfo, const char* drive)> writer);

// The text of a dialog's control, for the decimal dialog fields: the window layer (or a
// test) sets and reads it. Without one, setting shows nothing and reading finds no number.
struct DialogTextHost {
  std::function<void(void* dialog, int control, const std::string& text)> set;
  std::function<std::optional<std::string>(void* dialog, int control)> get;
};
void setDialogTextHost(DialogTextHost host);

// The person in front of the framework's message box: given the text and the type, the
// identifier of the button pressed; 2 (or any button the box lacks) is Escape. Without
// one the box is answered as Escape would (a box Escape cannot close: Abort).
void setMessageBoxAnswer(std::function<int(const std::string& text, int style)> answer);
int askMessageBox(const std::string& text, int style);

}  // namespace miscfuncs

namespace miscfuncs {

// The status line of the application window: send shows a text (null clears) and gives
// the window's answer, current reads the text shown. Without one there is no window.
struct StatusLineHost {
  std::function<int(const char* text)> send;
  std::function<std::string()> current;
};
void setStatusLineHost(StatusLineHost host);

}  // namespace miscfuncs

namespace miscfuncs {

// An engine's conversion list (mode 1 its source side, 0 its target side): records of
// three units ended by a zero record; empty when the engine offers none. Stands in for
// the engine manager's call; setting it drops every cached engine table.
void setEngineConvLists(std::function<std::vector<uint16_t>(int engine, int mode)> lists);

}  // namespace miscfuncs

namespace miscfuncs {

// The detector module's file (absolute); empty: Typesniff.so in the framework's folder.
void setDetectorPath(const std::string& path);

}  // namespace miscfuncs

namespace miscfuncs {

// The folder engines are installed in (absolute, with or without a trailing "/"); empty:
// this library's folder. Its "ENGINES.LST" names the engine files, one base name a line.
void setEngineFolder(const std::string& folder);

// Combo boxes of the window layer: add appends an item; metrics gives the selection
// field's height, the item height and the item count; setHeight sets the box's height.
struct ComboHost {
  std::function<void(void* combo, const std::string& text)> add;
  std::function<void(void* combo, int& fieldHeight, int& itemHeight, int& count)> metrics;
  std::function<void(void* combo, int height)> setHeight;
};
void setComboHost(ComboHost host);

}  // namespace miscfuncs

namespace miscfuncs {

// Windows of the window layer: send delivers a message (reports, help requests) and gives
// its result; title reads a window's title. Without one nothing is delivered (result 0). A host
// leaves out what it does not serve.
struct WindowHost {
  std::function<intptr_t(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)> send{};
  std::function<std::string(void* window)> title{};
  // Sets a window's procedure and gives the one it had (null: no such window).
  std::function<void*(void* window, void* procedure)> replaceProcedure{};
  // A window's client rectangle: left, top, right, bottom; false when there is none.
  std::function<bool(void* window, int rect[4])> clientRect{};
  // The thread's active window (null: none).
  std::function<void*()> active{};
  // Discards the thread's waiting mouse and key messages and dispatches one waiting paint.
  std::function<void()> updateScreen{};
};
void setWindowHost(WindowHost host);
intptr_t sendWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
std::string windowTitle(void* window);
bool windowClientRect(void* window, int rect[4]);
void* activeWindow();
void updateScreen();

// Milliseconds of the tick clock; an empty function restores the system's.
void setTickClock(std::function<uint32_t()> ticks);
uint32_t tickCount();

// The progress panel as the window layer shows it.
struct PanelView {
  bool shown = false;  // the dialog exists and is visible
  bool systemModal = false, abortButton = false, waitAnimation = false;
  std::string title, status, document, counter, freeSpace;
  int bar = -1;  // hundredths of a percent drawn, -1 hidden
};
struct PanelHost {
  std::function<void(const PanelView&)> show;  // after every change while the record lives
  std::function<bool()> active;                // the panel is the active window
  std::function<bool()> messageWaiting;        // a message for the panel waits
  std::function<void()> pump;                  // delivers waiting messages (Abort: pressPanelAbort)
};
void setPanelHost(PanelHost host);
// The panel's Abort button.
void pressPanelAbort();

}  // namespace miscfuncs

namespace miscfuncs {

// The file of an outside module the framework loads by name ("Panelkit.so",
// "Convpipe.so", "Confirmpane.so", "Unlha32.so"): an absolute path, or empty for the
// file of that name in this library's folder.
void setOutsideModulePath(const std::string& name, const std::string& path);

}  // namespace miscfuncs

namespace miscfuncs {

// The host program's folder (absolute, native), where "CNVTBL", "SPROP" and the engines'
// ini files lie; empty: the running program's own folder.
void setHostProgramFolder(const std::string& folder);
std::string hostProgramFolder();

}  // namespace miscfuncs
