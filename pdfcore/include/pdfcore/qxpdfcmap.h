// CMaps: character codes to CIDs (encodings) or to Unicode text (ToUnicode), and the
// process-wide cache of the predefined ones.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <corelib/qxname.h>
#include <corelib/qxobject.h>
#include <corelib/qxuri.h>

#include "pdfcore/qxpdfdefs.h"
#include "pdfcore/qxpdfname.h"

namespace QXPDFNS {

using QXCommonNS::QXUri;

// One character code as its bytes.
class QXPDFCodeBytes {
public:
  QXPDFCodeBytes() = default;
  explicit QXPDFCodeBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  void assign(const std::string& s, size_t offset, size_t length) { bytes_.assign(s, offset, length); }
  void assign(const std::string& s) { bytes_ = s; }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  uint8_t at(size_t i) const { return static_cast<uint8_t>(bytes_[i]); }
  const std::string& bytes() const { return bytes_; }
  // Byte order, the shorter code padded on the right with zero bytes.
  static int compare(const QXPDFCodeBytes& a, const QXPDFCodeBytes& b);
  bool operator==(const QXPDFCodeBytes& o) const { return bytes_ == o.bytes_; }
  // The big-endian difference from a code of the same length (saturating at 2^63).
  uint64_t offsetFrom(const QXPDFCodeBytes& low) const;
  // The code `n` after this one, of the same length (false past the last code).
  bool advanced(uint64_t n, QXPDFCodeBytes& out) const;

private:
  std::string bytes_;
};

class QXPDFCMap : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFCMap, QXRCObject, 0x3C6D6170u)
public:
  struct CodespaceRange {
    QXPDFCodeBytes low, high;
  };
  struct CIDRange {
    QXPDFCodeBytes low, high;
    uint32_t cid = 0;
  };
  struct CIDChar {
    QXPDFCodeBytes code;
    uint32_t cid = 0;
  };
  struct UnicodeRange {
    QXPDFCodeBytes low, high;
    uint32_t firstCode = 0;
    std::shared_ptr<std::vector<UnicodeString>> strings;  // null: one code point
  };
  struct UnicodeChar {
    QXPDFCodeBytes code;
    UnicodeString text;
  };

  QXCommonNS::QXName cmapName;  // /CMapName: any name, not only the table's
  uint8_t wmode = 0;
  QXPDFName useCMapName;
  const QXPDFCMap* useCMap = nullptr;    // not owned: lives in the cache
  const QXPDFName* collections = nullptr;  // PDF 1.2, 1.3, 1.4, 1.5+; built-in ones only
  std::vector<CodespaceRange> codespaceRanges;
  std::vector<CIDRange> notdefRanges;
  std::vector<CIDChar> notdefChars;
  std::vector<CIDRange> cidRanges;
  std::vector<CIDChar> cidChars;
  std::vector<UnicodeRange> unicodeRanges;
  std::vector<UnicodeChar> unicodeChars;

  bool isVertical() const { return wmode != 0; }
  // The code at the position that lies in a code-space range of this CMap or a parent.
  bool matchCodespace(const std::string& codes, int32_t position, QXPDFCodeBytes& code) const;
  // This CMap's own tables; advances the position past the code.
  uint16_t lookupCID(const std::string& codes, int32_t& position) const;
  // Along the usecmap chain: the first CMap that gives a nonzero CID.
  uint16_t lookupCIDChain(const std::string& codes, int32_t& position) const;
  // The chain lookup restricted to the CIDs of the collection of the version.
  uint16_t lookupCIDForVersion(const std::string& codes, int32_t& position, int32_t version) const;
  QXPDFName getCollection(int32_t version) const;
  // The text of the next code, or U+FFFF alone.
  UnicodeString lookupUnicode(const std::string& codes, int32_t& position, bool singleByte) const;

  // The predefined CMap of the name from the process-wide cache (folders first, then
  // the built-in resources); null for Identity-H/V, the empty name and unknown names.
  static QXPtr<QXPDFCMap> getPredefined(QXPDFName name);
  // The file of the name in the folders of QXPDF10_CMAP (';' or ':' between them).
  static QXUri findFile(QXPDFName name);
  static QXPtr<QXPDFCMap> loadBuiltIn(QXPDFName name);
  // The text of the built-in resource; false when the name has none or it is damaged.
  static bool getBuiltInText(QXPDFName name, std::string& text);
  // Number of CIDs of a character collection such as Adobe-Japan1-4; 0 for others.
  static int32_t getCollectionCIDCount(QXPDFName collection);
  // A CMap program read without a document; null when it holds no CMap operator.
  static QXPtr<QXPDFCMap> parseProgram(const std::string& program, bool toUnicode = false);

  // A built-in CMap as kept in the cache folder: the file's magic and version, the
  // payload of this CMap under its key, and the reader of a payload. The reader takes
  // only what a parse of a program could give (a payload of another key, when key is
  // given, is refused): false, with out left partly filled, otherwise.
  static const char kKeptMagic[8];
  static constexpr uint32_t kKeptVersion = 1;
  std::string keptPayload(const std::string& key) const;
  static bool readKept(const std::string& payload, const std::string* key, QXPDFCMap& out);
  // The largest payload kept for a program of the length: about what its parse holds.
  static size_t keptBound(size_t programLength);
};

}  // namespace QXPDFNS
