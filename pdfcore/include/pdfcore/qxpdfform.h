// Form XObjects and their transparency groups.
#pragma once
#include <cstdint>
#include <memory>

#include "corelib/qxgeom.h"
#include "pdfcore/qxpdfobjectimpl.h"

namespace QXPDFNS {

class QXPDFPageImpl;
class QXPDFObject;

class QXPDFGroupImpl {
public:
  virtual ~QXPDFGroupImpl() = default;
  virtual QXPDFName getGroupType() const = 0;
};

class QXPDFTransparencyGroupImpl : public QXPDFGroupImpl {
public:
  QXPDFName getGroupType() const override { return QXPDFName(QXPDFN_Transparency); }
  // The /CS value as read and its family (the colour model reads the space from it).
  QXPDFObjectPtr colorSpace;
  QXPDFName colorSpaceFamily;
  bool isolated = false;
  bool knockout = false;
};

class QXPDFGroup : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFGroup, QXRCObject, 0xBB37E9FBu)
public:
  ~QXPDFGroup() override = default;
  virtual QXPDFName getGroupType() const = 0;
  QXPDFGroupImpl* getImpl() const { return impl_.get(); }

protected:
  explicit QXPDFGroup(QXPDFGroupImpl* impl) : impl_(impl) {}

private:
  std::unique_ptr<QXPDFGroupImpl> impl_;
};

class QXPDFTransparencyGroup : public QXPDFGroup {
  QX_DECLARE_TYPE_INFO(QXPDFTransparencyGroup, QXPDFGroup, 0xBE4EA797u)
public:
  QXPDFTransparencyGroup() : QXPDFGroup(new QXPDFTransparencyGroupImpl) {}
  QXPDFName getGroupType() const override { return QXPDFName(QXPDFN_Transparency); }
  QXPDFTransparencyGroupImpl* impl() const { return static_cast<QXPDFTransparencyGroupImpl*>(getImpl()); }
};

class QXPDFFormImpl {
public:
  // Fills the form from a form XObject stream; false when it cannot be used (no valid
  // /BBox, a malformed /Matrix).
  bool readFormDictionary(QXPDFPageImpl* context, QXPDFObjectStream* stream);

  QXPDFRect bbox;
  QXCommonNS::QXTransMatrix matrix;
  QXPtr<QXPDFObjectDictionary> resources;
  QXPtr<QXPDFGroup> group;
  QXPtr<QXPDFObjectDictionary> reference;
  QXPtr<QXPDFObjectDictionary> pieceInfo;
  QXPtr<QXPDFBuffer> metadata;
  QXPDFDate lastModified;
  int32_t structParent = 0;
  int32_t structParents = 0;
  QXPtr<QXPDFObjectDictionary> opi;
  QXPtr<QXPDFObjectDictionary> oc;
  QXPtr<QXPDFBuffer> stream;
  // Where the stream was read (messages of its content).
  uint32_t position = 0;
};

class QXPDFForm : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFForm, QXRCObject, 0x09CF63D3u)
public:
  QXPDFForm() : impl_(new QXPDFFormImpl) {}
  ~QXPDFForm() override = default;

  const QXPDFRect& getBBox() const { return impl_->bbox; }
  const QXCommonNS::QXTransMatrix& getMatrix() const { return impl_->matrix; }
  const QXPDFDate& getLastModified() const { return impl_->lastModified; }
  // New object facades over /Resources, /PieceInfo and /OC; null without them.
  QXPtr<QXPDFObject> getResources() const;
  QXPtr<QXPDFObject> getPieceInfo() const;
  QXPtr<QXPDFObject> getOC() const;
  QXPtr<QXPDFObjectDictionary> getResourcesDictionary() const { return impl_->resources; }
  QXPtr<QXPDFObjectDictionary> getPieceInfoDictionary() const { return impl_->pieceInfo; }
  QXPtr<QXPDFObjectDictionary> getOCDictionary() const { return impl_->oc; }
  bool isTransparencyIsolated() const;
  bool isTransparencyKnockout() const;
  // The transparency group's /CS as read; null without a transparency group.
  const QXPDFTransparencyGroupImpl* getTransparencyGroup() const;
  QXPtr<QXPDFBuffer> getStream() const { return impl_->stream; }
  QXPDFFormImpl* getImpl() const { return impl_.get(); }

private:
  std::unique_ptr<QXPDFFormImpl> impl_;
};

// A /Group dictionary as a group; null (with its warning) when it is not usable.
QXPtr<QXPDFGroup> readGroup(QXPDFPageImpl* context, const QXPDFObjectDictionary* group);

}  // namespace QXPDFNS
