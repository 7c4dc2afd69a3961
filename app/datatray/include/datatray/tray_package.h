// The data tray files: the package "datatray.dat" (a zip archive holding
// "Formpen/datatray.xml" and the entries' files), its backup "datatray.dat.1",
// and the older archive of the previous version, read once to migrate it.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "datatray/tray_program.h"

extern const char* const kDataTrayNamespace;
extern const char* const kProjectNamespace;

// The tray's counters: the next entry id and the recent entry ids, most
// recent first.
struct CPWDataTrayCounters {
  int32_t nextItemId = 1;
  std::list<int32_t> recent;
};

// Reads a package into the folder. With withRecent, "recent-item-ids" is
// appended to counters.recent (ids below 1 or above the next id skipped)
// and ids the folder does not hold are then removed. False, nothing shown,
// when the package, its XML or its shape is wrong.
bool ReadDataTrayPackage(CPWDataTrayFolder& folder, const icu::UnicodeString& path, CPWDataTrayCounters& counters,
                         bool withRecent);
// Reads the older archive: the next id, the recent ids (only those above 0
// and not above the next id), then the root folder's record; ids the folder
// does not hold are removed. An empty file reads nothing. False when the
// file cannot be read or is damaged.
bool ReadOldDataTrayArchive(CPWDataTrayFolder& folder, const icu::UnicodeString& path,
                            CPWDataTrayCounters& counters);
// Writes the package in place of path, whole or not at all; false when it
// could not be written.
bool WriteDataTrayPackage(const CPWDataTrayFolder& root, const icu::UnicodeString& path,
                          const CPWDataTrayCounters& counters);

// The default tray (the program's file resource 218).
inline constexpr unsigned kDefaultDataTrayResource = 218;
void RegisterDefaultDataTrayResource();
