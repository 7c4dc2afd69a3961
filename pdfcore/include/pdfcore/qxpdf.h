// A PDF document: one per input, begun once with a password, then queried.
#pragma once
#include <cstdint>
#include <istream>
#include <string>

#include "corelib/qxlang.h"
#include "corelib/qxlock.h"
#include "corelib/qxmemstream.h"
#include "corelib/qxuri.h"
#include "pdfcore/qxpdfdefs.h"
#include "pdfcore/qxpdferror.h"
#include "pdfcore/qxpdfname.h"
#include "pdfcore/qxpdfreporter.h"

namespace QXPDFNS {

class QXPDFFunction;

class QXPDFImpl;
class QXPDFAction;
class QXPDFDocumentOutline;
class QXPDFAcroForm;
class QXPDFDestination;
class QXPDFPage;
class QXPDFRect;
class QXPDFEmbededFileStream;
class QXPDFViewerPreferences;
class QXPDFCMap;
class QXPDFFont;
class QXPDFPatternTiling;
class QXPDFObject;
class QXPDFDocumentInfo;

class QXPDF : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDF, QXRCObject, 0xBFE6D9E8u)
public:
  enum QXPDFFeature { FeatureStrictChecking = 0, FeatureLinearizedAccess = 1 };
  // 100 plus the minor version of PDF 1.x; 0: no particular version.
  enum PDFVersion {
    PDFVersionAny = 0,
    PDFVersion10 = 100, PDFVersion11, PDFVersion12, PDFVersion13,
    PDFVersion14, PDFVersion15, PDFVersion16, PDFVersion17,
  };

  // The /Encrypt values of an encrypted document (defaults: not encrypted).
  struct EncryptInfo {
    QXPDFName filter;
    QXPDFName subFilter;
    int32_t version = 0;
    int32_t keyLength = 5;  // bytes
    int32_t revision = 0;
    int32_t cryptMethod = 0;  // 0 none, 1 RC4, 2 AES
    int32_t permissions = -4;
    bool encryptMetadata = true;
    bool authEventEFOpen = false;
  };

  // CMaps without a document. The CID of the code at the position (advanced past it):
  // version 0 along the usecmap chain, any other the CIDs that version knows; a null
  // CMap reads two bytes big-endian (one when only one is left).
  static uint16_t getCID(const QXPDFCMap* cmap, const std::string& codes, int32_t& position,
                         PDFVersion version);
  static QXPDFName getCharacterCollection(const QXPDFCMap* cmap, PDFVersion version);
  // The cached predefined CMap; valid for the life of the process.
  static const QXPDFCMap* getPredefinedCMap(QXPDFName name);
  // Evaluates a function without a document on count double inputs; its last output, 0
  // when the evaluation fails. Nothing is reported.
  static float applyFunction(const QXPDFFunction* function, int count, ...);

  explicit QXPDF(QXPDFErrorListener listener = nullptr, void* userData = nullptr);
  ~QXPDF() override;
  QXPDF(const QXPDF&) = delete;
  QXPDF& operator=(const QXPDF&) = delete;

  void setErrorListener(QXPDFErrorListener listener, void* userData);

  // Each answers 0, 2049 (a password is needed) or 2050 (the password is wrong);
  // everything else is thrown. The caller's stream must outlive the document.
  QXPDFErrorCode begin(const QXCommonNS::QXUri& uri, const UnicodeString& password = UnicodeString());
  QXPDFErrorCode begin(std::istream& stream, bool useDirectly, int length,
                       const UnicodeString& password = UnicodeString());
  QXPDFErrorCode begin(QXCommonNS::QXMemStream& stream, int length,
                       const UnicodeString& password = UnicodeString());
  QXPDFErrorCode setPassword(const UnicodeString& password);
  QXPDFErrorCode setOwnerPassword(const UnicodeString& password);

  void setFeature(QXPDFFeature feature, bool on);
  bool getFeature(QXPDFFeature feature) const;

  // Device colour profiles, before begin; the streams stay the caller's.
  void setOutputDeviceRGBColorProfile(std::istream* profile);
  void setInputDeviceRGBColorProfile(std::istream* profile);
  void setInputDeviceCMYKColorProfile(std::istream* profile);
  void setInputDeviceGrayColorProfile(std::istream* profile);

  // The security state (after begin; while a password is needed they throw 3).
  bool hasUserPassword() const;
  bool hasOwnerPassword() const;
  bool isEncrypted() const;
  bool isOwner() const;
  unsigned int getUserAccessPermission() const;
  EncryptInfo* getEncryptInfo(EncryptInfo& out) const;
  // What /P allows (read by the revision's rules); with ownerOverride, everything for the
  // owner.
  bool isPrintingAllowed(bool ownerOverride) const;
  bool isPrintingAllowedHighRepresentation(bool ownerOverride) const;
  bool isChangingDocumentAllowed(bool ownerOverride) const;
  bool isDocumentAssemblyAllowed(bool ownerOverride) const;
  bool isContentCopyingAllowed(bool ownerOverride) const;
  bool isCorrectCopyingAccessibilityAllowed(bool ownerOverride) const;
  bool isPageExtractionAllowed(bool ownerOverride) const;
  bool isCommentingAllowed(bool ownerOverride) const;
  bool isCreationTemplatePagesAllowed(bool ownerOverride) const;
  bool isFillingFormFieldAllowed(bool ownerOverride) const;
  bool isSignatureAllowed(bool ownerOverride) const;
  std::string getPDFHeader() const;
  PDFVersion getPDFVersion() const;
  // Whether the file was read as linearized (it stays so once fast access has ended).
  bool isLinearizedPDF() const;
  // Any time: 0 before the cross-reference data are read.
  int getObjectCount() const;

  // Pages (after begin; while a password is needed they throw 3). Numbers start at 1.
  int getPageCount() const;
  QXPtr<QXPDFPage> getPage(int number) const;
  // The page after the page (the first for null); null after the last.
  QXPtr<QXPDFPage> getNextPage(const QXPDFPage* page) const;
  // The number of the page whose dictionary is the object; 0 when none is.
  int getPageNumber(unsigned int objectNumber) const;
  bool getMediaBox(int page, QXPDFRect& out) const;
  bool getCropBox(int page, QXPDFRect& out) const;
  bool getBleedBox(int page, QXPDFRect& out) const;
  bool getTrimBox(int page, QXPDFRect& out) const;
  bool getArtBox(int page, QXPDFRect& out) const;
  int getRotate(int page) const;

  // The catalog's /ViewerPreferences; null when there are none or they cannot be read.
  QXPtr<QXPDFViewerPreferences> getViewerPreferences() const;
  // The catalog's /Lang (default when absent), /PageLayout and /PageMode (empty when absent
  // or unreadable), and the trailer's /Info (null without one).
  QXCommonNS::QXLang getLanguage() const;
  QXPDFName getPageLayout() const;
  QXPDFName getPageMode() const;
  QXPtr<QXPDFDocumentInfo> getDocumentInfo() const;
  // The raw destination value of the name (/Names /Dests, else the catalog's /Dests).
  QXPtr<QXPDFObject> getNamedDestination(const UnicodeString& name) const;
  // The catalog's /OCProperties dictionary; null when absent or of another kind.
  QXPtr<QXPDFObject> getOCProperties() const;
  // Interactive features: the open action (a GoTo action for a bare destination), the
  // outline and the form (each made afresh; null without /Outlines or /AcroForm), and a
  // destination found by name (null and warned 1119 when there is none; any destination
  // that is not named is handed back as it is).
  QXPtr<QXPDFAction> getOpenAction() const;
  QXPtr<QXPDFDocumentOutline> getDocumentOutline() const;
  QXPtr<QXPDFAcroForm> getAcroForm() const;
  QXPtr<QXPDFDestination> resolveNamedDestination(const UnicodeString& name) const;
  QXPtr<QXPDFDestination> resolveNamedDestination(QXPDFDestination* destination) const;

  // Raw lookups over objects of this document, references resolved through the main
  // context; null when the object is of the wrong kind or has no such entry. They need no
  // finished opening; structural faults are warned and give null.
  QXPtr<QXPDFObject> lookupDictionary(const QXPDFObject* dictionary, QXPDFName key) const;
  QXPtr<QXPDFObject> lookupDictionary(const QXPDFObject* dictionary, const QXCommonNS::QXName& key) const;
  // The index-th entry in the dictionary's order; the key as a name, or as 8-bit text in
  // the default code page (unless raw, its #XX escapes decoded and UTF-8 recoded).
  QXPtr<QXPDFObject> lookupDictionaryAt(const QXPDFObject* dictionary, int index) const;
  QXPtr<QXPDFObject> lookupDictionaryAt(const QXPDFObject* dictionary, int index, QXCommonNS::QXName& key) const;
  QXPtr<QXPDFObject> lookupDictionaryAt(const QXPDFObject* dictionary, int index, std::string& key, bool raw) const;
  QXPtr<QXPDFObject> lookupArray(const QXPDFObject* array, int index) const;

  // The attached file of that name in the /EmbeddedFiles tree (empty when there is none);
  // throws 8 when /Names has no such tree, 3 while the embedded files' own password is
  // needed.
  QXPDFEmbededFileStream getEmbeddedFile(const UnicodeString& name) const;

  // The font of a font dictionary (read once per dictionary and kept by the document);
  // null for other objects and for fonts that cannot be read.
  QXPtr<QXPDFFont> getFont(const QXPDFObject* fontDictionary);
  // The tiling pattern of a pattern stream; null for another object or pattern kind.
  QXPtr<QXPDFPatternTiling> getTillingPattern(QXPDFObject* patternStream);

  // The implementation, for the library's own readers.
  QXPDFImpl* getImpl() const { return impl_; }

private:
  // The answer from the permission bits for revisions above 2, and for 2 or less.
  bool allowed(bool ownerOverride, unsigned int modern, bool allOfModern, unsigned int old) const;
  QXPDFImpl* impl_;
};

}  // namespace QXPDFNS
