// The interactive form: the catalog's /AcroForm with its terminal fields, one class per
// field kind. Fields are read once per reading context and kept in its field cache.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corelib/qxname.h"
#include "corelib/qxobject.h"
#include "pdfcore/qxpdfaction.h"
#include "pdfcore/qxpdfdate.h"
#include "pdfcore/qxpdfname.h"
#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdftextstring.h"

namespace QXPDFNS {

class QXPDFAnnotationWidget;
class QXPDFField;

struct QXPDFFieldImpl {
  virtual ~QXPDFFieldImpl();
  QXPtr<QXPDFObjectDictionary> dictionary;
  QXPDFTextString partialName;
  QXPDFTextString fullName;
  QXPDFTextString alternateName;
  QXPDFTextString mappingName;
  uint32_t flags = 0;
  QXPtr<QXPDFTriggerEvents> triggerEvents;
  QXPDFField* parent = nullptr;  // not owned: the field cache keeps it; null once the cache goes
  std::unique_ptr<std::vector<QXPtr<QXPDFField>>> kids;
  QXPDFAnnotationWidget* widget = nullptr;  // not owned: the widget holds the field; null once the cache goes
  // The fields this one's reading put in a caller's list (itself or its terminal fields),
  // handed again to a later caller that meets the field in the cache.
  std::vector<QXPDFField*> listed;
};

class QXPDFField : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFField, QXRCObject, 0x4F1E0000u)
public:
  ~QXPDFField() override;
  QXPDFField(const QXPDFField&) = delete;
  QXPDFField& operator=(const QXPDFField&) = delete;
  // Btn, Tx, Ch, Sig, or the empty name for a field without a kind.
  virtual QXPDFName getFieldType() const { return QXPDFName(); }
  const QXPDFTextString& getPartialFieldName() const { return impl_->partialName; }
  const QXPDFTextString& getFullyQualifiedName() const { return impl_->fullName; }
  const QXPDFTextString& getAlternateFieldName() const { return impl_->alternateName; }
  const QXPDFTextString& getMappingName() const { return impl_->mappingName; }
  unsigned int getFieldFlags() const { return impl_->flags; }
  QXPDFTriggerEvents* getTriggerEvents() const { return impl_->triggerEvents.get(); }
  QXPDFField* getParent() const { return impl_->parent; }
  const std::vector<QXPtr<QXPDFField>>* getKids() const { return impl_->kids.get(); }
  QXPDFAnnotationWidget* getWidget() const { return impl_->widget; }
  QXPtr<QXPDFObjectDictionary> getDictionary() const { return impl_->dictionary; }
  QXPDFFieldImpl* impl() const { return impl_; }

protected:
  friend class QXPDFPageImpl;
  QXPDFField() = default;
  QXPDFFieldImpl* impl_ = nullptr;
};

struct QXPDFFieldButtonImpl : QXPDFFieldImpl {
  QXCommonNS::QXName value;
  QXCommonNS::QXName defaultValue;
  std::vector<QXPDFTextString> options;
};
struct QXPDFFieldTextImpl : QXPDFFieldImpl {
  QXPDFTextString value;
  QXPDFTextString defaultValue;
  int32_t maxLen = 0;
};
struct QXPDFFieldChoiceImpl : QXPDFFieldImpl {
  std::vector<QXPDFTextString> values;
  QXPDFTextString defaultValue;
  int32_t topIndex = 0;
  std::vector<int> indices;
  // Export value first, display text second.
  std::vector<std::pair<QXPDFTextString, QXPDFTextString>> options;
};
struct QXPDFSignatureValue {
  QXCommonNS::QXName filter;
  QXCommonNS::QXName subFilter;
  std::string contents;
  std::vector<int> byteRange;
  QXPDFDate signingTime;
  QXPDFTextString name, location, reason, contactInfo;
  int32_t r = 0, v = 0;
};
struct QXPDFFieldSignatureImpl : QXPDFFieldImpl {
  QXPDFSignatureValue value;
  QXPDFSignatureValue defaultValue;
};

class QXPDFFieldButton : public QXPDFField {
  QX_DECLARE_TYPE_INFO(QXPDFFieldButton, QXPDFField, 0x4F1E0001u)
public:
  QXPDFName getFieldType() const override { return QXPDFName(QXPDFN_Btn); }
  QXCommonNS::QXName getValue() const { return data()->value; }
  QXCommonNS::QXName getDefaultValue() const { return data()->defaultValue; }
  const std::vector<QXPDFTextString>& getOpt() const { return data()->options; }
  QXPDFFieldButtonImpl* data() const { return static_cast<QXPDFFieldButtonImpl*>(impl_); }

protected:
  friend class QXPDFPageImpl;
  QXPDFFieldButton() { impl_ = new QXPDFFieldButtonImpl; }
};

class QXPDFFieldText : public QXPDFField {
  QX_DECLARE_TYPE_INFO(QXPDFFieldText, QXPDFField, 0x4F1E0002u)
public:
  QXPDFName getFieldType() const override { return QXPDFName(QXPDFN_Tx); }
  const QXPDFTextString& getValue() const { return data()->value; }
  const QXPDFTextString& getDefaultValue() const { return data()->defaultValue; }
  int getMaxLen() const { return data()->maxLen; }
  QXPDFFieldTextImpl* data() const { return static_cast<QXPDFFieldTextImpl*>(impl_); }

protected:
  friend class QXPDFPageImpl;
  QXPDFFieldText() { impl_ = new QXPDFFieldTextImpl; }
};

class QXPDFFieldChoice : public QXPDFField {
  QX_DECLARE_TYPE_INFO(QXPDFFieldChoice, QXPDFField, 0x4F1E0003u)
public:
  QXPDFName getFieldType() const override { return QXPDFName(QXPDFN_Ch); }
  const std::vector<QXPDFTextString>& getValue() const { return data()->values; }
  const QXPDFTextString& getDefaultValue() const { return data()->defaultValue; }
  int getTopIndex() const { return data()->topIndex; }
  const std::vector<std::pair<QXPDFTextString, QXPDFTextString>>& getOpt() const { return data()->options; }
  // /I, or (when it is empty) the options the values match, found on first use.
  const std::vector<int>& getIndices() const;
  QXPDFFieldChoiceImpl* data() const { return static_cast<QXPDFFieldChoiceImpl*>(impl_); }

protected:
  friend class QXPDFPageImpl;
  QXPDFFieldChoice() { impl_ = new QXPDFFieldChoiceImpl; }
};

class QXPDFFieldSignature : public QXPDFField {
  QX_DECLARE_TYPE_INFO(QXPDFFieldSignature, QXPDFField, 0x4F1E0004u)
public:
  QXPDFName getFieldType() const override { return QXPDFName(QXPDFN_Sig); }
  QXPDFFieldSignatureImpl* data() const { return static_cast<QXPDFFieldSignatureImpl*>(impl_); }

protected:
  friend class QXPDFPageImpl;
  QXPDFFieldSignature() { impl_ = new QXPDFFieldSignatureImpl; }
};

struct QXPDFAcroFormImpl {
  virtual ~QXPDFAcroFormImpl() = default;
  std::unique_ptr<std::vector<QXPtr<QXPDFField>>> fields{new std::vector<QXPtr<QXPDFField>>};
  bool needAppearances = false;
  uint32_t sigFlags = 0;
  std::unique_ptr<std::vector<QXPtr<QXPDFField>>> calculationOrder;
};

class QXPDFAcroForm : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFAcroForm, QXRCObject, 0x4F1E0100u)
public:
  ~QXPDFAcroForm() override { delete impl_; }
  QXPDFAcroForm(const QXPDFAcroForm&) = delete;
  QXPDFAcroForm& operator=(const QXPDFAcroForm&) = delete;
  // Never null.
  const std::vector<QXPtr<QXPDFField>>* getFields() const { return impl_->fields.get(); }
  // Null when /CO was not an array.
  const std::vector<QXPtr<QXPDFField>>* getCalculationOrder() const { return impl_->calculationOrder.get(); }
  bool getNeedAppearances() const { return impl_->needAppearances; }
  unsigned int getSigFlags() const { return impl_->sigFlags; }
  QXPDFAcroFormImpl* impl() const { return impl_; }

private:
  friend class QXPDFImpl;
  QXPDFAcroForm() : impl_(new QXPDFAcroFormImpl) {}
  QXPDFAcroFormImpl* impl_;
};

}  // namespace QXPDFNS
