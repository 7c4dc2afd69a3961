// The tool's object model: every source object the page tool knows of is one of
// these classes. An instance keeps the object's id and the facts its class
// needs; the text stays in the source and is read again when it is copied.
#pragma once
#include <climits>
#include <cstdint>
#include <map>
#include <string>

#include "filters/filter_types.h"
#include "object_id.h"

namespace PDF_TOOL {

class CSourFile;
class CDestFile;

// The filter record of the stream filter service: kind, then decode parameters.
using PdfFilterTD = FilterPropTD;

enum EFilterKind : int32_t {
  kFilterFlate = 1,
  kFilterLZW = 2,
  kFilterASCIIHex = 3,
  kFilterASCII85 = 4,
  kFilterRunLength = 5,
  kFilterCCITTFax = 6,
  kFilterDCT = 7,
  kFilterOther = 10,
};

// Decodes the whole input with the record's one filter and appends to output.
// 0, or the filter service's code.
int decodeWithFilter(const std::string& input, std::string& output, PdfFilterTD& record);

class CFileBlock {
public:
  virtual bool parse(CSourFile& source) = 0;
  virtual bool write(CDestFile& dest, CSourFile& source) = 0;
  virtual void load(CSourFile& source);
  virtual bool writeCurrent(CDestFile& dest);
  virtual ~CFileBlock() = default;
};

class CObj : public CFileBlock {
public:
  enum : int32_t {
    kLoadByNumber = 0x10,
    kFromObjectStream = 0x20,
  };

  CObj() = default;
  CObj(int32_t num, int32_t gen, int32_t roles) : objNo(num), genNo(gen), roles(roles) {}

  bool parse(CSourFile&) override { return true; }
  bool write(CDestFile& dest, CSourFile& source) override;
  void load(CSourFile& source) override;
  bool writeCurrent(CDestFile& dest) override;
  virtual bool copyBody(CDestFile& dest, CSourFile& source);

  // Locates the object in the source again and copies its body.
  bool fetchAndCopy(CDestFile& dest, CSourFile& source);

  ObjId id() const { return ObjId{objNo, genNo, roles}; }
  void setId(const ObjId& id) {
    objNo = id.num;
    genNo = id.gen;
    roles = id.roles;
  }
  bool loadByNumber() const { return (flags & kLoadByNumber) != 0; }

  static void transformRect(const float in[4], const float m[6], float out[4], bool order);

  int32_t flags = 0;
  int32_t objNo = 0;
  int32_t genNo = 0;
  int32_t roles = 0;
  std::string typeText;
};

// How a copy treats what it meets. The generic copier drops a reference that
// has no new number together with its key; the page copier writes " null " in
// its place and leaves out the entries the copied page gets from elsewhere.
struct CopyRules {
  bool nullForUnknown = false;
  bool dropPageEntries = false;  // /Annots, /Contents, /MediaBox, /CropBox
};

// Copies the body of object self at the reader's position into the writer.
bool copyObjectBody(const CObj& self, CDestFile& dest, CSourFile& source, const CopyRules& rules);

class CObjRef : public CObj {
public:
  // Reads "N G R" at the current position; on failure the position and the
  // stream state are restored.
  bool parse(CSourFile& source) override;
  bool parseStream(std::istream& s);
  bool write(CDestFile& dest, CSourFile& source) override;

  ObjId ref() const { return ObjId{refNo, refGen, refRoles}; }

  bool isRef = false;
  int32_t refNo = 0;
  int32_t refGen = 0;
  int32_t refRoles = 0;
};

class CLength : public CObj {
public:
  using CObj::CObj;
  int32_t length = 0;
};

class CFilter {
public:
  static EFilterKind filterKind(const std::string& name);
  bool parseDecodeParms(CSourFile& source, PdfFilterTD& record);
  // Reads the value of /Filter at the current position. decodeParmsPos: the
  // position of the /DecodeParms key's value, or 0.
  bool parseFilter(CSourFile& source, int64_t decodeParmsPos);
  // 0, or the first filter code; data keeps the last good stage.
  int decodeData(std::string& data, int32_t& length);
  bool hasFilters() const { return !chain.empty(); }

  std::map<int32_t, PdfFilterTD> chain;
  // A filter name the chain does not know ended the reading.
  bool refused = false;

private:
  bool parseDecodeParmsArray(CSourFile& source);
  static PdfFilterTD freshRecord(EFilterKind kind);
};

class CStreamType : public virtual CLength, public virtual CFilter {
public:
  CStreamType() = default;
  CStreamType(int32_t num, int32_t gen, int32_t roles) : CLength(num, gen, roles) {}

  // Reads the stream data after the keyword "stream" (its /Length known).
  bool parse(CSourFile& source) override;
  bool writeData(CDestFile& dest, CSourFile& source, int64_t placeholderPos,
                 int64_t placeholderWidth);

  std::string data;
  // The data is not encrypted in the source (cross-reference streams, clear metadata).
  bool clearInSource = false;
};

class CStringType : public CObj {
public:
  CStringType() = default;
  CStringType(int32_t num, int32_t gen, int32_t roles) : CObj(num, gen, roles) {}
  explicit CStringType(bool hex) : isHex(hex) {}

  // Reads the string body after "(" or "<"; decrypts it for its object when
  // the source is encrypted.
  bool parse(CSourFile& source) override;
  bool parseStream(std::istream& s);
  bool write(CDestFile& dest, CSourFile& source) override;
  bool writeText(CDestFile& dest);

  void readHex(std::istream& s);
  void readLiteral(std::istream& s);
  void writeHex(std::string& out) const;
  void writeLiteral(std::string& out) const;
  static void formatNumber(std::string& out, float x);
  void scaleFontSizes(const float m[6]);
  void clear();

  int32_t len = 0;
  std::string value;
  bool isHex = false;
  bool inSourceEncrypt = false;
  bool inOutputEncrypt = false;
};

// Where stored objects of a source end: the next object's start.
class CObjExtent {
public:
  explicit CObjExtent(CSourFile& source);
  int64_t entryPosition(const ObjId& id) const;
  int32_t entryKind(const ObjId& id) const;
  int64_t nextStart(const ObjId& id) const;

private:
  CSourFile& source_;
};

constexpr int64_t kNoPosition = INT64_MAX;

// Where the stored object id of S ends (kNoPosition inside an object stream or for an entry
// that is not a plain stored object).
int64_t objectLimit(CSourFile& S, const ObjId& id);
// num gen is the source's /Encrypt dictionary, whose strings are never encrypted.
bool isEncryptObject(CSourFile& S, int32_t num, int32_t gen);

}  // namespace PDF_TOOL
