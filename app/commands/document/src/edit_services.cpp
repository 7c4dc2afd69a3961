// Services of the document for editing, pasting and dropping: recalculation
// requests, text boxes made from a text, picture and ink links.
#include <string>

#include "document/doc_window.h"
#include "document/object_copy_buffer.h"
#include "commands/object_search.h"
#include "document/penwick_doc.h"
#include "pageobjects/named_resources.h"
#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_text_object.h"
#include "uicommon/qxm_trace.h"

// Looks at the objects of all pages, not just the current one, and asks for a recalculation for
// each text object it meets. The result is false when there is no page or no text object, so the
// caller can tell that nothing was requested.
bool CPenwickDoc::RequestRecalcAll() {
  if (!HasCurrentPage()) return false;
  bool any = false;
  for (CPWObjectArray* page : m_pages)
    for (CPWObject* o : *page)
      if (o->IsTextObject()) {
        any = true;
        m_bRecalculate = true;
        PostRecalculate();
      }
  return any;
}

// With a template the new box takes over its properties and size; without one it is sized to fit
// the text. The box is on the page before its text is set, and its rectangle comes last because it
// depends on that text.
CPWObject* CPenwickDoc::NewTextObjectWithText(const icu::UnicodeString& text, const CPWObject* templ, int32_t x,
                                              int32_t y) {
  if (!HasCurrentPage()) return nullptr;
  CPWObject* o = NewPWObject2(-1, PWOBJ_TEXT, RECT{0, 0, 0, 0}, {}, 0, GetCurrentPageRotation());
  auto* textBox = dynamic_cast<CPWTextObject*>(o);
  if (!textBox) {
    delete o;
    return nullptr;
  }
  if (templ) {
    // The new object's own id is kept aside and put back after the copy, so that the template's id
    // cannot end up on two objects.
    const int32_t id = o->GetId();
    o->Copy(*templ);
    o->SetId(id);
  }
  AddPWObject(m_currentPage, o, templ == nullptr, true, true, true);
  QxEditbox::EbFormatter& f = textBox->GetFormatter();
  f.setText(text);
  LONG w = 0, h = 0;
  if (templ) {
    RECT r{0, 0, 0, 0};
    o->GetRect(r, 1);
    w = r.right - r.left;
    h = r.bottom - r.top;
  } else {
    f.setAreaExpandable(true);
    auto size = f.getExpandSize();
    w = size.width;
    h = size.height;
    // Vertical writing exchanges the two measures, so an expand size of 300 by 40 gives a box 40
    // wide and 300 high.
    if (f.getWritingMode().isVertical()) std::swap(w, h);
  }
  // One negative coordinate is enough to centre the box both ways: x = -1 with y = 500 drops the
  // 500 as well.
  if (x < 0 || y < 0) {
    const POINT centred = GetCenteredPosition(w, h);
    x = centred.x;
    y = centred.y;
  }
  o->SetRect(RECT{x, y, x + w, y + h}, false);
  o->Invalidate();
  return o;
}

void CPenwickDoc::UpdateImageLinkedObject(const icu::UnicodeString& path, const SIZE* size, CPWObject* object) {
  if (path.isEmpty()) return;
  const int32_t id = m_imageList.AddImage(this, path, size);
  // The object is optional: without one the picture is just added to the document's image list. A
  // negative id leaves the object's present picture alone.
  if (id >= 0 && object) object->SetImageId(id);
  std::string utf8;
  path.toUTF8String(utf8);
  QXMFCCommon::qxm_DebugTrace(0, "+CPenwickDoc::UpdateImageLinkedObject() imageId = %d, imageFile = %s\n", id,
                              utf8.c_str());
}

void CPenwickDoc::UpdateInkLinkedObject(CPWObject* object, const icu::UnicodeString& path) {
  if (path.isEmpty()) return;
  const int32_t id = m_inkDataList.AddInkData(this, path);
  if (id >= 0)
    if (auto* ink = dynamic_cast<CPWInkToolObject*>(object)) ink->SetInkToolDataId(id);
}

// Walks the buffered object and its new copy in step, pairing their named resources. The buffered
// object serves as the key to its copied file, while the new one receives the id.
void CPenwickDoc::LinkCopiedFiles(const CPWObjectCopyBuffer& pictures, const CPWObjectCopyBuffer& inks,
                                  const CPWObject& buffered, CPWObject& made) {
  ForEachNamedResourcePair(buffered, made, [&](const CPWObject& from, CPWObject& to, PWNamedResource kind, int32_t) {
    const bool picture = kind == PWNamedResource::kPicture;
    // The id is cleared before the file is looked up, so a resource without a usable temporary
    // file does not keep the id that came with the buffered object.
    SetNamedResourceId(to, kind, 0);
    const CPWCopiedFile* f = (picture ? pictures : inks).GetCopiedFile(&from);
    if (!f || !f->file || !f->file->isTempFile()) return;
    const SIZE size{f->width, f->height};
    // A size is handed on just when both measures are positive; otherwise null tells AddImage that
    // none is given.
    if (picture) UpdateImageLinkedObject(f->file->getFileName(), size.cx > 0 && size.cy > 0 ? &size : nullptr, &to);
    else UpdateInkLinkedObject(&to, f->file->getFileName());
  });
}

void CPenwickDoc::EnsureObjectVisible(CPWObject* object) {
  if (GetActivePenwickView()) GetDocWindow().EnsureObjectVisible(object);
}
