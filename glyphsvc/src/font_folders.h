// Font folders: where the fonts of the main pool come from. A folder carries
// the per-file settings and the alias entries that the configuration gives
// its files; the folder list keeps the registered folders in scan order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxuri.h"
#include "font_entry.h"
#include "font_index.h"
#include "glyphsvc/font_types.h"

namespace QXFontService_NS {

using icu::UnicodeString;
using QXCommonNS::QXUri;

// A name as a lookup key: the comparison key and the name as given.
// Font-name form: spaces, hyphen-minus and ideographic spaces removed, upper
// case ("MS Mincho", "MS-Mincho" and "msmincho" are one key). File-name form:
// the file name lower-cased, extension included. Keys compare by the
// comparison key alone, in UTF-16 code-unit order.
class FS_FontNameKey {
public:
  FS_FontNameKey() = default;
  static FS_FontNameKey fromFontName(const UnicodeString& name);
  static FS_FontNameKey fromFileName(const UnicodeString& name);

  const UnicodeString& getKey() const { return key_; }
  const UnicodeString& getName() const { return name_; }
  bool isEmpty() const { return key_.isEmpty(); }
  // The comparison key's extension with its dot ("" when none).
  UnicodeString getExtension() const;

  bool operator<(const FS_FontNameKey& o) const { return key_ < o.key_; }
  bool operator==(const FS_FontNameKey& o) const { return key_ == o.key_; }

private:
  UnicodeString key_;
  UnicodeString name_;
};

// One alias of a font-alias entry. weight and italic are -1 when not given.
struct FS_FontAlias {
  UnicodeString familyName;
  int32_t weight = -1;
  int32_t italic = -1;
  bool operator<(const FS_FontAlias& o) const {
    if (weight != o.weight) return weight < o.weight;
    if (italic != o.italic) return italic < o.italic;
    return familyName < o.familyName;
  }
};

// The file and face an alias entry names; ordered by face, then file.
struct FS_FontAliasKey {
  FS_FontNameKey file;
  int32_t face = 0;
  bool operator<(const FS_FontAliasKey& o) const {
    if (face != o.face) return face < o.face;
    return file < o.file;
  }
};

class FS_FontFolder : public QXUri {
public:
  // The folder as a directory URI (a path or a file URI).
  FS_FontFolder(const QXUri& folder, bool recursive);
  FS_FontFolder(const UnicodeString& path, bool recursive);
  FS_FontFolder(const FS_FontFolder& other);
  FS_FontFolder& operator=(const FS_FontFolder&) = delete;
  virtual ~FS_FontFolder();

  // The record of a file, made with the defaults when there is none.
  FS_FontEntry& getFontEntry(const FS_FontNameKey& file);
  // The record of a file name (any letter case), or none; a font made from a
  // file of this folder keeps it.
  const FS_FontEntry* findFontEntry(const UnicodeString& fileName) const;
  bool isExcluded(const FS_FontNameKey& file) const;
  // The lower-cased local path that identifies the folder.
  UnicodeString getIndexPath() const;

  bool recursive = false;
  std::map<FS_FontNameKey, FS_FontEntry> fileSettings;
  std::map<FS_FontAliasKey, std::set<FS_FontAlias>> aliasEntries;
};

// The recognised font file extensions (".afm", ".pfm", ".ttf", ".ttc",
// ".otf", ".dfont") with their file types.
const std::map<UnicodeString, FS_FontFileType>& FS_GetFontExtensionTypes();

// The type of a font file from its lower-case extension (with its dot), a
// hint (11 or 12: sfnt data of any extension; 13: an unknown extension is
// TrueType) and, when given, the first bytes of its stream ("OTTO" is CFF
// outlines). The stream's position is restored.
FS_FontFileType FS_DetectFontFileType(const UnicodeString& extension, int hint,
                                      std::istream* stream);

// What the folder walk does with what it finds; the font manager supplies it.
class FS_FolderScanSink {
public:
  virtual ~FS_FolderScanSink() = default;
  // The index that answers for folders unchanged since it listed them; none: every
  // folder is read.
  FS_FontIndex* index = nullptr;
  // A font file of a known extension that is not excluded. Answers whether
  // a font was made of it.
  virtual bool fontFile(FS_FontFolder& folder, const FS_FontNameKey& file) = 0;
  // Every file of the folder has been offered (the aliases go in now).
  virtual void folderScanned(FS_FontFolder& folder) { (void)folder; }
};

// The registered folders, in scan order, with their index by lower-cased
// path. Owns the folders.
class FS_FontFolderList {
public:
  FS_FontFolderList() = default;
  FS_FontFolderList(const FS_FontFolderList&) = delete;
  FS_FontFolderList& operator=(const FS_FontFolderList&) = delete;

  // Registers the folder at the position (which then moves past it) or at
  // the end. False, with the folder left to the caller, when its path is
  // registered already.
  bool addFontFolder(std::unique_ptr<FS_FontFolder>& folder, size_t* position = nullptr);
  FS_FontFolder* findFontFolder(const QXUri& folder) const;

  size_t size() const { return folders_.size(); }
  bool empty() const { return folders_.empty(); }
  FS_FontFolder& at(size_t i) const { return *folders_[i]; }
  void clear();

  // Walks every folder, also those added while walking: sub-folders of a
  // recursive folder are registered right after it (depth first) and walked
  // in their turn. Entries are taken in name order; names starting with "."
  // count as hidden (hidden folders are not entered, hidden files are read).
  void scanFontFolders(FS_FolderScanSink& sink);
  // Registers a non-recursive folder and offers its font files; the number
  // of fonts made, or 0 when the folder is registered already.
  int addFontFolderPath(const QXUri& folder, FS_FolderScanSink& sink);

private:
  std::map<UnicodeString, FS_FontFolder*> folderIndex_;
  std::vector<std::unique_ptr<FS_FontFolder>> folders_;
};

}  // namespace QXFontService_NS
