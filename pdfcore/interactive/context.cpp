// The reading context's side of the interactive readers: its state, its document, the
// page dictionary's values and the default-appearance record.
#include "interactive_state.h"
#include "interactive_util.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfrichtext.h"

namespace QXPDFNS {

using namespace interactive;

QXPDFInteractiveState::~QXPDFInteractiveState() {
  actions.forEach([](QXPDFAction* action) {
    if (!action) return;
    action->impl()->next.clear();
    if (auto* hide = dynamic_cast<QXPDFActionHide*>(action)) hide->data()->annots.reset();
    if (auto* submit = dynamic_cast<QXPDFActionSubmitForm*>(action)) submit->data()->fields.reset();
    if (auto* reset = dynamic_cast<QXPDFActionResetForm*>(action)) reset->data()->fields.reset();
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
  } else if (required) {
    Warn{this}.missing(dict, QXPDFN_DA);
  }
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
