// What an sfnt face needs of the font that holds it, and of the end-user-defined
// characters. The sfnt font classes implement FS_SfntOwner (usually by forwarding
// to their abstract-font members); the face never owns its owner.
#pragma once
#include <cstdint>
#include <iosfwd>

#include <unicode/unistr.h>

#include "corelib/qxerror.h"

namespace QXFontService_NS {

using icu::UnicodeString;

// Font error codes of the sfnt readers.
constexpr int kFontReadError = 1921;  // a file or table that cannot be read
constexpr int kFontFileError = 1928;  // a file whose structure is wrong

// The font file types the face reader distinguishes (values of FS_FontFileType).
constexpr int kSfntFileTrueType = 5;
constexpr int kSfntFileCollection = 6;
constexpr int kSfntFileOpenType = 7;     // CFF outlines
constexpr int kSfntFileOpenTypeCID = 8;  // CID-keyed CFF outlines
constexpr int kSfntFileDFont = 9;

class FS_SfntOwner {
public:
  virtual ~FS_SfntOwner() = default;
  // The owner's FS_FontFileType.
  virtual int getSfntFileType() const = 0;
  // Fills error with a font failure of this file (the abstract font's makeFontError).
  virtual void makeSfntError(QXCommonNS::QXError& error, int code, const UnicodeString& detail) const = 0;
  // A new input stream over the font file, owned by the caller; null when it
  // cannot be opened.
  virtual std::istream* openSfntFile() const = 0;
  // The file's URI text, for messages.
  virtual UnicodeString getSfntFileName() const = 0;
  // The font entry's "use-zero-glyph-id" setting (false without an entry).
  virtual bool getSfntUseZeroGlyph() const = 0;
};

// The end-user-defined characters seen from one face: the manager's EUDC area
// and the EUDC fonts (the face's own link first, then the system font).
class FS_SfntEudcSource {
public:
  virtual ~FS_SfntEudcSource() = default;
  // The code point (below 0x10000) is in the EUDC area.
  virtual bool isEudcCode(int code) const = 0;
  // Whether an EUDC font has a glyph for the code; the vertical system font is
  // asked when verticalFont is set. With width given, the glyph's width at size
  // (and vertical) in that font is stored there.
  virtual bool getEudcGlyph(int code, bool verticalFont, int size, bool vertical, float* width) const = 0;
};

}  // namespace QXFontService_NS
