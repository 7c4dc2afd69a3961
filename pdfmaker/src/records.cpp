// Default tests of page presentation and viewer preference records, and interface conversions.
#include "pdf_context.h"

bool pdfw_isDefaultTransition(const PageTransition& t) {
  return t.style == 0 && pdfw_nearlyEqual(t.duration, 0, t.places) &&
         pdfw_nearlyEqual(t.scale, 1.0f, t.places) && t.dimension == 0 && t.direction == 0 &&
         !t.opaque;
}

bool pdfw_isDefaultPresentation(const PagePresentation& p) {
  return pdfw_nearlyEqual(p.displayDuration, 0, p.places) && pdfw_isDefaultTransition(p.transition);
}

bool pdfw_isDefaultViewerPrefs(const PL_ViewPrefTD& v) {
  return v.flags == 0 && v.nonFullScreenPageMode == 0 && v.direction == 0 && v.viewArea == 0 &&
         v.viewClip == 0 && v.printArea == 0 && v.printClip == 0;
}

void pdfw_setPresentation(PagePresentation& out, const PL_PresentationTD& in, int32_t places) {
  out.places = places;
  out.displayDuration = in.displayDuration;
  PageTransition& t = out.transition;
  t.places = places;
  t.style = in.style;
  t.duration = in.duration;
  t.dimension = in.dimension;
  t.motion = in.motion;
  t.scale = in.scale;
  t.direction = in.direction;
  t.opaque = in.opaque != 0;
}
