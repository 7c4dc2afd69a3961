// Form XObjects: content drawn once between pl_BgnForm and pl_EndForm and painted by number.
#include <algorithm>
#include <cmath>

#include "doors.h"
#include "colour_data.h"
#include "import_state.h"
#include "pdfmaker/pl_api.h"

namespace {

constexpr int32_t kErrEmptyForm = 3359;

int32_t writeGroupEntry(C_Pdf& p, const FormRecord& rec) {
  static const char* const kSpaces[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
  if (int32_t e = p.putRaw("/Group <</Type /Group /S /Transparency")) return e;
  if (rec.groupSpace >= 1 && rec.groupSpace <= 3) {
    if (int32_t e = p.putName("CS")) return e;
    if (int32_t e = p.putName(kSpaces[rec.groupSpace - 1])) return e;
  }
  if (rec.isolated)
    if (int32_t e = p.putRaw(" /I true")) return e;
  if (rec.knockout)
    if (int32_t e = p.putRaw(" /K true")) return e;
  return p.putToken(">>", 'r');
}

}  // namespace

int32_t C_Pdf::setFormGroup(int32_t n, const PL_GroupTD& group) {
  ImportState& st = imports();
  if (std::find(st.openForms.begin(), st.openForms.end(), n) == st.openForms.end())
    return fail(kErrEmptyForm, 42, 2);
  if (group.colorSpace < 0 || group.colorSpace > 3) return fail(kErrRange, 24);
  if ((version & 0xFF) < 4) return 0;
  FormRecord& rec = *st.forms.at(n);
  rec.group = true;
  rec.groupSpace = group.colorSpace;
  rec.isolated = group.isolated != 0;
  rec.knockout = group.knockout != 0;
  return 0;
}

int32_t C_Pdf::setSoftMask(const PL_SoftMaskTD* mask) {
  if ((version & 0xFF) < 4) return 0;
  ExtGStateRecord r;
  r.places = decimalPlaces;
  r.mask = kSoftMaskBit;
  if (mask) {
    if (mask->subtype != 0 && mask->subtype != 1) return fail(kErrRange, 24);
    const int32_t count = mask->backdropCount;
    if (count != 0 && count != 1 && count != 3 && count != 4) return fail(kErrRange, 24);
    for (int32_t i = 0; i < count; ++i)
      if (!std::isfinite(mask->backdrop[i])) return fail(kErrRange, 24);
    ImportState& st = imports();
    auto it = st.forms.find(mask->formNo);
    // The mask is the form's group, so the form is written, and written as a group.
    if (it == st.forms.end() || !it->second->ended || it->second->ref.number == 0 || !it->second->group)
      return fail(kErrEmptyForm, 42, 1);
    if (mask->transfer) {
      if (int32_t e = findFunction(mask->transfer)) return e;
      const FunctionRecord& f = colour().functions[static_cast<size_t>(mask->transfer - 1)];
      if (f.m != 1 || f.n != 1) return fail(kErrFunctionParams, 37, 5);
      markFunctionUsed(mask->transfer);
      r.softMaskTransfer = f.ref;
    }
    r.softMaskKind = mask->subtype;
    r.softMaskGroup = it->second->ref;
    r.softMaskBackdrop.assign(mask->backdrop, mask->backdrop + count);
  }
  return setGraphState(r);
}

int32_t C_Pdf::writeSoftMaskDict(const ExtGStateRecord& r) {
  if (r.softMaskGroup.number == 0) return putName("None");
  if (int32_t e = putRaw(" <</Type /Mask")) return e;
  if (int32_t e = putName("S")) return e;
  if (int32_t e = putName(r.softMaskKind == 1 ? "Luminosity" : "Alpha")) return e;
  if (int32_t e = putName("G")) return e;
  if (int32_t e = putRef(r.softMaskGroup)) return e;
  if (!r.softMaskBackdrop.empty()) {
    if (int32_t e = putRaw(" /BC [")) return e;
    for (float v : r.softMaskBackdrop)
      if (int32_t e = putReal(v, r.places)) return e;
    if (int32_t e = putRaw("]")) return e;
  }
  if (r.softMaskTransfer.number) {
    if (int32_t e = putName("TR")) return e;
    if (int32_t e = putRef(r.softMaskTransfer)) return e;
  }
  return putToken(">>");
}

int32_t C_Pdf::putMatrixEntry(float a, float b, float c, float d, float e, float f) {
  if (int32_t r = putName("Matrix")) return r;
  if (int32_t r = putToken("[")) return r;
  for (float v : {a, b, c, d})
    if (int32_t r = putReal(v, 0)) return r;
  if (int32_t r = putReal(e)) return r;
  if (int32_t r = putReal(f)) return r;
  return putToken("]", 'r');
}

int32_t C_Pdf::beginForm(int32_t places, float x1, float y1, float x2, float y2, int32_t* formNo) {
  for (float v : {x1, y1, x2, y2})
    if (!std::isfinite(v)) return fail(kErrRange, 24);
  // The form's matrix divides by the box's size.
  if (pdfw_nearlyEqual(x1, x2, places) || pdfw_nearlyEqual(y1, y2, places))
    return fail(kErrRange, 24);
  ImportState& st = imports();
  auto rec = std::make_unique<FormRecord>();
  rec->places = places;
  rec->x1 = x1, rec->y1 = y1, rec->x2 = x2, rec->y2 = y2;
  openContentState(rec->target);
  if (currentTarget)
    if (int32_t e = endTextObject()) return e;
  const int32_t n = static_cast<int32_t>(st.forms.size()) + 1;
  pushContentTarget(&rec->target);
  captureStack.push_back(&rec->content);
  rec->savedFlags = stateFlags & (kFlagCapture | kFlagForm);
  stateFlags |= kFlagCapture | kFlagForm;
  st.openForms.push_back(n);
  st.forms.emplace(n, std::move(rec));
  *formNo = n;
  return 0;
}

int32_t C_Pdf::endForm(int32_t n) {
  ImportState& st = imports();
  if (st.openForms.empty() || st.openForms.back() != n) return fail(kErrEmptyForm, 42, 2);
  FormRecord& rec = *st.forms.at(n);
  int32_t e = endTextObject();
  if (!e) e = flushQueuedMatrices();
  popContentTarget();
  captureStack.pop_back();
  st.openForms.pop_back();
  // A form inside a pattern cell (or another form) hands the capture back to it.
  stateFlags = (stateFlags & ~(kFlagCapture | kFlagForm)) | rec.savedFlags;
  rec.ended = true;
  if (e) return e;
  rec.ref = ObjRef{newObjectNumber(), 0};
  const uint32_t saved = stateFlags;
  stateFlags &= ~(kFlagCapture | kFlagForm | kFlagPattern);
  {
    ObjectScope obj(*this, 26, rec.ref.number);
    e = putRaw("<</Type /XObject\n/Subtype /Form\n");
    if (!e) e = putName("Resources");
    if (!e) e = writeResourceDict(rec.target.resources);
    if (!e) e = putName("BBox");
    if (!e) e = putRect(BoxValue{rec.places, rec.x1, rec.y1, rec.x2, rec.y2});
    const float a = 1.0f / (rec.x2 - rec.x1), d = 1.0f / (rec.y2 - rec.y1);
    if (!e) e = putMatrixEntry(a, 0, 0, d, -rec.x1 * a, -rec.y1 * d);
    if (!e && rec.group) e = writeGroupEntry(*this, rec);
    if (!e) e = writeStreamData(rec.content, documentFilters());
    if (!e) e = obj.end();
  }
  stateFlags = saved;
  rec.content.clear();
  return e;
}

int32_t C_Pdf::putForm(int32_t n, float x, float y, float w, float h) {
  ImportState& st = imports();
  auto it = st.forms.find(n);
  if (it == st.forms.end() || !it->second->ended || it->second->ref.number == 0)
    return fail(kErrEmptyForm, 42, 1);
  for (float v : {x, y, w, h})
    if (!std::isfinite(v)) return fail(kErrRange, 24);
  addXObjectResource("Fm" + std::to_string(n), it->second->ref);
  if (int32_t e = saveGraphicsState()) return e;
  int32_t e = writeConcatMatrix(MatrixRecord{decimalPlaces, w, 0, 0, h, x, y});
  if (!e) {
    const char* text;
    e = beginOperator(PL_OP_Do, &text);
    if (!e) e = putName("Fm" + std::to_string(n));
    if (!e) e = writeOperatorToken(text);
  }
  if (!e) e = restoreGraphicsState();
  return e;
}

extern "C" {

PL_ERROR pl_BgnForm(C_Pdf* pdf, const PL_RectangleTD* box, int32_t* formNo) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!box || !formNo) return p.fail(kErrEmptyPointer, 52);
    return p.beginForm(p.decimalPlaces, box->left, box->bottom, box->right, box->top, formNo);
  });
}

PL_ERROR pl_EndForm(C_Pdf* pdf, int32_t formNo) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR { return p.endForm(formNo); });
}

PL_ERROR pl_PutForm(C_Pdf* pdf, int32_t formNo, float x, float y, float width, float height) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    p.flipY(&y);
    return p.putForm(formNo, x, y, width, height);
  });
}

PL_ERROR pl_SetFormGroup(C_Pdf* pdf, int32_t formNo, const PL_GroupTD* group) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!group) return p.fail(kErrEmptyPointer, 52);
    return p.setFormGroup(formNo, *group);
  });
}

PL_ERROR pl_SetSoftMask(C_Pdf* pdf, const PL_SoftMaskTD* mask) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR { return p.setSoftMask(mask); });
}

}  // extern "C"
