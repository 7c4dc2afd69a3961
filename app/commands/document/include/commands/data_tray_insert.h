// Inserting data tray entries: the count of uses and the data tray's window.
#pragma once
#include <cstdint>
#include <functional>

#include <unicode/unistr.h>

#include "datatray/tray_entry.h"
#include "gdi/gdi_types.h"

// The program's count of data tray uses: an entry used for the first time
// takes it as its use order, and it goes up by one.
int32_t& DataTrayUseCounter();

class CPenwickDoc;

// The data tray's window and the page view's points, which the program
// installs; without them their commands do nothing. (The seal designer is
// one of the commands' dialogs.)
struct CPWDataTrayHooks {
  // The modal data tray dialog. States: 0 browsing, 1 registering the object
  // as an entry of the kind (temporary: a group made for the registration),
  // 2 picking an image, 3 picking a seal (the dialog inserts what is picked).
  std::function<void(CPenwickDoc& doc, int32_t state, const icu::UnicodeString& title, int32_t kind,
                     CPWObject* object, bool temporary)>
      runDataTray;
  // The entry of the context menu's n-th data tray item (from 0), null when
  // there is none; and that item taken off the list.
  std::function<CPWTrayEntry*(int32_t n)> contextEntry;
  std::function<void(int32_t n)> dropContextEntry;
  // The page point of a screen point of the active view; false without one.
  std::function<bool(POINT screen, POINT& page)> screenToPage;
};
void SetDataTrayHooks(const CPWDataTrayHooks& hooks);
CPWDataTrayHooks& GetDataTrayHooks();

