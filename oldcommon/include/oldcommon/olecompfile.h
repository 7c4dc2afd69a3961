// A read-only reader of OLE compound files: the header, FAT, DIFAT, mini FAT and directory, storages
// and streams by path, and a stream's bytes through a seekable stream or an std::istream.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "oldcommon/qluri.h"
#include "oldcommon/wyioobj.h"

namespace QelCommon {

enum OleStorageType {
  OLE_NONE = 0,
  OLE_STORAGE = 1,
  OLE_STREAM = 2,
  OLE_LOCKBYTES = 3,
  OLE_PROPERTY = 4,
  OLE_ROOT = 5,
};

// The storages from the root down, the entry itself last (1 to 4 names).
struct OleDirPath {
  int32_t count = 0;
  const char* names[4] = {nullptr, nullptr, nullptr, nullptr};
};

class OleDirInfo {
 public:
  OleDirInfo() = default;
  // The 128 bytes of a directory entry in the file's byte order; false for a name longer than
  // 64 bytes.
  bool parse(const unsigned char* entry, bool littleEndian);
  // Names compare without regard to case.
  bool compareName(const char* name) const;
  bool isStorage() const { return m_type == OLE_STORAGE; }
  bool isStream() const { return m_type == OLE_STREAM; }
  bool isRoot() const { return m_type == OLE_ROOT; }
  OleStorageType getStorageType() const { return m_type; }
  const UnicodeString& getName() const { return m_name; }
  int32_t getDirID() const { return m_id; }
  void setDirID(int32_t id) { m_id = id; }
  int32_t getLeftSiblingID() const { return m_left; }
  int32_t getRightSiblingID() const { return m_right; }
  int32_t getChildID() const { return m_child; }
  int32_t getStartSect() const { return m_start; }
  int32_t getStreamSize() const { return m_size; }

 private:
  UnicodeString m_name;
  OleStorageType m_type = OLE_NONE;
  uint8_t m_colour = 0;
  int32_t m_id = -1, m_left = -1, m_right = -1, m_child = -1;
  uint8_t m_classId[16] = {};
  uint32_t m_stateBits = 0;
  uint8_t m_created[8] = {}, m_modified[8] = {};
  int32_t m_start = -1;
  int32_t m_size = 0;
};

class OleStream;

class OleCompFile {
 public:
  enum OLEDOCUMENT_TYPE {
    OLEDOC_UNKNOWN = 0,
    OLEDOC_WORD = 1,
    OLEDOC_EXCEL = 2,
    OLEDOC_POWERPOINT = 3,
    OLEDOC_VIEWSTYLES = 4,
  };

  OleCompFile();
  // Tables, buffers and the I/O object are the file's own: copies are refused.
  OleCompFile(const OleCompFile&) = delete;
  OleCompFile& operator=(const OleCompFile&) = delete;
  virtual ~OleCompFile();

  bool OLEopen(const char* path);
  bool OLEopen(WYIOobj* io);
  bool OLEopenSub();
  OleStream* OLEopenStream(const OleDirPath* path);
  OleStream* OLEopenObject(const OleDirPath* path);
  void OLEcloseStream(OleStream* stream);
  int32_t getDirIndex(const OleDirPath* path) const;
  const OleDirInfo* getDirInfo(int32_t id) const;
  int32_t getNextBlock(int32_t sector, bool mini) const;
  bool SeekIO(long offset, int whence);
  int ReadIO(char* buffer, int count);
  int ReadIO(unsigned char* buffer, int count);

  bool isLittleEndian() const { return m_littleEndian; }
  const char* getVersion() const { return m_version.c_str(); }
  uint16_t getBlockShift(bool mini) const { return mini ? m_miniShift : m_shift; }
  int32_t getDirStartBlock() const { return m_dirStart; }
  int32_t getMiniFatCutoff() const { return m_miniCutoff; }
  int32_t getMiniFatStartBlock() const { return m_miniFatStart; }
  int32_t getMiniFatBlockCount() const { return m_miniFatCount; }
  int32_t getIndirectFatStartBlock() const { return m_difatStart; }
  int32_t getIndirectFatBlockCount() const { return m_difatCount; }
  int32_t getFatBlockCount() const { return m_fatCount; }
  int32_t getBytesPerBlock() const { return m_bytesPerBlock; }
  int32_t getBytesPerMini() const { return m_bytesPerMini; }
  int32_t getMinisPerBlock() const { return m_minisPerBlock; }
  int32_t getLongsPerBlock() const { return m_longsPerBlock; }
  int32_t getMiniStartSect() const { return m_miniStart; }
  int32_t getDirCount() const { return m_dirCount; }
  const std::vector<OleDirInfo>& getDirVec() const { return m_dir; }

  static bool isOLEUri(std::istream& in);
  static bool isOLEUri(QLUri uri);
  static OLEDOCUMENT_TYPE detectOLEDocument(std::istream& in);
  static OLEDOCUMENT_TYPE detectOLEDocument(QLUri uri);

  // The sector of the mini stream that holds the mini sector, -1 when its chain is broken.
  int32_t miniStreamSector(int32_t miniSector);

 protected:
  bool parseHeader();
  bool readBlock(int32_t sector);
  bool buildFAT();
  bool buildMiniFAT();
  bool buildDirInfo();
  int32_t findDirEntryByName(const OleDirInfo* entry, const char* name) const;

 private:
  uint32_t u32(const unsigned char* p) const;
  uint16_t u16(const unsigned char* p) const;

  WYIOobj* m_io = nullptr;
  bool m_ownsIo = false;
  bool m_littleEndian = true;
  std::string m_version;
  uint16_t m_shift = 9, m_miniShift = 6;
  int32_t m_dirStart = -1, m_miniCutoff = 64, m_miniFatStart = -1, m_miniFatCount = 0, m_difatStart = -1,
          m_difatCount = 0, m_fatCount = 0, m_bytesPerBlock = 512, m_bytesPerMini = 128, m_minisPerBlock = 4,
          m_longsPerBlock = 128, m_miniStart = -1, m_dirCount = 0;
  int64_t m_fileSize = 0;
  std::vector<OleDirInfo> m_dir;
  std::vector<int32_t> m_difat;
  std::vector<int32_t> m_fat;
  std::vector<int32_t> m_miniFat;
  std::vector<unsigned char> m_block;
  std::vector<int32_t> m_miniChain;  // the mini stream's sectors, walked once
  bool m_miniChainBuilt = false;
};

class OleStream {
 public:
  explicit OleStream(OleCompFile* file) : m_file(file) {}
  OleStream(const OleStream&) = default;  // shares the file, copies the chain and position
  OleStream& operator=(const OleStream&) = default;
  virtual ~OleStream() = default;

  virtual long OLEseek(long offset, int whence);
  virtual long OLEtell() const { return m_position; }
  virtual unsigned int OLEread(unsigned char* buffer, unsigned int count);
  virtual long GetStreamSize() const { return m_size; }
  // Writes the stream's data after its 2-byte offset word to a file, replaced when complete.
  virtual bool CopyToFile(const unsigned char* path);
  virtual bool GetStreamChain(int32_t dirId);
  virtual bool GetStreamChainIndex(int32_t index);

 private:
  // Where in the file unit k of the stream starts (a sector, or a mini sector in the mini
  // stream); -1 past the chain's end or when the chain is broken.
  int64_t UnitOffset(int32_t k);

  OleCompFile* m_file;
  std::vector<int32_t> m_chain;
  std::vector<bool> m_seen;  // sectors in the chain, so that a cycle is met at once
  int32_t m_next = -2;
  int32_t m_size = 0;
  bool m_mini = false;
  int32_t m_position = -1;
};

class QLOleStreamBuf : public std::streambuf {
 public:
  QLOleStreamBuf(OleStream* stream, int limit) : m_stream(stream), m_limit(limit) {}
  QLOleStreamBuf(const QLOleStreamBuf&) = delete;
  QLOleStreamBuf& operator=(const QLOleStreamBuf&) = delete;

 protected:
  int_type underflow() override;

 private:
  std::unique_ptr<char[]> m_buffer;
  OleStream* m_stream;
  int m_limit;
  int64_t m_blocks = 0;
};

class QLOleStream : public std::istream {
 public:
  QLOleStream(OleStream* stream, int limit) : std::istream(nullptr), m_buf(stream, limit) { rdbuf(&m_buf); }
  QLOleStream(const QLOleStream&) = delete;
  QLOleStream& operator=(const QLOleStream&) = delete;

 private:
  QLOleStreamBuf m_buf;
};

}  // namespace QelCommon
