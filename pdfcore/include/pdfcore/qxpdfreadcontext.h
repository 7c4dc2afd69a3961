// What the parser and the stream objects ask of the document they read: reports,
// resolution of references, decryption, the object cache and the stream filters.
// The document's reading context fills these in; the defaults read a lone buffer.
#pragma once
#include <cstdint>
#include <vector>

#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdfreporter.h"

namespace QXPDFNS {

class QXPDFReadContext {
public:
  virtual ~QXPDFReadContext() = default;

  // Null: nothing is reported.
  virtual QXPDFReporter* getReporter() { return nullptr; }
  // An indirect reference resolved (null object when it names nothing); any other
  // object unchanged.
  virtual QXPDFObjectPtr resolve(const QXPDFObjectPtr& object) { return object; }
  // Decrypts a string or stream read inside the given object (none: nothing to do).
  virtual void decryptObject(QXPDFObjectImpl* /*object*/, const QXPDFObjectIdPair* /*id*/,
                             bool /*quiet*/) {}
  virtual bool encryptsMetadata() const { return true; }
  // While a cross-reference section is read, bodies are not cached.
  virtual bool isReadingXrefSection() const { return false; }
  // Whether the object table lets a body of this id into the cache.
  virtual bool mayCacheObject(const QXPDFObjectIdPair& /*id*/) { return false; }
  // Enters a body under its number; gives the body already cached, if any.
  virtual QXPtr<QXPDFObjectObj> cacheObject(const QXPtr<QXPDFObjectObj>& body) { return body; }
  // Runs one filter over data in place (the stream filters); false when the data were
  // invalid (reported 1096).
  virtual bool applyFilter(QXPDFName filter, QXPDFBuffer& data, QXPDFObjectImpl* params,
                           QXPDFImageInfo* info, uint32_t position);
  // Runs filters that stream into one another (no parameters) over data in place as one
  // chain; false when the data were invalid (reported 1096).
  bool applyFilterChain(const std::vector<QXPDFName>& filters, QXPDFBuffer& data, QXPDFImageInfo* info,
                        uint32_t position);
  // Fills the image record from a filter without decoding.
  virtual void classifyFilter(QXPDFName filter, QXPDFObjectImpl* params, QXPDFImageInfo* info);
  // The Crypt filter: true when the data were decrypted or pass through (no /Name, or
  // the Identity filter). Without a security handler only those pass.
  virtual bool decryptCryptFilter(QXPDFBuffer& data, QXPDFObjectImpl* params, uint32_t position);

  // A dictionary's value with a reference resolved.
  QXPDFObjectPtr getDictionaryValue(const QXPDFObjectDictionary* dict, QXPDFNameEnum key);
  QXPDFObjectPtr getArrayElement(const QXPDFObjectArray* array, int index);
  int32_t reportError(int32_t code, int32_t position) {
    QXPDFReporter* r = getReporter();
    return r ? r->reportError(code, position) : code;
  }
  bool isStrictChecking() {
    QXPDFReporter* r = getReporter();
    return r && r->isStrictChecking();
  }
};

}  // namespace QXPDFNS
