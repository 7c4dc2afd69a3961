// Optional content: whether a group, a membership dictionary or a visibility expression
// shows on screen and in print, read once while the page loads; and the forms that carry
// this program's own private piece information.
#include "drawout/pdf_renderer.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfform.h"
#include "pdfcore/qxpdfobject.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfpageimpl.h"

namespace QelRender_PDF {

using namespace QXPDFNS;

namespace {

// Bounds of a visibility expression or a membership list that nests.
constexpr int kMaxDepth = 32;

// Lookups on the page being loaded, with references resolved. A missing entry and a PDF null both
// come back as nullptr, so callers test for one thing. The context is a bare pointer borrowed from
// the page, so a Reader must not outlive the call that makes it.
struct Reader {
  QXPDFPageImpl* ctx;

  QXPDFObjectPtr value(const QXPDFObjectPtr& dict, QXPDFNameEnum key) const {
    // A null or non-dictionary holder gives null, which lets lookups be chained:
    // value(value(usage, View), ViewState) needs no test in between.
    if (!dict || !dict->isDictionaryOrStream()) return nullptr;
    QXPDFObjectPtr v = ctx->getDictionaryValue(static_cast<const QXPDFObjectDictionary*>(dict.get()), key);
    return v && !v->isNull() ? v : nullptr;
  }
  // Checks neither the type nor the index: callers keep i below size(), which is 0 for anything
  // but an array.
  QXPDFObjectPtr element(const QXPDFObjectPtr& array, int i) const {
    QXPDFObjectPtr v = ctx->resolve(static_cast<const QXPDFObjectArray*>(array.get())->getAt(i));
    return v && !v->isNull() ? v : nullptr;
  }
  static int size(const QXPDFObjectPtr& array) {
    return array && array->isArray() ? static_cast<const QXPDFObjectArray*>(array.get())->size() : 0;
  }
  static bool isName(const QXPDFObjectPtr& v, QXPDFNameEnum name) {
    return v && v->isName() && v->getPDFName() == QXPDFName(name);
  }
  static bool same(const QXPDFObjectPtr& a, const QXPDFObjectPtr& b) {
    if (!a || !b) return false;
    if (a.get() == b.get()) return true;
    // Object number 0 marks a direct object, which has no identity of its own, so two direct
    // dictionaries match only when they are the very same object.
    return a->getObjectId().getObjectNum() != 0 && a->getObjectId() == b->getObjectId();
  }
  bool listed(const QXPDFObjectPtr& array, const QXPDFObjectPtr& group) const {
    for (int i = 0, n = size(array); i < n; ++i)
      if (same(element(array, i), group)) return true;
    return false;
  }
};

}  // namespace

// Both answers start as true, so an object of another type, one nested more than 32 deep, or a
// call with no page loading counts as shown. The depth is shared with evalOptionalContentVEArray,
// so a membership that refers back to itself ends too.
void PdfRenderer::evalOptionalContent(const QXPDFObjectPtr& object, bool& screen, bool& print, int depth) const {
  screen = print = true;
  QXPDFPage* page = m_loadingPage.get();
  if (!object || !object->isDictionary() || !page || depth > kMaxDepth) return;
  Reader r{page->getContext()};
  QXPDFObjectPtr type = r.value(object, QXPDFN_Type);
  if (!type) return;
  if (Reader::isName(type, QXPDFN_OCG)) {
    if (QXPDFObjectPtr usage = r.value(object, QXPDFN_Usage); usage && usage->isDictionary()) {
      // Only an explicit OFF hides here. The configuration read below can hide more but sets
      // nothing back to true: a group with ViewState OFF that /ON lists stays off the screen and
      // still prints.
      if (Reader::isName(r.value(r.value(usage, QXPDFN_View), QXPDFN_ViewState), QXPDFN_OFF)) screen = false;
      if (Reader::isName(r.value(r.value(usage, QXPDFN_Print), QXPDFN_PrintState), QXPDFN_OFF)) print = false;
    }
    QXPDFObjectPtr properties;
    if (m_lib && m_lib->getDocument()) {
      // A failure to read the properties is dropped: the lookup of /D then gives null and the
      // usage answer stands.
      try {
        if (QXPtr<QXPDFObject> p = m_lib->getDocument()->getOCProperties()) properties = p->getImpl();
      } catch (...) {
        properties = nullptr;
      }
    }
    QXPDFObjectPtr d = r.value(properties, QXPDFN_D);
    if (!d || !d->isDictionary()) return;
    // A base state that is neither ON, OFF nor absent consults no list and leaves the answers as
    // they are.
    QXPDFObjectPtr base = r.value(d, QXPDFN_BaseState);
    if (Reader::isName(base, QXPDFN_OFF)) {
      // Every group is off but those the /ON array lists (none without one).
      QXPDFObjectPtr on = r.value(d, QXPDFN_ON);
      if (!on || !on->isArray() || !r.listed(on, object)) screen = print = false;
    } else if (!base || Reader::isName(base, QXPDFN_ON)) {
      QXPDFObjectPtr off = r.value(d, QXPDFN_OFF);
      if (off && off->isArray() && r.listed(off, object)) screen = print = false;
    }
    return;
  }
  if (!Reader::isName(type, QXPDFN_OCMD)) return;
  QXPDFObjectPtr groups = r.value(object, QXPDFN_OCGs);
  if (groups && groups->isDictionary()) {
    // A single group decides directly; the policy in /P is not read for it.
    evalOptionalContent(groups, screen, print, depth + 1);
  } else if (groups && groups->isArray()) {
    QXPDFObjectPtr p = r.value(object, QXPDFN_P);
    QXPDFNameEnum policy = QXPDFN_AnyOn;
    for (QXPDFNameEnum n : {QXPDFN_AllOn, QXPDFN_AnyOn, QXPDFN_AllOff, QXPDFN_AnyOff})
      if (Reader::isName(p, n)) policy = n;
    // The Any policies combine with "or" and so start from false; the All policies combine with
    // "and" and keep the true set at the top. Under AnyOn, a group shown only on screen and one
    // shown only in print together give true for both.
    if (policy == QXPDFN_AnyOn || policy == QXPDFN_AnyOff) screen = print = false;
    for (int i = 0, n = Reader::size(groups); i < n; ++i) {
      QXPDFObjectPtr g = r.element(groups, i);
      if (!g || !g->isDictionary()) continue;
      bool s = true, pr = true;
      evalOptionalContent(g, s, pr, depth + 1);
      // Screen and print are folded separately. For AnyOff the group's answer is inverted first:
      // groups showing true and then false on screen give false, then true.
      switch (policy) {
        case QXPDFN_AllOn:
          screen = s && screen, print = pr && print;
          break;
        case QXPDFN_AllOff:
          screen = !s && screen, print = !pr && print;
          break;
        case QXPDFN_AnyOff:
          screen = !s || screen, print = !pr || print;
          break;
        default:
          screen = s || screen, print = pr || print;
          break;
      }
    }
  } else if (!groups) {
    QXPDFObjectPtr ve = r.value(object, QXPDFN_VE);
    if (ve && ve->isArray()) evalOptionalContentVEArray(ve, screen, print, depth + 1);
  }
}

void PdfRenderer::evalOptionalContentVEArray(const QXPDFObjectPtr& object, bool& screen, bool& print,
                                             int depth) const {
  // Operands may be groups or nested arrays, so a dictionary goes back to the group evaluation.
  // The depth is passed on unchanged because operand() has already raised it.
  if (object && object->isDictionary()) {
    evalOptionalContent(object, screen, print, depth);
    return;
  }
  screen = print = true;
  QXPDFPage* page = m_loadingPage.get();
  if (!page || depth > kMaxDepth || Reader::size(object) < 2) return;
  Reader r{page->getContext()};
  QXPDFObjectPtr op = r.element(object, 0);
  const int n = Reader::size(object);
  // Returns false for an operand that is neither a dictionary nor an array, leaving s and p unset;
  // callers may read them only after true.
  auto operand = [&](int i, bool& s, bool& p) {
    QXPDFObjectPtr e = r.element(object, i);
    if (!e || !(e->isDictionary() || e->isArray())) return false;
    evalOptionalContentVEArray(e, s, p, depth + 1);
    return true;
  };
  if (Reader::isName(op, QXPDFN_And)) {
    // Stops early only when both answers have settled. A first operand of (false, true) still
    // needs the rest, for print.
    for (int i = 1; i < n && (screen || print); ++i) {
      bool s, p;
      if (operand(i, s, p)) screen = s && screen, print = p && print;
    }
  } else if (Reader::isName(op, QXPDFN_Or)) {
    screen = print = false;
    for (int i = 1; i < n && !(screen && print); ++i) {
      bool s, p;
      if (operand(i, s, p)) screen = s || screen, print = p || print;
    }
  } else if (Reader::isName(op, QXPDFN_Not)) {
    bool s, p;
    // Reads the first operand alone; when that is unusable the expression counts as shown.
    if (operand(1, s, p)) screen = !s, print = !p;
  }
}

// Follows the form's piece information to this application's entry, its /Private dictionary and
// the application key, then compares the string found. A missing step answers false, as does a
// call outside loading, since the context comes from the loading page.
bool PdfRenderer::checkFormPieceInfo(QXPDFForm* form) const {
  QXPDFPage* page = m_loadingPage.get();
  if (!form || !page || !m_lib) return false;
  Reader r{page->getContext()};
  QXPDFObjectPtr info(form->getPieceInfoDictionary().get());
  if (!info || !info->isDictionary()) return false;
  auto* infoDict = static_cast<const QXPDFObjectDictionary*>(info.get());
  // The name is known only at run time, so value(), which takes an enumerated name, cannot look it
  // up; the reference is resolved by hand, and the null test follows separately.
  QXPDFObjectPtr app = r.ctx->resolve(infoDict->get(QXName(m_lib->getApplication())));
  if (!app || !app->isDictionary()) return false;
  QXPDFObjectPtr priv = r.value(app, QXPDFN_Private);
  if (!priv || !priv->isDictionary()) return false;
  QXPDFObjectPtr v =
      r.ctx->resolve(static_cast<const QXPDFObjectDictionary*>(priv.get())->get(QXName(m_lib->getApplicationKey())));
  if (!v || v->isNull()) return false;
  return v->getQXString() == m_lib->getApplicationValue();
}

}  // namespace QelRender_PDF
