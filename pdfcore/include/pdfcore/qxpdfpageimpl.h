// The reading context: a lexer and parser over the document's input, the cache of the
// indirect objects read through it, and the resolution of references through the
// cross-reference table and object streams.
#pragma once
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <set>

#include "corelib/qxlock.h"
#include "pdfcore/qxpdfparser.h"
#include "pdfcore/qxpdfxref.h"

namespace QXPDFNS {

class QXPDFPageImpl : public QXPDFReadContext {
public:
  // The input stays the caller's; offsets count from the base (the "%PDF-" header).
  QXPDFPageImpl(std::istream* input, QXPDFReporter* reporter, int32_t baseOffset = 0);
  ~QXPDFPageImpl() override;

  // The cross-reference data of the document (before it is set, nothing resolves).
  void setXref(QXPDFXrefReader* xref) { xref_ = xref; }
  // Once opening has finished, a reference without an entry is warned 1060.
  void setBegun(bool begun) { begun_ = begun; }

  QXPDFLexer& getLexer() { return *lexer_; }
  QXPDFParser& getParser() { return *parser_; }
  QXCommonNS::QXLock& getLock() { return lock_; }

  // The value a chain of references leads to: the null object for missing and free
  // entries, for object-stream members that cannot be read and for cycles; empty when
  // the object at an offset cannot be read.
  QXPDFObjectPtr resolveIndirect(const QXPDFObjectPtr& object);
  // "N G obj ... endobj" at the lexer's position; N must be the expected number (-1: any).
  QXPtr<QXPDFObjectObj> parseIndirectObject(int64_t expected);

  QXPDFReporter* getReporter() override { return reporter_; }
  QXPDFObjectPtr resolve(const QXPDFObjectPtr& object) override { return resolveIndirect(object); }
  bool isReadingXrefSection() const override { return xref_ && xref_->isReadingSection(); }
  bool mayCacheObject(const QXPDFObjectIdPair& id) override;
  QXPtr<QXPDFObjectObj> cacheObject(const QXPtr<QXPDFObjectObj>& body) override;

private:
  int32_t warn(int32_t code, int32_t position, int64_t a, int64_t b);
  QXPDFObjectPtr readAt(const XrefEntry& entry, const QXPDFObjectIdPair& ref, bool& unreadable);
  QXPDFObjectPtr objectStreamMember(const XrefEntry& entry, uint32_t number);
  bool buildObjectStreamIndex(QXPDFObjectStream* stream);

  std::istream* input_;
  QXPDFReporter* reporter_;
  QXPDFXrefReader* xref_ = nullptr;
  bool begun_ = false;
  QXCommonNS::QXLock lock_;
  std::map<uint32_t, QXPtr<QXPDFObjectObj>> cache_;
  // Numbers being resolved: a reference back to one of them is a cycle.
  std::set<uint32_t> resolving_;
  std::unique_ptr<QXPDFLexer> lexer_;
  std::unique_ptr<QXPDFParser> parser_;
};

}  // namespace QXPDFNS
