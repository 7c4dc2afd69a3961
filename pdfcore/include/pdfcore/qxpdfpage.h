// One page of an open document: its boxes, rotation, user unit and resources, read through
// the page's own reading context. The document must outlive its pages and what they hand
// out; the annotations and contents a page hands out may outlive the page.
#pragma once
#include <cstdint>
#include <memory>

#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfobject.h"

namespace QXPDFNS {

class QXPDFAnnotation;
class QXPDFContent;
class QXPDFFontType3;
class QXPDFForm;
class QXPDFPatternTiling;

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

  // The family of the colour space of the page's transparency group (/Group, inherited);
  // the empty name without one.
  QXPDFName getTransparencyColorSpaceName();
  // New views of the resources and of the page dictionary; null when there are none.
  QXPtr<QXPDFObject> getResource();
  QXPtr<QXPDFObject> getQXPDFObject() const;
  // Raw lookups through the page's context, as the document's (QXPDF::lookupDictionary ...).
  QXPtr<QXPDFObject> lookupDictionary(const QXPDFObject* dictionary, QXPDFName key) const;
  QXPtr<QXPDFObject> lookupDictionary(const QXPDFObject* dictionary, const QXName& key) const;
  QXPtr<QXPDFObject> lookupDictionaryAt(const QXPDFObject* dictionary, int index) const;
  QXPtr<QXPDFObject> lookupDictionaryAt(const QXPDFObject* dictionary, int index, QXName& key) const;
  QXPtr<QXPDFObject> lookupDictionaryAt(const QXPDFObject* dictionary, int index, std::string& key, bool raw) const;
  QXPtr<QXPDFObject> lookupArray(const QXPDFObject* array, int index) const;

  // The page's /Annots: their number (0 without an array) and the annotation of one
  // element (null outside the array or for an element that is not one); errors of the
  // reading reach the caller.
  int getAnnotationCount() const;
  QXPtr<QXPDFAnnotation> getAnnotation(int index) const;

  // Interpreters reading through this page's context: its own contents (error 9 while
  // one exists), a tiling pattern, a Type 3 glyph procedure, the first appearance of a
  // kind (N, R or D) of an annotation, a form (from the parent's state when given). Each
  // keeps the page alive; a null argument gives an empty content.
  QXPtr<QXPDFContent> beginContent();
  QXPtr<QXPDFContent> beginContent(QXPDFPatternTiling* pattern);
  QXPtr<QXPDFContent> beginContent(QXPDFFontType3* font, const std::string& glyphName);
  QXPtr<QXPDFContent> beginContent(QXPDFAnnotation* annotation, QXPDFName kind);
  QXPtr<QXPDFContent> beginContent(QXPDFForm* form, QXPDFContent* parent);

  QXPDFPageImpl* getContext() const { return context_.get(); }

private:
  friend class QXPDFImpl;
  // Without a node nothing is inherited; a page read that way reports missing resources.
  QXPDFPage(QXPDFImpl* document, const QXPDFImpl::PageRef& ref, bool reportMissingResources = false);
  // A view of the object; a structural error while it is made is warned and gives null.
  QXPtr<QXPDFObject> view(QXPDFObjectImpl* object) const;
  bool box(QXPDFNameEnum key, QXPDFRect& out) const;

  QXPDFImpl* document_;
  std::unique_ptr<QXPDFPageImpl> context_;
  QXPDFImpl::PageRef ref_;
  QXPDFParentChain parents_;
  QXPtr<QXPDFObjectDictionary> resources_;
  // Bit 0 while an interpreter of the page's own contents exists.
  uint32_t contentFlags_ = 0;
};

}  // namespace QXPDFNS
