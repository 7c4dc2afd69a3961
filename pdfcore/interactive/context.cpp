// The reading context's side of the interactive readers: its state, its document, the
// page dictionary's values and the default-appearance record.
#include "interactive_state.h"
#include "interactive_util.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfrichtext.h"

namespace QXPDFNS {

using namespace interactive;

QXPDFInteractiveState::~QXPDFInteractiveState() {
  // Annotations and fields handed out may outlive the context; their plain pointers to
  // others of its caches would dangle once the caches go, so they become null.
  annotations.forEach([](QXPDFAnnotation* annotation) {
    if (auto* markup = dynamic_cast<QXPDFAnnotationMarkup*>(annotation)) {
      static_cast<QXPDFAnnotationMarkupImpl*>(markup->impl())->inReplyTo = nullptr;
    }
    if (auto* popup = dynamic_cast<QXPDFAnnotationPopup*>(annotation)) popup->data()->parent = nullptr;
  });
  fields.forEach([](QXPDFField* field) {
    if (!field) return;
    field->impl()->parent = nullptr;
    field->impl()->widget = nullptr;
    field->impl()->listed.clear();
  });
  actions.forEach([](QXPDFAction* action) {
    if (!action) return;
    action->impl()->next.clear();
    if (auto* hide = dynamic_cast<QXPDFActionHide*>(action)) hide->data()->annots.reset();
    if (auto* submit = dynamic_cast<QXPDFActionSubmitForm*>(action)) submit->data()->fields.reset();
    if (auto* reset = dynamic_cast<QXPDFActionResetForm*>(action)) reset->data()->fields.reset();
    if (auto* rendition = dynamic_cast<QXPDFActionRendition*>(action)) rendition->data()->screen = nullptr;
  });
}

void QXPDFInteractiveStateDeleter::operator()(QXPDFInteractiveState* state) const { delete state; }

QXPDFInteractiveState& QXPDFPageImpl::getInteractiveState() {
  if (!interactive_) interactive_.reset(new QXPDFInteractiveState);
  return *interactive_;
}

bool QXPDFPageImpl::isDocumentContext() {
  QXPDFImpl* document = getDocument();
  return document && document->getMainContext() == this;
}

QXPDFObjectPtr QXPDFPageImpl::getPageDictionaryValue(QXPDFName key) {
  if (!pageDictionary_) return nullptr;
  return getDictionaryValue(pageDictionary_, key);
}

bool QXPDFPageImpl::readDefaultAppearance(const QXPDFObjectDictionary* dict, QXPDFDefaultAppearance& out,
                                          bool required) {
  QXPDFObjectPtr da = valueOf(this, dict, QXPDFN_DA);
  if (da && da->isString()) {
    out.appearance = da->getString();
    // The operators of /DA set the graphic state; their warnings are not reported.
    QXPDFReporter* reporter = getReporter();
    const bool wasOff = reporter && reporter->isWarningsOff();
    if (reporter) reporter->setStateFlag(QXPDFReporter::WARNINGS_OFF, true);
    try {
      QXPtr<QXPDFContent> content =
          QXPDFContentFactory::forBuffer(this, QXPtr<QXPDFBuffer>(new QXPDFBuffer(out.appearance)), false);
      if (content) {
        for (int n = 0; n < 4096 && content->nextOperator(0); ++n) {
        }
        // The annotation keeps the record by value: it may outlive this context.
        content->getImpl()->detachContext();
        out.content = content;
      }
    } catch (const QXPDFError&) {
      // A /DA that cannot be played leaves the initial state.
    }
    if (reporter) reporter->setStateFlag(QXPDFReporter::WARNINGS_OFF, wasOff);
  } else if (required) {
    Warn{this}.missing(dict, QXPDFN_DA);
  }
  if (!out.content) out.content = QXPDFContentFactory::empty();
  QXPDFObjectPtr q = valueOf(this, dict, QXPDFN_Q);
  if (q && q->isInteger()) out.quadding = q->getInteger();
  QXPDFObjectPtr ds = valueOf(this, dict, QXPDFN_DS);
  if (ds && ds->isString()) {
    UnicodeString message;
    if (!out.style.parseStyle(ds->getString(), message) && isStrictChecking()) {
      Warn{this}.keyText(1122, dict, QXPDFN_DS, message);
    }
  }
  return da && da->isString();
}

}  // namespace QXPDFNS
