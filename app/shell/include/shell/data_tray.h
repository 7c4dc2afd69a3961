// The data tray files: the package "datatray.dat" (a zip archive holding
// "Formpen/datatray.xml" and the entries' files), its backup "datatray.dat.1",
// and the older archive of the previous version, read once to migrate it.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

class CPWPackageReader;
class CPWPackageWriter;
class CUXArchive;
namespace QXCommonNS {
class QXElement;
class QXXmlSerializer;
}  // namespace QXCommonNS

extern const char* const kDataTrayNamespace;
extern const char* const kProjectNamespace;

// What the program needs of a folder of the data tray; the data tray's own
// folder and entry classes give it.
class CPWDataTrayFolder {
public:
  virtual ~CPWDataTrayFolder() = default;
  virtual int32_t GetId() const = 0;
  virtual icu::UnicodeString GetName() const = 0;
  virtual void Rename(const icu::UnicodeString& name) = 0;
  // Reads the folder's content (its own text, entries and child folders with
  // their files) from its "folder" element and the package; false on error.
  virtual bool ReadFromXml(QXCommonNS::QXElement& element, CPWPackageReader& package) = 0;
  // Writes the content of the "folder" element the caller has started,
  // adding the entries' files to the package; false on error.
  virtual bool WriteToXml(QXCommonNS::QXXmlSerializer& writer, CPWPackageWriter& package) const = 0;
  // The older archive's folder record; throws CUXError on damaged data.
  virtual void ReadFromArchive(CUXArchive& archive) = 0;
  virtual bool HasItemId(int32_t id) const = 0;
  // The paths of every entry below the folder, made of folder names.
  virtual std::vector<icu::UnicodeString> GetItemPaths() const = 0;
  virtual bool HasItemPath(const icu::UnicodeString& path) const = 0;
  // Copies the entry at path in source to the folder of the same path here,
  // making the missing folders along it with the source's folder names.
  virtual void CopyItemFrom(const CPWDataTrayFolder& source, const icu::UnicodeString& path) = 0;
  // The direct child folder of that kind (1 text, 2 image, 3 seal, 4
  // figure: the standing folders), or null.
  virtual CPWDataTrayFolder* FindChildFolder(int32_t kind) = 0;
  virtual void AddChild(std::unique_ptr<CPWDataTrayFolder> child) = 0;
  // Recomputes every entry's level and path below this folder.
  virtual void UpdateLevelsAndPaths(const icu::UnicodeString& rootPath) = 0;
};

class CPWDataTrayFactory {
public:
  virtual ~CPWDataTrayFactory() = default;
  // A folder of that kind (0: the root).
  virtual std::unique_ptr<CPWDataTrayFolder> NewFolder(int32_t kind, const icu::UnicodeString& name,
                                                       int32_t flag) = 0;
};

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
