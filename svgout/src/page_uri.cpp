/*
 * Names the files of single pages and resolves links that point from one page to another. A link
 * to a page is first written as a mark, a fixed prefix plus the page number. Once
 * setRefernceIdInfo has supplied the views, pages and files, isSolvedReferenceId tells whether the
 * links of a tree can be settled, and solveReferenceId rewrites them to an id inside the document
 * or to a page's file. Both follow document order, because each page's view sets the current page
 * for the links after it. A separate counter class hands out numbered ids.
 */
#include "svgout/svg_page_uri.h"

#include <vector>

#include "corelib/qxutil.h"
#include "corelib/qxvalue.h"
#include "corelib/qxxml.h"
#include "managers.h"
#include "streamx/svgname.h"

namespace SVGCreatorNS {

using namespace QXCommonNS;
using QelCommon::SVGName;

namespace {

const UnicodeString& markPrefix() {
  static const UnicodeString prefix(u"QX-SVG-page-");
  return prefix;
}

}  // namespace

// The formatted page number goes between the stem and the extension. An empty initial file name
// leaves the number alone.
UnicodeString SVGPageUri::getPageFile(int page) const {
  UnicodeString name = initial_.getFileName();
  UnicodeString ext;
  if (!name.isEmpty()) {
    ext = initial_.getExtension();
    // Cut off just where the name really ends with it, so an extension reported differently cannot
    // shorten the stem.
    if (!ext.isEmpty() && name.endsWith(ext)) name.truncate(name.length() - ext.length());
  }
  name.append(QXUtil::formatNumber(page, format_, UnicodeString(), 0, QXLang(), QXN_auto));
  name.append(ext);
  return name;
}

QXUri SVGPageUri::getPageUri(int page) const {
  const QXUri folder(initial_.getBaseString(), QXUri::AUTO_STRING);
  return QXUri(folder, getPageFile(page), QXUri::AUTO_STRING);
}

void SVGReferenceId::setRefernceIdInfo(bool oneDocument, const std::set<UnicodeString>& viewIds,
                                       const std::map<UnicodeString, int>& viewPages,
                                       const std::map<int, UnicodeString>& pageFiles) {
  oneDocument_ = oneDocument;
  viewIds_ = viewIds;
  viewPages_ = viewPages;
  pageFiles_ = pageFiles;
}

// Page 3 gives QX-SVG-page-3.
UnicodeString SVGReferenceId::getPageReferenceMark(int page) {
  UnicodeString mark(markPrefix());
  return mark.append(QXUtil::toString(static_cast<int32_t>(page)));
}

bool SVGReferenceId::isPageReferenceId(const UnicodeString& text) {
  return text.startsWith(markPrefix());
}

UnicodeString SVGReferenceId::getDestinationId(const UnicodeString& text) {
  if (text.startsWith(u"#") && !isPageReferenceId(text)) return UnicodeString(text, 1);
  return text;
}

// The text must start with the prefix, which is skipped by length and not checked again; test with
// isPageReferenceId first.
int SVGReferenceId::getReferencePageNo(const UnicodeString& mark) const {
  return QXParser::parse(UnicodeString(mark, markPrefix().length()), 0).getIntegerValue();
}

UnicodeString SVGReferenceId::getInternalPageRefernceId(const UnicodeString& mark) const {
  UnicodeString id(u"p");
  return id.append(UnicodeString(mark, markPrefix().length()));
}

// Gives the page of a link made of #, the prefix and a number, or -1 for other text. The number
// has to reach the end of the text, so #QX-SVG-page-12 gives 12 while #intro or a mark without
// digits gives -1.
int SVGReferenceId::pageMarkLink(const UnicodeString& text) {
  if (!text.startsWith(u"#")) return -1;
  const UnicodeString rest(text, 1);
  if (!isPageReferenceId(rest)) return -1;
  const UnicodeString digits(rest, markPrefix().length());
  if (digits.isEmpty()) return -1;
  int32_t pos = 0;
  const double n = QXUtil::parseNumber(digits, pos);
  // The range is checked while the value is still a double, as converting one that does not fit an
  // int is undefined.
  if (pos != digits.length() || n < 0 || n > 2147483647.0) return -1;
  return static_cast<int>(n);
}

// Text without a leading # points outside the document and needs no work. In one document other
// ids count as solved too; across files the id must belong to a known view whose page is the
// current one or already has a file.
bool SVGReferenceId::isSolvedId(const UnicodeString& text) const {
  if (!text.startsWith(u"#")) return true;
  const int markPage = pageMarkLink(text);
  if (markPage >= 0) {
    // A link to a page's own view: inside one document always; across files
    // once the target page's file is known.
    if (oneDocument_ || markPage == currentPage_) return true;
    return pageFiles_.count(markPage) != 0;
  }
  if (!oneDocument_) {
    auto it = viewPages_.find(getDestinationId(text));
    if (it == viewPages_.end()) return false;
    if (it->second == currentPage_) return true;
    return pageFiles_.count(it->second) != 0;
  }
  return true;
}

// With page 3 in another file the result is that file's name, with no fragment. In the same
// document or on the current page it is #p3. What cannot be looked up comes back unchanged.
UnicodeString SVGReferenceId::getDestination(const UnicodeString& text) const {
  const int markPage = pageMarkLink(text);
  if (markPage >= 0) {
    if (oneDocument_ || markPage == currentPage_) return UnicodeString(u"#").append(
        getInternalPageRefernceId(UnicodeString(text, 1)));
    auto file = pageFiles_.find(markPage);
    return file == pageFiles_.end() ? text : file->second;
  }
  if (oneDocument_ || !text.startsWith(u"#")) return text;
  auto it = viewPages_.find(getDestinationId(text));
  if (it != viewPages_.end() && it->second != currentPage_) {
    auto file = pageFiles_.find(it->second);
    if (file != pageFiles_.end()) return file->second;
  }
  return text;
}

bool SVGReferenceId::isSolvedElement(QXElement* element) {
  // An explicit stack: documents nest as deep as their callers push.
  std::vector<QXElement*> stack;
  if (element) stack.push_back(element);
  while (!stack.empty()) {
    QXElement* e = stack.back();
    stack.pop_back();
    const SVGName kind(e->getLocalName());
    if (kind == QelCommon::SVG_a) {
      if (!isSolvedId(e->getAttribute(hrefName()).getStringValue())) return false;
    } else if (kind == QelCommon::SVG_view) {
      const UnicodeString id = e->getAttribute(QXName(QXN_id)).getStringValue();
      if (!isSolvedId(id)) return false;
      // Lasts beyond this element: later links in the walk are judged against this page.
      if (isPageReferenceId(id)) currentPage_ = getReferencePageNo(id);
    }
    std::vector<QXElement*> children;
    for (QXElement* c = firstChildElement(e); c; c = nextSiblingElement(c)) children.push_back(c);
    // Pushed in reverse so that the first child is popped first, which keeps the walk in document
    // order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return true;
}

// The walk changes currentPage_, so it is cleared before and after to keep one tree's last page
// out of the next question.
bool SVGReferenceId::isSolvedReferenceId(int, QXElement* element) {
  currentPage_ = 0;
  const bool solved = isSolvedElement(element);
  currentPage_ = 0;
  return solved;
}

// The same walk as isSolvedElement, but it rewrites in place and does not stop at the first open
// link. An unsolved a or view is left as it is and its children are skipped.
void SVGReferenceId::solveReferenceId(int, QXElement* element) {
  // An explicit stack: documents nest as deep as their callers push.
  std::vector<QXElement*> stack;
  if (element) stack.push_back(element);
  currentPage_ = 0;
  while (!stack.empty()) {
    QXElement* e = stack.back();
    stack.pop_back();
    const SVGName kind(e->getLocalName());
    bool descend = true;
    if (kind == QelCommon::SVG_a) {
      const UnicodeString href = e->getAttribute(hrefName()).getStringValue();
      if (!isSolvedId(href))
        descend = false;
      else if (href.startsWith(u"#"))
        e->setAttribute(hrefName(), QXValue(getDestination(href)));
    } else if (kind == QelCommon::SVG_view) {
      const UnicodeString id = e->getAttribute(QXName(QXN_id)).getStringValue();
      if (!isSolvedId(id)) {
        descend = false;
      } else if (isPageReferenceId(id)) {
        currentPage_ = getReferencePageNo(id);
        // The view's id and the links to it go through the same conversion, so a link to #p3 finds
        // the view p3.
        e->setAttribute(QXName(QXN_id), QXValue(getInternalPageRefernceId(id)));
      }
    }
    if (!descend) continue;
    std::vector<QXElement*> children;
    for (QXElement* c = firstChildElement(e); c; c = nextSiblingElement(c)) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  currentPage_ = 0;
}

SVGRefIDManager::SVGRefIDManager() {
  for (int k = 0; k <= 5; ++k) next_[k] = 0;
}

UnicodeString SVGRefIDManager::getIdPrefix(int kind) {
  switch (kind) {
    case 0: return u"p";
    case 1: return u"t";
    case 2: return u"g";
    case 3: return u"m";
    case 4: return u"c";
    case 5: return u"i";
    default: return u"xxx";
  }
}

// The kind indexes next_ directly, so it must be from 0 to 5, the range the constructor clears.
// Kind 4 gives c0, then c1; each kind counts for itself.
UnicodeString SVGRefIDManager::nextId(int kind) {
  int& n = next_[kind];
  UnicodeString id = getIdPrefix(kind);
  id.append(QXUtil::toString(static_cast<int32_t>(n)));
  ++n;
  return id;
}

}  // namespace SVGCreatorNS
