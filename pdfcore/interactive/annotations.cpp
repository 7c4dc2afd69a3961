// Annotations: the common entries, the markup layer and each subtype's own entries.
#include "corelib/qxvalue.h"
#include "interactive_state.h"
#include "interactive_util.h"
#include "pdfcore/qxpdfacroform.h"
#include "pdfcore/qxpdfannotation.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfform.h"
#include "pdfcore/qxpdfgraphicstate.h"
#include "pdfcore/qxpdfimpl.h"

namespace QXPDFNS {

using namespace interactive;
using QXCommonNS::QXName;

QXPDFAnnotationImpl::~QXPDFAnnotationImpl() = default;
QXPDFAnnotationWidgetImpl::~QXPDFAnnotationWidgetImpl() = default;

QXPDFAnnotation::QXPDFAnnotation() = default;
QXPDFAnnotation::~QXPDFAnnotation() { delete impl_; }

const std::vector<std::unique_ptr<QXPDFAppearanceEntry>>* QXPDFAnnotationImpl::list(QXPDFName name) const {
  switch (name) {
    case QXPDFN_N: return &normal;
    case QXPDFN_R: return &rollover;
    case QXPDFN_D: return &down;
    default: return nullptr;
  }
}

const QXPDFAppearanceEntry* QXPDFAnnotationImpl::entry(QXPDFName name, int index) const {
  const auto* l = list(name);
  if (!l || index < 0 || index >= static_cast<int>(l->size())) return nullptr;
  return (*l)[static_cast<size_t>(index)].get();
}

const QXPDFRect* QXPDFAnnotationImpl::getAppearanceBBox(QXPDFName name, int index) const {
  const QXPDFAppearanceEntry* e = entry(name, index);
  return e ? &e->form->getBBox() : nullptr;
}

const QXCommonNS::QXTransMatrix* QXPDFAnnotationImpl::getAppearanceMatrix(QXPDFName name, int index) const {
  const QXPDFAppearanceEntry* e = entry(name, index);
  return e ? &e->form->getMatrix() : nullptr;
}

bool QXPDFAnnotation::isAppearanceStateOn() const { return impl_->state != QXName(UnicodeString(u"Off")); }

int QXPDFAnnotation::getAppearanceSize(QXPDFName name) const {
  const auto* l = impl_->list(name);
  return l ? static_cast<int>(l->size()) : 0;
}

QXName QXPDFAnnotation::getAppearanceName(QXPDFName name, int index) const {
  const QXPDFAppearanceEntry* e = impl_->entry(name, index);
  return e ? e->state : QXName();
}

QXPDFAppearanceEntry::QXPDFAppearanceEntry() : form(new QXPDFForm()) {}
QXPDFAppearanceEntry::~QXPDFAppearanceEntry() = default;

QXPtr<QXPDFForm> QXPDFAnnotation::getAppearance(QXPDFName name, int index) const {
  const QXPDFAppearanceEntry* e = impl_->entry(name, index);
  return e ? e->form : nullptr;
}

QXPDFGraphicState QXPDFAnnotationFreeText::getDefaultAppearance() const {
  return data()->appearance.content->getGraphicState();
}

QXPDFGraphicState QXPDFAnnotationWidget::getDefaultAppearance() const {
  return data()->appearance.content->getGraphicState();
}

QXPtr<QXPDFObjectStream> QXPDFAnnotation::getAppearanceStream(QXPDFName name, int index) const {
  const QXPDFAppearanceEntry* e = impl_->entry(name, index);
  return e ? e->stream : nullptr;
}

QXPDFField* QXPDFAnnotationWidget::getField() const { return data()->field.get(); }

QXCommonNS::QXValue QXPDFAnnotationFreeText::getDefaultStyle(QXPDFName key) const {
  const QXPDFTextStyle& s = data()->appearance.style;
  const UnicodeString k = key.toQXString();
  if (k == u"color") return QXCommonNS::QXValue(s.color);
  if (k == u"font-family") {
    return s.fontFamilies.empty() ? QXCommonNS::QXValue::NULL_VALUE : QXCommonNS::QXValue(s.fontFamilies.front());
  }
  if (k == u"font-size") return QXCommonNS::QXValue(QXCommonNS::QXLength(s.fontSize));
  if (k == u"font-stretch") return QXCommonNS::QXValue(s.fontStretch);
  if (k == u"font-style") return QXCommonNS::QXValue(s.fontStyle);
  if (k == u"font-weight") return QXCommonNS::QXValue(s.fontWeight);
  if (k == u"line-height") return QXCommonNS::QXValue(QXCommonNS::QXLength(s.lineHeight));
  if (k == u"text-align") return QXCommonNS::QXValue(s.textAlign);
  if (k == u"text-decoration") return QXCommonNS::QXValue(s.textDecoration);
  if (k == u"vertical-align") return QXCommonNS::QXValue(QXCommonNS::QXLength(s.verticalAlign));
  return QXCommonNS::QXValue::NULL_VALUE;
}

namespace {

// The entry's form from a form XObject stream; false when the stream is no usable form.
bool readForm(QXPDFPageImpl* c, QXPDFObjectStream* stream, QXPDFAppearanceEntry& e) {
  if (!e.form->getImpl()->readFormDictionary(c, stream)) return false;
  e.stream = stream;
  return true;
}

void readAppearanceList(QXPDFPageImpl* c, const QXPDFObjectPtr& value,
                        std::vector<std::unique_ptr<QXPDFAppearanceEntry>>& out) {
  if (QXPtr<QXPDFObjectStream> s = streamOf(value)) {
    auto e = std::make_unique<QXPDFAppearanceEntry>();
    if (readForm(c, s, *e)) out.push_back(std::move(e));
    return;
  }
  QXPtr<QXPDFObjectDictionary> states = dictOf(value);
  if (!states) return;
  const int count = states->size();
  for (int i = 0; i < count; ++i) out.push_back(std::make_unique<QXPDFAppearanceEntry>());
  const QXName off(UnicodeString(u"Off"));
  for (int i = 0; i < count; ++i) {
    QXName key;
    QXPDFObjectPtr v = c->getDictionaryEntryAt(states, i, key);
    const size_t index = count >= 2 && key != off ? 1 : 0;
    // A later state written into the same entry replaces the earlier one.
    auto e = std::make_unique<QXPDFAppearanceEntry>();
    e->state = key;
    if (QXPtr<QXPDFObjectStream> s = streamOf(v)) readForm(c, s, *e);
    out[index] = std::move(e);
  }
}

}  // namespace

bool QXPDFAnnotationImpl::readCommonEntries(QXPDFPageImpl* c, const QXPDFObjectDictionary* dict) {
  Warn w{c};
  QXPtr<QXPDFObjectArray> rectArray = arrayOf(valueOf(c, dict, QXPDFN_Rect));
  if (!rectArray || rectArray->size() != 4 || !rectArray->getRect(rect)) {
    w.missing(dict, QXPDFN_Rect);
    return false;
  }
  valueOf(c, dict, QXPDFN_P);
  QXPDFObjectPtr v = valueOf(c, dict, QXPDFN_Contents);
  if (v && v->isString() && !contents.setData(v->getString())) {
    w.key(2106, dict, QXPDFN_Contents);
    return false;
  }
  v = valueOf(c, dict, QXPDFN_NM);
  if (v && v->isString() && !name.setData(v->getString())) {
    w.key(2106, dict, QXPDFN_NM);
    return false;
  }
  v = valueOf(c, dict, QXPDFN_M);
  if (v && v->isString()) QXPDFDate::parse(v->getString(), modDate);
  v = valueOf(c, dict, QXPDFN_F);
  if (v && v->isInteger()) flags = static_cast<uint32_t>(v->getInteger());
  if (QXPtr<QXPDFObjectDictionary> ap = dictOf(valueOf(c, dict, QXPDFN_AP))) {
    readAppearanceList(c, valueOf(c, ap, QXPDFN_N), normal);
    readAppearanceList(c, valueOf(c, ap, QXPDFN_R), rollover);
    readAppearanceList(c, valueOf(c, ap, QXPDFN_D), down);
  }
  v = valueOf(c, dict, QXPDFN_AS);
  if (v && v->isName()) state = v->getQXName();
  if (QXPtr<QXPDFObjectArray> b = arrayOf(valueOf(c, dict, QXPDFN_Border))) {
    const int n = b->size();
    QXPDFObjectPtr e;
    if (n >= 4 && (e = elementOf(c, b, 3)) && e->isArray()) {
      const auto* dash = static_cast<const QXPDFObjectArray*>(e.get());
      border.dash.getDashArray().clear();
      for (int i = 0; i < dash->size(); ++i) {
        QXPDFObjectPtr d = elementOf(c, dash, i);
        if (!d || !d->isNumber()) break;
        border.dash.getDashArray().push_back(d->getNumber());
      }
    }
    if (n >= 3 && (e = elementOf(c, b, 2)) && e->isNumber()) border.width = e->getNumber();
    if (n >= 2 && (e = elementOf(c, b, 1)) && e->isNumber()) border.verticalRadius = e->getNumber();
    if (n >= 1 && (e = elementOf(c, b, 0)) && e->isNumber()) border.horizontalRadius = e->getNumber();
  }
  if (QXPtr<QXPDFObjectDictionary> bs = dictOf(valueOf(c, dict, QXPDFN_BS))) {
    QXPDFObjectPtr type = valueOf(c, bs, QXPDFN_Type);
    if (type && type->getPDFName() != QXPDFN_Border) w.invalid(bs, QXPDFN_Type, QXPDFName(QXPDFN_Border));
    v = valueOf(c, bs, QXPDFN_W);
    if (v && v->isNumber()) borderStyle.setWidth(v->getNumber());
    v = valueOf(c, bs, QXPDFN_S);
    if (v && v->isName()) borderStyle.setStyle(v->getPDFName());
    if (QXPtr<QXPDFObjectArray> d = arrayOf(valueOf(c, bs, QXPDFN_D))) {
      QXPDFDashPattern dash;
      for (int i = 0; i < d->size(); ++i) {
        QXPDFObjectPtr x = elementOf(c, d, i);
        if (!x || !x->isNumber()) break;
        dash.getDashArray().push_back(x->getNumber());
      }
      borderStyle.setDashPattern(dash);
    }
    hasBorderStyle = true;
  }
  if (QXPtr<QXPDFObjectDictionary> be = dictOf(valueOf(c, dict, QXPDFN_BE))) {
    v = valueOf(c, be, QXPDFN_S);
    if (v && v->isName()) borderStyle.setEffect(v->getPDFName());
    v = valueOf(c, be, QXPDFN_I);
    if (v && v->isNumber()) borderStyle.setCloudyIntensity(v->getNumber());
    hasBorderStyle = true;
  }
  if (QXPtr<QXPDFObjectArray> col = arrayOf(valueOf(c, dict, QXPDFN_C))) {
    col->getColor(color);
    colorEmpty = col->size() == 0;
  }
  valueOf(c, dict, QXPDFN_StructParent);
  valueOf(c, dict, QXPDFN_OC);
  return true;
}

bool QXPDFAnnotation::readAnnotationDictionary(QXPDFPageImpl* c, const QXPDFObjectDictionary* dict) {
  const bool ok = impl_->readCommonEntries(c, dict);
  c->getInteractiveState().annotations.insert(dict, ok ? QXPtr<QXPDFAnnotation>(this) : nullptr);
  return ok;
}

bool QXPDFAnnotationMarkup::readAnnotationDictionary(QXPDFPageImpl* c, const QXPDFObjectDictionary* dict) {
  if (!QXPDFAnnotation::readAnnotationDictionary(c, dict)) return false;
  QXPDFAnnotationMarkupImpl* d = m();
  QXPDFObjectPtr v = valueOf(c, dict, QXPDFN_T);
  if (v && v->isString()) d->title.setData(v->getString());
  v = valueOf(c, dict, QXPDFN_Subj);
  if (v && v->isString()) d->subject.setData(v->getString());
  if (QXPtr<QXPDFObjectDictionary> p = dictOf(valueOf(c, dict, QXPDFN_Popup))) {
    d->popup = QXPtr<QXPDFAnnotationPopup>(c->readAnnotation(p).get());
  }
  v = valueOf(c, dict, QXPDFN_CA);
  if (v && v->isNumber()) d->opacity = v->getNumber();
  v = valueOf(c, dict, QXPDFN_CreationDate);
  if (v && v->isString()) QXPDFDate::parse(v->getString(), d->creationDate);
  v = valueOf(c, dict, QXPDFN_RC);
  if (v && v->isString()) {
    d->richTextString.setData(v->getString());
    UnicodeString message;
    if (!d->richText.parse(v->getString(), message)) Warn{c}.keyText(1121, dict, QXPDFN_RC, message);
  }
  v = valueOf(c, dict, QXPDFN_RT);
  if (v && v->isName()) d->relationship = v->getPDFName();
  v = valueOf(c, dict, QXPDFN_IT);
  if (v && v->isName()) d->intent = v->getPDFName();
  // The plain back pointers point only at what the caches keep.
  QXPtr<QXPDFObjectDictionary> irt = dictOf(valueOf(c, dict, QXPDFN_IRT));
  if (irt && QXPDFDictionaryCache<QXPDFAnnotation>::cacheable(irt)) d->inReplyTo = c->readAnnotation(irt).get();
  valueOf(c, dict, QXPDFN_ExData);
  return true;
}

int QXPDFPageImpl::countAnnotations() {
  QXPtr<QXPDFObjectArray> annots = arrayOf(getPageDictionaryValue(QXPDFN_Annots));
  return annots ? annots->size() : 0;
}

QXPtr<QXPDFAnnotation> QXPDFPageImpl::readAnnotationAt(int index) {
  QXPDFObjectPtr value = getPageDictionaryValue(QXPDFN_Annots);
  QXPtr<QXPDFObjectArray> annots = arrayOf(value);
  if (!annots || index < 0 || index >= annots->size()) return nullptr;
  QXPtr<QXPDFObjectDictionary> d = dictOf(elementOf(this, annots, index));
  return d ? readAnnotation(d) : nullptr;
}

namespace {

// The subtype's own entries, once the common (and markup) part has been read.
void readSubtypeEntries(QXPDFPageImpl* c, QXPDFAnnotation* a, QXPDFName type, const QXPDFObjectDictionary* dict) {
  auto value = [&](QXPDFNameEnum key) { return valueOf(c, dict, key); };
  auto nameOf = [&](QXPDFNameEnum key, QXName& out) {
    QXPDFObjectPtr v = value(key);
    if (v && v->isName()) out = v->getQXName();
  };
  auto pdfNameOf = [&](QXPDFNameEnum key, QXPDFName& out) {
    QXPDFObjectPtr v = value(key);
    if (v && v->isName()) out = v->getPDFName();
  };
  auto boolOf = [&](QXPDFNameEnum key, bool& out) {
    QXPDFObjectPtr v = value(key);
    if (v && v->isBoolean()) out = v->isTrue();
  };
  auto intOf = [&](QXPDFNameEnum key, int32_t& out) {
    QXPDFObjectPtr v = value(key);
    if (v && v->isInteger()) out = v->getInteger();
  };
  auto floatOf = [&](QXPDFNameEnum key, float& out) {
    QXPDFObjectPtr v = value(key);
    if (v && v->isNumber()) out = v->getNumber();
  };
  auto rectOf = [&](QXPDFNameEnum key, QXPDFRect& out) {
    if (QXPtr<QXPDFObjectArray> r = arrayOf(value(key))) r->getRect(out);
  };
  auto colorOf = [&](QXPDFNameEnum key, QXCommonNS::QXColor& out) {
    if (QXPtr<QXPDFObjectArray> r = arrayOf(value(key))) r->getColor(out);
  };
  auto points = [&](QXPDFNameEnum key, QXPDFPointList& out) {
    QXPDFObjectPtr v = dict->get(key);
    c->getPointArray(v ? v : QXPDFObjectPtr(), out);
  };
  auto textOfKey = [&](QXPDFNameEnum key, QXPDFTextString& out) {
    QXPDFObjectPtr v = value(key);
    if (v && v->isString()) out.setData(v->getString());
  };
  auto unsupported = [&]() {
    if (c->getReporter()) c->getReporter()->reportError(2142, originOf(dict), type);
  };
  switch (type) {
    case QXPDFN_Text: {
      auto* d = static_cast<QXPDFAnnotationText*>(a)->data();
      boolOf(QXPDFN_Open, d->open);
      nameOf(QXPDFN_Name, d->icon);
      textOfKey(QXPDFN_State, d->state);
      textOfKey(QXPDFN_StateModel, d->stateModel);
      break;
    }
    case QXPDFN_FreeText: {
      auto* d = static_cast<QXPDFAnnotationFreeText*>(a)->data();
      c->readDefaultAppearance(dict, d->appearance, true);
      points(QXPDFN_CL, d->callout);
      rectOf(QXPDFN_RD, d->diff);
      c->readLineEndings(dict, d->lineEnding);
      intOf(QXPDFN_Rotate, d->rotate);
      break;
    }
    case QXPDFN_Line: {
      auto* d = static_cast<QXPDFAnnotationLine*>(a)->data();
      if (QXPtr<QXPDFObjectArray> l = arrayOf(value(QXPDFN_L))) {
        float n[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
          QXPDFObjectPtr e = elementOf(c, l, i);
          if (e && e->isNumber()) n[i] = e->getNumber();
        }
        d->start = {n[0], n[1]};
        d->end = {n[2], n[3]};
      }
      c->readLineEndings(dict, d->lineEnding);
      colorOf(QXPDFN_IC, d->interior);
      floatOf(QXPDFN_LL, d->leaderLine);
      floatOf(QXPDFN_LLE, d->leaderLineExt);
      floatOf(QXPDFN_LLO, d->leaderLineOffset);
      boolOf(QXPDFN_Cap, d->caption);
      pdfNameOf(QXPDFN_CP, d->captionPosition);
      if (QXPtr<QXPDFObjectArray> co = arrayOf(value(QXPDFN_CO))) {
        QXPDFObjectPtr x = elementOf(c, co, 0), y = elementOf(c, co, 1);
        d->captionOffset = {x && x->isNumber() ? x->getNumber() : 0.0f, y && y->isNumber() ? y->getNumber() : 0.0f};
      }
      value(QXPDFN_Measure);
      break;
    }
    case QXPDFN_Square:
    case QXPDFN_Circle: {
      auto* d = static_cast<QXPDFAnnotationSquare*>(a)->data();
      colorOf(QXPDFN_IC, d->interior);
      rectOf(QXPDFN_RD, d->diff);
      break;
    }
    case QXPDFN_Polygon:
    case QXPDFN_PolyLine: {
      auto* d = static_cast<QXPDFAnnotationPolygon*>(a)->data();
      points(QXPDFN_Vertices, d->vertices);
      c->readLineEndings(dict, d->lineEnding);
      colorOf(QXPDFN_IC, d->interior);
      value(QXPDFN_Measure);
      break;
    }
    case QXPDFN_Highlight:
    case QXPDFN_Underline:
    case QXPDFN_Squiggly:
    case QXPDFN_StrikeOut:
      points(QXPDFN_QuadPoints, static_cast<QXPDFAnnotationTextMarkup*>(a)->data()->quadPoints);
      break;
    case QXPDFN_Stamp:
      nameOf(QXPDFN_Name, static_cast<QXPDFAnnotationStamp*>(a)->data()->icon);
      break;
    case QXPDFN_Caret: {
      auto* d = static_cast<QXPDFAnnotationCaret*>(a)->data();
      rectOf(QXPDFN_RD, d->diff);
      pdfNameOf(QXPDFN_Sy, d->symbol);
      intOf(QXPDFN_Rotate, d->rotate);
      break;
    }
    case QXPDFN_Ink: {
      auto* d = static_cast<QXPDFAnnotationInk*>(a)->data();
      if (QXPtr<QXPDFObjectArray> list = arrayOf(value(QXPDFN_InkList))) {
        for (int i = 0; i < list->size(); ++i) {
          d->inkList.emplace_back();
          QXPDFObjectPtr e = list->getAt(i);
          if (!e || !e->isArray()) break;
          c->getPointArray(e, d->inkList.back());
        }
      }
      break;
    }
    case QXPDFN_FileAttachment: {
      auto* d = static_cast<QXPDFAnnotationFileAttachment*>(a)->data();
      QXPDFObjectPtr fs = value(QXPDFN_FS);
      if (fs) c->readFileSpecification(fs, d->file);
      nameOf(QXPDFN_Name, d->icon);
      break;
    }
    case QXPDFN_Sound:
      nameOf(QXPDFN_Name, static_cast<QXPDFAnnotationSound*>(a)->data()->icon);
      break;
    case QXPDFN_Projection:
    case QXPDFN_PrinterMark:
    case QXPDFN_TrapNet:
    case QXPDFN_3D:
      unsupported();
      break;
    case QXPDFN_RichMedia:
      value(QXPDFN_RichMediaSettings);
      value(QXPDFN_RichMediaContent);
      unsupported();
      break;
    case QXPDFN_Link: {
      auto* d = static_cast<QXPDFAnnotationLink*>(a)->data();
      if (QXPtr<QXPDFObjectDictionary> act = dictOf(value(QXPDFN_A))) d->action = c->readAction(act);
      if (dict->contains(QXPDFName::toQXName(QXPDFN_Dest))) {
        QXPtr<QXPDFActionGoTo> go(QXPDFPageImpl::makeInteractive<QXPDFActionGoTo>(false));
        go->data()->destination = c->readDestination(value(QXPDFN_Dest));
        d->action = QXPtr<QXPDFAction>(go.get());
      }
      pdfNameOf(QXPDFN_H, d->highlight);
      QXPtr<QXPDFObjectDictionary> pa = dictOf(value(QXPDFN_PA));
      if (pa && QXPDFDictionaryCache<QXPDFAction>::cacheable(pa)) d->uriAction = c->readAction(pa).get();
      points(QXPDFN_QuadPoints, d->quadPoints);
      break;
    }
    case QXPDFN_Popup: {
      auto* d = static_cast<QXPDFAnnotationPopup*>(a)->data();
      if (!c->isDocumentContext()) {
        QXPtr<QXPDFObjectDictionary> p = dictOf(value(QXPDFN_Parent));
        if (p && QXPDFDictionaryCache<QXPDFAnnotation>::cacheable(p)) d->parent = c->readAnnotation(p).get();
      }
      boolOf(QXPDFN_Open, d->open);
      break;
    }
    case QXPDFN_Movie: {
      auto* d = static_cast<QXPDFAnnotationMovie*>(a)->data();
      textOfKey(QXPDFN_T, d->title);
      d->movie = c->readMovie(dict);
      d->activation = c->readMovieActivation(dict);
      break;
    }
    case QXPDFN_Screen: {
      auto* d = static_cast<QXPDFAnnotationScreen*>(a)->data();
      textOfKey(QXPDFN_T, d->title);
      QXPtr<QXPDFObjectDictionary> act = dictOf(value(QXPDFN_A));
      if (act && QXPDFDictionaryCache<QXPDFAction>::cacheable(act)) d->action = c->readAction(act).get();
      if (QXPtr<QXPDFObjectDictionary> aa = dictOf(value(QXPDFN_AA))) d->additionalActions = c->readTriggerEvents(aa);
      if (QXPtr<QXPDFObjectDictionary> mk = dictOf(value(QXPDFN_MK))) d->characteristics = c->readAppearanceCharacteristics(mk);
      break;
    }
    case QXPDFN_Watermark: {
      auto* d = static_cast<QXPDFAnnotationWatermark*>(a)->data();
      if (QXPtr<QXPDFObjectDictionary> fp = dictOf(value(QXPDFN_FixedPrint))) {
        if (QXPtr<QXPDFObjectArray> m = arrayOf(valueOf(c, fp, QXPDFN_Matrix))) {
          QXCommonNS::QXTransMatrix matrix;
          if (m->getMatrix(matrix)) d->fixedPrint.matrix = matrix;
        }
        QXPDFObjectPtr h = valueOf(c, fp, QXPDFN_H), v = valueOf(c, fp, QXPDFN_V);
        if (h && h->isNumber()) d->fixedPrint.horizontal = h->getNumber();
        if (v && v->isNumber()) d->fixedPrint.vertical = v->getNumber();
      }
      break;
    }
    default: break;
  }
}

// The widget's own entries beyond the common ones.
void readWidgetEntries(QXPDFPageImpl* c, QXPDFAnnotationWidget* widget, const QXPDFObjectDictionary* dict) {
  QXPDFAnnotationWidgetImpl* d = widget->data();
  c->readDefaultAppearance(dict, d->appearance, true);
  QXPDFObjectPtr h = valueOf(c, dict, QXPDFN_H);
  if (h && h->isName()) d->highlight = h->getPDFName();
  if (QXPtr<QXPDFObjectDictionary> act = dictOf(valueOf(c, dict, QXPDFN_A))) d->action = c->readAction(act);
  if (QXPtr<QXPDFObjectDictionary> aa = dictOf(valueOf(c, dict, QXPDFN_AA))) d->additionalActions = c->readTriggerEvents(aa);
  if (QXPtr<QXPDFObjectDictionary> mk = dictOf(valueOf(c, dict, QXPDFN_MK))) d->characteristics = c->readAppearanceCharacteristics(mk);
}

template <class T>
QXPDFAnnotation* make() {
  return QXPDFPageImpl::makeInteractive<T>(false);
}

}  // namespace

QXPtr<QXPDFAnnotation> QXPDFPageImpl::readAnnotation(const QXPDFObjectDictionary* dict) {
  if (!dict || dict->size() == 0) return nullptr;
  QXPDFInteractiveState& state = getInteractiveState();
  bool found = false;
  QXPtr<QXPDFAnnotation> cached = state.annotations.find(dict, found);
  if (found) return cached;
  NestingGuard depth(state.annotationDepth, QXPDFInteractiveState::MAX_ANNOTATION_DEPTH);
  if (!depth.ok) return nullptr;
  Warn w{this};
  checkType(this, dict, QXPDFN_Annot);
  QXPDFObjectPtr subtype = valueOf(this, dict, QXPDFN_Subtype);
  if (!subtype || !subtype->isName()) {
    w.missing(dict, QXPDFN_Subtype);
    return nullptr;
  }
  const QXPDFName type = subtype->getPDFName();
  if (type == QXPDFN_Widget) {
    // A widget with a parent is read with its whole field tree from the top.
    const QXPDFObjectDictionary* top = nullptr;
    std::set<const QXPDFObjectImpl*> seen{dict};
    QXPDFObjectPtr parent = valueOf(this, dict, QXPDFN_Parent);
    std::vector<QXPDFObjectPtr> chain;
    while (QXPtr<QXPDFObjectDictionary> p = dictOf(parent)) {
      if (!seen.insert(p).second || static_cast<int>(chain.size()) >= QXPDFInteractiveState::MAX_FIELD_DEPTH) break;
      chain.push_back(parent);
      top = p;
      parent = valueOf(this, p, QXPDFN_Parent);
    }
    if (top) {
      std::vector<QXPtr<QXPDFField>> scratch;
      state.forgetList();
      readField(top, nullptr, &scratch);
      state.forgetList();
      return state.annotations.find(dict, found);
    }
  }
  QXPDFAnnotation* made = nullptr;
  switch (type) {
    case QXPDFN_Text: made = make<QXPDFAnnotationText>(); break;
    case QXPDFN_FreeText: made = make<QXPDFAnnotationFreeText>(); break;
    case QXPDFN_Line: made = make<QXPDFAnnotationLine>(); break;
    case QXPDFN_Square: made = make<QXPDFAnnotationSquare>(); break;
    case QXPDFN_Circle: made = make<QXPDFAnnotationCircle>(); break;
    case QXPDFN_Polygon: made = make<QXPDFAnnotationPolygon>(); break;
    case QXPDFN_PolyLine: made = make<QXPDFAnnotationPolyLine>(); break;
    case QXPDFN_Highlight: made = make<QXPDFAnnotationHighlight>(); break;
    case QXPDFN_Underline: made = make<QXPDFAnnotationUnderline>(); break;
    case QXPDFN_Squiggly: made = make<QXPDFAnnotationSquiggly>(); break;
    case QXPDFN_StrikeOut: made = make<QXPDFAnnotationStrikeOut>(); break;
    case QXPDFN_Stamp: made = make<QXPDFAnnotationStamp>(); break;
    case QXPDFN_Caret: made = make<QXPDFAnnotationCaret>(); break;
    case QXPDFN_Ink: made = make<QXPDFAnnotationInk>(); break;
    case QXPDFN_FileAttachment: made = make<QXPDFAnnotationFileAttachment>(); break;
    case QXPDFN_Sound: made = make<QXPDFAnnotationSound>(); break;
    case QXPDFN_Projection: made = make<QXPDFAnnotationProjection>(); break;
    case QXPDFN_Link: made = make<QXPDFAnnotationLink>(); break;
    case QXPDFN_Popup: made = make<QXPDFAnnotationPopup>(); break;
    case QXPDFN_Movie: made = make<QXPDFAnnotationMovie>(); break;
    case QXPDFN_Widget: made = make<QXPDFAnnotationWidget>(); break;
    case QXPDFN_Screen: made = make<QXPDFAnnotationScreen>(); break;
    case QXPDFN_PrinterMark: made = make<QXPDFAnnotationPrinterMark>(); break;
    case QXPDFN_TrapNet: made = make<QXPDFAnnotationTrapNet>(); break;
    case QXPDFN_Watermark: made = make<QXPDFAnnotationWatermark>(); break;
    case QXPDFN_3D: made = make<QXPDFAnnotation3D>(); break;
    case QXPDFN_RichMedia: made = make<QXPDFAnnotationRichMedia>(); break;
    default: {
      w.name(1115, dict, subtype->getQXName());
      made = makeInteractive<QXPDFAnnotation>();
      made->impl_ = new QXPDFAnnotationImpl;
      break;
    }
  }
  QXPtr<QXPDFAnnotation> annotation(made);
  if (!annotation->readAnnotationDictionary(this, dict)) return nullptr;
  annotation->objectNumber_ = dict->getObjectId().getObjectNum();
  annotation->generation_ = dict->getObjectId().getGenerationNum();
  if (type == QXPDFN_Sound) {
    // Without its sound stream the annotation is not read; the cache keeps null, never
    // the half-built object.
    QXPtr<QXPDFObjectStream> sound = streamOf(valueOf(this, dict, QXPDFN_Sound));
    if (!sound) {
      w.missing(dict, QXPDFN_Sound);
      state.annotations.replace(dict, nullptr);
      return nullptr;
    }
    static_cast<QXPDFAnnotationSound*>(made)->data()->sound = readSound(sound);
  }
  if (type == QXPDFN_Widget) {
    auto* widget = static_cast<QXPDFAnnotationWidget*>(made);
    readWidgetEntries(this, widget, dict);
    QXPtr<QXPDFField> field = readFieldAlone(dict);
    if (field) {
      widget->data()->field = field;
      field->impl()->widget = widget;
    }
    return annotation;
  }
  readSubtypeEntries(this, made, type, dict);
  return annotation;
}

QXPtr<QXPDFAnnotation> QXPDFPageImpl::readWidgetAnnotation(const QXPDFObjectDictionary* dict) {
  QXPDFInteractiveState& state = getInteractiveState();
  bool found = false;
  QXPtr<QXPDFAnnotation> cached = state.annotations.find(dict, found);
  if (found) return cached;
  Warn w{this};
  checkType(this, dict, QXPDFN_Annot);
  QXPDFObjectPtr subtype = valueOf(this, dict, QXPDFN_Subtype);
  if (!subtype || !subtype->isName()) {
    w.missing(dict, QXPDFN_Subtype);
    return nullptr;
  }
  QXPtr<QXPDFAnnotation> annotation(make<QXPDFAnnotationWidget>());
  if (!annotation->readAnnotationDictionary(this, dict)) return nullptr;
  readWidgetEntries(this, static_cast<QXPDFAnnotationWidget*>(annotation.get()), dict);
  annotation->objectNumber_ = dict->getObjectId().getObjectNum();
  annotation->generation_ = dict->getObjectId().getGenerationNum();
  return annotation;
}

}  // namespace QXPDFNS
