// The print server's client library, loaded at the first call that needs it: most processes
// that link this library never print, and loading it (with the thirty libraries it needs) at
// every start costs each of them more than the rest of their start-up.
#pragma once

#include <cups/cups.h>

#include <string>

namespace fpwin32::cups {

struct Calls {
  decltype(&::cupsGetDests2) getDests2;
  decltype(&::cupsGetOption) getOption;
  decltype(&::cupsFreeDests) freeDests;
  decltype(&::cupsPrintFile) printFile;
  decltype(&::cupsLastErrorString) lastErrorString;
  // cupsGetPPD2: the queue's driver description copied to a temporary file the caller removes
  // (null for a queue without one).
  const char* (*getPPD2)(http_t*, const char*);
};

// The calls, loaded once per process; null when the library or one of them cannot be loaded,
// with the loader's message in *error.
const Calls* Load(std::string* error = nullptr);

}  // namespace fpwin32::cups
