// Committed ink drawings: the strokes' picture and ink data registered in the
// document and placed as an ink object.
#include "document/doc_window.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_inktool_object.h"

// The picture and ink data enter the document's lists first, because the object refers to them by
// id.
CPWObject* CPenwickDoc::AddInkToolObject(const icu::UnicodeString& imagePath, const icu::UnicodeString& inkDataPath,
                                         const RECT& frame, const RECT& drawRect, const RECT& imageRect) {
  if (!HasCurrentPage()) return nullptr;
  // Without a picture file the id is -1, and the object is then placed with its ink data alone.
  const int32_t imageId = imagePath.isEmpty() ? -1 : m_imageList.AddImage(this, imagePath);
  const int32_t inkId = m_inkDataList.AddInkData(this, inkDataPath);
  auto* ink = dynamic_cast<CPWInkToolObject*>(
      NewPWObject2(-1, PWOBJ_INKTOOL, frame, {}, 0, GetCurrentPageRotation()));
  if (!ink) return nullptr;
  ink->SetInkToolDataId(inkId);
  if (imageId > 0) ink->SetImageId(imageId);
  // Both rectangles are set before the object joins the page, so it is complete when it gets
  // there.
  ink->SetDrawRect(drawRect);
  ink->SetImageRect(imageRect);
  AddPWObject(0, ink, false, true, true, true);
  SetModifiedFlag(true);
  ink->SetSelect(false, true);
  SetEditingObject(nullptr);
  return ink;
}

// Does nothing unless a drawing is in progress, so callers need not ask first.
void CPenwickDoc::EndInkDrawing() {
  CPWDocWindow& w = GetDocWindow();
  if (w.IsInkDrawing()) w.CommitInkStrokes();
}
