/*
 * Draws the objects of one output page onto a canvas made for a PDF creator. Objects of other
 * pages that are set to appear there come first, then the page's own, then header and footer, so
 * later ones lie over earlier ones. The page rule is applied to page objects but not to header and
 * footer objects. The canvas factory, the list test and the marker drawing come from one shared
 * set of hooks, and the factory must be set before output.
 */
#include "commands/output_objects_pdf.h"

#include "document/penwick_doc.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_object.h"
#include "pdfoutput/pw_pdf_creator.h"
#include "uicommon/qxm_text.h"

CPWOutputObjectsHooks& GetOutputObjectsHooks() {
  static CPWOutputObjectsHooks hooks;
  return hooks;
}

void SetOutputObjectsHooks(const CPWOutputObjectsHooks& hooks) { GetOutputObjectsHooks() = hooks; }

// Type 1 puts an object on every page, type 2 on the listed pages, and other types on its own page
// only. For type 2 the list also governs the own page: an object on page 1 with "2-4" appears on
// pages 2 to 4 but not on 1.
bool IsObjectOnOutputPage(const CPWObject& object, int32_t own, int32_t page) {
  if (!object.IsOutput()) return false;
  const int32_t type = object.GetOutputPageType();
  if (own != page) {
    if (type == 1) return true;
    return type == 2 && QXMFCCommon::qxm_IsExistInNumberArea(object.GetOutputPageArea(), page) != 0;
  }
  if (type != 2) return true;
  return QXMFCCommon::qxm_IsExistInNumberArea(object.GetOutputPageArea(), page) != 0;
}

bool CPenwickDoc::OutputObjectsToPdf(CPWPdfCreator& creator, int32_t page, int32_t option) {
  const CPWOutputObjectsHooks& hooks = GetOutputObjectsHooks();
  if (!hooks.makeCanvas) {
    creator.m_strError = u"PDF canvas is not available\n";
    return false;
  }
  std::unique_ptr<CPWCanvas> canvas = hooks.makeCanvas(creator);
  if (!canvas) return false;
  const bool marked = option != 0;

  auto draw = [&](CPWObject* object, int32_t own) -> bool {
    if (!marked) {
      object->Draw(*canvas);
    } else {
      if (!hooks.isListed || !hooks.isListed(own, object->GetId())) return true;
      // In marked output an object with fill transparency is drawn with fill colour -1. Its own
      // colour is put back at once, so the document's object ends unchanged.
      const bool clearFill = object->GetFillTransparency() > 0;
      const int32_t fill = object->GetFillColor();
      if (clearFill) object->SetFillColor(-1);
      object->Draw(*canvas);
      if (clearFill) object->SetFillColor(fill);
      if (hooks.drawMarker) hooks.drawMarker(*canvas, *object);
    }
    return !creator.HasError();
  };

  const int32_t pages = GetPageCount();
  // Objects of other pages set to appear here come first, in page order.
  for (int32_t k = 1; k <= pages; ++k) {
    if (k == page) continue;
    for (CPWObject* object : *m_pages[k - 1]) {
      if (object && IsObjectOnOutputPage(*object, k, page) && !draw(object, k)) return false;
    }
  }
  if (page >= 1 && page <= pages) {
    for (CPWObject* object : *m_pages[page - 1]) {
      if (object && IsObjectOnOutputPage(*object, page, page) && !draw(object, page)) return false;
    }
  }
  // Header, then footer.
  for (auto& line : m_hfObjects) {
    // A header or footer line may hold fewer pages than the document, or a null entry for a page.
    if (page < 1 || static_cast<size_t>(page) > line.size() || !line[page - 1]) continue;
    for (CPWObject* object : *line[page - 1]) {
      if (!object) continue;
      object->Draw(*canvas);
      if (creator.HasError()) return false;
    }
  }
  return true;
}
