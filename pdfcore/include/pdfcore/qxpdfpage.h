// One page of an open document: its boxes, rotation, user unit and resources, read through
// the page's own reading context. The document must outlive its pages.
#pragma once
#include <cstdint>
#include <memory>

#include "pdfcore/qxpdfimpl.h"

namespace QXPDFNS {

class QXPDFPage : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFPage, QXRCObject, 0xCCAFE03Fu)
public:
  ~QXPDFPage() override;
  QXPDFPage(const QXPDFPage&) = delete;
  QXPDFPage& operator=(const QXPDFPage&) = delete;

  int getPageNumber() const;
  bool getMediaBox(QXPDFRect& out) const;
  bool getCropBox(QXPDFRect& out) const;
  bool getBleedBox(QXPDFRect& out) const;
  bool getTrimBox(QXPDFRect& out) const;
  bool getArtBox(QXPDFRect& out) const;
  // As stored: not reduced modulo 360.
  int getRotate() const;
  float getUserUnit() const;
  // The page dictionary and its (inherited) resources; empty when there are none.
  QXPtr<QXPDFObjectDictionary> getDictionary() const { return ref_.dictionary; }
  QXPtr<QXPDFObjectDictionary> getResources() const { return resources_; }

  QXPDFPageImpl* getContext() const { return context_.get(); }

private:
  friend class QXPDFImpl;
  QXPDFPage(QXPDFImpl* document, const QXPDFImpl::PageRef& ref);
  bool box(QXPDFNameEnum key, QXPDFRect& out) const;

  std::unique_ptr<QXPDFPageImpl> context_;
  QXPDFImpl::PageRef ref_;
  QXPDFParentChain parents_;
  QXPtr<QXPDFObjectDictionary> resources_;
};

}  // namespace QXPDFNS
