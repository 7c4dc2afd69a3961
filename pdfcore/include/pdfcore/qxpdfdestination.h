// Destinations (explicit and named) and the document outline.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "corelib/qxcolor.h"
#include "corelib/qxobject.h"
#include "pdfcore/qxpdfname.h"
#include "pdfcore/qxpdfobject.h"
#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdftextstring.h"

namespace QXPDFNS {

class QXPDF;
class QXPDFImpl;
class QXPDFPageImpl;
class QXPDFAction;

class QXPDFDestinationImpl {
public:
  virtual int32_t getPageNumber(QXPDFImpl* document) = 0;
  virtual ~QXPDFDestinationImpl() = default;
};

class QXPDFDestination : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFDestination, QXRCObject, 0x3D1E5A01u)
public:
  enum DestinationType { DestinationExplicit = 0, DestinationNamed = 1 };
  ~QXPDFDestination() override;
  QXPDFDestination(const QXPDFDestination&) = delete;
  QXPDFDestination& operator=(const QXPDFDestination&) = delete;
  virtual DestinationType getDestinationType() const = 0;
  // The 1-based number of the target page; 0 when it cannot be found (looked up again on
  // the next call).
  virtual int getPageNumber(const QXPDF& document) const = 0;

protected:
  explicit QXPDFDestination(QXPDFDestinationImpl* impl) : impl_(impl) {}
  int pageNumberOf(const QXPDF& document) const;
  QXPDFDestinationImpl* impl_;
};

class QXPDFExplicitDestinationImpl : public QXPDFDestinationImpl {
public:
  int32_t getPageNumber(QXPDFImpl* document) override;
  int32_t pageNumber = 0;
  QXPDFObjectPtr pageObject;  // the page dictionary when the array named it
  QXPDFName kind;
  std::vector<float> params;
};

class QXPDFExplicitDestination : public QXPDFDestination {
  QX_DECLARE_TYPE_INFO(QXPDFExplicitDestination, QXPDFDestination, 0x3D1E5A02u)
public:
  QXPDFExplicitDestination();
  DestinationType getDestinationType() const override { return DestinationExplicit; }
  int getPageNumber(const QXPDF& document) const override { return pageNumberOf(document); }
  QXPDFName getType() const { return impl()->kind; }
  // Never null.
  const std::vector<float>* getCoord() const { return &impl()->params; }
  // The page dictionary the array named (null when it gave a number or null).
  QXPtr<QXPDFObject> getPageObject() const { return QXPDFObject::create(impl()->pageObject); }
  QXPDFExplicitDestinationImpl* impl() const { return static_cast<QXPDFExplicitDestinationImpl*>(impl_); }
};

class QXPDFNamedDestinationImpl : public QXPDFDestinationImpl {
public:
  int32_t getPageNumber(QXPDFImpl* document) override;
  int32_t pageNumber = 0;
  UnicodeString name;
};

class QXPDFNamedDestination : public QXPDFDestination {
  QX_DECLARE_TYPE_INFO(QXPDFNamedDestination, QXPDFDestination, 0x3D1E5A03u)
public:
  QXPDFNamedDestination();
  DestinationType getDestinationType() const override { return DestinationNamed; }
  int getPageNumber(const QXPDF& document) const override { return pageNumberOf(document); }
  UnicodeString getName() const { return impl()->name; }
  QXPDFNamedDestinationImpl* impl() const { return static_cast<QXPDFNamedDestinationImpl*>(impl_); }
};

struct QXPDFOutlineItemImpl;

class QXPDFOutlineItem : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFOutlineItem, QXRCObject, 0x3D1E5A04u)
public:
  ~QXPDFOutlineItem() override;
  QXPDFOutlineItem(const QXPDFOutlineItem&) = delete;
  QXPDFOutlineItem& operator=(const QXPDFOutlineItem&) = delete;

  QXPDFOutlineItem* getParentItem() const;
  QXPDFOutlineItem* getPrevItem() const;
  QXPDFOutlineItem* getNextItem() const;
  QXPDFOutlineItem* getFirstChildItem() const;
  QXPDFOutlineItem* getLastChildItem() const;
  // /Count as read, its sign included.
  int getChildItemCount() const;
  bool isOpen() const { return getChildItemCount() >= 0; }
  // 0 for the root item; else the number of parent links up to the top.
  int getIndent() const;
  const QXPDFTextString& getTitle() const;
  QXPDFAction* getAction() const;
  QXCommonNS::QXColor getColorValue() const;
  unsigned int getFlags() const;
  bool isRoot() const;

  QXPDFOutlineItemImpl* impl() const { return impl_; }

private:
  friend class QXPDFImpl;
  QXPDFOutlineItem();
  QXPDFOutlineItemImpl* impl_;
};

struct QXPDFOutlineItemImpl {
  QXPDFOutlineItem* parent = nullptr;
  QXPDFOutlineItem* prev = nullptr;
  QXPDFOutlineItem* next = nullptr;
  QXPDFOutlineItem* first = nullptr;
  QXPDFOutlineItem* last = nullptr;
  int32_t count = 0;
  QXPDFTextString title;
  QXPtr<QXPDFAction> action;
  QXCommonNS::QXColor color{0xFFFFFFFFu};
  uint32_t flags = 0;
  bool root = false;
};

class QXPDFDocumentOutline : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFDocumentOutline, QXRCObject, 0x3D1E5A05u)
public:
  ~QXPDFDocumentOutline() override;
  QXPDFDocumentOutline(const QXPDFDocumentOutline&) = delete;
  QXPDFDocumentOutline& operator=(const QXPDFDocumentOutline&) = delete;
  QXPDFOutlineItem* getTopItem() const { return top_; }
  // How many items the outline holds, the root included.
  int getItemCount() const { return static_cast<int>(items_.size()); }

private:
  friend class QXPDFImpl;
  QXPDFDocumentOutline() = default;
  QXPDFOutlineItem* top_ = nullptr;
  // The only counted references to the items; links between items are plain pointers.
  std::map<uint32_t, QXPtr<QXPDFOutlineItem>> items_;
};

}  // namespace QXPDFNS
