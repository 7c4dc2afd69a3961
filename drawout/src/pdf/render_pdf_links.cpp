// The PDF device's links, named destinations, outline entries and open
// action. Links into the document are kept on their volume and written at
// finish, when the page (and volume) of every target is known.
#include "corelib/qxuri.h"
#include "drawout/render_pdf.h"
#include "pdfmaker/pl_annot.h"

namespace QelRender {

namespace {

// Records links, destinations and outline entries while areas are drawn, then writes them through
// the creators once every page is placed. Links into the document and outline marks are collected
// on the current volume, or on a named mark group, because their target may lie on a later page or
// in another output file. External links and named destinations go to the current front at once.
// At writing time, placeDestination and getVolumeNumber turn document page numbers into a volume
// and a page within it; a target in another volume becomes a "gotor" action on that volume's file.
// m_creators and m_volumes are parallel, so one index must address both.
const QXName& nameOf(const char16_t* text) {
  // Keyed by the address of the text, not its characters, so callers must pass string literals or
  // other text that neither moves nor changes. Map nodes stay put on insertion, which keeps
  // returned references valid, and one map per thread needs no lock.
  static thread_local std::map<const char16_t*, QXName> names;
  auto it = names.find(text);
  if (it == names.end()) it = names.emplace(text, QXName(UnicodeString(text))).first;
  return it->second;
}

bool hasItem(const QXValue& v, const char16_t* name) { return v.hasNamedItem(nameOf(name)); }
QXValue getItem(const QXValue& v, const char16_t* name) { return v.getNamedItem(nameOf(name)); }

}  // namespace

// --- Outline entries ---

// The chain is freed iteratively, so a long list of siblings costs no stack.
RenderPDF::Pdfmark::~Pdfmark() {
  QXCommonNS::QXPtr<Pdfmark> next = nextSibling;
  nextSibling = nullptr;
  // A count of 1 means that only this local pointer holds the node. Its link is cut before it is
  // released, so its own destructor finds no sibling to follow. A node that is also held elsewhere
  // stops the loop and keeps the rest of its chain.
  while (next && next->getRefCount() == 1) {
    QXCommonNS::QXPtr<Pdfmark> after = next->nextSibling;
    next->nextSibling = nullptr;
    next = after;
  }
}

void RenderPDF::Pdfmark::appendSibling(Pdfmark* mark) {
  Pdfmark* last = this;
  while (last->nextSibling) last = last->nextSibling.get();
  last->nextSibling = mark;
}

// Only the first child is held by the parent; later ones hang on its sibling chain, so document
// order is kept.
void RenderPDF::Pdfmark::appendChild(Pdfmark* mark) {
  if (!firstChild) {
    firstChild = mark;
  } else {
    firstChild->appendSibling(mark);
  }
}

RenderPDF::Pdfmark* RenderPDF::Pdfmark::lastChild() const {
  Pdfmark* c = firstChild.get();
  while (c && c->nextSibling) c = c->nextSibling.get();
  return c;
}

// Finds the last volume whose first page is not after the given page. With first pages 1, 11 and
// 21, page 15 tries volume 1 (11, so lo = 1), then volume 2 (21, so hi = 1), and gives 1. A page
// before the first volume gives 0, and so does an empty list.
int RenderPDF::getVolumeNumber(int page) const {
  int lo = 0, hi = static_cast<int>(m_volumes.size()) - 1;
  while (lo < hi) {
    // Rounding up matters: with lo = 0 and hi = 1, rounding down would pick 0 again and lo = mid
    // would never advance.
    const int mid = (lo + hi + 1) / 2;
    const int first = m_volumes[static_cast<size_t>(mid)]->firstPage;
    if (first == page) return mid;
    if (page < first) {
      hi = mid - 1;
    } else {
      lo = mid;
    }
  }
  return lo < 0 ? 0 : lo;
}

// Returns the target text for an external link and may also change kind, which the caller passes
// on to the front. An absolute address that is not a file forces "uri" even over an explicit
// action type.
UnicodeString RenderPDF::getExternalUri(const Area* area, UnicodeString text, QXName& kind) const {
  const QXCommonNS::QXUri given(text);
  if (given.isAbsolute() && !given.isFile()) kind = nameOf(u"uri");
  const QXCommonNS::QXUri resolved(QXCommonNS::QXUri(area->getBaseUri()), text);
  // An inherited base stays with the document (its base URI), so the text stays relative.
  if (area->isBaseUriSpecified()) text = resolved.toString();
  if (kind.isEmpty()) {
    // Without a given kind the choice is "uri", except that a still relative text becomes "launch"
    // when m_launchRelativeLinks is set. The test runs after the area's own base has been applied,
    // so such a base can make the text absolute first.
    kind = !m_launchRelativeLinks || QXCommonNS::QXUri(text).isAbsolute() ? nameOf(u"uri") : nameOf(u"launch");
  }
  if (resolved.isFile() && kind != nameOf(u"uri")) {
    const Area* root = getFormatter()->getAreaTree()->getAreaRoot();
    // Here the base is inherited and the root specifies one, so a file target is returned as a
    // full local path instead of the relative text.
    if (!area->isBaseUriSpecified() && root && root->isBaseUriSpecified()) return resolved.getLocalPath();
  }
  if (kind != nameOf(u"uri")) return QXCommonNS::QXUri(text).getLocalPath();
  return QXCommonNS::QXUri(text).toString();
}

void RenderPDF::setAreaInfo(const Area* area) {
  if (m_creators.empty() || !area) return;
  PDFCreator& front = *m_creators.back();
  PDFVolume& volume = *m_volumes.back();
  const QXCommonNS::QXRectT<float> rect = front.getDeviceRect(area->getContentRect());
  if (const QelEngine::QLLink* link = area->getLink()) {
    if (!link->getInternalDestination().isEmpty()) {
      const QXValue destination =
          QXCommonNS::QXParser::parseInternalDestination(link->getInternalDestination(),
                                                         area->getSequentialPageNumber());
      if (!destination.isNull()) {
        QXCommonNS::QXPtr<internalLink> l(new internalLink());
        // The page is the number of page sizes recorded so far in this volume, so it is relative
        // to the volume and not to the document. The rectangle is already in device coordinates,
        // so writeDeferredLinks can pass both on unchanged.
        l->page = static_cast<int>(volume.pageSizes.size());
        l->rect = rect;
        l->destination = destination;
        l->newWindow = link->getNewWindow();
        l->areaLink = true;
        volume.links.push_back(l);
      }
    } else if (!link->getExternalDestination().isEmpty()) {
      QXName kind = link->getActionType();
      const UnicodeString& text = link->getExternalDestination();
      // Parsed under the kind the author gave, before getExternalUri can change it. A null result
      // means that no link is written.
      const QXValue value = kind == nameOf(u"gotor") ? QXCommonNS::QXParser::parsePDFOpenParameters(text, false)
                                                     : QXValue(text);
      if (!value.isNull()) {
        const UnicodeString uri = getExternalUri(area, text, kind);
        front.setExternalLink(area->getContentRect(), kind, uri, value, link->getNewWindow(), true);
      }
    }
  }
  // Only this area is registered; its children are not visited.
  setIdInfo(area, false);
  collectOutlineItem(area, rect);
  if (const QelEngine::QLAnnotation* annotation = area->getAnnotation())
    front.setAnnotation(area->getContentRect(), annotation, area->getBaseUri(), getFormatter());
}

void RenderPDF::setIdInfo(const Area* area, bool subtree) {
  if (m_creators.empty() || !area) return;
  if (area->isLinkDestination()) {
    const UnicodeString& id = area->getID();
    // The first area with an id wins; a later duplicate neither moves the destination nor changes
    // its page. The map covers all volumes, which lets placeDestination find the file that holds a
    // name.
    if (m_destinationPages.find(id) == m_destinationPages.end()) {
      m_creators.back()->setDestination(area->getContentRect(), id,
                                        QXCommonNS::QXParser::parseDestinationType(area->getDestinationType()));
      m_destinationPages[id] = m_volumes.back()->getLastPage();
    }
  }
  if (subtree)
    for (const Area* c = area->getFirstChildArea(); c; c = c->getNextSiblingArea()) setIdInfo(c, true);
}

void RenderPDF::linkInternal(const QXValue& destination, const QXRectT& rect, QXName newWindow) {
  if (m_creators.empty()) return;
  QXCommonNS::QXPtr<internalLink> l(new internalLink());
  l->page = static_cast<int>(m_volumes.back()->pageSizes.size());
  l->rect = m_creators.back()->getDeviceRect(rect);
  l->destination = destination;
  l->newWindow = newWindow;
  l->areaLink = false;
  m_volumes.back()->links.push_back(l);
}

void RenderPDF::linkExternal(const UnicodeString& uri, QXName kind, const QXRectT& rect, QXName newWindow) {
  // The address is resolved against the innermost open graphic's area, so outside startGraphic and
  // endGraphic there is no base and the call does nothing.
  if (m_creators.empty() || m_graphicAreas.empty()) return;
  const Area* area = m_graphicAreas.back();
  const QXValue value =
      kind == nameOf(u"gotor") ? QXCommonNS::QXParser::parsePDFOpenParameters(uri, false) : QXValue(uri);
  const UnicodeString text = getExternalUri(area, uri, kind);
  m_creators.back()->setExternalLink(rect, kind, text, value, newWindow, false);
}

int RenderPDF::findPDFMarkGroup(const UnicodeString& group) const {
  auto it = m_markGroupIndex.find(group);
  return it == m_markGroupIndex.end() ? -1 : it->second;
}

// Builds one mark and hangs it in a tree by its level, counted from 1. The mark's kind steers
// outPDFMark: 1 points at the area's own place, 2 at an internal destination, 3 at an external
// one.
void RenderPDF::collectOutlineItem(const Area* area, const QXCommonNS::QXRectT<float>& rect) {
  const QelEngine::QLOutlineItem* item = area->getOutlineItem();
  if (!item || item->getLevel() <= 0) return;
  const int level = item->getLevel();
  QXCommonNS::QXPtr<Pdfmark> mark(new Pdfmark());
  mark->title = item->getTitle();
  mark->open = item->getExpand();
  mark->color = item->getColor();
  mark->italic = item->getFontStyle() == nameOf(u"italic");
  mark->bold = item->getFontWeight() == nameOf(u"bold");
  mark->newWindow = item->getNewWindow();
  if (!item->getInternalDestination().isEmpty()) {
    mark->destination = QXCommonNS::QXParser::parseInternalDestination(item->getInternalDestination(),
                                                                       area->getSequentialPageNumber());
    mark->kind = 2;
  } else {
    mark->kind = 1;
    // The larger vertical value of the device rectangle is stored and later written as it is,
    // unlike the top of a parsed destination, which placeDestination subtracts from the page
    // height.
    mark->top = std::max(rect.top, rect.bottom);
    mark->page = m_volumes.back()->getLastPage();
    if (!item->getExternalDestination().isEmpty()) {
      QXName kind = item->getActionType();
      const UnicodeString& text = item->getExternalDestination();
      QXValue value = kind == nameOf(u"gotor") ? QXCommonNS::QXParser::parsePDFOpenParameters(text, false)
                                               : QXValue(text);
      // If the external text does not parse, the mark keeps kind 1 and leads to the area itself.
      if (!value.isNull()) {
        const UnicodeString uri = getExternalUri(area, text, kind);
        // outPDFMark reads the address and the action type back from the destination, so a plain
        // string is replaced by a compound value that can carry both. Parsed open parameters are
        // kept and gain the address.
        if (!value.isCompound() || !hasItem(value, u"uri")) {
          QXValue v;
          if (value.isCompound()) v = value;
          v.setNamedItem(nameOf(u"uri"), QXValue(uri));
          value = v;
        }
        value.setNamedItem(nameOf(u"action-type"), QXValue(kind));
        mark->destination = value;
        mark->kind = 3;
      }
    }
  }

  if (!item->getGroup().isEmpty()) {
    int w = findPDFMarkGroup(item->getGroup());
    // The first use of a group creates a head titled with its name; the index map leads later
    // items to the same head.
    if (w < 0) {
      QXCommonNS::QXPtr<Pdfmark> head(new Pdfmark());
      head->title = item->getGroup();
      m_markGroups.push_back(head);
      w = static_cast<int>(m_markGroups.size()) - 1;
      m_markGroupIndex[item->getGroup()] = w;
    }
    Pdfmark* at = m_markGroups[static_cast<size_t>(w)].get();
    // Descends through the newest child at each step. Level 1 hangs directly under the group's
    // head; level 3 takes two steps, to the head's last child and then to that one's last child.
    // If a step finds no parent, the mark is dropped.
    for (int i = 1; i < level; ++i) {
      at = at->lastChild();
      if (!at) return;
    }
    at->appendChild(mark.get());
    return;
  }
  PDFVolume& volume = *m_volumes.back();
  Pdfmark* chain = volume.marks.get();
  // A nested entry can belong to a parent opened in an earlier volume, so the search runs
  // backwards from the previous volume to the nearest one with marks. With three volumes it looks
  // at index 1, then 0. A level 1 entry skips this and starts the current volume's own chain.
  if (!chain && level > 1) {
    for (size_t v = m_volumes.size() - 1; v-- > 0 && !chain;) chain = m_volumes[v]->marks.get();
  }
  if (level == 1) {
    if (chain) {
      chain->appendSibling(mark.get());
    } else {
      volume.marks = mark;
    }
    return;
  }
  if (!chain) return;
  // The newest top-level entry is the ancestor. Level 2 attaches to it directly, and each deeper
  // level goes down one more last child.
  Pdfmark* at = chain;
  while (at->nextSibling) at = at->nextSibling.get();
  for (int i = 2; i < level; ++i) {
    at = at->lastChild();
    if (!at) return;
  }
  at->appendChild(mark.get());
}

// Turns a destination in document terms into one that fits its target volume. False means that it
// has no name or page to go to, and callers then write nothing for it.
bool RenderPDF::placeDestination(const QXValue& destination, size_t volume, QXValue& placed,
                                 int& targetVolume) const {
  targetVolume = static_cast<int>(volume);
  placed = destination;
  if (hasItem(destination, u"named")) return true;
  if (hasItem(destination, u"nameddest")) {
    auto it = m_destinationPages.find(getItem(destination, u"nameddest").getStringValue());
    // An unregistered name stays with the volume that asked for it.
    if (it != m_destinationPages.end()) targetVolume = getVolumeNumber(it->second);
    return true;
  }
  if (!hasItem(destination, u"page")) return false;
  const int p = getItem(destination, u"page").getIntegerValue();
  targetVolume = getVolumeNumber(p);
  const PDFVolume& v = *m_volumes[static_cast<size_t>(targetVolume)];
  // Pages count from 1 within each file: document page 15 in a volume that starts at page 11
  // becomes 5.
  placed.setNamedItem(nameOf(u"page"), QXValue(p - v.firstPage + 1));
  if (hasItem(destination, u"top") && !v.pageSizes.empty()) {
    // The index counts from 0 and is clamped to the recorded pages, so a page beyond the end uses
    // the last page's height.
    size_t index = static_cast<size_t>(std::max(0, p - v.firstPage));
    if (index >= v.pageSizes.size()) index = v.pageSizes.size() - 1;
    const double top = getItem(destination, u"top").getRealValue(QXCommonNS::QXUnitPt);
    // The given top is measured down from the page's upper edge, while PDF measures up from the
    // bottom: 100 pt on a page 842 pt high becomes 742 pt.
    placed.setNamedItem(nameOf(u"top"), QXValue(QXLength(static_cast<float>(v.pageSizes[index].second - top))));
  }
  return true;
}

// Must run after all volumes, their first pages and all destinations are known, since each target
// is resolved here. Links without a usable target are skipped.
void RenderPDF::writeDeferredLinks(size_t volume) {
  PDFCreator& front = *m_creators[volume];
  for (const auto& link : m_volumes[volume]->links) {
    QXValue placed;
    int target = 0;
    if (!placeDestination(link->destination, volume, placed, target)) continue;
    if (target == static_cast<int>(volume)) {
      front.setInternalLink(link->page, link->rect, placed, link->areaLink);
    } else {
      front.setExternalLink(link->page, link->rect, nameOf(u"gotor"),
                            m_volumes[static_cast<size_t>(target)]->fileName, placed, link->newWindow,
                            link->areaLink);
    }
  }
}

// Writes at most one action, testing for a named action, JavaScript, a named destination and a
// page in that order.
void RenderPDF::writeOpenAction(size_t volume) {
  PDFCreator& front = *m_creators[volume];
  const PDFVolume& v = *m_volumes[volume];
  if (v.openAction.isEmpty()) return;
  QXValue value = QXCommonNS::QXParser::parseInternalDestination(v.openAction, 1);
  if (value.isNull()) return;
  if (hasItem(value, u"named")) {
    front.putOpenActionByHandle(front.createNamedAction(getItem(value, u"named").getStringValue()));
  } else if (hasItem(value, u"javascript")) {
    front.putOpenActionByHandle(front.createJavaScriptAction(getItem(value, u"javascript").getStringValue()));
  } else if (hasItem(value, u"nameddest")) {
    std::string name;
    getItem(value, u"nameddest").getStringValue().toUTF8String(name);
    front.setOpenAction(name.c_str());
  } else if (hasItem(value, u"page")) {
    if (hasItem(value, u"top") && !v.pageSizes.empty()) {
      const int d = getItem(value, u"page").getIntegerValue();
      // The page is used directly as a number within this volume, counted from 1, so page 3 reads
      // size index 2; 0 and negative values read the first page.
      size_t index = static_cast<size_t>(std::max(1, d)) - 1;
      if (index >= v.pageSizes.size()) index = v.pageSizes.size() - 1;
      const double top = getItem(value, u"top").getRealValue(QXCommonNS::QXUnitPt);
      value.setNamedItem(nameOf(u"top"), QXValue(QXLength(static_cast<float>(v.pageSizes[index].second - top))));
    }
    front.setOpenAction(value);
  }
}

void RenderPDF::outPDFMark(size_t volume, int level, const Pdfmark* first) {
  PDFCreator& front = *m_creators[volume];
  // Siblings in a loop, children one level down; a depth far beyond what a
  // reader shows is cut off there rather than run out of stack.
  if (level > 256) return;
  for (const Pdfmark* m = first; m; m = m->nextSibling.get()) {
    switch (m->kind) {
      case 0: front.setInternalBookmark(level, m->title, m->italic, m->bold, m->color, m->open, QXValue()); break;
      case 1: {
        const int t = getVolumeNumber(m->page);
        QXValue d;
        // The mark holds a document page; subtracting the target volume's first page and adding 1
        // gives the page within that file.
        d.setNamedItem(nameOf(u"page"), QXValue(m->page - m_volumes[static_cast<size_t>(t)]->firstPage + 1));
        d.setNamedItem(nameOf(u"view"), QXValue(nameOf(u"xyz")));
        d.setNamedItem(nameOf(u"top"), QXValue(QXLength(m->top)));
        if (t == static_cast<int>(volume)) {
          front.setInternalBookmark(level, m->title, m->italic, m->bold, m->color, m->open, d);
        } else {
          front.setExternalBookmark(nameOf(u"gotor"), level, m->title, m->italic, m->bold, m->color, m->open, d,
                                    m_volumes[static_cast<size_t>(t)]->fileName, m->newWindow);
        }
        break;
      }
      case 2: {
        QXValue placed;
        int t = 0;
        if (!placeDestination(m->destination, volume, placed, t)) break;
        if (t == static_cast<int>(volume)) {
          front.setInternalBookmark(level, m->title, m->italic, m->bold, m->color, m->open, placed);
        } else {
          front.setExternalBookmark(nameOf(u"gotor"), level, m->title, m->italic, m->bold, m->color, m->open,
                                    placed, m_volumes[static_cast<size_t>(t)]->fileName, m->newWindow);
        }
        break;
      }
      // collectOutlineItem packed the action type and address into the destination as named items;
      // they are unpacked here for the front.
      default: {
        const QXValue kind = getItem(m->destination, u"action-type");
        front.setExternalBookmark(kind.isName() ? kind.getNameValue() : QXName(), level, m->title, m->italic,
                                  m->bold, m->color, m->open, m->destination,
                                  getItem(m->destination, u"uri").getStringValue(), m->newWindow);
        break;
      }
    }
    outPDFMark(volume, level + 1, m->firstChild.get());
  }
}

// Writes a ready-made bookmark tree whose entries are linked through "next" and "children".
// Siblings are walked in the loop and children by recursion.
void RenderPDF::putBookmarkTree(size_t volume, int level, QXValue entry) {
  PDFCreator& front = *m_creators[volume];
  if (level > 256) return;
  // The count bounds the walk, so a "next" chain that leads back to itself still ends.
  for (int count = 0; !entry.isNull() && count < 1000000; ++count) {
    const UnicodeString title = getItem(entry, u"title").getStringValue();
    const bool open = getItem(entry, u"starting-state").getStringValue() == u"show";
    const bool italic = getItem(entry, u"font-style").getStringValue() == u"italic";
    const bool bold = getItem(entry, u"font-weight").getStringValue() == u"bold";
    const QXValue c = getItem(entry, u"color");
    const QXColor color = c.isNull() ? QXColor() : c.getColorValue();
    const UnicodeString internal = getItem(entry, u"internal-destination").getStringValue();
    const UnicodeString external = getItem(entry, u"external-destination").getStringValue();
    // An internal destination takes precedence when an entry has both.
    if (!internal.isEmpty()) {
      int t = static_cast<int>(volume);
      auto it = m_destinationPages.find(internal);
      // The destination text is looked up as an area id; if it is not registered, the bookmark
      // stays internal to this volume.
      if (it != m_destinationPages.end()) t = getVolumeNumber(it->second);
      const QXValue d = QXCommonNS::QXParser::parseInternalDestination(internal, 1);
      if (t == static_cast<int>(volume)) {
        front.setInternalBookmark(level, title, italic, bold, color, open, d);
      } else {
        front.setExternalBookmark(nameOf(u"gotor"), level, title, italic, bold, color, open, d,
                                  m_volumes[static_cast<size_t>(t)]->fileName, QXName());
      }
    } else if (!external.isEmpty()) {
      QXName kind = getItem(entry, u"action-type").getNameValue();
      // The same default as in getExternalUri: "launch" for a relative address when
      // m_launchRelativeLinks is set, otherwise "uri".
      if (kind.isEmpty())
        kind = m_launchRelativeLinks && !QXCommonNS::QXUri(external).isAbsolute() ? nameOf(u"launch") : nameOf(u"uri");
      QXValue value;
      if (kind == nameOf(u"gotor")) {
        value = QXCommonNS::QXParser::parsePDFOpenParameters(external, false);
        if (!value.isNull()) value.setNamedItem(nameOf(u"uri"), QXValue(external));
      }
      front.setExternalBookmark(kind, level, title, italic, bold, color, open, value, external, QXName());
    } else {
      front.setInternalBookmark(level, title, italic, bold, color, open, QXValue());
    }
    putBookmarkTree(volume, level + 1, getItem(entry, u"children"));
    entry = getItem(entry, u"next");
  }
}

void RenderPDF::putPostScriptMarkGroup(size_t volume) {
  // Heads are not chained to each other, so each call writes one head at level 1 with its members
  // from level 2 down.
  for (const auto& head : m_markGroups) outPDFMark(volume, 1, head.get());
}

}  // namespace QelRender
