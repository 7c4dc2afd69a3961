// Objects written back as PDF syntax.
#include <cstdio>

#include "corelib/qxstring.h"
#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdftextutil.h"

namespace QXPDFNS {
namespace serializer {

// Names are stored already escaped, so these bytes can follow a slash directly: the name "A B" is
// written as /#41#20#42.
std::string bytesOf(const QXName& name) {
  return QXCommonNS::QXCStr::toBytes(name.toString(), getDefaultCodePage());
}

// The pattern must take exactly one double; output beyond 63 characters would be cut off.
std::string format(const char* pattern, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, v);
  return buf;
}

// A null pointer is written as the word null, so array elements keep their positions and each
// dictionary key keeps a value.
std::string child(const QXPDFObjectPtr& o) { return o ? o->serialize() : std::string("null"); }

}  // namespace serializer

using namespace serializer;

std::string QXPDFObjectNull::serialize() const { return QXPDFName(QXPDFN_null).toString(); }

std::string QXPDFObjectBool::serialize() const {
  return QXPDFName(value ? QXPDFN_true : QXPDFN_false).toString();
}

std::string QXPDFObjectInteger::serialize() const { return std::to_string(value); }

std::string QXPDFObjectReal::serialize() const { return format("%g", static_cast<double>(value)); }

std::string QXPDFObjectString::serialize() const {
  return "(" + escapeStringLiteral(value, ESCAPE_PARENTHESES) + ")";
}

// Each byte gives two digits, high half first (0x4F is written 4F), so the digit count is always
// even.
std::string QXPDFObjectHexString::serialize() const {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (unsigned char c : value) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + ">";
}

std::string QXPDFObjectKeyword::serialize() const { return bytesOf(name); }

std::string QXPDFObjectName::serialize() const { return "/" + bytesOf(name); }

std::string QXPDFObjectIndirect::serialize() const {
  return std::to_string(ref.getObjectNum()) + " " + std::to_string(ref.getGenerationNum()) + " " +
         QXPDFName(QXPDFN_R).toString();
}

// An empty wrapper for object 12 generation 0 gives "12 0 obj", "null" and "endobj" on three
// lines.
std::string QXPDFObjectObj::serialize() const {
  return std::to_string(id_.getObjectNum()) + " " + std::to_string(id_.getGenerationNum()) + " " +
         QXPDFName(QXPDFN_obj).toString() + "\n" + child(inner_) + "\n" + QXPDFName(QXPDFN_endobj).toString();
}

std::string QXPDFObjectArray::serialize() const {
  std::string out = "[";
  for (size_t i = 0; i < elements_.size(); ++i) {
    // Without the space the elements 1 and 2 would read back as 12.
    if (i) out += ' ';
    out += child(elements_[i]);
  }
  return out + "]";
}

std::string QXPDFObjectDictionary::serialize() const {
  std::string out = "<<";
  // The slash of the next key ends the value before it, so no space is needed between pairs: <</A
  // 1/B 2>>.
  for (const auto& [key, value] : entries_) out += "/" + bytesOf(key) + " " + child(value);
  return out + ">>";
}

// A stream decoded in place (anything but an image, which keeps its raw copy) no longer
// matches its /Filter: it is written without /Filter and /DecodeParms and with the
// length of the bytes written, so the output stays valid syntax.
std::string QXPDFObjectStream::serialize() const {
  // With a raw copy the original bytes are written and still match the dictionary, so the
  // dictionary is changed only when that copy is absent.
  const bool decodedInPlace = decoded_ && !rawCopy_ && !filters_.empty();
  std::string out;
  if (decodedInPlace && dict_) {
    // The edits go to a clone because writing must leave the live stream's dictionary as it is.
    // The new pointer takes hold of the clone before the temporary returned by clone() is gone.
    QXPtr<QXPDFObjectDictionary> copy(static_cast<QXPDFObjectDictionary*>(dict_->clone().get()));
    for (QXPDFNameEnum key : {QXPDFN_Filter, QXPDFN_DecodeParms, QXPDFN_DP})
      copy->remove(QXPDFName::toQXName(key));
    copy->remove(QXPDFName::toQXName(QXPDFN_Length));
    // A direct number replaces the old entry, which may have been a reference to a length that no
    // longer fits; without data it is 0.
    copy->put(QXPDFName::toQXName(QXPDFN_Length), new QXPDFObjectInteger(data_ ? data_->size() : 0));
    out = copy->serialize();
  } else if (dict_) {
    out = dict_->serialize();
  }
  // The raw copy wins over the decoded data, in step with the unchanged dictionary written above.
  const QXPtr<QXPDFBuffer>& bytes = rawCopy_ ? rawCopy_ : data_;
  // With neither buffer only the dictionary is written, without the stream keywords.
  if (rawCopy_ || data_) {
    out += std::string("\n") + QXPDFName(QXPDFN_stream).toString() + "\n";
    out += bytes->toString();
    // The newline before endstream is a separator and is not counted in the length.
    out += std::string("\n") + QXPDFName(QXPDFN_endstream).toString() + "\n";
  }
  return out;
}

}  // namespace QXPDFNS
