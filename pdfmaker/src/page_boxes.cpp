// Page boxes of pages and page-tree nodes, and the conversion of top-left y values.
#include <cmath>

#include "pdf_context.h"

bool BoxValue::isEmpty() const {
  return pdfw_nearlyEqual(x1, 0, places) && pdfw_nearlyEqual(y1, 0, places) &&
         pdfw_nearlyEqual(x2, 0, places) && pdfw_nearlyEqual(y2, 0, places);
}

bool BoxValue::sameAs(const BoxValue& o) const {
  return pdfw_nearlyEqual(x1, o.x1, places) && pdfw_nearlyEqual(y1, o.y1, places) &&
         pdfw_nearlyEqual(x2, o.x2, places) && pdfw_nearlyEqual(y2, o.y2, places);
}

void C_Pdf::setBox(BoxRecord& r, float x1, float y1, float x2, float y2, int places, int type) {
  BoxValue v{places, x1, y1, x2, y2};
  if (type >= 1 && type <= 13) {
    r.slot[static_cast<size_t>(type)] = v;
  } else {
    for (size_t i = 1; i <= 13; ++i) r.slot[i] = v;
  }
  if (r.slot[1].isEmpty()) r.slot[1] = v;
}

BoxValue C_Pdf::growBox(const BoxValue& b, float top, float right, float bottom, float left) const {
  float tol = pdfw_roundingStep(decimalPlaces);
  auto clip = [tol](float v) { return v < -tol ? 0.0f : v; };
  top = clip(top);
  right = clip(right);
  bottom = clip(bottom);
  left = clip(left);
  return BoxValue{decimalPlaces, b.x1 - left, b.y1 - bottom, b.x2 + right, b.y2 + top};
}

BoxValue C_Pdf::unionBox(const BoxValue& a, const BoxValue& b) const {
  float tol = pdfw_roundingStep(a.places);
  BoxValue r = a;
  if (a.x1 > b.x1 + tol) r.x1 = b.x1;
  if (a.y1 > b.y1 + tol) r.y1 = b.y1;
  if (a.x2 < b.x2 - tol) r.x2 = b.x2;
  if (a.y2 < b.y2 - tol) r.y2 = b.y2;
  return r;
}

void C_Pdf::applyOffset(int kind, float top, float right, float bottom, float left, int selector) {
  BoxRecord* target = nullptr;
  if (selector == 0 && pageOpen)
    target = &page.boxes;
  else if (PagesNode* node = currentNode())
    target = &node->boxes;
  if (!target) return;
  BoxRecord r = *target;
  BoxValue g = growBox(r.slot[1], top, right, bottom, left);
  auto store = [&r](int type, const BoxValue& v) {
    r.slot[static_cast<size_t>(type)] = v;
    if (r.slot[1].isEmpty()) r.slot[1] = v;
  };
  auto cropAndMedia = [&] {
    store(5, unionBox(r.slot[6], r.slot[7]));
    store(2, r.slot[5]);
  };
  auto bleedChain = [&] {
    store(8, unionBox(r.slot[9], unionBox(r.slot[10], r.slot[11])));
    store(6, r.slot[8]);
    cropAndMedia();
  };
  switch (kind) {
    case 0:  // crop
      store(7, g);
      cropAndMedia();
      break;
    case 1:  // bleed
      store(9, g);
      bleedChain();
      break;
    case 2:  // art
      store(12, g);
      store(10, g);
      bleedChain();
      break;
    case 3:  // trim
      store(13, g);
      store(11, g);
      bleedChain();
      break;
    default: return;
  }
  *target = r;
}

int32_t C_Pdf::writeBoxes(const BoxRecord& r) {
  const BoxValue& crop = r.slot[5];
  struct Item {
    const char* key;
    int slot;
    bool unlessCrop;
  };
  const Item items[] = {{"MediaBox", 2, false}, {"CropBox", 5, false}, {"BleedBox", 8, false},
                        {"TrimBox", 13, true},  {"ArtBox", 12, true}};
  for (const Item& it : items) {
    const BoxValue& b = r.slot[static_cast<size_t>(it.slot)];
    if (b.isEmpty()) continue;
    if (it.unlessCrop && b.sameAs(crop)) continue;
    if (int32_t e = putName(it.key)) return e;
    if (int32_t e = putRect(b)) return e;
    if (int32_t e = putNewLine()) return e;
  }
  return 0;
}

float C_Pdf::pageHeight() const {
  if (pageOpen && !page.boxes.slot[2].isEmpty()) return page.boxes.slot[2].y2;
  const PagesNode* node = pageOpen && page.parent ? page.parent
                                                  : (nodes.empty() ? nullptr : nodes.back().get());
  for (; node; node = node->parent)
    if (!node->boxes.slot[2].isEmpty()) return node->boxes.slot[2].y2;
  return 841.0f;
}

void C_Pdf::flipY(float* y) const {
  if (!(stateFlags & kFlagTopLeft)) return;
  if (stateFlags & (kFlagForm | kFlagPattern)) return;
  if (!currentTarget || currentTarget->states.empty()) return;
  if (currentTarget->states.back().cmCount != 0)
    *y = -*y;
  else
    *y = pageHeight() - *y;
}
