// The data tray and the program that runs it: what the program needs of the
// tray's folders (the tray's own folder classes give it, made by the factory
// the program is given), and what the tray takes from the program.
#pragma once
#include <cstdint>
#include <functional>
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

// The program's counters of the tray, which it hands to the tray while it
// runs: its next entry id, and its list of recent entries, where an entry
// goes first when it is made or used and leaves when it is deleted. An empty
// member: no program runs, the tray counts its own ids and keeps no list.
struct CPWDataTrayProgramHooks {
  std::function<int32_t&()> nextItemId;
  std::function<void(int32_t id)> addRecent;
  std::function<void(int32_t id)> dropRecent;
};
CPWDataTrayProgramHooks& GetDataTrayProgramHooks();
