/*
 * Maps type ids to creator functions and builds page objects from them. A registered creator goes
 * first, then the built-in classes, and a rectangle object stands in for the rest. The caller
 * receives a raw pointer to a new object.
 */
#include "pageobjects/pw_object_factory.h"

#include <map>

#include "pageobjects/pw_object.h"
#include "pageobjects/pw_rect_object.h"

namespace {

std::map<int32_t, PWObjectCreator>& classRegistry() {
  // Built on first use, so static initialisers in other source files can register safely in
  // whatever order they run.
  static std::map<int32_t, PWObjectCreator> r;
  return r;
}

}  // namespace

void RegisterPWObjectClass(int32_t type, PWObjectCreator creator) { classRegistry()[type] = creator; }

PWObjectCreator FindPWObjectClass(int32_t type) {
  auto it = classRegistry().find(type);
  return it == classRegistry().end() ? nullptr : it->second;
}

CPWObject* NewPWObjectOfType(bool select, const RECT& frame, int32_t type, int32_t id, int32_t seqNo,
                             const std::vector<POINT>& points, int32_t rotation) {
  // Types 22 to 27 share the check-mark creator, which still receives the original type.
  int32_t classType = (type >= 22 && type <= 27) ? PWOBJ_CHECK : type;
  if (PWObjectCreator c = FindPWObjectClass(classType)) {
    CPWObject* o = c(select, frame, type, id, seqNo, points, rotation);
    // Text boxes and field boxes carry the page's rotation from the start.
    if (o && (type == PWOBJ_TEXT || type == PWOBJ_FIELDBOX) && o->GetRotation() != rotation)
      o->CPWObject::SetRotation(rotation, SIZE{0, 0});
    return o;
  }
  switch (classType) {
    case PWOBJ_TAPE: return new CPWTapeObject(select, id, frame, rotation);
    case PWOBJ_ELLIPSE: return new CPWEllipseObject(select, id, frame, rotation);
    case PWOBJ_LINE: return new CPWObject(select, id, PWOBJ_LINE, rotation);
    default: break;
  }
  // Classes still to come keep their type id on a frame object until they join.
  if (classType >= 1 && classType <= 16) return new CPWRectObject(select, id, frame, classType, rotation);
  // Other ids, such as 40, are not kept: the object becomes a plain rectangle.
  return new CPWRectObject(select, id, frame, PWOBJ_RECT, rotation);
}
