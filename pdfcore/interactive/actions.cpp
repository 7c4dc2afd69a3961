// Actions with their /Next chains, trigger events, and the multimedia objects.
#include <cstring>

#include "corelib/qxstring.h"
#include "interactive_state.h"
#include "interactive_util.h"
#include "pdfcore/qxpdfacroform.h"
#include "pdfcore/qxpdfaction.h"
#include "pdfcore/qxpdfannotation.h"
#include "pdfcore/qxpdfcolorspace.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfimpl.h"

namespace QXPDFNS {

using namespace interactive;
using QXCommonNS::QXName;

QXPDFMoviePosterImpl::QXPDFMoviePosterImpl() = default;
QXPDFMoviePosterImpl::~QXPDFMoviePosterImpl() = default;
int QXPDFMoviePoster::getWidth() const { return impl_->image ? impl_->image->getWidth() : 0; }
int QXPDFMoviePoster::getHeight() const { return impl_->image ? impl_->image->getHeight() : 0; }
int QXPDFMoviePoster::getBitsPerComponent() const { return impl_->image ? impl_->image->getBitsPerComponent() : 0; }
QXPDFColorSpace QXPDFMoviePoster::getColorSpace() const {
  return impl_->image ? impl_->image->getColorSpace() : QXPDFColorSpace();
}
QXPDFBuffer* QXPDFMoviePoster::getResultStream() const {
  return impl_->image ? impl_->image->getResultStream() : nullptr;
}

QXPDFActionHideImpl::~QXPDFActionHideImpl() = default;
QXPDFActionSubmitFormImpl::~QXPDFActionSubmitFormImpl() = default;
QXPDFActionResetFormImpl::~QXPDFActionResetFormImpl() = default;

namespace {

QXPDFAction::NewWindow newWindowOf(const QXPDFObjectPtr& o) {
  if (!o || !o->isBoolean()) return QXPDFAction::NewWindowDefault;
  return o->isTrue() ? QXPDFAction::NewWindowYes : QXPDFAction::NewWindowNo;
}

// /JS as a text string or as a stream's decoded text.
UnicodeString scriptOf(QXPDFPageImpl* c, const QXPDFObjectPtr& js) {
  QXPDFTextString text;
  if (js && js->isString()) {
    text.setData(js->getString());
  } else if (QXPtr<QXPDFObjectStream> s = streamOf(js)) {
    if (const QXPDFBuffer* data = s->getDecodedStream(c)) {
      text.setData(data->getBuffer(), static_cast<int>(data->size()));
    }
  }
  return text.getConnectedString();
}

}  // namespace

QXPtr<QXPDFAction> QXPDFPageImpl::readAction(const QXPDFObjectDictionary* dict) {
  if (!dict) return nullptr;
  QXPDFImpl* document = getDocument();
  QXCommonNS::QXMutex guard(document ? &document->getDocumentLock() : &lock_);
  // The document keeps one action cache, in its own context's state.
  QXPDFPageImpl* home = document && document->getMainContext() ? document->getMainContext() : this;
  QXPDFInteractiveState& state = home->getInteractiveState();
  bool found = false;
  QXPtr<QXPDFAction> cached = state.actions.find(dict, found);
  if (found) return cached;
  NestingGuard depth(state.actionDepth, QXPDFInteractiveState::MAX_ACTION_DEPTH);
  if (!depth.ok) return nullptr;
  Warn w{this};
  checkType(this, dict, QXPDFN_Action);
  QXPDFObjectPtr s = valueOf(this, dict, QXPDFN_S);
  if (!s || !s->isName()) {
    w.missing(dict, QXPDFN_S);
    return nullptr;
  }
  QXPDFAction* made = nullptr;
  switch (s->getPDFName()) {
    case QXPDFN_GoTo: made = makeInteractive<QXPDFActionGoTo>(false); break;
    case QXPDFN_GoToR: made = makeInteractive<QXPDFActionGoToR>(false); break;
    case QXPDFN_GoToE: made = makeInteractive<QXPDFActionGoToE>(false); break;
    case QXPDFN_Launch: made = makeInteractive<QXPDFActionLaunch>(false); break;
    case QXPDFN_Thread: made = makeInteractive<QXPDFActionThread>(false); break;
    case QXPDFN_URI: made = makeInteractive<QXPDFActionURI>(false); break;
    case QXPDFN_Sound: made = makeInteractive<QXPDFActionSound>(false); break;
    case QXPDFN_Movie: made = makeInteractive<QXPDFActionMovie>(false); break;
    case QXPDFN_Hide: made = makeInteractive<QXPDFActionHide>(false); break;
    case QXPDFN_Named: made = makeInteractive<QXPDFActionNamed>(false); break;
    case QXPDFN_SubmitForm: made = makeInteractive<QXPDFActionSubmitForm>(false); break;
    case QXPDFN_ResetForm: made = makeInteractive<QXPDFActionResetForm>(false); break;
    case QXPDFN_ImportData: made = makeInteractive<QXPDFActionImportData>(false); break;
    case QXPDFN_JavaScript: made = makeInteractive<QXPDFActionJavaScript>(false); break;
    case QXPDFN_SetOCGState: made = makeInteractive<QXPDFActionSetOCGState>(false); break;
    case QXPDFN_Rendition: made = makeInteractive<QXPDFActionRendition>(false); break;
    case QXPDFN_Trans: made = makeInteractive<QXPDFActionTrans>(false); break;
    case QXPDFN_GoTo3DView: made = makeInteractive<QXPDFActionGoTo3DView>(false); break;
    default:
      w.name(1116, dict, s->getQXName());
      return nullptr;
  }
  QXPtr<QXPDFAction> action(made);
  // Entered before /Next is read, so a chain back to this dictionary ends here.
  state.actions.insert(dict, action);
  action->impl()->next.clear();
  QXPDFObjectPtr next = valueOf(this, dict, QXPDFN_Next);
  if (QXPtr<QXPDFObjectDictionary> n = dictOf(next)) {
    action->impl()->next.push_back(readAction(n));
  } else if (QXPtr<QXPDFObjectArray> list = arrayOf(next)) {
    for (int i = 0; i < list->size(); ++i) {
      QXPtr<QXPDFObjectDictionary> n = dictOf(elementOf(this, list, i));
      if (!n) break;
      action->impl()->next.push_back(readAction(n));
    }
  }

  auto fileSpec = [&](QXPDFFileSpec& out) {
    QXPDFObjectPtr f = valueOf(this, dict, QXPDFN_F);
    if (f) readFileSpecification(f, out);
  };
  auto destination = [&]() {
    QXPtr<QXPDFDestination> d = readDestination(valueOf(this, dict, QXPDFN_D));
    if (!d) w.missing(dict, QXPDFN_D);
    return d;
  };
  auto fetched = [&](std::initializer_list<QXPDFNameEnum> keys) {
    for (QXPDFNameEnum k : keys) valueOf(this, dict, k);
  };
  auto unsupported = [&]() {
    if (getReporter()) getReporter()->reportError(2141, 0, s->getPDFName());
  };
  // A SubmitForm or ResetForm list: fields read into fields, strings into names.
  auto fieldList = [&](std::unique_ptr<std::vector<QXPtr<QXPDFField>>>& fields,
                       std::unique_ptr<std::vector<QXPDFTextString>>& names) {
    QXPtr<QXPDFObjectArray> list = arrayOf(valueOf(this, dict, QXPDFN_Fields));
    if (!list) return;
    getInteractiveState().forgetList();
    for (int i = 0; i < list->size(); ++i) {
      QXPDFObjectPtr e = elementOf(this, list, i);
      if (QXPtr<QXPDFObjectDictionary> f = dictOf(e)) {
        if (!fields) fields.reset(new std::vector<QXPtr<QXPDFField>>);
        readFieldIntoList(f, fields.get());
      } else if (e && e->isString()) {
        if (!names) names.reset(new std::vector<QXPDFTextString>);
        QXPDFTextString t;
        t.setData(e->getString());
        names->push_back(t);
      }
    }
    getInteractiveState().forgetList();
  };

  switch (s->getPDFName()) {
    case QXPDFN_GoTo:
      static_cast<QXPDFActionGoTo*>(made)->data()->destination = destination();
      break;
    case QXPDFN_GoToR: {
      auto* d = static_cast<QXPDFActionGoToR*>(made)->data();
      fileSpec(d->file);
      d->destination = destination();
      d->newWindow = newWindowOf(valueOf(this, dict, QXPDFN_NewWindow));
      break;
    }
    case QXPDFN_GoToE: {
      auto* d = static_cast<QXPDFActionGoToE*>(made)->data();
      fileSpec(d->file);
      d->destination = destination();
      d->newWindow = newWindowOf(valueOf(this, dict, QXPDFN_NewWindow));
      if (QXPtr<QXPDFObjectDictionary> t = dictOf(valueOf(this, dict, QXPDFN_T))) {
        QXPDFObjectPtr r = valueOf(this, t, QXPDFN_R);
        if (!r || !r->isName()) {
          w.missing(t, QXPDFN_R);
        } else {
          d->relationship = r->getPDFName();
          if (r->getPDFName() != QXPDFN_P && r->getPDFName() != QXPDFN_C) w.invalidText(t, QXPDFN_R, r->getQXName());
        }
        for (QXPDFNameEnum k : {QXPDFN_N, QXPDFN_P, QXPDFN_A, QXPDFN_T}) valueOf(this, t, k);
        if (getReporter()) getReporter()->reportNotImplemented("readActionGoToE() /T");
      }
      break;
    }
    case QXPDFN_Launch: {
      auto* d = static_cast<QXPDFActionLaunch*>(made)->data();
      d->newWindow = newWindowOf(valueOf(this, dict, QXPDFN_NewWindow));
      fileSpec(d->file);
      if (QXPtr<QXPDFObjectDictionary> win = dictOf(valueOf(this, dict, QXPDFN_Win))) {
        d->win.reset(new QXPDFWinLaunch);
        auto copy = [&](QXPDFNameEnum key, std::string& out) {
          QXPDFObjectPtr v = valueOf(this, win, key);
          if (v && v->isString()) out = v->getString();
        };
        copy(QXPDFN_F, d->win->fileName);
        copy(QXPDFN_D, d->win->defaultDirectory);
        copy(QXPDFN_O, d->win->operation);
        copy(QXPDFN_P, d->win->parameters);
      }
      break;
    }
    case QXPDFN_Thread:
      fetched({QXPDFN_F, QXPDFN_D, QXPDFN_B});
      unsupported();
      break;
    case QXPDFN_URI: {
      auto* d = static_cast<QXPDFActionURI*>(made)->data();
      QXPDFObjectPtr uri = valueOf(this, dict, QXPDFN_URI);
      if (uri && uri->isString()) {
        const std::string bytes = uri->getString();
        d->uri = QXCommonNS::QXUri(QXCommonNS::QXCStr::fromBytes(bytes.data(), bytes.size()),
                                   QXCommonNS::QXUri::URI_STRING);
      } else {
        w.missing(dict, QXPDFN_URI);
      }
      QXPDFObjectPtr map = valueOf(this, dict, QXPDFN_IsMap);
      if (map && map->isBoolean()) d->isMap = map->isTrue();
      break;
    }
    case QXPDFN_Sound: {
      auto* d = static_cast<QXPDFActionSound*>(made)->data();
      QXPtr<QXPDFObjectStream> sound = streamOf(valueOf(this, dict, QXPDFN_Sound));
      if (!sound) {
        w.missing(dict, QXPDFN_Sound);
        // The cache keeps no half-built action: a later read gives null too.
        state.actions.replace(dict, nullptr);
        return nullptr;
      }
      d->sound = readSound(sound);
      QXPDFObjectPtr volume = valueOf(this, dict, QXPDFN_Volume);
      if (volume && volume->isNumber()) d->volume = volume->getNumber();
      for (auto [key, flag] : {std::pair{QXPDFN_Synchronous, &d->synchronous}, std::pair{QXPDFN_Repeat, &d->repeat},
                               std::pair{QXPDFN_Mix, &d->mix}}) {
        QXPDFObjectPtr v = valueOf(this, dict, key);
        if (v && v->isBoolean()) *flag = v->isTrue();
      }
      break;
    }
    case QXPDFN_Movie:
      fetched({QXPDFN_Annotation, QXPDFN_T, QXPDFN_Operation});
      unsupported();
      break;
    case QXPDFN_Hide: {
      auto* d = static_cast<QXPDFActionHide*>(made)->data();
      QXPDFObjectPtr t = valueOf(this, dict, QXPDFN_T);
      if (!t) {
        w.missing(dict, QXPDFN_T);
      } else if (QXPtr<QXPDFObjectDictionary> a = dictOf(t)) {
        d->annots.reset(new std::vector<QXPtr<QXPDFAnnotation>>);
        QXPtr<QXPDFAnnotation> annot = readAnnotation(a);
        if (annot) d->annots->push_back(annot);
        else w.missing(dict, QXPDFN_T);
      } else if (t->isString()) {
        d->fieldNames.reset(new std::vector<QXPDFTextString>);
        QXPDFTextString name;
        name.setData(t->getString());
        d->fieldNames->push_back(name);
      } else if (QXPtr<QXPDFObjectArray> list = arrayOf(t)) {
        for (int i = 0; i < list->size(); ++i) {
          QXPDFObjectPtr e = elementOf(this, list, i);
          QXPtr<QXPDFAnnotation> annot;
          if (QXPtr<QXPDFObjectDictionary> a = dictOf(e)) annot = readAnnotation(a);
          if (annot) {
            if (!d->annots) d->annots.reset(new std::vector<QXPtr<QXPDFAnnotation>>);
            d->annots->push_back(annot);
          } else if (e && e->isString()) {
            if (!d->fieldNames) d->fieldNames.reset(new std::vector<QXPDFTextString>);
            QXPDFTextString name;
            name.setData(e->getString());
            d->fieldNames->push_back(name);
          } else {
            w.element(list, i);
          }
        }
      } else {
        w.missing(dict, QXPDFN_T);
      }
      QXPDFObjectPtr h = valueOf(this, dict, QXPDFN_H);
      if (h && h->isBoolean()) d->hide = h->isTrue();
      break;
    }
    case QXPDFN_Named: {
      auto* d = static_cast<QXPDFActionNamed*>(made)->data();
      QXPDFObjectPtr n = valueOf(this, dict, QXPDFN_N);
      if (!n || !n->isName()) {
        w.missing(dict, QXPDFN_N);
        break;
      }
      d->name = n->getPDFName();
      switch (d->name) {
        case QXPDFN_NextPage: case QXPDFN_PrevPage: case QXPDFN_FirstPage: case QXPDFN_LastPage: break;
        default: d->text = n->getQXName();
      }
      break;
    }
    case QXPDFN_SubmitForm: {
      auto* d = static_cast<QXPDFActionSubmitForm*>(made)->data();
      fileSpec(d->file);
      QXPDFObjectPtr flags = valueOf(this, dict, QXPDFN_Flags);
      if (flags && flags->isInteger()) d->flags = static_cast<uint32_t>(flags->getInteger());
      fieldList(d->fields, d->fieldNames);
      break;
    }
    case QXPDFN_ResetForm: {
      auto* d = static_cast<QXPDFActionResetForm*>(made)->data();
      QXPDFObjectPtr flags = valueOf(this, dict, QXPDFN_Flags);
      if (flags && flags->isInteger()) d->flags = flags->getInteger();
      fieldList(d->fields, d->fieldNames);
      break;
    }
    case QXPDFN_ImportData:
      fileSpec(static_cast<QXPDFActionImportData*>(made)->data()->file);
      break;
    case QXPDFN_JavaScript:
      static_cast<QXPDFActionJavaScript*>(made)->data()->script = scriptOf(this, valueOf(this, dict, QXPDFN_JS));
      break;
    case QXPDFN_SetOCGState:
      fetched({QXPDFN_State, QXPDFN_PreserveRB});
      unsupported();
      break;
    case QXPDFN_Rendition: {
      auto* d = static_cast<QXPDFActionRendition*>(made)->data();
      QXPDFObjectPtr op = valueOf(this, dict, QXPDFN_OP);
      if (op && op->isInteger()) d->operation = op->getInteger();
      d->script = scriptOf(this, valueOf(this, dict, QXPDFN_JS));
      if (QXPtr<QXPDFObjectDictionary> r = dictOf(valueOf(this, dict, QXPDFN_R))) d->rendition = readRendition(r);
      // Held with a reference: the action is the document's, the annotation may be in the
      // cache of a page that goes first.
      QXPtr<QXPDFObjectDictionary> an = dictOf(valueOf(this, dict, QXPDFN_AN));
      if (an && QXPDFDictionaryCache<QXPDFAnnotation>::cacheable(an)) d->screen = readAnnotation(an);
      break;
    }
    case QXPDFN_Trans:
      fetched({QXPDFN_Trans});
      unsupported();
      break;
    case QXPDFN_GoTo3DView:
      fetched({QXPDFN_TA, QXPDFN_V});
      unsupported();
      break;
    default: break;
  }
  return action;
}

QXPtr<QXPDFTriggerEvents> QXPDFPageImpl::readTriggerEvents(const QXPDFObjectDictionary* dict) {
  QXPtr<QXPDFTriggerEvents> events(makeInteractive<QXPDFTriggerEvents>());
  QXPDFTriggerEventsImpl* e = events->impl();
  const std::pair<QXPDFNameEnum, QXPtr<QXPDFAction>*> keys[] = {
      {QXPDFN_E, &e->enter},      {QXPDFN_X, &e->exit},         {QXPDFN_D, &e->down},      {QXPDFN_U, &e->up},
      {QXPDFN_Fo, &e->focus},     {QXPDFN_Bl, &e->blurred},     {QXPDFN_PO, &e->opened},   {QXPDFN_PC, &e->closed},
      {QXPDFN_PV, &e->visible},   {QXPDFN_PI, &e->invisible},   {QXPDFN_K, &e->keyStroke}, {QXPDFN_F, &e->formatted},
      {QXPDFN_V, &e->valueChanged}, {QXPDFN_C, &e->calculate},
  };
  for (const auto& [key, slot] : keys) {
    if (QXPtr<QXPDFObjectDictionary> a = dictOf(valueOf(this, dict, key))) *slot = readAction(a);
  }
  return events;
}

QXPtr<QXPDFSound> QXPDFPageImpl::readSound(QXPDFObjectStream* stream) {
  QXPtr<QXPDFSound> sound(new QXPDFSound());
  QXPDFSoundImpl* s = sound->impl();
  QXPtr<QXPDFObjectDictionary> dict = stream->getDictionary();
  checkType(this, dict, QXPDFN_Sound);
  QXPDFObjectPtr v = valueOf(this, dict, QXPDFN_R);
  if (v && v->isNumber()) s->rate = v->getNumber();
  v = valueOf(this, dict, QXPDFN_C);
  if (v && v->isInteger()) s->channels = v->getInteger();
  v = valueOf(this, dict, QXPDFN_B);
  if (v && v->isInteger()) s->bits = v->getInteger();
  v = valueOf(this, dict, QXPDFN_E);
  if (v && v->isName()) s->encoding = v->getPDFName();
  v = valueOf(this, dict, QXPDFN_CO);
  if (v && v->isName()) s->compression = v->getPDFName();
  s->data = stream->getDecodedStream(this);
  return sound;
}

namespace {

// A two-element array as numbers (as stored; a non-number gives 0); false for another
// length, which the caller warns.
bool pairOf(const QXPDFObjectArray* a, float& x, float& y) {
  if (a->size() != 2) return false;
  QXPDFObjectPtr p = a->getAt(0), q = a->getAt(1);
  x = p && p->isNumber() ? p->getNumber() : 0.0f;
  y = q && q->isNumber() ? q->getNumber() : 0.0f;
  return true;
}

int32_t truncated(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

QXPtr<QXPDFMovie> QXPDFPageImpl::readMovie(const QXPDFObjectDictionary* annotation) {
  QXPtr<QXPDFMovie> movie(new QXPDFMovie());
  QXPDFMovieImpl* m = movie->impl();
  QXPtr<QXPDFObjectDictionary> dict = dictOf(valueOf(this, annotation, QXPDFN_Movie));
  if (!dict) return movie;
  QXPDFObjectPtr f = valueOf(this, dict, QXPDFN_F);
  if (f) readFileSpecification(f, m->file);
  QXPDFObjectPtr aspect = valueOf(this, dict, QXPDFN_Aspect);
  if (QXPtr<QXPDFObjectArray> a = arrayOf(aspect)) {
    if (!pairOf(a, m->aspectWidth, m->aspectHeight)) Warn{this}.missing(dict, QXPDFN_Aspect);
  }
  QXPDFObjectPtr rotate = valueOf(this, dict, QXPDFN_Rotate);
  if (rotate && rotate->isInteger()) m->rotate = rotate->getInteger();
  QXPDFObjectPtr poster = valueOf(this, dict, QXPDFN_Poster);
  if (poster) {
    m->poster = new QXPDFMoviePoster();
    QXPDFMoviePosterImpl* p = m->poster->impl();
    if (poster->isBoolean()) {
      p->value = poster->isTrue();
    } else if (QXPtr<QXPDFObjectStream> s = streamOf(poster)) {
      p->isBoolean = false;
      p->image.reset(new QXPDFOperatorXObjectImageImpl());
      p->image->sourcePosition = s->getPosition();
      p->image->objectNumber = s->getObjectId().getObjectNum();
      p->image->generation = s->getObjectId().getGenerationNum();
      p->image->readImageXObject(s, this);
    }
  }
  return movie;
}

QXPtr<QXPDFMovieActivationParameter> QXPDFPageImpl::readMovieActivation(const QXPDFObjectDictionary* annotation) {
  QXPtr<QXPDFMovieActivationParameter> param(new QXPDFMovieActivationParameter());
  QXPDFMovieActivationParameterImpl* p = param->impl();
  QXPDFObjectPtr a = valueOf(this, annotation, QXPDFN_A);
  if (a && a->isBoolean()) {
    p->value = a->isTrue();
    return param;
  }
  QXPtr<QXPDFObjectDictionary> d = dictOf(a);
  if (!d) return param;
  p->isBoolean = false;
  Warn w{this};
  auto timeOf = [&](QXPDFNameEnum key, int32_t& first, int32_t& second) {
    QXPDFObjectPtr v = valueOf(this, d, key);
    if (v && v->isInteger()) {
      first = v->getInteger();
    } else if (QXPtr<QXPDFObjectArray> arr = arrayOf(v)) {
      float x = 0, y = 0;
      if (pairOf(arr, x, y)) {
        first = truncated(x);
        second = truncated(y);
      } else {
        w.missing(d, key);
      }
    }
  };
  timeOf(QXPDFN_Start, p->start, p->start2);
  timeOf(QXPDFN_Duration, p->duration, p->duration2);
  QXPDFObjectPtr v = valueOf(this, d, QXPDFN_Rate);
  if (v && v->isNumber()) p->rate = v->getNumber();
  v = valueOf(this, d, QXPDFN_Volume);
  if (v && v->isNumber()) p->volume = v->getNumber();
  v = valueOf(this, d, QXPDFN_ShowControls);
  if (v && v->isBoolean()) p->showControls = v->isTrue();
  v = valueOf(this, d, QXPDFN_Mode);
  if (v && v->isName()) p->mode = v->getPDFName();
  v = valueOf(this, d, QXPDFN_Synchronous);
  if (v && v->isBoolean()) p->synchronous = v->isTrue();
  if (QXPtr<QXPDFObjectArray> arr = arrayOf(valueOf(this, d, QXPDFN_FWScale))) {
    if (!pairOf(arr, p->fwScaleNumerator, p->fwScaleDenominator)) w.missing(d, QXPDFN_FWScale);
  }
  if (QXPtr<QXPDFObjectArray> arr = arrayOf(valueOf(this, d, QXPDFN_FWPosition))) {
    if (!pairOf(arr, p->fwPosition.x, p->fwPosition.y)) w.missing(d, QXPDFN_FWPosition);
  }
  return param;
}

QXPtr<QXPDFRendition> QXPDFPageImpl::readRendition(const QXPDFObjectDictionary* dict) {
  QXPtr<QXPDFRendition> rendition(makeInteractive<QXPDFRendition>());
  QXPDFRenditionImpl* r = rendition->impl();
  Warn w{this};
  checkType(this, dict, QXPDFN_Rendition);
  QXPDFObjectPtr s = valueOf(this, dict, QXPDFN_S);
  if (!s || !s->isName()) {
    w.missing(dict, QXPDFN_S);
  } else {
    r->type = s->getPDFName();
    if (r->type != QXPDFN_MR && r->type != QXPDFN_SR) w.invalidText(dict, QXPDFN_S, s->getQXName());
  }
  QXPDFObjectPtr n = valueOf(this, dict, QXPDFN_N);
  if (n && n->isString()) r->name.setData(n->getString());
  for (QXPDFNameEnum k : {QXPDFN_MH, QXPDFN_BE, QXPDFN_C, QXPDFN_P, QXPDFN_SP, QXPDFN_R}) valueOf(this, dict, k);
  return rendition;
}

}  // namespace QXPDFNS
