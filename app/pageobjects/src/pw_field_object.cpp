/*
 * Implements a box that shows either text or a picture read from a file, with a sequence number as
 * its label. AddImage completes a file name, checks that the file may be read and keeps the id
 * which the document's image list returns; Draw turns that id back into a picture. ClearImage
 * gives the id up again and takes the list entry away only if no other object on the document's
 * pages shows it. An id of 0 stands for no picture, and AddImage does nothing while one is set, so
 * a change of picture needs ClearImage first.
 */
#include "pageobjects/pw_field_object.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <typeinfo>

#include "foundation/utf8_text.h"
#include "corelib/qxxml.h"
#include "pageobjects/object_context.h"
#include "pageobjects/pw_geometry.h"
#include "pageobjects/object_settings.h"
#include "foundation/resource_strings.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "object_helpers.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"
#include "uicommon/qxm_trace.h"

using fpcore::Utf8;

namespace fs = std::filesystem;

namespace {

using pwobj::inList;

// Not owned: nothing here deletes it. While it is null, IsImageFileAllowed refuses whatever lies
// outside the document's own folders.
CPWImageFileConsent* g_consent = nullptr;

// The signature is the one RegisterPWObjectClass takes. The point list and two of the integers go
// unused, since a box needs no more than its frame.
CPWObject* createField(bool select, const RECT& frame, int32_t, int32_t id, int32_t seqNo, const std::vector<POINT>&,
                       int32_t) {
  return new CPWFieldBoxObject(id, frame, select, seqNo);
}

// The absolute, canonical form; empty when the file system cannot tell.
fs::path absoluteCanonical(const fs::path& p) {
  // The error_code overloads turn a file system failure into an empty path instead of an
  // exception. Callers must treat empty as a refusal.
  std::error_code ec;
  const fs::path a = fs::absolute(p, ec);
  if (ec) return fs::path();
  // weakly_canonical resolves links and ".." in the part that exists and accepts a tail that does
  // not, so a missing file still yields a path.
  fs::path c = fs::weakly_canonical(a, ec);
  return ec ? fs::path() : c;
}

// p lies inside the folder base (both canonical).
bool isInside(const fs::path& base, const fs::path& p) {
  if (base.empty() || p.empty() || base == p) return false;
  // Compared component by component, not as text: the base /data/a does not match /data/ab/x,
  // although the strings share a prefix.
  auto [b, q] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
  (void)q;
  // A base with a trailing slash ends in an empty component: "/data/" gives "/", "data" and "".
  // The mismatch then stops at that empty last one, which still counts as a full match.
  return b == base.end() || (std::next(b) == base.end() && b->empty());
}

// The folder relative picture names are taken in: that of the document's
// default file name.
fs::path documentFolder(const CPWObjectDocument* doc) {
  if (!doc) return fs::path();
  const icu::UnicodeString name = doc->NamingFileName();
  if (name.isEmpty()) return fs::path();
  return fs::path(Utf8(name)).parent_path();
}

// The folder of the file the user opened as the document; none for an
// untitled one. The source path a project names lends no trust.
fs::path openedFolder(const CPWObjectDocument* doc) {
  if (!doc) return fs::path();
  const icu::UnicodeString name = doc->OpenedPathName();
  if (name.isEmpty() || name.endsWith(FormpenLoadString(22501))) return fs::path();
  const fs::path folder = fs::path(Utf8(name)).parent_path();
  // A bare file name has no parent path. "." makes that the current directory, because the caller
  // skips an empty folder.
  return folder.empty() ? fs::path(".") : folder;
}

// Another object of the document (this one aside) shows the image.
bool otherObjectUsesImage(const CPWObject* self, const std::vector<CPWObject*>& objects, int32_t id) {
  for (const CPWObject* o : objects) {
    if (!o) continue;
    if (o != self && o->HasImage() && o->GetImageId() == id) return true;
    // Groups are searched to any depth. self is compared by pointer at each level, so a box inside
    // a group does not find itself.
    if (const auto* members = o->GetMemberObjects())
      if (otherObjectUsesImage(self, *members, id)) return true;
  }
  return false;
}

bool isSameImageObjectExist(CPWObjectDocument* doc, const CPWObject* self, int32_t id) {
  // Pages are numbered from 1, so the last one is GetPageCount() itself.
  for (int32_t page = 1; page <= doc->GetPageCount(); ++page)
    if (otherObjectUsesImage(self, doc->GetPage(page), id)) return true;
  return false;
}

}  // namespace

void SetImageFileConsent(CPWImageFileConsent* consent) { g_consent = consent; }
CPWImageFileConsent* GetImageFileConsent() { return g_consent; }

void CPWFieldBoxObject::RegisterClass() { RegisterPWObjectClass(PWOBJ_FIELDBOX, createField); }

CPWFieldBoxObject::CPWFieldBoxObject(int32_t id, const RECT& rect, bool select, int32_t sequenceNumber)
    : CPWTextObject(select, id, rect, PWOBJ_FIELDBOX), m_sequenceNumber(sequenceNumber) {
  SetHorizontalAlign(0);
}

// Builds the box under the cell type. Draw then leaves out the dotted frame and the sequence
// label, and Invalidate the label areas, as these depend on PWOBJ_FIELDBOX.
CPWFieldBoxObject::CPWFieldBoxObject(int32_t id, const RECT& rect)
    : CPWTextObject(true, id, rect, PWOBJ_CELL), m_sequenceNumber(0) {
  SetHorizontalAlign(0);
}

CPWObject* CPWFieldBoxObject::CreateObject() { return new CPWFieldBoxObject(0, RECT{0, 0, 0, 0}, true, 0); }

CPWObject& CPWFieldBoxObject::Copy(const CPWObject& other) {
  if (&other == this) return *this;
  CPWTextObject::Copy(other);
  // Only another field box has these members; from any other kind of object just the text part is
  // taken. The copied image id makes both boxes share one entry of the image list, which is why
  // ClearImage looks for other users before removing it.
  if (auto* f = dynamic_cast<const CPWFieldBoxObject*>(&other)) {
    m_sequenceNumber = f->m_sequenceNumber;
    m_repeatData = f->m_repeatData;
    m_imageForm = f->m_imageForm;
    m_imageId = f->m_imageId;
  }
  return *this;
}

// Unlike Copy, this leaves the sequence number alone: the number identifies the box and is not
// part of its look.
void CPWFieldBoxObject::CopyStyle(const CPWObject& other) {
  CPWTextObject::CopyStyle(other);
  if (auto* f = dynamic_cast<const CPWFieldBoxObject*>(&other)) {
    m_repeatData = f->m_repeatData;
    m_imageForm = f->m_imageForm;
    m_imageId = f->m_imageId;
  }
}

// Fits a picture of w by h into the frame without distorting it, then places it by the text
// alignment. A 200 by 100 picture in a 300 by 300 frame has the ratios 2 and 1, so f = 300 / 200 =
// 1.5 and the result is 300 by 150; centred vertically, it runs from 75 to 225 below the frame's
// top.
RECT CPWFieldBoxObject::CalcImageRect(int32_t w, int32_t h) const {
  const LONG L = m_rect.left, T = m_rect.top, R = m_rect.right, B = m_rect.bottom;
  const LONG W = pwobj::extentOf(L, R), H = pwobj::extentOf(T, B);
  LONG width = W, height = H;
  // A picture or frame without extent keeps the frame's size.
  if (w > 0 && h > 0 && W > 0 && H > 0) {
    const double image = double(w) / h, frame = double(W) / H;
    // With equal ratios the frame's size is kept as it is, so that truncation cannot cost a unit.
    if (std::fabs(image - frame) > DBL_EPSILON) {
      // A picture narrower in proportion than the frame is limited by the height, a wider one by
      // the width.
      const double f = image < frame ? double(H) / h : double(W) / w;
      width = static_cast<LONG>(std::trunc(w * f));
      height = static_cast<LONG>(std::trunc(h * f));
    }
  }
  // Starts as the whole frame, so an alignment value outside 0 to 2 leaves that axis filling the
  // frame.
  RECT r{L, T, R, B};
  switch (GetHorizontalAlign()) {
    case 0: r.left = L, r.right = pwobj::offsetOf(L, width); break;
    case 1:
      // The right edge is taken from the left one, not from the middle, which keeps an odd width
      // whole: width 5 around 10 gives 8 to 13.
      r.left = pwobj::offsetOf(pwobj::midOf(L, R), -int64_t(width / 2)), r.right = pwobj::offsetOf(r.left, width);
      break;
    case 2: r.right = R, r.left = pwobj::offsetOf(R, -int64_t(width)); break;
    default: break;
  }
  switch (GetVerticalAlign()) {
    case 0: r.top = T, r.bottom = pwobj::offsetOf(T, height); break;
    case 1:
      r.top = pwobj::offsetOf(pwobj::midOf(T, B), -int64_t(height / 2)), r.bottom = pwobj::offsetOf(r.top, height);
      break;
    case 2: r.bottom = B, r.top = pwobj::offsetOf(B, -int64_t(height)); break;
    default: break;
  }
  return r;
}

void CPWFieldBoxObject::Draw(CPWCanvas& canvas) {
  if (!m_bDraw) return;
  ObjectContext& app = GetObjectContext();
  const CPWObjectSettings* settings = app.ObjectSettings();
  // Without settings the flags are 0, which keeps the branch below from dereferencing the null
  // pointer.
  const int32_t flags = settings ? settings->m_optionFlags : 0;
  // A box with neither line nor fill colour (-1 for both) would leave no trace on screen, so a
  // dotted outline marks it if the option bit is set. PDF and printed output never get this
  // outline.
  if (m_type == PWOBJ_FIELDBOX && m_lineColor == -1 && m_fillColor == -1 && !canvas.IsPdf() &&
      !IsPrintingCanvas(canvas) && (flags & 0x40)) {
    canvas.SaveState();
    canvas.SetBrush(-1);
    canvas.SetPen(1, 15.0f, settings->m_fieldBoxColor, 0);
    canvas.BeginPath();
    canvas.Rectangle(m_rect);
    canvas.EndPath();
    canvas.FillStrokePath(1.0f, nullptr);
    canvas.RestoreState();
  }
  // An image box without a positive id falls through to the text drawing.
  if (m_imageForm && m_imageId > 0) {
    CPWObjectDocument* doc = ActiveObjectDocument();
    if (!doc) return;
    CPWImageHolder* holder = doc->ImageList().GetImageHolder(m_imageId);
    QXMFCCommon::qxm_DebugTrace(0, "CPWFieldBoxObject::Draw() m_imageId = %d, pImage = %p\n", m_imageId,
                                static_cast<void*>(holder));
    // An id whose entry is gone from the list draws no picture, but the sequence label below still
    // appears.
    if (holder) {
      const SIZE size = holder->GetImageSize();
      canvas.DrawImage(*holder, CalcImageRect(size.cx, size.cy), nullptr);
    }
  } else {
    CPWTextObject::Draw(canvas);
  }
  if (m_type == PWOBJ_FIELDBOX) DrawSequenceLabel(canvas, m_sequenceNumber, true);
}

void CPWFieldBoxObject::DrawTracker(HDC dc) {
  // The handles on the frame, without the text box's band.
  if (ActiveObjectDocument()) CPWRectObject::DrawTracker(dc);
}

bool CPWFieldBoxObject::GetTrackerKey(TrackerKey& key) const {
  // A table's cells draw their handles their own way.
  if (typeid(*this) != typeid(CPWFieldBoxObject)) return false;
  key = TrackerKey{1, m_rect, m_bLock};
  return true;
}

int CPWFieldBoxObject::HitTest(POINT p) {
  // The interior counts as filled: anywhere inside moves the box.
  return HitTestFrame(m_rect, *this, p, m_lineWidth, 0);
}

void CPWFieldBoxObject::Invalidate() {
  if (m_type == PWOBJ_FIELDBOX) {
    // InvalidateLabelAreas takes the number by pointer, so a local copy is handed over.
    const int number = m_sequenceNumber;
    InvalidateLabelAreas(false, &number);
  }
  CPWTextObject::Invalidate();
}

// Goes straight to CPWObject, so selection handling in the classes between does not run for a
// field box.
void CPWFieldBoxObject::SetSelect(bool select, bool repaint) { CPWObject::SetSelect(select, repaint); }

// With redraw set, an active document and view are required; without them the call returns before
// the number is stored. Pass redraw as false to set the number where nothing is on screen.
void CPWFieldBoxObject::SetSequenceNumber(int32_t number, bool redraw) {
  ObjectContext& app = GetObjectContext();
  if (redraw && (!app.ActiveDocument() || !app.activeView)) return;
  if (redraw) {
    // The area is invalidated once for the old number and once for the new, since the label's
    // extent may differ between, say, 9 and 10.
    const int old = m_sequenceNumber;
    InvalidateLabelAreas(false, &old);
  }
  m_sequenceNumber = number;
  if (redraw) InvalidateLabelAreas(false, &number);
}

bool CPWFieldBoxObject::IsPropertySupported(int id, bool toolMode) const {
  if (toolMode) return inList(id, {0, 300, 302, 303, 304, 305, 306, 308});
  return inList(id, {100, 101, 102, 105, 106, 108, 300, 302, 303, 304, 305, 306, 308, 600, 601, 602, 603, 700, 701});
}

// ---- images

bool CPWFieldBoxObject::ResolveImageFilePath(icu::UnicodeString& path) {
  if (path.indexOf(u':') < 0 && path.indexOf(u'\\') < 0 && path.indexOf(u'/') < 0 && path.indexOf(u'.') < 0)
    return false;
  fs::path p(Utf8(path));
  if (p.is_relative()) {
    const fs::path folder = documentFolder(ActiveObjectDocument());
    if (!folder.empty()) {
      p = folder / p;
      // The caller goes on with this joined path, so the permission check and the image list see
      // the file that was tested here. Without a document folder the name stays relative to the
      // current directory.
      path = icu::UnicodeString::fromUTF8(p.string());
    }
  }
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Expects a path already completed by ResolveImageFilePath. Files below the document's folders or
// the allow list pass without a question; for the rest, ask decides whether the user may be
// consulted at all.
bool CPWFieldBoxObject::IsImageFileAllowed(const icu::UnicodeString& resolvedPath, bool ask) {
  ObjectContext& app = GetObjectContext();
  const CPWObjectDocument* doc = app.ActiveDocument();
  const fs::path file = absoluteCanonical(fs::path(Utf8(resolvedPath)));
  // A path that cannot be made canonical is refused before the user could be asked.
  if (file.empty()) return false;
  std::vector<fs::path> folders;
  if (doc) {
    // The data file's folder only when the data came from that file in this
    // run: a path the project names alone widens nothing.
    const icu::UnicodeString data = doc->TrustedDataFileName();
    // absoluteCanonical may give an empty path here. It can stay in the list, as isInside answers
    // false for an empty base.
    if (!data.isEmpty()) folders.push_back(absoluteCanonical(fs::path(Utf8(data)).parent_path()));
    const fs::path project = openedFolder(doc);
    if (!project.empty()) folders.push_back(absoluteCanonical(project));
    for (const std::string& a : doc->ImageAllowList())
      if (!a.empty()) folders.push_back(absoluteCanonical(fs::path(a)));
  }
  for (const fs::path& f : folders)
    // The root folder would hold every file (a data file or project at "/").
    if (f != f.root_path() && isInside(f, file)) return true;
  // Anything else only with the user's consent, which batch runs never give.
  if (!ask || !app.IsWindowMode() || !g_consent) return false;
  // The user is asked about the canonical path, with links and ".." already resolved, not about
  // the text in the field.
  return g_consent->AllowImageFile(icu::UnicodeString::fromUTF8(file.string()));
}

// Leaves the box unchanged on any failure: an id already set, a name that is no file, no document
// or a refused file.
void CPWFieldBoxObject::AddImage(const icu::UnicodeString& path) {
  if (m_imageId != 0) return;
  icu::UnicodeString file(path);
  if (!ResolveImageFilePath(file)) return;
  CPWObjectDocument* doc = ActiveObjectDocument();
  // Comes after the name is resolved, because the folders are compared with the completed path.
  if (!doc || !IsImageFileAllowed(file)) return;
  const int32_t id = doc->ImageList().AddImage(doc, file);
  QXMFCCommon::qxm_DebugTrace(0, "+CPWFieldBoxObject::AddImage() imgId = %d, strImageFile = %s\n", id,
                              Utf8(file).c_str());
  // A negative id reports failure, and m_imageId then stays 0.
  if (id >= 0) m_imageId = id;
}

// Returns the id that remains: the old one if newValue names the file already shown, 0 once the
// picture is given up, and -1 without a document. A positive result therefore means there is
// nothing to load again.
int32_t CPWFieldBoxObject::ClearImage(const icu::UnicodeString& newValue) {
  if (m_imageId <= 0) return m_imageId;
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc) return -1;
  CPWImageHolder* holder = doc->ImageList().GetImageHolder(m_imageId);
  QXMFCCommon::qxm_DebugTrace(0, "-CPWFieldBoxObject::ClearImage() m_imageId = %d, pImage = %p\n", m_imageId,
                              static_cast<void*>(holder));
  // The entry has already gone, so only the box's own id needs resetting.
  if (!holder) {
    m_imageId = 0;
    return m_imageId;
  }
  // The value as the merge fill takes it: in the data file's folder first.
  icu::UnicodeString file;
  const std::string merged = doc->MergeImagePath(newValue);
  bool exists = false;
  if (!merged.empty()) {
    file = icu::UnicodeString::fromUTF8(merged);
    std::error_code ec;
    exists = fs::is_regular_file(fs::path(merged), ec);
  } else {
    file = newValue;
    // Only compared where no one needs asking; AddImage asks for the rest.
    exists = ResolveImageFilePath(file) && IsImageFileAllowed(file, false);
  }
  // Only the answer 1 counts as the same file; any other result drops the picture.
  if (exists && holder->IsSameFile(file) == 1) return m_imageId;
  // Boxes made by Copy or CopyStyle share the id, and removing the entry would take the picture
  // from them as well. This box lets go of its id in either case.
  if (isSameImageObjectExist(doc, this, m_imageId))
    QXMFCCommon::qxm_DebugTrace(0, "CPWFieldBoxObject::ClearImage() 同じものが存在する!!\n");
  else
    doc->ImageList().RemoveImage(m_imageId);
  m_imageId = 0;
  return m_imageId;
}

// ---- save forms

bool CPWFieldBoxObject::SaveToXml(QXCommonNS::QXXmlSerializer* s) {
  if (!s) return false;
  pwxml::WriteInt(s, "sequence-number", m_sequenceNumber);
  pwxml::WriteSwitch(s, "repeat-data", m_repeatData);
  pwxml::WriteSwitch(s, "image-form", m_imageForm);
  pwxml::WriteInt(s, "image-id", m_imageId);
  return CPWTextObject::SaveToXml(s);
}

bool CPWFieldBoxObject::LoadFromXml(int32_t version, QXCommonNS::QXElement* e, CPWObjectDocument* doc) {
  if (!e) return false;
  pwxml::ReadInt(e, "sequence-number", m_sequenceNumber);
  m_repeatData = pwxml::ToSwitch(pwxml::Attr(e, "repeat-data"));
  m_imageForm = pwxml::ToSwitch(pwxml::Attr(e, "image-form"));
  pwxml::ReadInt(e, "image-id", m_imageId);
  return CPWTextObject::LoadFromXml(version, e, doc);
}

void CPWFieldBoxObject::Serialize(CUXArchive& ar) {
  // The base part comes first for storing and for loading; the two directions must keep the same
  // order.
  CPWTextObject::Serialize(ar);
  if (ar.IsStoring()) {
    // Each value follows a short tag, and the end marker closes the list. This form carries the
    // sequence number and the repeat switch, while the picture switch and id are written by
    // SaveToXml.
    ar.WriteShort(1).WriteInt(m_sequenceNumber);
    ar.WriteShort(2).WriteByte(m_repeatData ? 1 : 0);
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  // Tags may come in any order or be absent, in which case the member keeps its value. An unknown
  // tag is skipped along with its value, so reading goes on at the next tag.
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    uint8_t b = 0;
    switch (tag) {
      case 1: ar.ReadInt(m_sequenceNumber); break;
      case 2: ar.ReadByte(b); m_repeatData = b != 0; break;
      default: ar.SkipValue(); break;
    }
  }
}
