// Font objects from files, and the system font registry.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxerror.h"
#include "corelib/qxobject.h"
#include "font_base.h"
#include "font_folders.h"

namespace QXFontService_NS {

// A new font object of the class that reads the file type, or none (also
// when the class refuses the file in its constructor).
QXCommonNS::QXPtr<FS_BaseFont> FS_CreateFontObject(FS_FontFileType type, const QXUri& uri,
                                                   FS_FontFolder* folder);

// What the index holds for one file of a folder, as looked up before it is read.
struct FS_KeptLookup {
  QXUri uri;
  std::string local;
  FS_FileStamp stamp;
  bool stamped = false;  // a regular file with its stamp, and an index
  std::shared_ptr<const FS_FileBytes> kept;
  bool checkFile = false;  // its stamp may not show a replaced file
};

// The font of a file unchanged since the index kept what its reading found, made from
// those answers without opening the file; none when the file must be read (lookup then
// holds what the index said, for FS_ReadFontFile).
QXCommonNS::QXPtr<FS_BaseFont> FS_FontFromKeptAnswers(FS_FontFolder& folder, const FS_FontNameKey& file, bool eudc,
                                                      FS_FontIndex* index, FS_KeptLookup& lookup);
// Reads the font of the file looked up (from its kept bytes where they serve), keeping
// its answers or bytes in the index.
QXCommonNS::QXPtr<FS_BaseFont> FS_ReadFontFile(FS_FontFolder& folder, const FS_FontNameKey& file, bool eudc,
                                               std::vector<QXError>& errors, FS_FontIndex* index,
                                               const FS_KeptLookup& lookup);

// Makes and reads the font of one file of a folder. The file's type comes
// from its extension and first bytes (with eudc, an unknown extension counts
// as TrueType). An error that reading records is appended to errors, also
// when reading succeeds. None when the file cannot be opened, has no font
// class or cannot be read. The caller puts the font into its pool.
// With an index, a file unchanged since the index took its bytes is not opened, and
// the bytes of one read anew are kept in it.
QXCommonNS::QXPtr<FS_BaseFont> FS_CreateFontFromFile(FS_FontFolder& folder, const FS_FontNameKey& file,
                                                     bool eudc, std::vector<QXError>& errors,
                                                     FS_FontIndex* index = nullptr);

// The registry, as far as the font service reads it.
enum class FS_RegistryRoot { CurrentUser, LocalMachine };

struct FS_RegistryValue {
  UnicodeString name;
  uint32_t type = 0;  // REG_SZ 1, REG_EXPAND_SZ 2, REG_DWORD 4, REG_MULTI_SZ 7 ...
  // Text values only: the data as UTF-16 units, with two more NUL units.
  std::vector<char16_t> text;
};
inline constexpr uint32_t FS_REG_SZ = 1;
inline constexpr uint32_t FS_REG_MULTI_SZ = 7;

// Every value of a key in enumeration order; false when the key cannot be
// opened. The data of REG_SZ and REG_MULTI_SZ values is read, of others
// only the type.
bool FS_ReadRegistryValues(FS_RegistryRoot root, const UnicodeString& subKey,
                           std::vector<FS_RegistryValue>& values);
// A REG_SZ value; false when the key or value is missing or of another type.
bool FS_QueryRegistryString(FS_RegistryRoot root, const UnicodeString& subKey,
                            const UnicodeString& valueName, UnicodeString& value);

// Reads HKEY_LOCAL_MACHINE "software\microsoft\windows nt\currentversion\"
// + subKey ("Fonts", "Type 1 Installer\Type 1 Fonts"): each text value that
// names an existing absolute font file (a REG_MULTI_SZ Type 1 entry: the
// metrics file after the type letter) is offered to the sink with its
// folder, registered at the end of the list when new and not walked.
void FS_ReadFontRegistry(const UnicodeString& subKey, FS_FontFolderList& folders,
                         FS_FolderScanSink& sink);

}  // namespace QXFontService_NS
