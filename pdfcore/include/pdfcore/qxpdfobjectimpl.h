// The objects a PDF is made of: one counted class per kind.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corelib/qxcolor.h"
#include "corelib/qxgeom.h"
#include "corelib/qxname.h"
#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfname.h"
#include "pdfcore/qxpdftextstring.h"
#include "pdfcore/qxpdfvalues.h"

namespace QXPDFNS {

using QXCommonNS::QXName;

// Models every PDF value as a reference-counted object with one common interface, so that callers
// can ask any object for its kind or value without casting. The base class answers each value
// query with a neutral default (false, 0 or empty), and each kind overrides the answers that apply
// to it. Arrays, dictionaries and streams hold their children through counted pointers, while a
// reference to another object is kept as an id pair that is not resolved here. A stream starts
// with raw data, swaps in decoded data on its first decode, and can go back to the raw data when
// that was kept.
enum QXPDFObjectType : int32_t {
  QXPDFObjectTypeNull = 0,
  QXPDFObjectTypeBool = 1,
  QXPDFObjectTypeInteger = 2,
  QXPDFObjectTypeReal = 3,
  QXPDFObjectTypeString = 4,
  QXPDFObjectTypeHexString = 5,
  QXPDFObjectTypeName = 6,
  QXPDFObjectTypeKeyword = 7,
  QXPDFObjectTypeArray = 8,
  QXPDFObjectTypeDictionary = 9,
  QXPDFObjectTypeStream = 10,
  QXPDFObjectTypeObj = 11,
  QXPDFObjectTypeIndirect = 12,
  QXPDFObjectTypeType4Func = 13,
  QXPDFObjectTypeCMap = 14,
};

class QXPDFObjectImpl;
// A forward declaration is enough because this header uses the context only through pointers.
class QXPDFReadContext;
using QXPDFObjectPtr = QXPtr<QXPDFObjectImpl>;

class QXPDFObjectImpl : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFObjectImpl, QXRCObject, 0xDCDEF269u)
public:
  ~QXPDFObjectImpl() override = default;

  // The scalar kinds build their copy from the value alone, so the copy has position 0 and none of
  // the source's object id. Set both again if the copy must stand in for the original.
  virtual QXPDFObjectPtr clone() const = 0;
  virtual QXPDFObjectType getObjectType() const = 0;
  virtual QXPDFName getKeyword() const { return QXPDFName(); }
  virtual QXPDFName getPDFName() const { return QXPDFName(); }
  virtual QXName getQXName() const { return QXName(); }
  // This is a general truth test, not a test for the boolean true: a nonzero number, a nonempty
  // string and any reference also pass. Check isBoolean() as well where only a boolean will do.
  virtual bool isTrue() const { return false; }
  virtual bool isNull() const { return false; }
  virtual bool isBoolean() const { return false; }
  virtual bool isArray() const { return false; }
  virtual bool isDictionary() const { return false; }
  virtual bool isString() const { return false; }
  virtual bool isStream() const { return false; }
  virtual bool hasObjectStreamIndex() const { return false; }
  // Accepts both kinds that carry a dictionary. A stream answers false to isDictionary(), and its
  // entries are reached through its own getDictionary().
  virtual bool isDictionaryOrStream() const { return false; }
  virtual bool isKeyword() const { return false; }
  virtual bool isName() const { return false; }
  virtual bool isInteger() const { return false; }
  virtual bool isNumber() const { return false; }
  virtual std::string getString() const { return std::string(); }
  virtual UnicodeString getQXString() const { return UnicodeString(); }
  // The 0 given by kinds without a number looks the same as a real 0, so test isInteger() or
  // isNumber() first when the difference matters.
  virtual int32_t getInteger() const { return 0; }
  virtual float getNumber() const { return 0.0f; }
  virtual std::string serialize() const { return std::string(); }

  uint32_t getPosition() const { return position; }
  void setPosition(uint32_t p) { position = p; }
  const QXPDFObjectIdPair& getObjectId() const { return objectId; }
  void setObjectId(const QXPDFObjectIdPair& id) { objectId = id; }
  // The object number wins; otherwise the position is used with its top bit set, which keeps
  // direct objects apart from small object numbers. Object 12 gives 12, a direct object at 0x1F0
  // gives 0x800001F0, and an object with neither gives 0, which means no key. The generation is
  // not part of the key. Setting the id later changes the key, so ask for it only once the id is
  // in place.
  uint32_t getCacheKey() const {
    if (objectId.getObjectNum() != 0) return objectId.getObjectNum();
    return position != 0 ? (position | 0x80000000u) : 0;
  }

  // 0 doubles as "position unknown" in getCacheKey().
  uint32_t position = 0;
  QXPDFObjectIdPair objectId;

protected:
  // Only the position is taken here; the object id is filled in afterwards through setObjectId().
  explicit QXPDFObjectImpl(uint32_t pos = 0) : position(pos) {}
};

class QXPDFObjectNull : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectNull, QXPDFObjectImpl, 0xBAEF6BC8u)
public:
  // Nulls with a position of their own can exist beside the shared one, so test with isNull() and
  // not by comparing pointers with getShared().
  explicit QXPDFObjectNull(uint32_t pos = 0) : QXPDFObjectImpl(pos) {}
  // The one shared null of the process.
  static QXPDFObjectNull* getShared();
  // Because getShared() hands out one object to everybody, a position or id set on it would show
  // up for all its users.
  QXPDFObjectPtr clone() const override;
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeNull; }
  std::string serialize() const override;
  bool isNull() const override { return true; }
};

class QXPDFObjectBool : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectBool, QXPDFObjectImpl, 0xD501E2C2u)
public:
  explicit QXPDFObjectBool(bool v, uint32_t pos = 0) : QXPDFObjectImpl(pos), value(v) {}
  QXPDFObjectPtr clone() const override { return new QXPDFObjectBool(value); }
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeBool; }
  std::string serialize() const override;
  bool isTrue() const override { return value; }
  bool isBoolean() const override { return true; }
  bool value;
};

class QXPDFObjectInteger : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectInteger, QXPDFObjectImpl, 0xF83D6E19u)
public:
  explicit QXPDFObjectInteger(int32_t v, uint32_t pos = 0) : QXPDFObjectImpl(pos), value(v) {}
  QXPDFObjectPtr clone() const override { return new QXPDFObjectInteger(value); }
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeInteger; }
  std::string serialize() const override;
  bool isTrue() const override { return value != 0; }
  bool isInteger() const override { return true; }
  bool isNumber() const override { return true; }
  int32_t getInteger() const override { return value; }
  // A float holds 24 significant bits, so large values are rounded: 16777217 comes back as
  // 16777216. Use getInteger() where the exact value counts.
  float getNumber() const override { return static_cast<float>(value); }
  int32_t value;
};

class QXPDFObjectReal : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectReal, QXPDFObjectImpl, 0x7872A923u)
public:
  QXPDFObjectReal() = default;
  explicit QXPDFObjectReal(float v, uint32_t pos = 0) : QXPDFObjectImpl(pos), value(v) {}
  // Takes double literals such as 0.5 and narrows them to float. With both overloads present an
  // int argument is ambiguous and does not compile, so cast it to float or double first.
  explicit QXPDFObjectReal(double v, uint32_t pos = 0)
      : QXPDFObjectImpl(pos), value(static_cast<float>(v)) {}
  QXPDFObjectPtr clone() const override { return new QXPDFObjectReal(value); }
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeReal; }
  std::string serialize() const override;
  // Both 0.0 and -0.0 are false. A NaN compares unequal to zero and therefore counts as true.
  bool isTrue() const override { return !(value == 0.0f); }
  bool isNumber() const override { return true; }
  int32_t getInteger() const override;
  float getNumber() const override { return value; }
  float value = 0.0f;
};

class QXPDFObjectString : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectString, QXPDFObjectImpl, 0xB2856882u)
public:
  explicit QXPDFObjectString(const std::string& bytes, uint32_t pos = 0)
      : QXPDFObjectImpl(pos), value(bytes) {}
  // Text the library writes itself: PDFDocEncoding when every character has a code,
  // else UTF-16BE with a byte-order mark.
  explicit QXPDFObjectString(const UnicodeString& text, uint32_t pos = 0);
  QXPDFObjectPtr clone() const override { return new QXPDFObjectString(value); }
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeString; }
  std::string serialize() const override;
  bool isTrue() const override { return !value.empty(); }
  bool isString() const override { return true; }
  std::string getString() const override { return value; }
  UnicodeString getQXString() const override;
  // The stored bytes are interpreted again on every call, here and in getDate(); nothing is
  // cached, so a change to value takes effect at once.
  bool getTextString(QXPDFTextString& out) const { return out.setData(value); }
  bool getDate(QXPDFDate& out) const { return QXPDFDate::parse(value, out); }
  std::string value;
};

// Still answers true to isString(), so code that handles strings needs no extra case. Only
// getObjectType() and the serialized form tell the two apart, and clone() is overridden so that a
// copy keeps the hexadecimal kind.
class QXPDFObjectHexString : public QXPDFObjectString {
  QX_DECLARE_TYPE_INFO(QXPDFObjectHexString, QXPDFObjectString, 0x0E816061u)
public:
  explicit QXPDFObjectHexString(const std::string& bytes, uint32_t pos = 0)
      : QXPDFObjectString(bytes, pos) {}
  QXPDFObjectPtr clone() const override { return new QXPDFObjectHexString(value); }
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeHexString; }
  std::string serialize() const override;
};

// Holds the text twice: as a name and as an atom for quick comparison. The atom is 0 for text
// outside the predefined table, so an empty getKeyword() does not prove that the object is no
// keyword; isKeyword() does.
class QXPDFObjectKeyword : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectKeyword, QXPDFObjectImpl, 0x9284E10Fu)
public:
  QXPDFObjectKeyword(const QXName& n, uint32_t pos = 0);
  QXPDFObjectKeyword(QXPDFName atom, uint32_t pos = 0);
  QXPDFObjectKeyword(const std::string& bytes, uint32_t pos = 0);
  QXPDFObjectPtr clone() const override { return new QXPDFObjectKeyword(name); }
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeKeyword; }
  std::string serialize() const override;
  QXPDFName getKeyword() const override { return atom; }
  bool isTrue() const override { return !name.isEmpty(); }
  bool isKeyword() const override { return true; }
  std::string getString() const override;
  QXName name;
  QXPDFName atom;

protected:
  // Leaves name and atom empty for a derived class that has to work out the stored text before it
  // can set them.
  QXPDFObjectKeyword(uint32_t pos) : QXPDFObjectImpl(pos) {}
};

// Shares the storage of a keyword but must not pass for one, so the keyword queries are switched
// off again below. Since it derives from the keyword class, a cast to that class succeeds for
// names too; use isKeyword() or isName() to tell them apart.
class QXPDFObjectName : public QXPDFObjectKeyword {
  QX_DECLARE_TYPE_INFO(QXPDFObjectName, QXPDFObjectKeyword, 0x2D73BB27u)
public:
  QXPDFObjectName(const QXName& n, uint32_t pos = 0) : QXPDFObjectKeyword(n, pos) {}
  QXPDFObjectName(QXPDFName a, uint32_t pos = 0) : QXPDFObjectKeyword(a, pos) {}
  // The bytes of the name as read; stored escaped (#XX for every byte) when any byte
  // is a delimiter, a blank, a control byte, '#' or above 0x7E.
  QXPDFObjectName(const std::string& bytes, uint32_t pos = 0);
  // Copies from the stored name, not through the byte constructor. That one would take the '#' of
  // an escaped name as a plain byte and escape it a second time.
  QXPDFObjectPtr clone() const override { return new QXPDFObjectName(name); }
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeName; }
  std::string serialize() const override;
  // Without this override the name /endobj would compare equal to the keyword endobj. The atom is
  // given out by getPDFName() instead.
  QXPDFName getKeyword() const override { return QXPDFName(); }
  QXPDFName getPDFName() const override { return atom; }
  QXName getQXName() const override;
  bool isKeyword() const override { return false; }
  bool isName() const override { return true; }
  UnicodeString getQXString() const override;
  // The name's bytes with the number-sign escapes decoded; false when one is malformed.
  bool getRawBytes(std::string& out) const;
  // The form a key of these bytes is stored under.
  static std::string escapedForm(const std::string& bytes);
  // The stored keys of the escaped names whose text (getQXString) is this text: at most one
  // for each way a name's bytes are read as text.
  static std::vector<QXName> escapedKeysOfText(const UnicodeString& text);
};

// Stands for the target without reading it. The value queries keep the base defaults, so a
// reference to the integer 5 answers false to isInteger() and 0 to getInteger(); resolve it before
// asking.
class QXPDFObjectIndirect : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectIndirect, QXPDFObjectImpl, 0xE71B6C13u)
public:
  QXPDFObjectIndirect(const QXPDFObjectIdPair& r, uint32_t pos = 0)
      : QXPDFObjectImpl(pos), ref(r) {}
  QXPDFObjectPtr clone() const override { return new QXPDFObjectIndirect(ref); }
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeIndirect; }
  std::string serialize() const override;
  // True whatever the target is, even a null object, because the target is not consulted.
  bool isTrue() const override { return true; }
  const QXPDFObjectIdPair& getRef() const { return ref; }
  // The id of the target, not to be confused with the inherited objectId, which identifies this
  // object itself.
  QXPDFObjectIdPair ref;
};

// Pairs an object's id with its body. Kind and value queries are not forwarded to the body, so go
// through getInner() to ask about the content.
class QXPDFObjectObj : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectObj, QXPDFObjectImpl, 0x1275643Eu)
public:
  QXPDFObjectObj(const QXPDFObjectIdPair& id, const QXPDFObjectPtr& inner, uint32_t pos = 0);
  QXPDFObjectPtr clone() const override;
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeObj; }
  std::string serialize() const override;
  bool isTrue() const override { return true; }
  QXPDFObjectPtr getInner() const { return inner_; }
  const QXPDFObjectIdPair& getId() const { return id_; }

private:
  QXPDFObjectIdPair id_;
  QXPDFObjectPtr inner_;
};

class QXPDFObjectType4Func : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectType4Func, QXPDFObjectImpl, 0x4300A0F4u)
public:
  // Keeps just an offset, so two copies refer to the same place; the program itself is not held
  // here.
  explicit QXPDFObjectType4Func(uint32_t off, uint32_t pos = 0) : QXPDFObjectImpl(pos), offset(off) {}
  QXPDFObjectPtr clone() const override { return new QXPDFObjectType4Func(offset); }
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeType4Func; }
  uint32_t offset;
};

// A CMap under construction; the CMap record itself comes with the fonts.
class QXPDFObjectCMap : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectCMap, QXPDFObjectImpl, 0xFE830DE2u)
public:
  explicit QXPDFObjectCMap(const QXPtr<QXRCObject>& c, uint32_t pos = 0) : QXPDFObjectImpl(pos), cmap(c) {}
  // The copy shares the same record: a change made through one object is seen through the other.
  QXPDFObjectPtr clone() const override { return new QXPDFObjectCMap(cmap); }
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeCMap; }
  QXPtr<QXRCObject> cmap;
};

class QXPDFObjectArray : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectArray, QXPDFObjectImpl, 0xABDB1FA9u)
public:
  explicit QXPDFObjectArray(uint32_t pos = 0) : QXPDFObjectImpl(pos) {}
  QXPDFObjectPtr clone() const override;
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeArray; }
  std::string serialize() const override;
  bool isTrue() const override { return !elements_.empty(); }
  bool isArray() const override { return true; }

  int size() const { return static_cast<int>(elements_.size()); }
  QXPDFObjectPtr getAt(int index) const;
  // Replaces an existing element and never grows the array. An index out of range throws
  // std::out_of_range, and so does a negative one, since it turns into a huge unsigned value.
  void setAt(int index, const QXPDFObjectPtr& object) { elements_.at(index) = object; }
  void append(const QXPDFObjectPtr& object) { elements_.push_back(object); }
  void reserve(size_t n) { elements_.reserve(n); }

  // The caller supplies room for two floats; the array size in the parameter is not checked by the
  // compiler. Look at the result before using the output, here and in the other readers below.
  bool getPoint(int index, float point[2]) const;
  bool getPoint(float point[2]) const { return getPoint(0, point); }
  bool getRadial(int index, QXPDFRadial& circle) const;
  bool getRect(QXPDFRect& rect) const;
  bool getMatrix(QXCommonNS::QXTransMatrix& matrix) const;
  bool getColor(QXCommonNS::QXColor& color) const;
  bool getNumbers(std::vector<float>& out) const;

private:
  // Counted pointers, so an array that contained itself, directly or through a child, would never
  // be freed. Loops in a document are expressed with indirect references instead.
  std::vector<QXPDFObjectPtr> elements_;
};

class QXPDFObjectDictionary : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectDictionary, QXPDFObjectImpl, 0xE78E1B58u)
public:
  explicit QXPDFObjectDictionary(uint32_t pos = 0) : QXPDFObjectImpl(pos) {}
  QXPDFObjectPtr clone() const override;
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeDictionary; }
  std::string serialize() const override;
  bool isTrue() const override { return !entries_.empty(); }
  bool isDictionary() const override { return true; }
  bool isDictionaryOrStream() const override { return true; }

  int size() const { return static_cast<int>(entries_.size()); }
  QXPDFObjectPtr get(const QXName& key) const;
  // Works for predefined names only, by turning the atom into its name first. Any other key needs
  // the overload above.
  QXPDFObjectPtr get(QXPDFNameEnum key) const { return get(QXPDFName::toQXName(key)); }
  bool contains(const QXName& key) const;
  bool put(const QXName& key, const QXPDFObjectPtr& value);
  bool remove(const QXName& key);
  QXName getKeyAt(int index) const;
  QXPDFObjectPtr getValueAt(int index) const;

private:
  std::map<QXName, QXPDFObjectPtr>::const_iterator find(const QXName& key) const;
  // Ordered by key, so the order in which entries were put is not kept, and a key occurs at most
  // once.
  std::map<QXName, QXPDFObjectPtr> entries_;
};

// What a stream decoder learns about an image from its filters.
struct QXPDFImageInfo {
  int32_t width = 0;
  // 0 until known. 64 bits wide because a large image exceeds 32: 40000 by 40000 samples of 3
  // bytes take 4,800,000,000 bytes.
  int32_t height = 0;
  // The bytes the image's samples take, when known (0 if not): room made for them at once.
  int64_t expectedBytes = 0;
  uint8_t filterFlag = 0;
  uint8_t blackIs1 = 0;
};

struct QXPDFObjectStreamIndex {
  struct Entry {
    uint32_t objectNumber = 0;
    uint32_t offset = 0;
    // Null until someone stores the object here; from then on the entry keeps it alive.
    QXPDFObjectPtr object;
  };
  int32_t first = 0;
  int32_t n = 0;
  std::vector<Entry> entries;
};

class QXPDFObjectStream : public QXPDFObjectImpl {
  QX_DECLARE_TYPE_INFO(QXPDFObjectStream, QXPDFObjectImpl, 0xBCBCEDE1u)
public:
  explicit QXPDFObjectStream(uint32_t pos = 0) : QXPDFObjectImpl(pos) {}
  QXPDFObjectStream(const QXPtr<QXPDFObjectDictionary>& dict, const unsigned char* bytes,
                    int length, uint32_t pos = 0);
  // Takes the buffer as its data.
  QXPDFObjectStream(const QXPtr<QXPDFObjectDictionary>& dict, const QXPtr<QXPDFBuffer>& data,
                    uint32_t pos = 0);
  QXPDFObjectPtr clone() const override;
  QXPDFObjectType getObjectType() const override { return QXPDFObjectTypeStream; }
  std::string serialize() const override;
  // Looks at the current data and not at the dictionary, so the answer can change when decoding
  // turns nonempty raw data into an empty result.
  bool isTrue() const override { return data_ && data_->size() > 0; }
  bool isStream() const override { return true; }
  bool isDictionaryOrStream() const override { return true; }
  bool hasObjectStreamIndex() const override { return index_ != nullptr; }
  UnicodeString getQXString() const override;

  // The stream's own dictionary and not a copy: changes made through the pointer affect the
  // stream.
  QXPtr<QXPDFObjectDictionary> getDictionary() const { return dict_; }
  // Decodes once through the context's filters; status receives 1096 when a filter was
  // not applied. The buffer lives as long as the stream.
  QXPDFBuffer* decode(QXPDFReadContext* context, QXPDFImageInfo* info, int32_t& status);
  // Drops the status, so a caller that must know about filters not applied has to use decode(). A
  // filter fault can still be seen afterwards through isDecodeFailed().
  QXPDFBuffer* getDecodedStream(QXPDFReadContext* context) {
    int32_t status = 0;
    return decode(context, nullptr, status);
  }
  // Raw before decoding and decoded after it. With 500 raw bytes that decode to 12000, this gives
  // 500 bytes first and 12000 later, while getRawData() gives the 500 both times if the raw data
  // were kept.
  QXPtr<QXPDFBuffer> getData() const { return data_; }
  // Null for a stream that was decoded in place, because no raw copy exists then.
  QXPtr<QXPDFBuffer> getRawData() const { return decoded_ ? rawCopy_ : data_; }
  bool isDecoded() const { return decoded_; }
  // An image's decoded samples let go, its raw data kept (the next decode decodes again);
  // for a stream whose raw data were decoded in place nothing changes.
  void releaseDecoded() {
    // The second test matters: without a raw copy, the assignment below would leave the stream
    // with no data at all.
    if (!decoded_ || !rawCopy_) return;
    data_ = rawCopy_;
    rawCopy_ = nullptr;
    // The failure flag goes too, since it described the decoded data just dropped. A buffer
    // pointer obtained from an earlier decode may no longer be used unless its holder keeps its
    // own counted reference.
    decoded_ = failed_ = false;
  }
  // A filter of the chain failed: the data hold what was decoded before the fault.
  bool isDecodeFailed() const { return failed_; }
  std::vector<QXPDFName>& getFilters() { return filters_; }
  const std::vector<QXPDFName>& getFilters() const { return filters_; }
  // The stream keeps ownership. The pointer is null when no index was set and becomes invalid once
  // setObjectStreamIndex() replaces the index.
  QXPDFObjectStreamIndex* getObjectStreamIndex() const { return index_.get(); }
  void setObjectStreamIndex(std::unique_ptr<QXPDFObjectStreamIndex> index) { index_ = std::move(index); }

private:
  std::vector<QXPDFObjectPtr> collectDecodeParms(QXPDFReadContext* context);

  QXPtr<QXPDFObjectDictionary> dict_;
  bool decoded_ = false;
  bool failed_ = false;
  // Holds the raw or the decoded bytes, as decoded_ says.
  QXPtr<QXPDFBuffer> data_;
  // Set only while decoded_ is true and the raw data were kept; this is what makes
  // releaseDecoded() possible.
  QXPtr<QXPDFBuffer> rawCopy_;
  std::vector<QXPDFName> filters_;
  std::unique_ptr<QXPDFObjectStreamIndex> index_;
};

// Whether the object is the bare keyword of that atom ("endobj", "xref" ...).
inline bool isKeywordObject(const QXPDFObjectImpl* object, QXPDFNameEnum atom) {
  return object && object->isKeyword() && object->getKeyword() == atom;
}

}  // namespace QXPDFNS
