// The page view's clipboard commands: the in-place edit box when it is open,
// else the selected page objects through the program's copy buffer; a paste
// takes spreadsheet cells as merge data, then text from the system
// clipboard, then the copy buffer's objects.
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <cstring>

#include "corelib/qxerror.h"
#include "corelib/qxtempfile.h"
#include "document/merge_data.h"
#include "document/object_copy_buffer.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "formula/formula_variables.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_object.h"
#include "view/penwick_view.h"
#include "view/view_text_edit.h"

namespace {

// The program's copy buffer: one for the process, as there is one main window.
// It owns the copied objects and the copies of their pictures; the copies of
// their ink data are kept beside it (an ink object has both).
CPWObjectCopyBuffer& vclBuffer() {
  static CPWObjectCopyBuffer buffer;
  return buffer;
}
CPWObjectCopyBuffer& vclInkBuffer() {
  static CPWObjectCopyBuffer inks;
  inks.m_bOwnsObjects = false;
  return inks;
}

// The name a clipboard format goes by: the system's format name a MIME type
// carries, else its subtype; at most 10 characters are compared.
icu::UnicodeString vclFormatName(const QString& mime) {
  for (const char* key : {"windows_formatname=", "value="}) {
    const qsizetype at = mime.indexOf(QLatin1String(key));
    if (at >= 0) {
      QString v = mime.mid(at + qsizetype(std::strlen(key)));
      if (v.startsWith(u'"')) v = v.mid(1, v.indexOf(u'"', 1) - 1);
      return icu::UnicodeString(reinterpret_cast<const UChar*>(v.left(10).utf16()), int32_t(v.left(10).size()));
    }
  }
  QString sub = mime.section(u';', 0, 0).section(u'/', 1);
  if (sub.startsWith(QLatin1String("x-"))) sub = sub.mid(2);
  return icu::UnicodeString(reinterpret_cast<const UChar*>(sub.left(10).utf16()), int32_t(sub.left(10).size()));
}

// The MIME types of the spreadsheet formats "Csv" and "Biff…", when both are offered.
bool vclSpreadsheetCells(const QMimeData* data, QString* csvType) {
  if (!data) return false;
  QString csv;
  bool biff = false;
  for (const QString& f : data->formats()) {
    const icu::UnicodeString name = vclFormatName(f);
    if (name.caseCompare(icu::UnicodeString(u"Csv"), U_FOLD_CASE_DEFAULT) == 0 && csv.isEmpty()) csv = f;
    if (name.length() >= 4 && icu::UnicodeString(name, 0, 4).caseCompare(icu::UnicodeString(u"Biff"), U_FOLD_CASE_DEFAULT) == 0)
      biff = true;
  }
  if (csvType) *csvType = csv;
  return biff && !csv.isEmpty();
}

bool vclHasFieldObjects(CPenwickDoc& doc) {
  return doc.CountPWObjects(PWOBJ_FIELDBOX, PWOBJ_TABLE) > 0;
}

RECT vclRect(CPWObject* o) {
  RECT r{0, 0, 0, 0};
  o->GetRect(r, 0);
  return r;
}

bool vclSameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT vclNormalized(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// Where pasted objects go. A place is taken while another object of the same type
// has exactly that rectangle: the page's index (the objects that were there before
// the paste) is asked once for each place, and what holds that place kept, beside
// the places this paste has taken.
class vclPlaces {
public:
  vclPlaces(CPenwickView& view, SIZE page) : m_view(view), m_page(page) {
    std::vector<CPWObject*> none;
    view.GetObjectsNear(RECT{0, 0, 0, 0}, none);  // the index brought up to the page as it is
  }

  // An object that runs off the page goes to the paste point, once; while its
  // place is taken it moves 200 right and down. A step that would take it off
  // the page a second time leaves it where it was: every object stays on the page.
  void Place(CPWObject* made, POINT at, bool overflowToPoint) {
    RECT r = vclRect(made);
    bool moved = false;
    auto off = [this](const RECT& q) { return q.right > m_page.cx || q.bottom > m_page.cy; };
    auto atPoint = [&at](const RECT& q) { return RECT{at.x, at.y, at.x + (q.right - q.left), at.y + (q.bottom - q.top)}; };
    if (overflowToPoint && off(r)) {
      r = atPoint(r);
      moved = true;
      made->SetRect(r, false);
    }
    while (Taken(made, r)) {
      RECT next{r.left + 200, r.top + 200, r.right + 200, r.bottom + 200};
      if (off(next)) {
        if (moved) break;
        next = atPoint(r);
        moved = true;
      }
      r = next;
      made->SetRect(r, false);
    }
    m_placed.insert(Key(made->GetType(), vclRect(made)));
  }

private:
  using PlaceKey = std::array<LONG, 5>;
  using RectKey = std::array<LONG, 4>;
  static PlaceKey Key(int32_t type, const RECT& r) { return PlaceKey{type, r.left, r.top, r.right, r.bottom}; }
  // The objects of the page that have exactly this rectangle, found once.
  const std::vector<CPWObject*>& Holding(const RECT& r) {
    auto [it, added] = m_holding.try_emplace(RectKey{r.left, r.top, r.right, r.bottom});
    if (added) {
      m_view.ObjectIndex().Query(vclNormalized(r), m_found);
      for (CPWObject* o : m_found)
        if (vclSameRect(vclRect(o), r)) it->second.push_back(o);
    }
    return it->second;
  }
  bool Taken(const CPWObject* made, const RECT& r) {
    for (CPWObject* o : Holding(r))
      if (o != made && o->GetType() == made->GetType()) return true;
    return m_placed.count(Key(made->GetType(), r)) > 0;
  }

  CPenwickView& m_view;
  SIZE m_page;
  std::set<PlaceKey> m_placed;
  std::map<RectKey, std::vector<CPWObject*>> m_holding;
  std::vector<CPWObject*> m_found;
};

// A picture from the clipboard: its PNG bytes as they came (else the
// picture written as PNG, with its resolution) in a private file of the run's
// temporary folder, made exclusively and written through the descriptor that
// made it, which the document's image list takes in and measures as it
// measures an inserted file; placed as an image object at the point in that
// size. The file goes when the paste is done.
CPWObject* vclPastePicture(CPenwickDoc& doc, const QMimeData& data, POINT at) {
  const QImage image = qvariant_cast<QImage>(data.imageData());
  if (image.isNull()) return nullptr;
  QXCommonNS::QXTempFile temp;
  int fd = -1;
  try {
    temp.setFileName(nullptr, u"formpen-paste", u".png", fd);
  } catch (const QXCommonNS::QXError&) {
    return nullptr;
  }
  QFile file;
  if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return nullptr;
  }
  bool written = false;
  if (data.formats().contains(QStringLiteral("image/png"))) {
    const QByteArray png = data.data(QStringLiteral("image/png"));
    written = !png.isEmpty() && file.write(png) == png.size() && file.flush();
  }
  // Else, or after a short write, the picture as read, from the file's start.
  if (!written) written = file.seek(0) && file.resize(0) && image.save(&file, "PNG") && file.flush();
  file.close();
  const int32_t id = written ? doc.m_imageList.AddImage(&doc, temp.getFileName(), nullptr) : -1;
  const CPWImageHolder* holder = id >= 0 ? doc.m_imageList.GetImageHolder(id) : nullptr;
  const SIZE size = holder ? holder->GetImageSize() : SIZE{0, 0};
  CPWObject* made = nullptr;
  if (size.cx > 0 && size.cy > 0) {
    doc.DeselectAllExcept(-1);
    made = doc.NewPWObject2(-1, PWOBJ_IMAGE, RECT{at.x, at.y, at.x + size.cx, at.y + size.cy}, {}, 0, -1);
    if (made) {
      made->SetImageId(id);
      doc.AddPWObject(0, made, true, true, true, true);
      made->SetSelect(true, true);
    }
  }
  return made;
}

}  // namespace

bool CPWViewEditBox::OnClipboardCmd(uint32_t id) {
  CPenwickDoc* doc = m_view.GetDocument();
  switch (id) {
    case viewcmd::kCopy: OnEditCopy(); return true;
    case viewcmd::kCut:
      if (IsVisible()) {
        if (m_box.CanCut()) m_box.Cut();
      } else {
        OnEditCopy();
        OnEditDelete();
      }
      return true;
    case viewcmd::kDelete: OnEditDelete(); return true;
    case viewcmd::kSelectAll:
      // The open box's text, else every object of the page.
      if (IsVisible()) {
        m_box.SelectAll();
      } else if (doc && doc->HasCurrentPage()) {
        if (doc->GetCreateObjectTypeFromInsertMode() != 0) doc->SetInsertMode(0);
        CPenwickDoc::RepaintBatch batch(*doc);
        // Many at once: the views repainted whole rather than each object's area.
        const CPWObjectArray& objects = doc->GetPage(doc->m_currentPage);
        const bool many = static_cast<size_t>(std::count_if(objects.begin(), objects.end(), [](CPWObject* o) {
                            return !o->IsSelected();
                          })) > CPenwickDoc::kBatchedAreas;
        for (CPWObject* o : objects)
          if (!o->IsSelected()) o->SetSelect(true, !many);
        if (many) doc->InvalidateViews();
        doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
      }
      return true;
    case viewcmd::kPaste:
      if (doc && doc->GetCreateObjectTypeFromInsertMode() != 0) {
        doc->SetInsertMode(0);
        doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
      }
      Paste(-1, -1);
      return true;
    case viewcmd::kPasteHere: {
      if (!doc) return true;
      const POINT at = doc->m_contextPoint;
      doc->m_contextPoint = POINT{-1, -1};
      if (at.x < 0 || at.y < 0) Paste(-1, -1);
      else {
        const QPoint c = m_view.viewport()->mapFromGlobal(QPoint(at.x, at.y));
        Paste(c.x(), c.y());
      }
      return true;
    }
    default: return false;
  }
}

bool CPWViewEditBox::OnUpdateClipboardCmd(CCmdUI& ui) {
  CPenwickDoc* doc = m_view.GetDocument();
  // Asked of every command: the objects are counted only for the three that need them.
  auto anySelected = [doc] { return doc && doc->GetSelectedPWObjects(nullptr, false, true) > 0; };
  switch (ui.m_nID) {
    case viewcmd::kCopy:
      ui.Enable((m_view.CanCopy() && !m_view.GetSelectedText().isEmpty()) ||
                (IsVisible() ? m_box.IsSelected() : anySelected()));
      return true;
    case viewcmd::kCut:
    case viewcmd::kDelete:
      ui.Enable(IsVisible() ? m_box.IsSelected() : anySelected());
      return true;
    case viewcmd::kPaste:
    case viewcmd::kPasteHere: ui.Enable(CanPaste()); return true;
    case viewcmd::kSelectAll:
      ui.Enable(IsVisible() ? m_box.CanSelectAll()
                            : doc && doc->HasCurrentPage() && !doc->GetPage(doc->m_currentPage).empty());
      return true;
    default: return false;
  }
}

bool CPWViewEditBox::CanPaste() {
  if (IsVisible()) return m_box.CanPaste();
  CPenwickDoc* doc = m_view.GetDocument();
  if (!doc) return false;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (vclHasFieldObjects(*doc) && vclSpreadsheetCells(data, nullptr)) {
    m_pasteFormat = 0;
    return true;
  }
  if (data && data->hasText()) {
    m_pasteFormat = 13;
    return true;
  }
  if (data && data->hasImage()) {
    m_pasteFormat = 8;
    return true;
  }
  m_pasteFormat = -1;
  return !vclBuffer().m_objects.empty();
}

void CPWViewEditBox::OnEditCopy() {
  if (IsVisible()) {
    if (m_box.CanCopy()) m_box.Copy();
    return;
  }
  // Page text selected in the control goes before the objects.
  if (m_view.CanCopy() && m_view.OnEditCopy()) return;
  CPenwickDoc* doc = m_view.GetDocument();
  if (!doc || doc->GetSelectedPWObjects(nullptr, false, true) == 0) return;
  QGuiApplication::clipboard()->clear();
  CPWObjectCopyBuffer& buffer = vclBuffer();
  CPWObjectCopyBuffer& inks = vclInkBuffer();
  buffer.Clear();
  inks.Clear();
  for (CPWObject* o : doc->GetPage(doc->m_currentPage)) {
    if (!o->IsSelected() || o->IsLocked()) continue;
    CPWObject* copy = doc->NewPWObject(*o, o->GetId());
    if (!copy) continue;
    // Every file the object or a member names goes with it, whatever its kind.
    buffer.AddNamedFiles(copy, *doc, inks);
    buffer.m_objects.push_back(copy);
  }
}

void CPWViewEditBox::OnEditDelete() {
  if (IsVisible()) {
    if (m_box.CanDelete()) m_box.Delete();
    return;
  }
  CPenwickDoc* doc = m_view.GetDocument();
  if (!doc) return;
  CPWObjectArray& page = doc->GetPage(doc->m_currentPage);
  auto record = std::make_unique<CUndoObject>(CUndoObject::kRemoved);
  record->m_page = doc->m_currentPage;
  for (size_t i = 0; i < page.size(); ++i)
    if (page[i]->IsSelected() && !page[i]->IsLocked()) {
      record->m_objects.push_back(page[i]);
      record->m_positions.push_back(int32_t(i));
    }
  if (record->m_objects.empty()) return;
  CUndoObject* pushed = record.release();
  doc->PushUndo(pushed, true);
  // In one pass: thousands of objects taken one by one would close up the page each time.
  doc->DeletePageObjectsAt(doc->m_currentPage, pushed->m_positions, true, false);
  doc->RenumberSequence(pushed);
  doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  doc->SetModifiedFlag(true);
}

bool CPWViewEditBox::PasteFromClipboard(POINT at) {
  CPenwickDoc* doc = m_view.GetDocument();
  if (!doc) return false;
  const bool fields = vclHasFieldObjects(*doc);
  CanPaste();  // chooses the format
  if (!fields && m_pasteFormat == 0) return false;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return false;
  bool used = false;
  CPWObject* made = nullptr;
  QString csvType;
  if (fields && vclSpreadsheetCells(data, &csvType)) {
    const QByteArray csv = data->data(csvType);
    if (SetDataSourceText(*doc, std::string_view(csv.constData(), size_t(csv.size()))))
      ApplyDataSourceRow(*doc, true);
    used = true;
  } else if (m_pasteFormat == 13 && data->hasText()) {
    const QString t = data->text();
    const icu::UnicodeString text(reinterpret_cast<const UChar*>(t.utf16()), int32_t(t.size()));
    made = doc->NewTextObjectWithText(text, nullptr, at.x, at.y);
    used = made != nullptr;
  } else if (m_pasteFormat == 8 && data->hasImage()) {
    made = vclPastePicture(*doc, *data, at);
    used = made != nullptr;
  }
  if (!used) return false;
  if (made) {
    vclPlaces(m_view, m_view.GetRotationPageSize(m_view.GetCurrentPageNumber())).Place(made, at, false);
    doc->EnsureObjectVisible(made);
  }
  doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  doc->SetModifiedFlag(true);
  return true;
}

void CPWViewEditBox::Paste(int x, int y) {
  CPenwickDoc* doc = m_view.GetDocument();
  if (!doc) return;
  POINT at;
  if (x < 0 || y < 0) {
    const POINT p = m_view.DeviceToLogical(POINT{0, 0});
    at = POINT{std::max<LONG>(0, p.x), std::max<LONG>(0, p.y)};
  } else {
    at = m_view.DeviceToLogical(POINT{x, y});
  }
  if (IsVisible()) {
    if (m_box.CanPaste()) m_box.Paste();
    RepaintPictures();
    return;
  }
  if (PasteFromClipboard(at)) return;
  CPWObjectCopyBuffer& buffer = vclBuffer();
  if (buffer.m_objects.empty()) return;
  // The selected objects' rectangles by type and size, in page order: each is
  // the place of one pasted object of its type and size, the first unused.
  CPWObjectArray before;
  doc->GetSelectedPWObjects(&before, false, true);
  using SizeKey = std::array<LONG, 3>;
  auto sizeKey = [](int32_t type, const RECT& r) { return SizeKey{type, r.right - r.left, r.bottom - r.top}; };
  std::map<SizeKey, std::vector<RECT>> selectedRects;
  for (CPWObject* o : before) {
    const RECT r = vclRect(o);
    selectedRects[sizeKey(o->GetType(), r)].push_back(r);
  }
  std::map<SizeKey, size_t> notedSoFar;
  doc->DeselectAllExcept(-1);
  auto* record = new CUndoObject(CUndoObject::kAdded);
  record->m_page = doc->m_currentPage;
  doc->PushUndo(record, true);
  vclPlaces places(m_view, m_view.GetRotationPageSize(m_view.GetCurrentPageNumber()));
  CPenwickDoc::NewObjectRun run(*doc);
  for (CPWObject* source : buffer.m_objects) {
    const SizeKey key = sizeKey(source->GetType(), vclRect(source));
    const RECT* noted = nullptr;
    if (auto it = selectedRects.find(key); it != selectedRects.end()) {
      size_t& next = notedSoFar[key];
      if (next < it->second.size()) noted = &it->second[next++];
    }
    source->SetLock(false);
    CPWObject* made = doc->NewPWObject(*source, -1);
    if (!made) continue;
    // Named by this document's ids, whichever document the copy came from.
    doc->LinkCopiedFiles(buffer, vclInkBuffer(), *source, *made);
    if (noted) made->SetRect(*noted, false);
    doc->AddPWObject(0, made, false, false, false, false);
    if (auto* formulas = dynamic_cast<CFormulaObject*>(made)) {
      CFormulaVariableMap::UpdateFormulaText(doc->m_pVariableMap.get(), formulas, false);
      if (!formulas->GetFormula().isEmpty()) {
        doc->m_bRecalculate = true;
        doc->PostRecalculate();
      }
    }
    record->m_positions.push_back(made->GetId());
    places.Place(made, at, true);
    made->SetSelect(true, false);
    doc->EnsureObjectVisible(made);
  }
  doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  doc->SetModifiedFlag(true);
}
