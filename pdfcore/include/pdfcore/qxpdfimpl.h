// The document behind QXPDF: its input, state, reading context, cross-reference data,
// catalog and security state, and the opening sequence from begin to the catalog.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "corelib/qxlang.h"
#include "corelib/qxlock.h"
#include "corelib/qxuri.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdfvalues.h"
#include "pdfcore/qxpdfxref.h"

namespace pcrypt {
struct HandlerState;
}

namespace QXPDFNS {

// One crypt filter of /CF in use.
struct QXPDFCryptFilter {
  QXPDFName method = QXPDFName(QXPDFN_None);
  QXPDFName authEvent = QXPDFName(QXPDFN_DocOpen);
  int32_t keyLength = 0;  // bytes; 0: the file key's
  std::vector<std::string> recipients;
};

class QXPDFImpl : public QXPDFReporter, public QXPDFDecryptor {
public:
  // State bits (the reporter's flag word; strict checking 0x2000 and warnings off 0x4000
  // are the reporter's own).
  static constexpr uint32_t OWNS_INPUT = 0x1;
  static constexpr uint32_t HAS_INPUT = 0x2;
  static constexpr uint32_t BEGUN = 0x4;
  static constexpr uint32_t OPENED = 0x8;
  static constexpr uint32_t CATALOG_EXTRAS = 0x10;
  static constexpr uint32_t ENCRYPTED = 0x20;
  static constexpr uint32_t USER_PASSWORD = 0x200;
  static constexpr uint32_t OWNER_PASSWORD = 0x400;
  static constexpr uint32_t OWNER_RIGHTS = 0x800;
  static constexpr uint32_t LINEARIZED_ACCESS = 0x1000;

  QXPDFImpl(QXPDFErrorListener listener, void* userData);
  virtual ~QXPDFImpl();
  QXPDFImpl(const QXPDFImpl&) = delete;
  QXPDFImpl& operator=(const QXPDFImpl&) = delete;

  // The three ways in; each ends in open.
  int32_t beginUri(const QXCommonNS::QXUri& uri, const UnicodeString& password);
  int32_t beginStream(std::istream& stream, bool useDirectly, int32_t length, const UnicodeString& password);
  virtual int32_t open(int32_t length, const UnicodeString& password);
  // Reads the catalog once the password is settled; 0 at once when already opened.
  virtual int32_t finishOpen();
  // "1.4" and the like; 0 or the error reported.
  int32_t parseVersion(const char* text, bool fromCatalog = false);

  // The facade's state checks: 6 once begun, 7 before, 3 while a password is needed.
  void checkNotBegun();
  void checkBegun();
  void checkPassword();

  int32_t setPassword(const UnicodeString& password);
  int32_t setOwnerPassword(const UnicodeString& password);
  bool hasState(uint32_t bits) const { return (getStateFlags() & bits) == bits; }
  bool hasUserPassword() const { return hasState(USER_PASSWORD); }
  bool hasOwnerPassword() const { return hasState(OWNER_PASSWORD); }
  bool isEncrypted() const { return hasState(ENCRYPTED); }
  bool isOwner() const { return hasState(OWNER_RIGHTS); }

  QXCommonNS::QXLock& getDocumentLock() { return documentLock_; }
  const std::string& getHeader() const { return header_; }
  int32_t getVersion() const { return version_; }
  int32_t getObjectCount() const { return xref_ ? xref_->getObjectCount() : 0; }
  const QXPDF::EncryptInfo& getEncryptInfo() const { return encryptInfo_; }
  const QXPDFCryptFilter& getStreamFilter() const { return filters_[0]; }
  const QXPDFCryptFilter& getStringFilter() const { return filters_[1]; }
  const QXPDFCryptFilter& getEmbeddedFileFilter() const { return filters_[2]; }
  bool isOnlyEmbeddedFilesEncrypted() const { return onlyEmbeddedFiles_; }
  const QXPDFFileIdentifier& getFileIdentifier() const { return fileId_; }

  // Null before begin.
  QXPDFPageImpl* getMainContext() const { return context_.get(); }
  QXPDFXrefReader* getXref() const { return xref_.get(); }
  QXPtr<QXPDFObjectDictionary> getTrailer() const { return xref_ ? xref_->getTrailer() : nullptr; }
  QXPtr<QXPDFObjectDictionary> getCatalog() const { return catalog_; }
  QXPtr<QXPDFObjectDictionary> getInfo() const { return info_; }
  QXPtr<QXPDFObjectDictionary> getPageLabels() const { return pageLabels_; }
  QXPtr<QXPDFObjectDictionary> getNames() const { return names_; }
  QXPtr<QXPDFObjectDictionary> getEncryptDictionary() const { return encrypt_; }

  // The catalog's and the Info dictionary's entries (empty when absent or of another kind).
  QXPtr<QXPDFDocumentInfo> getDocumentInfo();
  QXCommonNS::QXLang getLanguage();
  QXPDFName getPageLayout();
  QXPDFName getPageMode();

  // Device colour profiles set through the facade before begin (0 output RGB, 1 input
  // RGB, 2 input CMYK, 3 input gray).
  void setDeviceProfile(int which, std::istream* profile) { profiles_[which & 3] = profile; }
  std::istream* getDeviceProfile(int which) const { return profiles_[which & 3]; }

  // The parser's hooks.
  void decryptObject(QXPDFObjectImpl* object, const QXPDFObjectIdPair* id, bool quiet) override;
  bool encryptsMetadata() const override { return encryptInfo_.encryptMetadata; }
  bool decryptCryptFilter(QXPDFBuffer& data, QXPDFObjectImpl* params, uint32_t position) override;

private:
  void reset();
  int32_t readEncryption(const QXPtr<QXPDFObjectDictionary>& encrypt, const UnicodeString& password);
  void readStandardSecurity(const QXPDFObjectDictionary* e);
  void readPublicKeySecurity(const QXPDFObjectDictionary* e);
  void readCryptFilters(const QXPDFObjectDictionary* e);
  void readCryptFilter(const QXPDFObjectDictionary* e, QXPDFName name, QXPDFCryptFilter& filter, QXPDFNameEnum key);
  void resolveCatalogExtras();
  // The password checks over every form of the password; the file key of an accepted
  // check is kept.
  std::vector<std::string> passwordForms(const UnicodeString& password) const;
  bool ownerCheck(const std::vector<std::string>& forms);
  bool userCheck(const std::vector<std::string>& forms, bool keepKey = true);
  void keyAccepted();
  int32_t report220(QXPDFNameEnum key);

  QXCommonNS::QXLock documentLock_;
  QXCommonNS::QXUri uri_;
  std::istream* input_ = nullptr;
  std::unique_ptr<std::istream> ownedInput_;
  std::unique_ptr<QXPDFPageImpl> context_;
  std::unique_ptr<QXPDFXrefReader> xref_;
  std::string header_;
  int32_t version_ = 0;
  QXPtr<QXPDFObjectDictionary> catalog_, info_, pageLabels_, names_, encrypt_;
  // Security state.
  QXPDFFileIdentifier fileId_;
  QXPDF::EncryptInfo encryptInfo_;
  QXPDFCryptFilter filters_[3];     // /StmF, /StrF, /EFF
  QXPDFName filterNames_[3];
  std::vector<std::string> recipients_;
  bool onlyEmbeddedFiles_ = false;
  bool embeddedFilePasswordPending_ = false;
  bool recipientsPerFilter_ = false;
  uint32_t encryptObjectNumber_ = 0;  // the /Encrypt dictionary's own number, never decrypted
  std::unique_ptr<pcrypt::HandlerState> handler_;
  bool keyReady_ = false;
  bool permsChecked_ = false;
  std::istream* profiles_[4] = {nullptr, nullptr, nullptr, nullptr};
};

}  // namespace QXPDFNS
