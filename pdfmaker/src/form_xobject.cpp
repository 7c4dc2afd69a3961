// Form XObjects: content drawn once between pl_BgnForm and pl_EndForm and painted by number.
#include <cmath>

#include "doors.h"
#include "import_state.h"
#include "pdfmaker/pl_api.h"

namespace {
constexpr int32_t kErrEmptyForm = 3359;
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
  if (st.openForms.empty()) stateFlags &= ~(kFlagCapture | kFlagForm);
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

}  // extern "C"
