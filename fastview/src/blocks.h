// The token reader and the object blocks through which every source object is
// read: the block roots, references, lengths, filter chains, streams and strings.
#pragma once
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>

#include "fastview/linearizer_types.h"
#include "filters/filter_types.h"

namespace PDF_Linearizer {

class CSourFile;

// A reference record: object number, generation and how it was reached.
struct ObjRef {
  uint32_t num = 0;
  uint32_t gen = 0;
  uint32_t flags = 0;
};

// Object number and generation, the key of the index and of the reference sets.
struct RefKey {
  uint32_t num = 0;
  uint32_t gen = 0;
  friend bool operator<(const RefKey& a, const RefKey& b) {
    return a.num != b.num ? a.num < b.num : a.gen < b.gen;
  }
  friend bool operator==(const RefKey& a, const RefKey& b) = default;
};

// One entry of the cross-reference index.
struct XrefEntry {
  uint32_t objNum = 0;
  uint32_t genNum = 0;
  uint32_t reserved = 0;
  uint32_t offset = 0;  // types 0 and 1: file position; type 2: the object stream's number
  uint32_t index = 0;   // type 2: index inside the object stream
  uint8_t flags[3] = {0, 0, 0};  // 0, type, table letter
  uint8_t type() const { return flags[1]; }
  uint8_t letter() const { return flags[2]; }
};

// refFlags bits.
enum : uint32_t {
  kRefKids = 0x001,
  kRefOutlineTarget = 0x004,
  kRefResources = 0x020,
  kRefInfo = 0x200,
  kRefOutline = 0x800,
};

// blockFlags bits.
enum : uint32_t {
  kBlockString = 0x08,
  kBlockIndirect = 0x10,
  kBlockFromObjStm = 0x20,
};

[[noreturn]] void Fail(PDFLinearizeErr code);

// ---- Token reader -----------------------------------------------------------

constexpr size_t kMaxToken = 1023;
bool IsPdfSpace(int c);
bool IsPdfDelimiter(int c);
std::istream& ReadToken(std::istream& in, std::string& token);
bool OpenContainer(std::istream& in);
bool IsAllDigits(const std::string& s);
void ReadBigEndian(const uint8_t* data, size_t& pos, int width, uint64_t& value);
bool SkipToToken(std::istream& in, const std::string& wanted);
// Skips one direct value: a string, an array or dictionary with all it holds,
// or a single token; a closing ">>" or "]" where the value should be stays.
void SkipValue(std::istream& in);

// Keeps a stream's white-space skipping and restores it on leaving.
class SkipWsGuard {
public:
  SkipWsGuard(std::istream& in, bool skip) : in_(in), old_(in.flags() & std::ios::skipws) {
    if (skip) in.setf(std::ios::skipws); else in.unsetf(std::ios::skipws);
  }
  ~SkipWsGuard() {
    if (old_) in_.setf(std::ios::skipws); else in_.unsetf(std::ios::skipws);
  }
  SkipWsGuard(const SkipWsGuard&) = delete;
  SkipWsGuard& operator=(const SkipWsGuard&) = delete;

private:
  std::istream& in_;
  std::ios::fmtflags old_;
};

// Reads the next non-white byte; false at the end of the data.
bool NextNonWhite(std::istream& in, char& c);
// Formatted reads of 32-bit numbers with white space skipped; false on failure.
bool ReadU32(std::istream& in, uint32_t& v);
bool ReadI32(std::istream& in, int32_t& v);
// A 32-bit field written signed or as the same bits unsigned (up to 2^32 - 1).
bool ReadBits32(std::istream& in, int32_t& v);
bool ReadFloat(std::istream& in, float& v);
// The stream position as a 32-bit offset (-1 when failed).
int64_t Tell(std::istream& in);
bool SeekTo(std::istream& in, int64_t pos);

// ---- Block roots --------------------------------------------------------------

class CFileBlock {
public:
  virtual ~CFileBlock() = default;
  virtual bool ReadBody(std::istream& in) = 0;
  virtual void ReadObject(std::istream& in, bool /*force*/ = false) { ReadBody(in); }
};

class CStreamType;

class CObj : public CFileBlock {
public:
  CObj() = default;
  CObj(const ObjRef& ref, uint32_t flags)
      : blockFlags(flags), objNum(ref.num), genNum(ref.gen), refFlags(ref.flags) {}
  bool ReadBody(std::istream&) override { return true; }
  void ReadObject(std::istream& in, bool force = false) override;

  CSourFile* GetSource() const;
  void SetSource(CSourFile* s) { source = s; }
  XrefEntry LookupEntry() const { return LookupEntryOf(objNum, genNum); }
  XrefEntry LookupEntryOf(uint32_t num, uint32_t gen) const;
  bool ReadObjectHeader(std::istream& in);
  // A number, or a reference to an object holding one (followed as far as
  // kMaxLengthDepth references).
  bool ReadLength(std::istream& in, int32_t& value, uint32_t& refNum, uint32_t& refGen,
                  int depth = 0);
  int32_t ExtractFromObjectStream(std::istream& in, CStreamType& block, const XrefEntry& entry);
  bool WriteWrappedObject(std::ostream& out, const std::string& text) const;
  ObjRef Ref() const { return {objNum, genNum, refFlags}; }

  static int32_t BoxCode(const std::string& name);
  static int32_t NoneCode(const std::string& name);
  static int32_t DuplexCode(const std::string& name);
  static int32_t TrayCode(const std::string& name);

  static constexpr int kMaxLengthDepth = 16;

  uint32_t blockFlags = 0;
  CSourFile* source = nullptr;
  uint32_t objNum = 0;
  uint32_t genNum = 0;
  uint32_t refFlags = 0;
  uint32_t hdrObjNum = 0;
  uint32_t hdrGenNum = 0;
};

class CObjRef : public CObj {
public:
  CObjRef() = default;
  bool ReadBody(std::istream& in) override;
  ObjRef AsRef() const { return {refNum, refGen, refKind}; }

  bool isRef = false;
  uint32_t refNum = 0;
  uint32_t refGen = 0;
  uint32_t refKind = 0;
};

// Loads a block from the stream (ReadObject without forcing), so that a block reads like a value.
std::istream& LoadFrom(std::istream& in, CFileBlock& block);

// Tries a reference at the stream position; the stream is back where it was when there is none.
bool TryReference(std::istream& in, ObjRef& out);

// ---- Lengths, filters, streams and strings ------------------------------------

class CLength : public CObj {
public:
  CLength() = default;
  CLength(const ObjRef& ref, uint32_t flags) : CObj(ref, flags) {}

  int32_t length = 0;
  uint32_t lengthRefNum = 0;
  uint32_t lengthRefGen = 0;
  int32_t reserved = 0;
};

// One filter of a chain: kind and seventeen parameters.
struct FilterRecord {
  int32_t f[18] = {};
  int32_t kind() const { return f[0]; }
};

class CFilter {
public:
  bool ReadFilter(std::istream& in);
  bool ReadDecodeParms(std::istream& in);
  bool ReadParmsDict(std::istream& in, FilterRecord& record);
  static int32_t FilterKind(const std::string& name);
  // 0, or a decoder's code (2000 for a kind that is not decoded here).
  int Decode(std::string& data, int32_t& length) const;
  // 0, or the encoder's code; data holds the result only on success.
  int Encode(std::string& data, int32_t& length) const;
  static int ReserveBuffer(FtCMemBlockTD& block, int32_t count);
  static FilterPropTD ToLibrary(const FilterRecord& record, bool complete);

  std::map<int, FilterRecord> chain;
};

class CStreamType : public virtual CLength, public virtual CFilter {
public:
  CStreamType() { blockFlags = kBlockString; }
  CStreamType(const ObjRef& ref) {
    objNum = ref.num;
    genNum = ref.gen;
    refFlags = ref.flags;
    blockFlags = kBlockString;
  }
  bool ReadBody(std::istream& in) override { return ReadStreamData(in); }
  bool ReadStreamData(std::istream& in);

  std::string data;
  ObjRef encryptRef;
  bool firstFlag = true;
  bool cryptFlag = true;
  int32_t word = 0;
};

class CStringType : public CObj {
public:
  CStringType() { blockFlags = kBlockString; }
  CStringType(const ObjRef& ref) : CObj(ref, kBlockString) {}
  bool ReadBody(std::istream& in) override;
  bool ParseText(const std::string& text, bool skipDecrypt);
  void Clear() {
    decodedBytes.clear();
    decodedLength = 0;
    parseEnd = 0;
    isHex = false;
  }

  int32_t decodedLength = 0;
  int32_t parseEnd = 0;
  std::string decodedBytes;
  bool isHex = false;
  int32_t words[4] = {};
  const ObjRef* encryptRef = nullptr;
  bool cryptEnabled = true;

private:
  void Decrypt();
};

// Hexadecimal digit value, -1 for another byte.
int HexValue(int c);

}  // namespace PDF_Linearizer
