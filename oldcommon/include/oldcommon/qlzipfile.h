// A read-only reader of zip archives held in a stream.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "oldcommon/qlobject.h"

namespace QelCommon {

// The relationships of one source of a package: id, type and target mode maps; the first of
// equal keys stays.
struct QLZipRelationships {
  std::map<UnicodeString, UnicodeString> byId, byType, targetMode;
};

class QLZipEntry : public QLRCObject {
 public:
  static constexpr uint32_t kTypeID = 0xB84B5A40u;
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLRCObject::isA(id); }
  const char* getTypeName() const override { return "QLZipEntry"; }
  static uint32_t getStaticTypeID() { return kTypeID; }

  uint32_t getSignature() const { return m_signature; }
  // The next 4 bytes of the stream, little-endian, without moving it; 0 at its end.
  static uint32_t getSignature(std::istream& in);
  static uint32_t read32(std::istream& in);

 protected:
  explicit QLZipEntry(std::istream& in);
  ~QLZipEntry() override;
  uint16_t read16();
  uint32_t read32() { return read32(*m_in); }

  std::istream* m_in;
  std::streampos m_position;
  uint32_t m_signature = 0;
};

// One record of an archive's central directory, as the archive reads it.
struct QLZipCentralRecord {
  uint16_t version = 0, flags = 0, method = 0, time = 0, date = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0, uncompressedSize = 0, localOffset = 0;
  std::string name;
};

class QLZipFileEntry : public QLZipEntry {
 public:
  using CMETHOD = uint16_t;
  static constexpr uint32_t kTypeID = 0x1E3480DFu;

  // Reads the local header at the stream's position and leaves the stream at the next record.
  // `streamEnd` is the stream's length when known (-1 otherwise): sizes beyond it fail the entry.
  QLZipFileEntry(std::istream& in, std::streamoff streamEnd = -1);
  QLZipFileEntry(const QLZipFileEntry&) = delete;
  QLZipFileEntry& operator=(const QLZipFileEntry&) = delete;

  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLZipEntry::isA(id); }
  const char* getTypeName() const override { return "QLZipFileEntry"; }
  static uint32_t getStaticTypeID() { return kTypeID; }

  const UnicodeString& getFileName() const { return m_fileName; }
  uint32_t getCompressedSize() const { return m_compressedSize; }
  uint32_t getUncompressedSize() const { return m_uncompressedSize; }
  CMETHOD getCompressionMethod() const { return m_method; }
  uint16_t getFlags() const { return m_flags; }
  uint32_t getCrc32() const { return m_crc; }
  // False when the entry's data cannot be had (sizes past the stream, zip64 sizes, a short read).
  bool hasData();
  // The stored bytes; null without data. newStream true: the caller's own stream, independent
  // of the archive; false: the entry's stream, back at the first byte.
  std::istream* getCompressedStream(bool newStream);
  // The entry's bytes (inflated for method 8), its CRC-32 checked at the end (a mismatch turns
  // the stream bad); null for encrypted entries, other methods and entries without data.
  std::istream* getUncompressedStream(bool newStream);

 protected:
  ~QLZipFileEntry() override;

 private:
  friend class QLZipFile;
  // The entry a central directory record describes, its local header at `localHeader`.
  QLZipFileEntry(std::istream& in, const QLZipCentralRecord& record, std::streamoff localHeader,
                 std::streamoff streamEnd);
  bool findDescriptorSizes(std::streamoff streamEnd, bool zip64);
  bool setSizes(uint64_t compressed, uint64_t uncompressed, std::streamoff streamEnd);
  bool loadData();

  UnicodeString m_contentType;
  QLZipRelationships m_relationships;

  uint16_t m_version = 0, m_flags = 0, m_method = 0, m_time = 0, m_date = 0;
  uint32_t m_crc = 0, m_compressedSize = 0, m_uncompressedSize = 0;
  uint16_t m_nameLength = 0, m_extraLength = 0;
  UnicodeString m_fileName;
  std::streamoff m_dataOffset = -1;
  bool m_failed = false;
  bool m_loaded = false;
  std::shared_ptr<const std::string> m_data;
  std::unique_ptr<std::istream> m_ownCompressed;
  std::unique_ptr<std::istream> m_ownUncompressed;
};

class QLZipFile {
 public:
  QLZipFile() = default;
  explicit QLZipFile(const UnicodeString& path) { open(path); }
  explicit QLZipFile(const char* path) { open(path); }
  QLZipFile(std::istream* in, bool owned) { open(in, owned); }
  // One owner per stream: an archive is not copied.
  QLZipFile(const QLZipFile&) = delete;
  QLZipFile& operator=(const QLZipFile&) = delete;
  virtual ~QLZipFile();

  void open(const UnicodeString& path);
  void open(const char* path);
  void open(std::istream* in, bool owned);

  uint32_t getFileEntryCount() const { return static_cast<uint32_t>(m_entries.size()); }
  QLZipFileEntry* getFileEntry(uint32_t index) const;
  QLZipFileEntry* getFileEntry(const UnicodeString& name) const;

  // The Office Open XML package layer: content types, relationships, the main part and kind.
  enum OOXDOCUMENT_TYPE {
    OOX_UNKNOWN = 0,
    OOX_DOCX = 1,
    OOX_DOCM = 2,
    OOX_DOTX = 3,
    OOX_DOTM = 4,
    OOX_XLSX = 5,
    OOX_XLSM = 6,
    OOX_XLTX = 7,
    OOX_XLTM = 8,
    OOX_XLSB = 9,
    OOX_PPTX = 10,
    OOX_PPTM = 11,
    OOX_PPSX = 12,
    OOX_PPSM = 13,
    OOX_POTX = 14,
    OOX_POTM = 15,
    OOX_THMX = 16,
  };
  const UnicodeString& getContentType(QLZipFileEntry* entry);
  const UnicodeString& getRelationshipTargetFromId(const UnicodeString& id, QLZipFileEntry* entry) const;
  const UnicodeString& getRelationshipTargetFromType(const UnicodeString& type, QLZipFileEntry* entry) const;
  const UnicodeString& getRelationshipTargetMode(const UnicodeString& target, QLZipFileEntry* entry) const;
  QLZipFileEntry* getOfficeDocument() const;
  OOXDOCUMENT_TYPE detectOOXDocument();
  static OOXDOCUMENT_TYPE detectOOXDocument(const UnicodeString& path);
  static OOXDOCUMENT_TYPE detectOOXDocument(const char* path);
  static OOXDOCUMENT_TYPE detectOOXDocument(std::istream* in);

  static bool isZipFile(std::istream* in);
  static bool isZipFile(const UnicodeString& path);
  static bool isZipFile(const char* path);

 private:
  void init();
  bool readCentralDirectory(std::streamoff start, std::streamoff end);
  void walkLocalHeaders(std::streamoff end);
  void add(QLPtr<QLZipFileEntry> entry);
  void dropStream();

  std::istream* m_in = nullptr;
  bool m_owned = false;
  std::vector<QLPtr<QLZipFileEntry>> m_entries;
  std::map<UnicodeString, QLZipFileEntry*> m_byName;
  mutable QLZipRelationships m_relationships;

  void setContentType();
  void makeRelationships(QLZipFileEntry* entry) const;
};

}  // namespace QelCommon
