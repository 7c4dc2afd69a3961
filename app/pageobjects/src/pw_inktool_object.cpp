/*
 * Adds pen settings and two ink rectangles to the image object and passes pen changes on to one
 * pen input shared by the whole program. The shared pointer starts at a do-nothing input and is
 * swapped through SetActiveInkPenInput. Most setters record the value in the object first and then
 * forward it if the input says it is active; copying and XML loading fill the fields without
 * telling the input.
 */
#include "pageobjects/pw_inktool_object.h"

#include "corelib/qxxml.h"
#include "object_helpers.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/pw_xml_util.h"

namespace {

using pwobj::readIntOrZero;

CPWNullInkPenInput g_nullInput;
// Not null at any time, because SetActiveInkPenInput puts g_nullInput in place of a null argument;
// GetActiveInkPenInput relies on that when it dereferences. The input is not owned or deleted
// here, so it must be replaced before it is destroyed.
CPWInkPenInput* g_penInput = &g_nullInput;

CPWObject* createInkTool(bool select, const RECT& frame, int32_t, int32_t id, int32_t, const std::vector<POINT>&,
                         int32_t) {
  return new CPWInkToolObject(id, frame, select);
}

// Null when the input is idle, which lets the setters skip forwarding with a single test.
CPWInkPenInput* activeInput() { return g_penInput->IsActive() ? g_penInput : nullptr; }

}  // namespace

CPWInkPenInput& GetActiveInkPenInput() { return *g_penInput; }
void SetActiveInkPenInput(CPWInkPenInput* input) { g_penInput = input ? input : &g_nullInput; }

void CPWInkToolObject::RegisterClass() { RegisterPWObjectClass(PWOBJ_INKTOOL, createInkTool); }

// The drawing rectangle starts out equal to the frame but is a separate field: a later change of
// the frame through the image class does not touch it.
CPWInkToolObject::CPWInkToolObject(int32_t id, const RECT& frame, bool select)
    : CPWImageObject(PWOBJ_INKTOOL, id, frame, select), m_drawRect(frame) {}

CPWObject* CPWInkToolObject::CreateObject() { return new CPWInkToolObject(); }

void CPWInkToolObject::CopyInkFields(const CPWInkToolObject& o) {
  m_inkToolDataId = o.m_inkToolDataId;
  m_penKind = o.m_penKind;
  m_penThickness = o.m_penThickness;
  m_penColor = o.m_penColor;
  m_penOpacity = o.m_penOpacity;
  m_penPressure = o.m_penPressure;
  m_imageDpi = o.m_imageDpi;
  m_drawRect = o.m_drawRect;
  m_imageRect = o.m_imageRect;
}

CPWObject& CPWInkToolObject::Copy(const CPWObject& other) {
  CPWImageObject::Copy(other);
  if (auto* o = dynamic_cast<const CPWInkToolObject*>(&other)) CopyInkFields(*o);
  return *this;
}

void CPWInkToolObject::CopyStyle(const CPWObject& other) {
  CPWImageObject::CopyStyle(other);
  // A style copy brings the same ink fields as a full copy, rectangles and data id included.
  if (auto* o = dynamic_cast<const CPWInkToolObject*>(&other)) CopyInkFields(*o);
}

// Handles exist just while the object is selected, and then at the four corners.
int CPWInkToolObject::HitTestHandle(POINT p, const RECT& d) const {
  if (!m_bSelect) return -1;
  return HitTestCorners(p, d);
}

bool CPWInkToolObject::IsPropertySupported(int id, bool toolMode) const {
  if (toolMode) {
    for (int k : {0, 1, 400, 401, 402, 404})
      if (id == k) return true;
    return false;
  }
  for (int k : {101, 102, 105, 106, 108, 700, 701})
    if (id == k) return true;
  return false;
}

void CPWInkToolObject::SetPenType(int32_t kind) {
  m_penKind = kind;
  if (CPWInkPenInput* in = activeInput()) in->SetPenType(kind);
}

void CPWInkToolObject::SetPenWidth(int32_t level) {
  m_penThickness = level;
  if (CPWInkPenInput* in = activeInput()) in->SetPenWidth(level);
}

void CPWInkToolObject::SetPenColor(int32_t color) {
  m_penColor = color;
  if (CPWInkPenInput* in = activeInput()) in->SetPenColor(color);
}

void CPWInkToolObject::SetUsePressure(bool on) {
  m_penPressure = on;
  if (CPWInkPenInput* in = activeInput()) in->SetUsePressure(on ? 1 : 0);
}

void CPWInkToolObject::SetImageDpi(int32_t dpi) {
  m_imageDpi = dpi;
  // Goes to the input whether or not it is active, unlike the pen settings above.
  g_penInput->SetImageDpi(dpi);
}

bool CPWInkToolObject::SaveToXml(QXCommonNS::QXXmlSerializer* s) {
  if (!CPWImageObject::SaveToXml(s)) return false;
  using namespace pwxml;
  WriteInt(s, "inktooldata-id", m_inkToolDataId);
  WriteInt(s, "pen-kind", m_penKind);
  WriteInt(s, "pen-thickness", m_penThickness);
  WriteInt(s, "pen-color", m_penColor);
  WriteInt(s, "pen-opacity", m_penOpacity);
  WriteSwitch(s, "pen-pressure", m_penPressure);
  WriteInt(s, "image-dpi", m_imageDpi);
  WriteInt(s, "inktooldata-draw-x1", m_drawRect.left);
  WriteInt(s, "inktooldata-draw-y1", m_drawRect.top);
  WriteInt(s, "inktooldata-draw-x2", m_drawRect.right);
  WriteInt(s, "inktooldata-draw-y2", m_drawRect.bottom);
  WriteInt(s, "inktooldata-image-x1", m_imageRect.left);
  WriteInt(s, "inktooldata-image-y1", m_imageRect.top);
  WriteInt(s, "inktooldata-image-x2", m_imageRect.right);
  WriteInt(s, "inktooldata-image-y2", m_imageRect.bottom);
  return true;
}

bool CPWInkToolObject::LoadFromXml(int32_t version, QXCommonNS::QXElement* e, CPWObjectDocument* doc) {
  // The image part is read first, and its failure stops the load before the ink fields change.
  if (!CPWImageObject::LoadFromXml(version, e, doc)) return false;
  using namespace pwxml;
  ReadInt(e, "inktooldata-id", m_inkToolDataId);
  ReadInt(e, "pen-kind", m_penKind);
  ReadInt(e, "pen-thickness", m_penThickness);
  ReadInt(e, "pen-color", m_penColor);
  ReadInt(e, "pen-opacity", m_penOpacity);
  m_penPressure = ToSwitch(Attr(e, "pen-pressure"));
  ReadInt(e, "image-dpi", m_imageDpi);
  // Missing attributes become 0, so the rectangle set by the constructor does not survive a load.
  m_drawRect = RECT{readIntOrZero(e, "inktooldata-draw-x1"), readIntOrZero(e, "inktooldata-draw-y1"),
                    readIntOrZero(e, "inktooldata-draw-x2"), readIntOrZero(e, "inktooldata-draw-y2")};
  m_imageRect = RECT{readIntOrZero(e, "inktooldata-image-x1"), readIntOrZero(e, "inktooldata-image-y1"),
                     readIntOrZero(e, "inktooldata-image-x2"), readIntOrZero(e, "inktooldata-image-y2")};
  return true;
}
