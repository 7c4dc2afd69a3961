// Pictures placed as image objects: from a file, from a page of another PDF
// and from the scanner, with the rule that sizes and places them.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "command_support.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/doc_window.h"
#include "commands/object_search.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "foundation/resource_strings.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_image_object.h"
#include "pagectl/pdfctrl_document.h"
#include "uicommon/qxm_resource.h"

using icu::UnicodeString;

namespace {

// cairo and the C library take narrow file names, so the UTF-16 path goes to them as UTF-8.
std::string PlacePathUtf8(const UnicodeString& path) {
  std::string s;
  path.toUTF8String(s);
  return s;
}

// Until the pages can be written as vector metafiles a page is placed as a
// picture of this resolution.
constexpr double kPdfPagePictureDpi = 300.0;

}  // namespace

// Renders one page, counted from 1, to a PNG at outPath. False comes back when the PDF does not
// open, the page is out of range, a side is empty or over the limit, or drawing or writing fails.
// pageSize may be null and is written only on success, in twips of the page as rotated.
bool CPenwickDoc::ConvPdfToEmfPage(const UnicodeString& pdfPath, const UnicodeString& outPath, int32_t page,
                                   bool fillBackground, SIZE* pageSize) {
  Viewkit::PDFCtrlDocument pdf;
  if (!pdf.openDocument(pdfPath, UnicodeString(), 0, UnicodeString(), UnicodeString(), UnicodeString())) return false;
  if (page < 1 || page > pdf.getPageCount()) return false;
  const SIZE twips = pdf.getRotationPageSize(page);
  if (twips.cx <= 0 || twips.cy <= 0) return false;
  // Twips are 1440 to the inch, so a page 11906 twips wide gives 11906 * 300 / 1440 = 2480.4,
  // rounded up to 2481 pixels so that no edge is cut off.
  const double scale = kPdfPagePictureDpi / 1440.0;
  const int w = static_cast<int>(std::ceil(twips.cx * scale)), h = static_cast<int>(std::ceil(twips.cy * scale));
  // 30000 pixels at this resolution are 100 inches. The limit also stays below the 32767 pixels a
  // side that cairo image surfaces can have.
  if (w > 30000 || h > 30000) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // cairo returns a surface object even when creation fails, so the status is asked here and the
  // surface is destroyed below on both outcomes.
  bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    // Transparent behind the page's marks unless the background is filled.
    cairo_t* cr = cairo_create(surface);
    ok = pdf.drawPage(page, cr, POINT{0, 0}, 1.0, kPdfPagePictureDpi, fillBackground);
    cairo_destroy(cr);
    // The drawing context is gone before the surface is written, and a page that failed to draw is
    // not written at all.
    ok = ok && cairo_surface_write_to_png(surface, PlacePathUtf8(outPath).c_str()) == CAIRO_STATUS_SUCCESS;
  }
  cairo_surface_destroy(surface);
  if (ok && pageSize) *pageSize = twips;
  return ok;
}

// A PDF goes through page selection and becomes a PNG before it is added; other files go to the
// image list as they are. False means that nothing was placed, which includes a cancelled page
// dialog.
bool CPenwickDoc::AddObjPdfOrImage(const UnicodeString& path, const POINT* position) {
  if (QXMFCCommon::qxm_IsPdfFile(path)) {
    UpdateAllViews(UpdateHint::kRedraw, nullptr);
    CPWPdfPageRequest request;
    request.path = path;
    {
      // The probe only counts the pages. Its block ends before the dialog opens, so this document
      // is closed again when ConvPdfToEmfPage opens the same path for itself.
      Viewkit::PDFCtrlDocument probe;
      if (!probe.openDocument(path, UnicodeString(), 0, UnicodeString(), UnicodeString(), UnicodeString()))
        return false;
      request.pageCount = probe.getPageCount();
    }
    const bool chosen = GetCommandDialogs().SelectPdfPage(request);
    UpdateAllViews(UpdateHint::kRedraw, nullptr);
    if (!chosen) return false;
    // The temporary file has to outlive AddObjImage, which reads the picture by its name, so it is
    // held in this scope and not in a helper.
    QXCommonNS::QXTempFile picture(nullptr, UnicodeString(u"fpg"), UnicodeString(u".png"));
    SIZE size{0, 0};
    if (!ConvPdfToEmfPage(path, picture.getFileName(), request.page, request.fillBackground, &size)) return false;
    // The picture's own resolution is not recorded: the page keeps its size.
    return AddObjImage(picture.getFileName(), position, &size);
  }
  DeselectAllExcept(0);
  return AddObjIdToImage(m_imageList.AddImage(this, path, nullptr), position) != nullptr;
}

bool CPenwickDoc::AddObjImage(const UnicodeString& path, const POINT* position, const SIZE* size) {
  DeselectAllExcept(0);
  return AddObjIdToImage(m_imageList.AddImage(this, path, size), position) != nullptr;
}

// Makes the image object for an entry of the image list, sized and placed on the current page, and
// selects it for editing. An id of -1 is reported to the user; the other failures return null
// silently.
CPWObject* CPenwickDoc::AddObjIdToImage(int32_t id, const POINT* position) {
  if (id == -1) {
    ShowCommandMessage(22008);
    return nullptr;
  }
  CPWImageHolder* holder = m_imageList.GetImageHolder(id);
  if (!holder || !HasCurrentPage() || !m_pPdfDocument) return nullptr;
  const SIZE page = m_pPdfDocument->getPageSize(m_currentPage);
  const RECT visible = GetDocWindow().GetVisiblePageRect();
  const SIZE picture = holder->GetImageSize();
  LONG w = picture.cx, h = picture.cy;
  if (w <= 0 || h <= 0) return nullptr;
  // Without a position the whole page is the room, starting at the top of the visible part. With
  // one, the room is what lies right of and below that point.
  LONG x = 0, y = visible.top, roomW = page.cx, roomH = page.cy;
  if (position) {
    x = position->x;
    y = position->y;
    roomW = std::labs(page.cx - x);
    roomH = std::labs(page.cy - y);
  }
  bool fitted = false;
  // A portrait page limits the width, a landscape or square one the height; the other side follows
  // the ratio. On a page 11906 wide, a picture of 20000 by 10000 becomes 11906 by 5953.
  if (page.cx < page.cy) {
    if (roomW < w) {
      const float ratio = static_cast<float>(h) / static_cast<float>(w);
      w = roomW;
      h = static_cast<LONG>(w * ratio);
      fitted = true;
    }
  } else if (roomH < h) {
    const float ratio = static_cast<float>(w) / static_cast<float>(h);
    h = roomH;
    w = static_cast<LONG>(h * ratio);
    fitted = true;
  }
  // Only a picture that kept its own size is centred. A fitted one stays at the left edge and the
  // visible top, and a given position is kept.
  if (!fitted && !position) {
    const POINT centred = GetCenteredPosition(w, h);
    x = centred.x;
    y = centred.y;
  }
  // The frame is pushed back inside the page: with x 9000, width 4000 and a page 11906 wide, x
  // becomes 7906.
  if (x < 0)
    x = 0;
  else if (x + w > page.cx)
    x = page.cx - w;
  if (y < 0)
    y = 0;
  else if (y + h > page.cy)
    y = page.cy - h;
  CPWObject* o = NewPWObject2(-1, PWOBJ_IMAGE, RECT{x, y, x + w, y + h}, {}, 1, -1);
  if (!o) return nullptr;
  // The image id has to be set before UpdateRatios, which works on the object's picture, and both
  // come before the object joins the page.
  o->SetImageId(id);
  if (auto* image = dynamic_cast<CPWImageObject*>(o)) image->UpdateRatios();
  AddPWObject(m_currentPage, o, false, true, true, true);
  SetEditingObject(o);
  SetModifiedFlag(true);
  return o;
}

// Takes over the files: each is removed from disk after its turn and the list comes back empty, so
// the caller must not use the paths afterwards.
bool CPenwickDoc::AddScannedImages(std::vector<UnicodeString>& files) {
  POINT at{0, GetDocWindow().GetVisiblePageRect().top};
  // Five millimetres, 283 twips after truncation, set each scan off to the right and down, so that
  // a stack of them stays visible.
  const LONG step = static_cast<LONG>(5.0 * 1440.0 / 25.4);
  for (const UnicodeString& file : files) {
    DeselectAllExcept(0);
    const int32_t id = m_imageList.AddImage(this, file, nullptr);
    AddObjIdToImage(id, &at);
    at.x += step;
    at.y += step;
    std::remove(PlacePathUtf8(file).c_str());
  }
  files.clear();
  return true;
}

// Pages count from 1. Seals are compared too, since they refer to the image list by id just as
// image objects do.
bool CPenwickDoc::IsSameImageObjectExist(int32_t id) {
  if (!m_pPdfDocument || !m_pPdfDocument->isOpen()) return false;
  for (int32_t p = 1; p <= GetPageCount(); ++p)
    for (CPWObject* o : GetPage(p)) {
      const int32_t type = o->GetType();
      if ((type == PWOBJ_IMAGE || type == PWOBJ_SEAL) && o->GetImageId() == id) return true;
    }
  return false;
}

namespace {

// Pending text, field and ink input is settled before the dialog opens. The folder is remembered
// only once a file was chosen, so cancelling leaves it as it was.
void OnImageFromFile(CPenwickDoc& doc) {
  doc.m_bContinuous = false;
  doc.CheckInsertTextAndFieldBox(0);
  GetDocWindow().CommitInkStrokes();
  UnicodeString path;
  if (!GetCommandDialogs().OpenFile(FormpenLoadString(fpcmd::kFilterPdfAndImages), FormpenLoadString(22552),
                                    PWDialogFolder(doc), path))
    return;
  PWRememberDialogFolder(path);
  doc.AddObjPdfOrImage(path, nullptr);
}

}  // namespace

namespace doccmd {

void RegisterPictureCommands(CommandTable& table) {
  table.Register(cmdid::kImageFromFile, "ImageFromFile", OnImageFromFile, EnableWithPage);
  table.Register(cmdid::kImageButton, "ImageButton", OnImageFromFile, EnableWithPage);
  table.Register(cmdid::kImageButtonSplit, "ImageButtonSplit", OnImageFromFile, EnableWithPage);
}

}  // namespace doccmd
