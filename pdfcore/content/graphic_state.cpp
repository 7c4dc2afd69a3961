// The graphic-state record, its views, ExtGState dictionaries and soft masks.
#include "pdfcore/qxpdfform.h"
#include "pdfcore/qxpdfgraphicstate.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "content_util.h"

namespace QXPDFNS {

// Keeps the graphics state record, applies ExtGState dictionaries to it and reads the soft masks
// they refer to. updateGraphicState works as an overlay: an absent key leaves its field alone, and
// so does a mistyped value in most cases. A soft mask dictionary goes to QXPDFSoftMask::read,
// which uses the form reader for its group, and the current matrix is then stored with the mask.
// The QXPDFGraphicState getters are views that read the record through s_.
QXPDFGraphicStateImpl::QXPDFGraphicStateImpl() {
  colorSpace.stroke.setDeviceColorSpace(QXPDFName(QXPDFN_DeviceGray));
  colorSpace.nonstroke.setDeviceColorSpace(QXPDFName(QXPDFN_DeviceGray));
  // Stroke and nonstroke get separate objects, so changing one colour in place can't alter the
  // other.
  color.stroke = new QXPDFColor();
  color.nonstroke = new QXPDFColor();
  renderingIntent = QXPDFName::toQXName(QXPDFN_RelativeColorimetric);
  blendMode.assign(1, QXPDFName(QXPDFN_Normal));
}

// Returns every field except the font name to its constructed value. The name is copied first
// because the assignment overwrites the whole record. The colours also go back to default-built
// objects, so setInitialColors has to run again if its values are wanted.
void QXPDFGraphicStateImpl::reset() {
  const QXName fontName = textState.fontName;
  *this = QXPDFGraphicStateImpl();
  textState.fontName = fontName;
}

void QXPDFGraphicStateImpl::setInitialColors() {
  color.stroke = new QXPDFColor(0xFF000000u);
  color.nonstroke = new QXPDFColor(0xFF000000u);
}

namespace state_reader {

using content_util::positionOf;

QXPDFReporter* reporterOf(QXPDFPageImpl* context) { return context ? context->getReporter() : nullptr; }


// A /BG, /UCR or /TR value that names a function: a dictionary or a stream.
bool isFunctionObject(const QXPDFObjectPtr& v) { return v && v->isDictionaryOrStream(); }

}  // namespace state_reader

using namespace state_reader;

void QXPDFGraphicStateImpl::updateGraphicState(QXPDFPageImpl* context, const QXPDFObjectDictionary* d) {
  if (!d || !context) return;
  QXPDFReporter* r = reporterOf(context);
  auto get = [&](QXPDFNameEnum key) { return context->getDictionaryValue(d, key); };
  QXPDFObjectPtr v;
  // The pattern used throughout: fetch, test the type, then assign, so a mistyped value keeps the
  // earlier setting.
  if ((v = get(QXPDFN_LW)) && v->isNumber()) lineWidth = v->getNumber();
  if ((v = get(QXPDFN_LC)) && v->isInteger()) lineCap = v->getInteger();
  if ((v = get(QXPDFN_LJ)) && v->isInteger()) lineJoin = v->getInteger();
  if ((v = get(QXPDFN_ML)) && v->isNumber()) miterLimit = v->getNumber();
  // D holds a dash array followed by a phase: [[3 2] 1] stores dashes 3 and 2 with phase 1. The
  // two parts are checked separately, so one can change without the other.
  if ((v = get(QXPDFN_D)) && v->isArray()) {
    const auto* a = static_cast<const QXPDFObjectArray*>(v.get());
    QXPDFObjectPtr dashes = context->getArrayElement(a, 0);
    QXPDFObjectPtr phase = context->getArrayElement(a, 1);
    if (dashes && dashes->isArray()) {
      auto& out = dashPattern.getDashArray();
      out.clear();
      const auto* da = static_cast<const QXPDFObjectArray*>(dashes.get());
      for (int i = 0; i < da->size(); ++i) {
        QXPDFObjectPtr e = context->getArrayElement(da, i);
        // Reading stops at the first element that isn't a number, so [3 /X 2] stores only 3.
        if (!e || !e->isNumber()) break;
        out.push_back(e->getNumber());
      }
    }
    if (phase && phase->isNumber()) dashPattern.phase = phase->getNumber();
  }
  if ((v = get(QXPDFN_RI)) && v->isName()) renderingIntent = v->getQXName();
  if ((v = get(QXPDFN_OP)) && v->isBoolean()) {
    overprint.stroke = v->isTrue();
    // OP alone sets both flags. With OP true and op false, stroke becomes true and nonstroke
    // false. The test is for the key's presence, so an op of the wrong type still keeps OP away
    // from the nonstroke flag.
    if (!d->contains(QXPDFName::toQXName(QXPDFN_op))) overprint.nonstroke = v->isTrue();
  }
  if ((v = get(QXPDFN_op)) && v->isBoolean()) overprint.nonstroke = v->isTrue();
  if ((v = get(QXPDFN_OPM)) && v->isNumber()) overprintMode = v->getNumber();
  if (get(QXPDFN_Font) && r) r->reportNotImplemented("updateGraphicState(Font)");
  // The first key wins whenever it is present, even if its value turns out unusable; the second is
  // looked up only when the first is absent. Default clears the field, and other names leave it
  // alone.
  auto readFunction = [&](QXPDFNameEnum key2, QXPDFNameEnum key1, QXPtr<QXPDFFunction>& field) {
    QXPDFObjectPtr f = get(key2);
    if (!f) f = get(key1);
    if (!f) return;
    if (isFunctionObject(f)) field = context->readFunction(f);
    else if (f->isName() && f->getPDFName() == QXPDFN_Default) field = nullptr;
  };
  readFunction(QXPDFN_BG2, QXPDFN_BG, blackGeneration);
  readFunction(QXPDFN_UCR2, QXPDFN_UCR, undercolorRemoval);
  {
    QXPDFObjectPtr f = get(QXPDFN_TR2);
    if (!f) f = get(QXPDFN_TR);
    if (f) {
      // Any TR2 or TR value discards the earlier list, so a value matching no branch below, such
      // as the name Default, leaves it empty.
      transferFunctions.clear();
      if (isFunctionObject(f)) {
        transferFunctions.push_back(context->readFunction(f));
      } else if (f->isArray()) {
        const auto* a = static_cast<const QXPDFObjectArray*>(f.get());
        if (a->size() == 4) {
          for (int i = 0; i < 4; ++i) {
            QXPDFObjectPtr e = context->getArrayElement(a, i);
            QXPtr<QXPDFFunction> fn = isFunctionObject(e) ? context->readFunction(e) : nullptr;
            // The array form is all or nothing. If the third of four entries can't be read, the
            // two already stored are dropped too, so no partial set remains.
            if (!fn) {
              transferFunctions.clear();
              break;
            }
            transferFunctions.push_back(fn);
          }
        }
      } else if (f->isName() && f->getPDFName() == QXPDFN_Identity) {
        // Identity is stored as one null entry, which keeps it distinct from the empty list.
        transferFunctions.push_back(nullptr);
      }
    }
  }
  if ((v = get(QXPDFN_HT))) {
    // Default removes the halftone. Other names, dictionaries and streams are stored as they are,
    // without being interpreted here.
    if (v->isName() && v->getPDFName() == QXPDFN_Default) halftone = nullptr;
    else if (v->isDictionaryOrStream() || v->isName()) halftone = v;
  }
  if ((v = get(QXPDFN_FL)) && v->isNumber()) flatness = v->getNumber();
  if ((v = get(QXPDFN_SM)) && v->isNumber()) smoothness = v->getNumber();
  if ((v = get(QXPDFN_SA)) && v->isBoolean()) strokeAdjustment = v->isTrue();
  if ((v = get(QXPDFN_BM))) {
    blendMode.clear();
    if (v->isName()) {
      QXPDFName n = v->getPDFName();
      if (n.isEmpty() && r) r->reportError(2092, positionOf(d), QXPDFName(QXPDFN_BM), v->getQXName());
      blendMode.push_back(n);
    } else if (v->isArray()) {
      const auto* a = static_cast<const QXPDFObjectArray*>(v.get());
      // An array lists blend modes in order of preference, and that order is kept. Elements that
      // aren't names are skipped, so [/Compatible 5 /Multiply] gives Normal and Multiply.
      for (int i = 0; i < a->size(); ++i) {
        QXPDFObjectPtr e = context->getArrayElement(a, i);
        if (!e || !e->isName()) continue;
        QXPDFName n = e->getPDFName();
        if (n.isEmpty()) {
          if (r) r->reportError(2092, positionOf(d), QXPDFName(QXPDFN_BM), QXName(UnicodeString(u"/") + e->getQXString()));
          n = QXPDFN_Normal;
        } else if (n == QXPDFN_Compatible) {
          n = QXPDFN_Normal;
        }
        blendMode.push_back(n);
      }
    }
  }
  if ((v = get(QXPDFN_SMask))) {
    if (v->isDictionary()) {
      // A mask that can't be accepted comes back null and so also removes the mask set earlier.
      softMask = QXPDFSoftMask::read(context, static_cast<const QXPDFObjectDictionary*>(v.get()));
      // The mask keeps the matrix in force when it is set. Later changes to ctm must not move it,
      // so the value is stored now and not looked up at painting time.
      if (softMask) softMask->getImpl()->matrix = ctm;
    } else if (v->isName()) {
      // Any name clears the mask, but one other than None is reported first.
      if (v->getPDFName() != QXPDFN_None && r)
        r->reportError(2092, positionOf(d), QXPDFName(QXPDFN_SMask), v->getQXName());
      softMask = nullptr;
    }
  }
  // CA and ca differ only in case: the capitals set stroke alpha, the small letters nonstroke
  // alpha.
  if ((v = get(QXPDFN_CA)) && v->isNumber()) alphaConstant.stroke = v->getNumber();
  if ((v = get(QXPDFN_ca)) && v->isNumber()) alphaConstant.nonstroke = v->getNumber();
  if ((v = get(QXPDFN_AIS)) && v->isBoolean()) alphaSource = v->isTrue();
  if ((v = get(QXPDFN_TK)) && v->isBoolean()) textKnockout = v->isTrue();
}

// Views.
const QXTransMatrix& QXPDFGraphicState::getCTM() const { return s_->ctm; }
// Getters that return references point into the record itself. A held reference shows later
// changes to that record and must not outlive it.
const QXPDFGraphicState::StrokeType<QXPDFColorSpace>& QXPDFGraphicState::getColorSpace() const {
  return s_->colorSpace;
}
const QXPDFGraphicState::StrokeType<QXPtr<QXPDFColor>>& QXPDFGraphicState::getColor() const { return s_->color; }
const QXPDFGraphicState::TextState& QXPDFGraphicState::getTextState() const { return s_->textState; }
QXPDFFont* QXPDFGraphicState::getFont() const { return s_->textState.font.get(); }
float QXPDFGraphicState::getLineWidth() const { return s_->lineWidth; }
QXPDFGraphicState::LineCapStyle QXPDFGraphicState::getLineCap() const { return s_->lineCap; }
QXPDFGraphicState::LineJoinStyle QXPDFGraphicState::getLineJoin() const { return s_->lineJoin; }
float QXPDFGraphicState::getMiterLimit() const { return s_->miterLimit; }
const QXPDFDashPattern& QXPDFGraphicState::getDashPattern() const { return s_->dashPattern; }
QXName QXPDFGraphicState::getRenderingIntent() const { return s_->renderingIntent; }
const QXPDFGraphicState::StrokeType<bool>& QXPDFGraphicState::getOverPrint() const { return s_->overprint; }
float QXPDFGraphicState::getOverPrintMode() const { return s_->overprintMode; }
bool QXPDFGraphicState::getStrokeAdjustment() const { return s_->strokeAdjustment; }
const std::vector<QXPDFName>& QXPDFGraphicState::getBlendMode() const { return s_->blendMode; }
QXPtr<QXPDFSoftMask> QXPDFGraphicState::getSoftMask() { return s_->softMask; }
const QXPDFGraphicState::StrokeType<float>& QXPDFGraphicState::getAlphaConstant() const {
  return s_->alphaConstant;
}
bool QXPDFGraphicState::isAlphaSource() const { return s_->alphaSource; }
bool QXPDFGraphicState::getKnockout() const { return s_->textKnockout; }

// Soft masks.
QXPDFSoftMask::QXPDFSoftMask() : impl_(new QXPDFSoftMaskImpl) {}
QXPDFSoftMask::~QXPDFSoftMask() = default;
QXPtr<QXPDFForm> QXPDFSoftMask::getTransparency() const { return impl_->transparencyGroup; }

// Problems are collected in acceptable instead of ending the read at once, so one pass reports
// everything wrong with the dictionary. Type, S and G decide whether the mask is usable; bad BC or
// TR entries only cause warnings.
QXPtr<QXPDFSoftMask> QXPDFSoftMask::read(QXPDFPageImpl* context, const QXPDFObjectDictionary* d) {
  if (!context || !d) return nullptr;
  QXPDFReporter* r = reporterOf(context);
  const int32_t at = positionOf(d);
  auto warn = [&](int32_t code, QXPDFNameEnum key, const QXPDFObjectPtr& value) {
    if (!r) return;
    if (value) r->reportError(code, at, QXPDFName(key), value->isName() ? value->getQXName() : QXName(value->getQXString()));
    else r->reportError(code, at, QXPDFName(key));
  };
  QXPtr<QXPDFSoftMask> mask(new QXPDFSoftMask);
  QXPDFSoftMaskImpl& m = *mask->impl_;
  bool acceptable = true;
  QXPDFObjectPtr v = context->getDictionaryValue(d, QXPDFN_Type);
  // An absent or null Type passes; only a value that is present and isn't the name Mask rejects
  // the mask.
  if (v && !v->isNull() && !(v->isName() && v->getPDFName() == QXPDFN_Mask)) {
    warn(1068, QXPDFN_Type, v);
    acceptable = false;
  }
  v = context->getDictionaryValue(d, QXPDFN_S);
  if (v && v->isName()) {
    m.method = v->getPDFName();
    if (m.method != QXPDFN_Alpha && m.method != QXPDFN_Luminosity) {
      warn(1068, QXPDFN_S, v);
      acceptable = false;
    }
  } else {
    warn(1067, QXPDFN_S, nullptr);
    acceptable = false;
  }
  v = context->getDictionaryValue(d, QXPDFN_G);
  if (v && v->isStream()) {
    QXPtr<QXPDFForm> form(new QXPDFForm);
    // The group is read as a full form, so a G stream without a valid BBox makes the mask
    // unacceptable as well.
    if (form->getImpl()->readFormDictionary(context, static_cast<QXPDFObjectStream*>(v.get())))
      m.transparencyGroup = form;
    else
      acceptable = false;
  } else {
    warn(1067, QXPDFN_G, nullptr);
    acceptable = false;
  }
  v = context->getDictionaryValue(d, QXPDFN_BC);
  if (v && v->isArray()) {
    const auto* a = static_cast<const QXPDFObjectArray*>(v.get());
    m.backdrop.clear();
    for (int i = 0; i < a->size(); ++i) {
      QXPDFObjectPtr e = context->getArrayElement(a, i);
      if (e) m.backdrop.push_back(e->getNumber());
    }
  } else if (v) {
    warn(2091, QXPDFN_BC, nullptr);
  }
  v = context->getDictionaryValue(d, QXPDFN_TR);
  if (v) {
    if (v->isDictionaryOrStream()) m.transfer = context->readFunction(v);
    else if (v->isName() && v->getPDFName() == QXPDFN_Identity) m.transfer = nullptr;
    else if (v->isName()) warn(2092, QXPDFN_TR, v);
    else warn(2091, QXPDFN_TR, nullptr);
  }
  return acceptable ? mask : nullptr;
}

}  // namespace QXPDFNS
