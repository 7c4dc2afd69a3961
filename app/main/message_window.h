// A message shown where the window module cannot be: a window of the program's own on the X
// display, drawn through the GDI stand-in (its fonts from the font service), without the window
// toolkit.
#pragma once
#include <unicode/unistr.h>

// Shows text (lines at line feeds, long ones wrapped) with an OK button on the X display named by
// DISPLAY until the person closes it: the button, Return, Escape, Space or the window's close.
// False, at once, when there is no X display to show it on or the Qt platform asked for shows
// nothing on one (offscreen, say).
bool ShowMessageWithoutWindowModule(const icu::UnicodeString& text);
