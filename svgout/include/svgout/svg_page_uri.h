// Page file names, references between pages, and the ids of generated elements.
#pragma once
#include <map>
#include <set>

#include <unicode/unistr.h>

#include "corelib/qxuri.h"

namespace QXCommonNS {
class QXElement;
}

namespace SVGCreatorNS {

using icu::UnicodeString;
using QXCommonNS::QXUri;

// Turns a page number into the page's file name and URI, beside the output
// the caller named.
class SVGPageUri {
public:
  SVGPageUri() : format_(u"1") {}

  void setInitialUrl(const UnicodeString& text) { initial_ = QXUri(text, QXUri::AUTO_STRING); }
  const QXUri& getInitialUri() const { return initial_; }
  // An empty token is stored as "1".
  void setFormat(const UnicodeString& token) { format_ = token.isEmpty() ? UnicodeString(u"1") : token; }
  const UnicodeString& getFormat() const { return format_; }

  // out.svg gives out3.svg for page 3 with the format "1", out003.svg with "001".
  UnicodeString getPageFile(int page) const;
  // The page file in the folder of the initial URI.
  QXUri getPageUri(int page) const;

private:
  QXUri initial_;
  UnicodeString format_;
};

// Decides whether the links and views of a finished page can be resolved,
// and rewrites them: a link to a view on another page names that page's file,
// and each page's own view gets the id "p" and its number.
class SVGReferenceId {
public:
  SVGReferenceId() = default;

  void setRefernceIdInfo(bool oneDocument, const std::set<UnicodeString>& viewIds,
                         const std::map<UnicodeString, int>& viewPages,
                         const std::map<int, UnicodeString>& pageFiles);

  // "QX-SVG-page-" and the page number.
  static UnicodeString getPageReferenceMark(int page);
  static bool isPageReferenceId(const UnicodeString& text);
  static bool isInternalDestination(const UnicodeString& text) { return text.startsWith(u"#"); }
  static UnicodeString getDestinationId(const UnicodeString& text);

  int getReferencePageNo(const UnicodeString& mark) const;
  // "p" and the number of a mark.
  UnicodeString getInternalPageRefernceId(const UnicodeString& mark) const;
  bool isSolvedId(const UnicodeString& text) const;
  UnicodeString getDestination(const UnicodeString& text) const;

  bool isSolvedReferenceId(int page, QXCommonNS::QXElement* element);
  void solveReferenceId(int page, QXCommonNS::QXElement* element);

private:
  // The page of a link to a page's own view ("#" and a mark); -1 for other texts.
  static int pageMarkLink(const UnicodeString& text);
  bool isSolvedElement(QXCommonNS::QXElement* element);

  bool oneDocument_ = false;
  std::set<UnicodeString> viewIds_;
  std::map<UnicodeString, int> viewPages_;
  std::map<int, UnicodeString> pageFiles_;
  int currentPage_ = 0;
};

// Ids of generated elements: a prefix per kind and a counter from 0.
class SVGRefIDManager {
public:
  enum IDKIND : int { ID_PAGE = 0, ID_PATTERN = 1, ID_GRADIENT = 2, ID_MARKER = 3, ID_CLIP = 4, ID_MASK = 5 };

  SVGRefIDManager();
  virtual ~SVGRefIDManager() = default;

  static UnicodeString getIdPrefix(int kind);
  UnicodeString nextId(int kind);

private:
  std::map<int, int> next_;
};

}  // namespace SVGCreatorNS
