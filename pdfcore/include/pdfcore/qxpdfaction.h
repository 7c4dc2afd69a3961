// Actions, the additional-actions record of fields and annotations, and the multimedia
// objects (sounds, movies, renditions) that actions and annotations hold. URIs, launch
// files and file specifications are handed to the caller; nothing is opened or run here.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corelib/qxgeom.h"
#include "corelib/qxobject.h"
#include "corelib/qxuri.h"
#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfdestination.h"
#include "pdfcore/qxpdfname.h"
#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdftextstring.h"
#include "pdfcore/qxpdfvalues.h"

namespace QXPDFNS {

class QXPDFAnnotation;
class QXPDFField;

// Multimedia.
struct QXPDFSoundImpl {
  virtual ~QXPDFSoundImpl() = default;
  float rate = 0.0f;
  int32_t channels = 1;
  int32_t bits = 8;
  QXPDFName encoding;
  QXPDFName compression;
  QXPtr<QXPDFBuffer> data;
};

class QXPDFSound : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFSound, QXRCObject, 0x5A3C7001u)
public:
  QXPDFSound() : impl_(new QXPDFSoundImpl) {}
  ~QXPDFSound() override { delete impl_; }
  QXPDFSound(const QXPDFSound&) = delete;
  QXPDFSound& operator=(const QXPDFSound&) = delete;
  float getSamplingRate() const { return impl_->rate; }
  int getNumChannels() const { return impl_->channels; }
  int getBPS() const { return impl_->bits; }
  QXPDFName getEncodingFormat() const { return impl_->encoding; }
  QXPDFName getCompressionFormat() const { return impl_->compression; }
  // The samples, decoded through the stream's filters.
  QXPDFBuffer* getBuffer() const { return impl_->data.get(); }
  QXPDFSoundImpl* impl() const { return impl_; }

private:
  QXPDFSoundImpl* impl_;
};

class QXPDFOperatorXObjectImageImpl;
class QXPDFColorSpace;

struct QXPDFMoviePosterImpl {
  QXPDFMoviePosterImpl();
  virtual ~QXPDFMoviePosterImpl();
  bool isBoolean = true;
  bool value = false;
  // The poster image as the image reader read it (a stream poster only).
  std::unique_ptr<QXPDFOperatorXObjectImageImpl> image;
};

class QXPDFMoviePoster : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFMoviePoster, QXRCObject, 0x5A3C7002u)
public:
  QXPDFMoviePoster() : impl_(new QXPDFMoviePosterImpl) {}
  ~QXPDFMoviePoster() override { delete impl_; }
  QXPDFMoviePoster(const QXPDFMoviePoster&) = delete;
  QXPDFMoviePoster& operator=(const QXPDFMoviePoster&) = delete;
  bool isBoolean() const { return impl_->isBoolean; }
  bool isStream() const { return !impl_->isBoolean; }
  bool getBooleanValue() const { return impl_->value; }
  // The image of a stream poster; a boolean poster has none (0, an empty space, null).
  int getWidth() const;
  int getHeight() const;
  int getBitsPerComponent() const;
  QXPDFColorSpace getColorSpace() const;
  QXPDFBuffer* getResultStream() const;
  QXPDFMoviePosterImpl* impl() const { return impl_; }

private:
  QXPDFMoviePosterImpl* impl_;
};

struct QXPDFMovieImpl {
  virtual ~QXPDFMovieImpl() = default;
  QXPDFFileSpec file;
  float aspectWidth = 0.0f;
  float aspectHeight = 0.0f;
  int32_t rotate = 0;
  QXPtr<QXPDFMoviePoster> poster;
};

class QXPDFMovie : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFMovie, QXRCObject, 0x5A3C7003u)
public:
  QXPDFMovie() : impl_(new QXPDFMovieImpl) {}
  ~QXPDFMovie() override { delete impl_; }
  QXPDFMovie(const QXPDFMovie&) = delete;
  QXPDFMovie& operator=(const QXPDFMovie&) = delete;
  const QXPDFFileSpec& getFileSpec() const { return impl_->file; }
  float getAspectWidth() const { return impl_->aspectWidth; }
  float getAspectHeight() const { return impl_->aspectHeight; }
  int getRotate() const { return impl_->rotate; }
  QXPDFMoviePoster* getPoster() const { return impl_->poster.get(); }
  QXPDFMovieImpl* impl() const { return impl_; }

private:
  QXPDFMovieImpl* impl_;
};

struct QXPDFMovieActivationParameterImpl {
  virtual ~QXPDFMovieActivationParameterImpl() = default;
  bool isBoolean = true;
  bool value = true;
  int32_t start = 0, start2 = 0;
  int32_t duration = 0, duration2 = 0;
  float rate = 1.0f;
  float volume = 1.0f;
  bool showControls = false;
  QXPDFName mode = QXPDFN_Once;
  bool synchronous = false;
  float fwScaleNumerator = 0.0f, fwScaleDenominator = 0.0f;
  QXCommonNS::QXPointT<float> fwPosition{0.5f, 0.5f};
};

class QXPDFMovieActivationParameter : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFMovieActivationParameter, QXRCObject, 0x5A3C7004u)
public:
  QXPDFMovieActivationParameter() : impl_(new QXPDFMovieActivationParameterImpl) {}
  ~QXPDFMovieActivationParameter() override { delete impl_; }
  QXPDFMovieActivationParameter(const QXPDFMovieActivationParameter&) = delete;
  QXPDFMovieActivationParameter& operator=(const QXPDFMovieActivationParameter&) = delete;
  bool isBoolean() const { return impl_->isBoolean; }
  bool isDictionary() const { return !impl_->isBoolean; }
  bool getBooleanValue() const { return impl_->value; }
  int getStart() const { return impl_->start; }
  int getStart2() const { return impl_->start2; }
  int getDuration() const { return impl_->duration; }
  int getDuration2() const { return impl_->duration2; }
  float getRate() const { return impl_->rate; }
  float getVolume() const { return impl_->volume; }
  bool getShowControls() const { return impl_->showControls; }
  QXPDFName getMode() const { return impl_->mode; }
  bool getSynchronous() const { return impl_->synchronous; }
  float getFWScaleNumerator() const { return impl_->fwScaleNumerator; }
  float getFWScaleDenominator() const { return impl_->fwScaleDenominator; }
  QXCommonNS::QXPointT<float> getFWPosition() const { return impl_->fwPosition; }
  QXPDFMovieActivationParameterImpl* impl() const { return impl_; }

private:
  QXPDFMovieActivationParameterImpl* impl_;
};

struct QXPDFRenditionImpl {
  virtual ~QXPDFRenditionImpl() = default;
  QXPDFName type;
  QXPDFTextString name;
};

class QXPDFRendition : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFRendition, QXRCObject, 0x5A3C7005u)
public:
  QXPDFRendition() : impl_(new QXPDFRenditionImpl) {}
  ~QXPDFRendition() override { delete impl_; }
  QXPDFRendition(const QXPDFRendition&) = delete;
  QXPDFRendition& operator=(const QXPDFRendition&) = delete;
  QXPDFRenditionImpl* impl() const { return impl_; }

private:
  QXPDFRenditionImpl* impl_;
};

// Actions.
struct QXPDFActionImpl {
  virtual ~QXPDFActionImpl() = default;
  std::vector<QXPtr<QXPDFAction>> next;
};

class QXPDFAction : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFAction, QXRCObject, 0x6C0A1000u)
public:
  enum NewWindow { NewWindowDefault = 0, NewWindowYes = 1, NewWindowNo = 2 };
  ~QXPDFAction() override { delete impl_; }
  QXPDFAction(const QXPDFAction&) = delete;
  QXPDFAction& operator=(const QXPDFAction&) = delete;
  virtual QXPDFName getActionType() const = 0;
  // The /Next actions in order; entries may be null.
  const std::vector<QXPtr<QXPDFAction>>* getNext() const { return &impl_->next; }
  QXPDFActionImpl* impl() const { return impl_; }

protected:
  QXPDFAction() = default;
  QXPDFActionImpl* impl_ = nullptr;
};

// One facade per action type over its own implementation record.
#define QXPDF_ACTION_CLASS(Class, Id, Type)                                        \
  class Class : public QXPDFAction {                                               \
    QX_DECLARE_TYPE_INFO(Class, QXPDFAction, Id)                                   \
  public:                                                                          \
    explicit Class(bool subclassMakesImpl = false) {                               \
      if (!subclassMakesImpl) impl_ = new Class##Impl;                             \
    }                                                                              \
    QXPDFName getActionType() const override { return QXPDFName(Type); }           \
    Class##Impl* data() const { return static_cast<Class##Impl*>(impl_); }         \
    QXPDF_ACTION_GETTERS_##Class                                                   \
  };

struct QXPDFActionGoToImpl : QXPDFActionImpl {
  QXPtr<QXPDFDestination> destination;
};
struct QXPDFActionGoToRImpl : QXPDFActionImpl {
  QXPtr<QXPDFDestination> destination;
  QXPDFFileSpec file;
  QXPDFAction::NewWindow newWindow = QXPDFAction::NewWindowDefault;
};
struct QXPDFActionGoToEImpl : QXPDFActionImpl {
  QXPtr<QXPDFDestination> destination;
  QXPDFFileSpec file;
  QXPDFAction::NewWindow newWindow = QXPDFAction::NewWindowDefault;
  QXPDFName relationship;
};
struct QXPDFWinLaunch {
  std::string fileName, defaultDirectory, operation, parameters;
};
struct QXPDFActionLaunchImpl : QXPDFActionImpl {
  QXPDFFileSpec file;
  QXPDFAction::NewWindow newWindow = QXPDFAction::NewWindowDefault;
  std::unique_ptr<QXPDFWinLaunch> win;
};
struct QXPDFActionThreadImpl : QXPDFActionImpl {};
struct QXPDFActionURIImpl : QXPDFActionImpl {
  QXCommonNS::QXUri uri;
  bool isMap = false;
};
struct QXPDFActionSoundImpl : QXPDFActionImpl {
  QXPtr<QXPDFSound> sound;
  float volume = 1.0f;
  bool synchronous = false, repeat = false, mix = false;
};
struct QXPDFActionMovieImpl : QXPDFActionImpl {};
struct QXPDFActionHideImpl : QXPDFActionImpl {
  ~QXPDFActionHideImpl() override;
  std::unique_ptr<std::vector<QXPtr<QXPDFAnnotation>>> annots;
  std::unique_ptr<std::vector<QXPDFTextString>> fieldNames;
  bool hide = true;
};
struct QXPDFActionNamedImpl : QXPDFActionImpl {
  QXPDFName name;
  QXCommonNS::QXName text;
};
struct QXPDFActionSubmitFormImpl : QXPDFActionImpl {
  ~QXPDFActionSubmitFormImpl() override;
  QXPDFFileSpec file;
  uint32_t flags = 0;
  std::unique_ptr<std::vector<QXPtr<QXPDFField>>> fields;
  std::unique_ptr<std::vector<QXPDFTextString>> fieldNames;
};
struct QXPDFActionResetFormImpl : QXPDFActionImpl {
  ~QXPDFActionResetFormImpl() override;
  int32_t flags = 0;
  std::unique_ptr<std::vector<QXPtr<QXPDFField>>> fields;
  std::unique_ptr<std::vector<QXPDFTextString>> fieldNames;
};
struct QXPDFActionImportDataImpl : QXPDFActionImpl {
  QXPDFFileSpec file;
};
struct QXPDFActionJavaScriptImpl : QXPDFActionImpl {
  UnicodeString script;
};
struct QXPDFActionSetOCGStateImpl : QXPDFActionImpl {};
struct QXPDFActionRenditionImpl : QXPDFActionImpl {
  int32_t operation = 0;
  UnicodeString script;
  QXPtr<QXPDFRendition> rendition;
  QXPtr<QXPDFAnnotation> screen;
};
struct QXPDFActionTransImpl : QXPDFActionImpl {};
struct QXPDFActionGoTo3DViewImpl : QXPDFActionImpl {};

#define QXPDF_ACTION_GETTERS_QXPDFActionGoTo \
  QXPDFDestination* getDestination() const { return data()->destination.get(); }
#define QXPDF_ACTION_GETTERS_QXPDFActionGoToR                                        \
  QXPDFDestination* getDestination() const { return data()->destination.get(); }     \
  const QXPDFFileSpec& getFileSpec() const { return data()->file; }                  \
  NewWindow getNewWindow() const { return data()->newWindow; }
#define QXPDF_ACTION_GETTERS_QXPDFActionGoToE
#define QXPDF_ACTION_GETTERS_QXPDFActionLaunch                                       \
  using WinLaunch = QXPDFWinLaunch;                                                  \
  const QXPDFFileSpec& getFileSpec() const { return data()->file; }                  \
  NewWindow getNewWindow() const { return data()->newWindow; }                       \
  const QXPDFWinLaunch* getWin() const { return data()->win.get(); }
#define QXPDF_ACTION_GETTERS_QXPDFActionThread
#define QXPDF_ACTION_GETTERS_QXPDFActionURI                                          \
  const QXCommonNS::QXUri& getUri() const { return data()->uri; }                    \
  bool isMap() const { return data()->isMap; }
#define QXPDF_ACTION_GETTERS_QXPDFActionSound
#define QXPDF_ACTION_GETTERS_QXPDFActionMovie
#define QXPDF_ACTION_GETTERS_QXPDFActionHide                                         \
  const std::vector<QXPtr<QXPDFAnnotation>>* getAnnots() const { return data()->annots.get(); } \
  const std::vector<QXPDFTextString>* getFieldNames() const { return data()->fieldNames.get(); } \
  bool getHide() const { return data()->hide; }
#define QXPDF_ACTION_GETTERS_QXPDFActionNamed                                        \
  QXPDFName getPDFName() const { return data()->name; }                              \
  QXCommonNS::QXName getName() const { return data()->text; }
#define QXPDF_ACTION_GETTERS_QXPDFActionSubmitForm                                   \
  const QXPDFFileSpec& getFileSpec() const { return data()->file; }                  \
  unsigned int getFlags() const { return data()->flags; }                            \
  const std::vector<QXPtr<QXPDFField>>* getFields() const { return data()->fields.get(); } \
  std::vector<QXPDFTextString>* getFieldNames() const { return data()->fieldNames.get(); }
#define QXPDF_ACTION_GETTERS_QXPDFActionResetForm                                    \
  const std::vector<QXPtr<QXPDFField>>* getFields() const { return data()->fields.get(); } \
  std::vector<QXPDFTextString>* getFieldNames() const { return data()->fieldNames.get(); }
#define QXPDF_ACTION_GETTERS_QXPDFActionImportData \
  const QXPDFFileSpec& getFileSpec() const { return data()->file; }
#define QXPDF_ACTION_GETTERS_QXPDFActionJavaScript \
  UnicodeString getJavaScript() const { return data()->script; }
#define QXPDF_ACTION_GETTERS_QXPDFActionSetOCGState
#define QXPDF_ACTION_GETTERS_QXPDFActionRendition
#define QXPDF_ACTION_GETTERS_QXPDFActionTrans
#define QXPDF_ACTION_GETTERS_QXPDFActionGoTo3DView

QXPDF_ACTION_CLASS(QXPDFActionGoTo, 0x6C0A1001u, QXPDFN_GoTo)
QXPDF_ACTION_CLASS(QXPDFActionGoToR, 0x6C0A1002u, QXPDFN_GoToR)
QXPDF_ACTION_CLASS(QXPDFActionGoToE, 0x6C0A1003u, QXPDFN_GoToE)
QXPDF_ACTION_CLASS(QXPDFActionLaunch, 0x6C0A1004u, QXPDFN_Launch)
QXPDF_ACTION_CLASS(QXPDFActionThread, 0x6C0A1005u, QXPDFN_Thread)
QXPDF_ACTION_CLASS(QXPDFActionURI, 0x6C0A1006u, QXPDFN_URI)
QXPDF_ACTION_CLASS(QXPDFActionSound, 0x6C0A1007u, QXPDFN_Sound)
QXPDF_ACTION_CLASS(QXPDFActionMovie, 0x6C0A1008u, QXPDFN_Movie)
QXPDF_ACTION_CLASS(QXPDFActionHide, 0x6C0A1009u, QXPDFN_Hide)
QXPDF_ACTION_CLASS(QXPDFActionNamed, 0x6C0A100Au, QXPDFN_Named)
QXPDF_ACTION_CLASS(QXPDFActionSubmitForm, 0x6C0A100Bu, QXPDFN_SubmitForm)
QXPDF_ACTION_CLASS(QXPDFActionResetForm, 0x6C0A100Cu, QXPDFN_ResetForm)
QXPDF_ACTION_CLASS(QXPDFActionImportData, 0x6C0A100Du, QXPDFN_ImportData)
QXPDF_ACTION_CLASS(QXPDFActionJavaScript, 0x6C0A100Eu, QXPDFN_JavaScript)
QXPDF_ACTION_CLASS(QXPDFActionSetOCGState, 0x6C0A100Fu, QXPDFN_SetOCGState)
QXPDF_ACTION_CLASS(QXPDFActionRendition, 0x6C0A1010u, QXPDFN_Rendition)
QXPDF_ACTION_CLASS(QXPDFActionTrans, 0x6C0A1011u, QXPDFN_Trans)
QXPDF_ACTION_CLASS(QXPDFActionGoTo3DView, 0x6C0A1012u, QXPDFN_GoTo3DView)

// The actions of an additional-actions dictionary, one per event.
struct QXPDFTriggerEventsImpl {
  virtual ~QXPDFTriggerEventsImpl() = default;
  QXPtr<QXPDFAction> enter, exit, down, up, focus, blurred, opened, closed, visible, invisible;
  QXPtr<QXPDFAction> pageOpen, pageClose, keyStroke, formatted, valueChanged, calculate;
  QXPtr<QXPDFAction> willClose, willSave, didSave, willPrint, didPrint;
};

class QXPDFTriggerEvents : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFTriggerEvents, QXRCObject, 0x6C0A1100u)
public:
  ~QXPDFTriggerEvents() override { delete impl_; }
  QXPDFTriggerEvents(const QXPDFTriggerEvents&) = delete;
  QXPDFTriggerEvents& operator=(const QXPDFTriggerEvents&) = delete;
  QXPDFAction* getEnter() const { return impl_->enter.get(); }
  QXPDFAction* getExit() const { return impl_->exit.get(); }
  QXPDFAction* getDown() const { return impl_->down.get(); }
  QXPDFAction* getUp() const { return impl_->up.get(); }
  QXPDFAction* getFocus() const { return impl_->focus.get(); }
  QXPDFAction* getBlurred() const { return impl_->blurred.get(); }
  QXPDFAction* getOpened() const { return impl_->opened.get(); }
  QXPDFAction* getClosed() const { return impl_->closed.get(); }
  QXPDFAction* getVisible() const { return impl_->visible.get(); }
  QXPDFAction* getInvisible() const { return impl_->invisible.get(); }
  QXPDFAction* getPageOpen() const { return impl_->pageOpen.get(); }
  QXPDFAction* getPageClose() const { return impl_->pageClose.get(); }
  QXPDFAction* getKeyStroke() const { return impl_->keyStroke.get(); }
  QXPDFAction* getFormatted() const { return impl_->formatted.get(); }
  QXPDFAction* getValueChanged() const { return impl_->valueChanged.get(); }
  QXPDFAction* getCalculate() const { return impl_->calculate.get(); }
  QXPDFAction* getWillClose() const { return impl_->willClose.get(); }
  QXPDFAction* getWillSave() const { return impl_->willSave.get(); }
  QXPDFAction* getDidSave() const { return impl_->didSave.get(); }
  QXPDFAction* getWillPrint() const { return impl_->willPrint.get(); }
  QXPDFAction* getDidPrint() const { return impl_->didPrint.get(); }
  QXPDFTriggerEventsImpl* impl() const { return impl_; }

private:
  friend class QXPDFPageImpl;
  QXPDFTriggerEvents() : impl_(new QXPDFTriggerEventsImpl) {}
  QXPDFTriggerEventsImpl* impl_;
};

}  // namespace QXPDFNS
