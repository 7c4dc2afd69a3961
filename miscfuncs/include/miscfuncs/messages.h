// The framework's message box, its error codes with their texts and the host's
// status line. Texts are Shift_JIS.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern "C" {

// Button identifiers: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No,
// 10 Overwrite, 11 Append. Type bits: 0x0F buttons, 0xF0 icon, 0x0F00 default button,
// 0x1000 system modal. Returns the pressed button, or -1 when no box can be shown.
int32_t LwMessageBox(const char* text, uint32_t type, const char* caption);

// Shows the message of a code (or the text when the code is 0) with an exclamation
// icon and OK; nothing is shown for code 0 without a text (result 0).
int32_t LwErrorMsg(int32_t code, int32_t engine, const char* text);

// The code's message in a 128-byte buffer; null (the buffer emptied) for code 0.
char* LwGetErrorString(int32_t code, int32_t engine, char* buffer);

// Sends a text (null clears) to the host's status line and gives its answer; the save
// flag keeps the current text for LwRestoreStatusMessage. 0 without a host.
int32_t LwSetStatusMessage(const char* text, int32_t save);
int32_t LwRestoreStatusMessage(void);

}  // extern "C"

namespace miscfuncs {

enum class BoxIcon { none, stop, question, exclamation, information };

// What the box of a type shows: its buttons from left to right with their captions
// (a mnemonic as "(\x1E" letter "\x1F" kana ")"), the default button and the icon.
struct MessageBoxLayout {
  std::vector<int> buttons;
  std::vector<std::string> captions;
  int defaultButton = 1;
  BoxIcon icon = BoxIcon::none;
  bool systemModal = false;
};
MessageBoxLayout messageBoxLayout(uint32_t type);

// The button Escape presses (Cancel when there is one; with one button that one, with
// two the one that is not the default); 0 when Escape does nothing.
int escapeAnswer(const MessageBoxLayout& layout);

// A framework string by its number (Shift_JIS); empty when there is none.
std::string frameworkString(int number);

}  // namespace miscfuncs
