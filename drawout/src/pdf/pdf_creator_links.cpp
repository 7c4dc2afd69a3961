// The front's destinations, links, outline items and actions.
#include <algorithm>
#include <cfloat>
#include <string>

#include "drawout/render_pdf.h"
#include "pdfmaker/pl_annot.h"

namespace QelRender {

namespace {

// Returns an owned, terminated copy. Callers keep it in a local variable because the writer's
// records and calls take bare pointers into it.
std::u16string wide16(const UnicodeString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

std::string narrow8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

bool has(const QXValue& v, const char16_t* item) { return v.hasNamedItem(QXName(UnicodeString(item))); }
QXValue item(const QXValue& v, const char16_t* name) { return v.getNamedItem(QXName(UnicodeString(name))); }
float points(const QXValue& v, const char16_t* name) {
  return static_cast<float>(item(v, name).getRealValue(QXCommonNS::QXUnitPt));
}

// The result is 1 for "false", 2 for "true" and 0 for anything else, including an empty name, so
// an unspecified choice stays distinct from an explicit "false".
PL_NewWindowE newWindowOf(const QXName& show) {
  const UnicodeString& s = show.toString();
  if (s == u"false") return 1;
  if (s == u"true") return 2;
  return 0;
}

}  // namespace

// Translates a target's view into the writer's fit type and up to four values. Coordinates are
// read in points and used as given, without the coordinate unit or the current matrix. FLT_MAX
// stands for a coordinate or zoom that the target does not supply.
PL_DestTD RenderPDF::PDFCreator::makePageDest(const QXValue& target) {
  PL_DestTD d{};
  d.page = item(target, u"page").getIntegerValue();
  const UnicodeString view = item(target, u"view").getStringValue();
  const bool left = has(target, u"left"), top = has(target, u"top");
  if (view == u"fit") {
    d.fitType = 2;
  } else if (view == u"fitb") {
    d.fitType = 6;
  } else if (view == u"fith" || view == u"fitbh") {
    const bool b = view == u"fitbh";
    // Without a top there is nothing to align to, so the view falls back to the type of plain
    // "fit" (2) or "fitb" (6).
    d.fitType = top ? (b ? 7 : 3) : (b ? 6 : 2);
    if (top) d.value1 = points(target, u"top");
  } else if (view == u"fitv" || view == u"fitbv") {
    const bool b = view == u"fitbv";
    d.fitType = left ? (b ? 8 : 4) : (b ? 6 : 2);
    if (left) d.value1 = points(target, u"left");
  } else if (view == u"viewrect") {
    // The rectangle degrades with what is missing: no left gives a fit by top or a whole-page fit,
    // no top gives a fit by left, and no complete size gives a position without zoom.
    if (!left) {
      d.fitType = top ? 3 : 2;
      if (top) d.value1 = points(target, u"top");
    } else if (!top) {
      d.fitType = 4;
      d.value1 = points(target, u"left");
    } else if (has(target, u"width") && has(target, u"height")) {
      const float l = points(target, u"left"), t = points(target, u"top");
      d.fitType = 5;
      d.value1 = l;
      // The values run left, bottom, right, top, with y growing upwards: left 100, top 700, width
      // 200 and height 300 give 100, 400, 300, 700.
      d.value2 = t - points(target, u"height");
      d.value3 = l + points(target, u"width");
      d.value4 = t;
    } else {
      d.fitType = 1;
      d.value1 = points(target, u"left");
      d.value2 = points(target, u"top");
      d.value3 = FLT_MAX;
    }
  } else if (view == u"xyz") {
    d.fitType = 1;
    d.value1 = left ? points(target, u"left") : FLT_MAX;
    d.value2 = top ? points(target, u"top") : FLT_MAX;
    const QXValue zoom = item(target, u"zoom");
    const double z = zoom.getRealValue(QXCommonNS::QXUnitNumber);
    // Zoom arrives as a percentage and is stored as a factor, so 150 becomes 1.5. A missing, zero
    // or negative zoom stays open.
    d.value3 = has(target, u"zoom") && z > 0 ? static_cast<float>(z / 100) : FLT_MAX;
  }
  return d;
}

void RenderPDF::PDFCreator::setOpenAction(const QXValue& target) {
  clearPath();
  if (!m_pdf) return;
  const PL_DestTD d = makePageDest(target);
  pl_PutOpenAction(m_pdf, &d);
}

void RenderPDF::PDFCreator::putOpenActionByHandle(uint32_t action) {
  if (m_pdf) pl_PutOpenActionByHandle(m_pdf, action);
}

// Registers a named destination for an area of the current page. The edges come from the rectangle
// in device space; a compound view value may override single edges and the zoom. A destination
// without a name is ignored.
void RenderPDF::PDFCreator::setDestination(const QXRectT& rect, const UnicodeString& name, const QXValue& viewValue) {
  clearPath();
  if (!m_pdf || name.isEmpty()) return;
  const QXCommonNS::QXRectT<float> r = getDeviceRect(rect);
  float x1 = r.left, y1 = r.top, x2 = r.right, y2 = r.bottom;
  float zoom = FLT_MAX;
  QXValue view = viewValue;
  if (view.isCompound()) {
    if (has(view, u"zoom")) {
      const double z = item(view, u"zoom").getRealValue(QXCommonNS::QXUnitNumber);
      if (z > 0) zoom = static_cast<float>(z / 100);
    }
    if (has(view, u"left")) x1 = points(view, u"left");
    // Top and bottom in the compound value are turned around against the paper height: with a
    // height of 800, a top of 100 becomes 700.
    if (has(view, u"top")) y1 = m_paperHeight - points(view, u"top");
    if (has(view, u"right")) x2 = points(view, u"right");
    if (has(view, u"bottom")) y2 = m_paperHeight - points(view, u"bottom");
    // This must come last, since it replaces the compound value that the edges and the zoom were
    // read from.
    view = item(view, u"view");
  }
  const UnicodeString v = view.getStringValue();
  PL_DestTD d{};
  // The matrix may have swapped the edges, so the corner is found by comparison. Device y grows
  // upwards, hence the larger y is the top.
  const float left = std::min(x1, x2), top = std::max(y1, y2);
  if (v == u"xyz") {
    d = {1, FLT_MAX, FLT_MAX, zoom, 0, 0};
  } else if (v == u"xyz-left") {
    d = {1, left, FLT_MAX, zoom, 0, 0};
  } else if (v == u"xyz-left-top") {
    d = {1, left, top, zoom, 0, 0};
  } else if (v == u"fit") {
    d.fitType = 2;
  } else if (v == u"fitb") {
    d.fitType = 6;
  } else if (v == u"fith") {
    d = {3, top, 0, 0, 0, 0};
  } else if (v == u"fitbh") {
    d = {7, top, 0, 0, 0, 0};
  } else if (v == u"fitv") {
    d = {4, left, 0, 0, 0, 0};
  } else if (v == u"fitbv") {
    d = {8, left, 0, 0, 0, 0};
  } else if (v == u"fitr") {
    // Same value order as in makePageDest: left, bottom, right, top.
    d = {5, left, std::min(y1, y2), std::max(x1, x2), top, 0};
  } else {
    // An empty or unknown view name ends here: only the top is fixed, while the horizontal
    // position is left open.
    d = {1, FLT_MAX, top, zoom, 0, 0};
  }
  // FLT_MAX is a legitimate marker here but lies far above the limit in usable(), so it is
  // replaced by 0 for the test only.
  if (!usable({d.value1 == FLT_MAX ? 0 : d.value1, d.value2 == FLT_MAX ? 0 : d.value2})) return;
  onCreatorError(pl_SetNames(m_pdf, narrow8(name).c_str(), &d), name);
}

namespace {

// Puts the corners in ascending order whatever the orientation of the incoming rectangle, so x1 <=
// x2 and y1 <= y2 for ordinary numbers.
PL_CommDataTD linkData(const QXCommonNS::QXRectT<float>& r) {
  PL_CommDataTD c{};
  c.x1 = std::min(r.left, r.right);
  c.y1 = std::min(r.top, r.bottom);
  c.x2 = std::max(r.left, r.right);
  c.y2 = std::max(r.top, r.bottom);
  return c;
}

}  // namespace

// The rectangle is already in device space and is not converted again. The annotation is built
// between pl_Annot_Bgn and pl_Annot_End, so the usability test has to come before the begin call.
void RenderPDF::PDFCreator::setInternalLink(int page, const QXCommonNS::QXRectT<float>& rect, const QXValue& target,
                                            bool) {
  clearPath();
  if (!m_pdf) return;
  const PL_CommDataTD c = linkData(rect);
  if (!usable({c.x1, c.y1, c.x2, c.y2})) return;
  onCreatorError(pl_Annot_Bgn(m_pdf, PL_ANNOT_LINK, page));
  onCreatorError(pl_Annot_SetCommData(m_pdf, &c));
  // Only one kind of target is written, and a named action wins over a named destination, which
  // wins over a page.
  if (has(target, u"named")) {
    const uint32_t action = createNamedAction(item(target, u"named").getStringValue());
    onCreatorError(pl_Annot_SetLinkByActHandle(m_pdf, action));
  } else if (has(target, u"nameddest")) {
    onCreatorError(pl_Annot_SetLocalLink(m_pdf, narrow8(item(target, u"nameddest").getStringValue()).c_str(), nullptr));
  } else if (has(target, u"page")) {
    const PL_DestTD d = makePageDest(target);
    onCreatorError(pl_Annot_SetLocalLink(m_pdf, nullptr, &d));
  }
  pl_Annot_End(m_pdf);
}

// Writes a link to another file, a program or an address, with the same begin, data, target, end
// sequence as setInternalLink. A kind other than gotor, launch and uri gets an annotation without
// a target.
void RenderPDF::PDFCreator::setExternalLink(int page, const QXCommonNS::QXRectT<float>& rect, const QXName& kind,
                                            const UnicodeString& text, const QXValue& target,
                                            const QXName& showDestination, bool) {
  clearPath();
  if (!m_pdf) return;
  const PL_CommDataTD c = linkData(rect);
  if (!usable({c.x1, c.y1, c.x2, c.y2})) return;
  onCreatorError(pl_Annot_Bgn(m_pdf, PL_ANNOT_LINK, page));
  onCreatorError(pl_Annot_SetCommData(m_pdf, &c));
  const PL_NewWindowE window = newWindowOf(showDestination);
  const UnicodeString& k = kind.toString();
  if (k == u"gotor") {
    UnicodeString file = item(target, u"uri").getStringValue();
    // For gotor the file name comes from the target's uri, and the text serves only as the
    // fallback.
    if (file.isEmpty()) file = text;
    const std::u16string f = wide16(file);
    if (has(target, u"nameddest")) {
      onCreatorError(pl_Annot_SetRemoteLink(m_pdf, f.c_str(), narrow8(item(target, u"nameddest").getStringValue()).c_str(),
                                            nullptr, window));
    } else if (has(target, u"page")) {
      const PL_DestTD d = makePageDest(target);
      onCreatorError(pl_Annot_SetRemoteLink(m_pdf, f.c_str(), nullptr, &d, window));
    } else {
      // With neither a named destination nor a page, the link names just the file.
      onCreatorError(pl_Annot_SetRemoteLink(m_pdf, f.c_str(), nullptr, nullptr, window));
    }
  } else if (k == u"launch" || k == u"uri") {
    const std::u16string t = wide16(text);
    // The third argument tells the two kinds apart, 2 for launch and 3 for uri, matching the
    // action numbers in setExternalBookmark.
    onCreatorError(pl_Annot_SetLinkOther(m_pdf, t.c_str(), k == u"launch" ? 2 : 3, window));
  }
  pl_Annot_End(m_pdf);
}

// Takes a rectangle in layout lengths, so it is converted through the current unit and matrix
// first; the page is passed as 0.
void RenderPDF::PDFCreator::setExternalLink(const QXRectT& rect, const QXName& kind, const UnicodeString& text,
                                            const QXValue& target, const QXName& showDestination, bool flag) {
  setExternalLink(0, getDeviceRect(rect), kind, text, target, showDestination, flag);
}

void RenderPDF::PDFCreator::setInternalBookmark(int level, const UnicodeString& title, bool italic, bool bold,
                                                const QXColor& color, bool open, const QXValue& target) {
  // The empty kind is what makes the shared method write a local outline item instead of a remote
  // one.
  setExternalBookmark(QXName(), level, title, italic, bold, color, open, target, UnicodeString(), QXName());
}

// Adds one outline item and keeps the writer's nesting in step with m_outlineDepth. At depth 2,
// level 3 opens a nested level, level 2 adds a sibling, and level 1 closes one level and then
// adds. A level that skips a step, such as 4 at depth 2, adds nothing.
void RenderPDF::PDFCreator::setExternalBookmark(const QXName& kind, int level, const UnicodeString& title,
                                                bool italic, bool bold, const QXColor& color, bool open,
                                                const QXValue& target, const UnicodeString& file,
                                                const QXName& showDestination) {
  clearPath();
  if (!m_pdf) return;
  const bool external = !kind.isEmpty();
  const std::u16string t = wide16(title);
  PL_OLTitleTD record{};
  // The record only points at the title, so t has to live until the outline call returns.
  record.title = t.c_str();
  if (!color.isTransparent()) record.color = getPDFColorRGB(color);
  // Bit 1 is italic and bit 2 is bold, so both together give 3.
  record.style = (italic ? 1 : 0) | (bold ? 2 : 0);
  std::string name;
  PL_DestTD dest{};
  const PL_DestTD* destination = nullptr;
  if (has(target, u"nameddest")) {
    name = narrow8(item(target, u"nameddest").getStringValue());
  } else if (has(target, u"page")) {
    dest = makePageDest(target);
    destination = &dest;
  }
  // A null name lets the page destination count; if both are null, the item has no destination.
  const char* n = name.empty() ? nullptr : name.c_str();
  const UnicodeString& k = kind.toString();
  const PL_FileActionTypeE action = k == u"launch" ? 2 : k == u"uri" ? 3 : 1;
  const std::u16string f = wide16(file);
  const PL_NewWindowE window = newWindowOf(showDestination);
  if (level == m_outlineDepth + 1) {
    onCreatorError(external ? pl_AddOutlineLevel_Remote(m_pdf, record, action, f.c_str(), n, destination, open, window)
                            : pl_AddOutlineLevel_Local(m_pdf, record, n, destination, open));
    // The depth is raised only after the call has gone through, so an exception leaves it at the
    // old level.
    ++m_outlineDepth;
    return;
  }
  // Closes levels one by one until the item's own level is reached. Level 0 therefore closes
  // everything, and the test below then adds no item.
  while (level < m_outlineDepth) {
    onCreatorError(pl_CloseOutlineLevel(m_pdf));
    --m_outlineDepth;
  }
  if (level == m_outlineDepth && level > 0)
    onCreatorError(external ? pl_AddOutline_Remote(m_pdf, record, action, f.c_str(), n, destination, open, window)
                            : pl_AddOutline_Local(m_pdf, record, n, destination, open));
}

// Returns the writer's handle for use in a link or as the open action, or 0 when there is no
// writer.
uint32_t RenderPDF::PDFCreator::createNamedAction(const UnicodeString& name) {
  if (!m_pdf) return 0;
  const std::u16string n = wide16(name);
  PL_ActionNamedTD r{n.c_str()};
  uint32_t handle = 0;
  onCreatorError(pl_Action_CreateNamed(m_pdf, r, handle));
  return handle;
}

// Works like createNamedAction: the script is copied into a local string that outlives the call,
// because the record holds only a pointer.
uint32_t RenderPDF::PDFCreator::createJavaScriptAction(const UnicodeString& script) {
  if (!m_pdf) return 0;
  const std::u16string s = wide16(script);
  PL_ActionJspTD r{s.c_str()};
  uint32_t handle = 0;
  onCreatorError(pl_Action_CreateJavaScript(m_pdf, r, handle));
  return handle;
}

}  // namespace QelRender
