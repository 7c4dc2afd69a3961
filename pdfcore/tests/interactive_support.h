// What the interactive features' tests share: a document assembled from object bodies
// (1 the catalog, 2 the page tree, 3 its one page), its warnings, and text helpers.
#pragma once
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfacroform.h"
#include "pdfcore/qxpdfaction.h"
#include "pdfcore/qxpdfannotation.h"
#include "pdfcore/qxpdfdestination.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"
#include "test_support.h"

namespace interactive_test {

using namespace QXPDFNS;

// The list pointer must be a std::vector<int32_t>, as the cast can't check it. Only the code is
// kept, so tests can't see a warning's text or position.
inline bool recordWarning(const QXPDFNS::QXPDFError& e, void* list) {
  static_cast<std::vector<int32_t>*>(list)->push_back(e.code);
  return false;
}

struct Doc {
  // catalog: extra catalog entries; page: extra page entries; more: objects 4 on.
  Doc(const std::string& catalog, const std::string& page, const std::vector<std::string>& more = {},
      bool strict = false) {
    // A body's place in the list is its object number, so more[0] becomes object 4. Tests write
    // references such as "4 0 R" by that rule.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R " + catalog + " >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page + " >>"};
    bodies.insert(bodies.end(), more.begin(), more.end());
    open(pdfcore_test::assemble(bodies), strict);
  }
  // A whole file's bytes.
  struct Bytes {};
  // The empty Bytes tag tells this constructor from the one that takes two strings.
  Doc(Bytes, const std::string& bytes, const char* password = "") { open(bytes, false, password); }
  void open(const std::string& bytes, bool strict, const char* password = "") {
    text = bytes;
    in.str(text);
    // Set before begin() so that strict checking already applies while the file is being opened.
    if (strict) pdf->setFeature(QXPDFNS::QXPDF::FeatureStrictChecking, true);
    result = pdf->begin(in, true, static_cast<int>(text.size()), UnicodeString::fromUTF8(password));
  }
  QXPDFNS::QXPDFImpl* impl() const { return pdf->getImpl(); }
  QXPDFNS::QXPDFPageImpl* main() const { return impl()->getMainContext(); }
  QXPDFNS::QXPDFPageImpl* pageContext(int number = 1) {
    // Only the first call picks the page. After pageContext(), a call of pageContext(2) still
    // returns page 1's context.
    if (!page) page = pdf->getPage(number);
    return page ? page->getContext() : nullptr;
  }
  // The dictionary of an indirect object, read through the context.
  const QXPDFNS::QXPDFObjectDictionary* object(QXPDFNS::QXPDFPageImpl* c, uint32_t number) {
    // held keeps the resolved object alive for the raw pointer returned, so use the result before
    // calling object() again. The generation is taken as 0. A stream gives its dictionary, and any
    // other kind of object gives null.
    held = c->resolve(QXPDFNS::QXPDFObjectPtr(new QXPDFNS::QXPDFObjectIndirect(QXPDFNS::QXPDFObjectIdPair(number, 0))));
    if (held && held->isStream()) return static_cast<QXPDFNS::QXPDFObjectStream*>(held.get())->getDictionary().get();
    return held && held->isDictionary() ? static_cast<const QXPDFNS::QXPDFObjectDictionary*>(held.get()) : nullptr;
  }
  int count(int32_t code) const { return static_cast<int>(std::count(warnings.begin(), warnings.end(), code)); }

  // Declared before pdf, which is given its address: the list exists first and is destroyed last,
  // so a warning raised while pdf is torn down still has somewhere to go.
  std::vector<int32_t> warnings;
  QXPtr<QXPDFNS::QXPDF> pdf{new QXPDFNS::QXPDF(recordWarning, &warnings)};
  QXPtr<QXPDFNS::QXPDFPage> page;
  QXPDFNS::QXPDFObjectPtr held;
  std::string text;
  std::istringstream in;
  // Stays -1 until begin() has returned; the tests expect 0 for a file that opened.
  int32_t result = -1;
};

inline std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}
inline std::string utf8(const QXPDFNS::QXPDFTextString& s) { return utf8(s.getConnectedString()); }
inline std::string utf8(const QXCommonNS::QXName& n) { return utf8(n.toString()); }

}  // namespace interactive_test
