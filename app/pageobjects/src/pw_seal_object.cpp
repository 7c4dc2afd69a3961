#include "pageobjects/pw_seal_object.h"

#include <cmath>

#include "corelib/qxxml.h"
#include "object_helpers.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/cux_archive.h"

namespace {

using pwobj::clampedTr;

CPWObject* createSeal(bool select, const RECT& frame, int32_t, int32_t id, int32_t, const std::vector<POINT>&,
                      int32_t) {
  return new CPWSealObject(id, frame, select);
}

}  // namespace

void CPWSealObject::RegisterClass() { RegisterPWObjectClass(PWOBJ_SEAL, createSeal); }

CPWSealObject::CPWSealObject(int32_t id, const RECT& frame, bool select)
    : CPWImageObject(PWOBJ_SEAL, id, frame, select) {}

CPWObject* CPWSealObject::CreateObject() { return new CPWSealObject(); }

CPWObject& CPWSealObject::Copy(const CPWObject& other) {
  CPWImageObject::Copy(other);
  if (auto* o = dynamic_cast<const CPWSealObject*>(&other)) {
    m_sealData.Copy(o->m_sealData);
    m_sealText = o->m_sealText;
  }
  return *this;
}

SIZE CPWSealObject::GetNaturalSize() {
  const SIZE size = GetImageSize();
  const double scale = m_sealData.m_fImageScale;
  return SIZE{clampedTr(scale * size.cx), clampedTr(scale * size.cy)};
}

SIZE CPWSealObject::GetBaseSize() {
  if (m_trimRect.left == 0 && m_trimRect.top == 0 && m_trimRect.right == 0 && m_trimRect.bottom == 0)
    return GetNaturalSize();
  return SIZE{m_trimRect.right - m_trimRect.left, m_trimRect.bottom - m_trimRect.top};
}

bool CPWSealObject::UpdateRatios() {
  const SIZE base = GetNaturalSize();
  if (base.cx == 0 || base.cy == 0) return m_fixRatio;
  const SIZE frame = GetUprightFrameSize();
  return SetRatiosFromFrame(frame.cx, frame.cy, base);
}

void CPWSealObject::Draw(CPWCanvas& canvas) {
  if (!m_bDraw || !ActiveObjectDocument()) return;
  CPWImageHolder* holder = FindHolder();
  if (!holder) return;
  canvas.SaveState();
  RECT dest = m_rect;
  XFORM turn{};
  if (GetTurnedPlacement(dest, turn)) canvas.MultiplyTransform(turn);
  canvas.DrawImageFile(*holder, dest);
  canvas.RestoreState();
}

void CPWSealObject::DrawTracker(HDC dc) { DrawCornerTracker(dc); }

int CPWSealObject::HitTestHandle(POINT p, const RECT& d) const {
  if (!m_bSelect || !ActiveObjectDocument()) return -1;
  return HitTestCorners(p, d);
}

bool CPWSealObject::IsPropertySupported(int id, bool toolMode) const {
  if (toolMode) return false;
  for (int k : {101, 102, 105, 106, 108, 700, 701, 702})
    if (id == k) return true;
  return false;
}

void CPWSealObject::Serialize(CUXArchive& ar) {
  CPWRectObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteShort(1).WriteInt(m_imageId);
    ar.WriteShort(30);
    m_sealData.Serialize(ar);
    ar.WriteShort(31).WriteString(m_sealText);
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    switch (tag) {
      case 1: ar.ReadInt(m_imageId); break;
      case 30: m_sealData.Serialize(ar); break;
      case 31: ar.ReadString(m_sealText); break;
      default: ar.SkipValue(); break;
    }
  }
}

bool CPWSealObject::SaveToXml(QXCommonNS::QXXmlSerializer* s) {
  if (!CPWImageObject::SaveToXml(s)) return false;
  m_sealData.SaveToXml(s);
  return true;
}

bool CPWSealObject::LoadFromXml(int32_t version, QXCommonNS::QXElement* e, CPWObjectDocument* doc) {
  if (!CPWImageObject::LoadFromXml(version, e, doc)) return false;
  m_sealData.LoadFromXml(e);
  return true;
}
