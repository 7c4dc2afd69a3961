// The interactive features over outside bytes: begin (then the password "u" when one is
// asked for), the open action, the outline walked whole, the form with every field and
// its kind, every page's annotations (up to 2 000 in all) with their links and actions,
// used again once their page is gone, and a few names resolved.
#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfacroform.h"
#include "pdfcore/qxpdfaction.h"
#include "pdfcore/qxpdfannotation.h"
#include "pdfcore/qxpdfdestination.h"
#include "pdfcore/qxpdfform.h"
#include "pdfcore/qxpdfgraphicstate.h"
#include "pdfcore/qxpdfpage.h"

using namespace QXPDFNS;

namespace {

void touchAction(const QXPDF& pdf, QXPDFAction* action) {
  std::set<QXPDFAction*> seen;
  for (int n = 0; action && n < 64 && seen.insert(action).second; ++n) {
    if (auto* go = dynamic_cast<QXPDFActionGoTo*>(action)) {
      if (go->getDestination()) go->getDestination()->getPageNumber(pdf);
    }
    action = action->getNext()->empty() ? nullptr : (*action->getNext())[0].get();
  }
}

void walk(const std::string& bytes) {
  std::istringstream in(bytes);
  QXPtr<QXPDF> pdf(new QXPDF);
  try {
    int32_t r = pdf->begin(in, true, static_cast<int>(bytes.size()));
    if (r == QXPDFErrorPasswordRequired) r = pdf->setPassword(UnicodeString(u"u"));
    if (r != 0) return;
    touchAction(*pdf, pdf->getOpenAction().get());
    if (QXPtr<QXPDFDocumentOutline> outline = pdf->getDocumentOutline()) {
      std::set<QXPDFOutlineItem*> seen;
      std::vector<QXPDFOutlineItem*> todo{outline->getTopItem()};
      while (!todo.empty() && seen.size() < 20000) {
        QXPDFOutlineItem* i = todo.back();
        todo.pop_back();
        if (!i || !seen.insert(i).second) continue;
        i->getIndent();
        i->getTitle().getConnectedString();
        touchAction(*pdf, i->getAction());
        todo.push_back(i->getNextItem());
        todo.push_back(i->getFirstChildItem());
      }
    }
    if (QXPtr<QXPDFAcroForm> form = pdf->getAcroForm()) {
      for (const auto& f : *form->getFields()) {
        if (auto* c = dynamic_cast<QXPDFFieldChoice*>(f.get())) c->getIndices();
        if (f->getKids()) {
          for (const auto& k : *f->getKids()) k->getWidget();
        }
      }
    }
    int annotations = 0;
    for (int p = 1; p <= pdf->getPageCount() && p <= 200 && annotations < 2000; ++p) {
      std::vector<QXPtr<QXPDFAnnotation>> held;
      {
        QXPtr<QXPDFPage> page = pdf->getPage(p);
        if (!page) continue;
        const int n = page->getAnnotationCount();
        for (int i = 0; i < n && annotations < 2000; ++i, ++annotations) {
          QXPtr<QXPDFAnnotation> a = page->getAnnotation(i);
          if (!a) continue;
          a->getAppearanceBBox(QXPDFN_N, 0);
          if (auto* link = dynamic_cast<QXPDFAnnotationLink*>(a.get())) touchAction(*pdf, link->getAction());
          if (auto* w = dynamic_cast<QXPDFAnnotationWidget*>(a.get())) touchAction(*pdf, w->getAction());
          held.push_back(a);
        }
      }
      // The page is gone; what it handed out is still used, then let go.
      for (const auto& a : held) {
        a->getAppearance(QXPDFN_N, 0);
        if (auto* m = dynamic_cast<QXPDFAnnotationMarkup*>(a.get())) {
          if (m->getInReplyTo()) m->getInReplyTo()->getRect();
          if (m->getPopup() && m->getPopup()->getParent()) m->getPopup()->getParent()->getRect();
        }
        if (auto* w = dynamic_cast<QXPDFAnnotationWidget*>(a.get())) {
          w->getDefaultAppearance().getTextState();
          int depth = 0;
          for (QXPDFField* f = w->getField(); f && depth < 64; f = f->getParent(), ++depth) {
            f->getFullyQualifiedName();
            if (f->getWidget()) f->getWidget()->getRect();
          }
          touchAction(*pdf, w->getAction());
        }
        if (auto* link = dynamic_cast<QXPDFAnnotationLink*>(a.get())) touchAction(*pdf, link->getAction());
      }
    }
    for (const char16_t* name : {u"intro", u"end", u"a"}) pdf->resolveNamedDestination(UnicodeString(name));
  } catch (const QXPDFError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  walk(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
