// The document behind QXPDF: its input, state, reading context, cross-reference data,
// catalog and security state, and the opening sequence from begin to the catalog.
#pragma once
#include <cstdint>
#include <deque>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "corelib/qxlang.h"
#include "corelib/qxlock.h"
#include "corelib/qxuri.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdffontcache.h"
#include "pdfcore/qxpdfnametree.h"
#include "pdfcore/qxpdfviewerprefs.h"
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

class QXPDFPage;
class QXPDFOperatorXObjectImageImpl;
class QXPDFDocumentOutline;
class QXPDFOutlineItem;
class QXPDFAcroForm;
class QXPDFAction;
class QXPDFDestination;
struct QXPDFColourCaches;
class QXPDFColorProfileHandle;
class QXPDFDeviceColorProfile;

class QXPDFImpl : public QXPDFReporter, public QXPDFDecryptor {
public:
  class PageTreeNode;
  class PageTreeNodePage;
  class PageTreeNodePages;
  // A page found in the tree: its leaf, its dictionary and its number.
  struct PageRef {
    QXPtr<PageTreeNodePage> node;
    QXPtr<QXPDFObjectDictionary> dictionary;
    int32_t number = 0;
  };
  // A page tree deeper than this is cut below it: kids more levels below the root are read
  // as absent.
  static constexpr int MAX_PAGE_TREE_DEPTH = 1024;
  // The kids read under nodes that stand in the tree more than once, in all.
  static constexpr int64_t MAX_SHARED_PAGE_TREE_KIDS = int64_t(1) << 20;
  // The same for name trees.
  static constexpr int MAX_NAME_TREE_DEPTH = 256;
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

  // What the linearization dictionary and the primary hint stream say.
  struct LinearizationInfo {
    int32_t version = 0;            // /Linearized
    int32_t fileLength = 0;         // /L
    int32_t hintOffset = 0;         // /H
    int32_t hintLength = 0;
    int32_t overflowOffset = 0;
    int32_t overflowLength = 0;
    int32_t firstPageObject = 0;    // /O
    int32_t firstPageEnd = 0;       // /E
    int32_t firstPageNumber = 1;    // /P + 1
    int32_t pageCount = 0;          // /N
    int32_t mainTableOffset = 0;    // /T
    int32_t nextSection = 0;        // the first-page section's /Prev
    int32_t dictionaryObject = 0;
    int32_t hintStreamObject = 0;
    QXPtr<QXPDFBuffer> hintData;    // the decoded primary hint stream
  };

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
  // Under the document lock.
  QXPDFFontCache& getFontCache() { return fontCache_; }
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
  // Null when the catalog has no /ViewerPreferences dictionary; read afresh each time.
  QXPtr<QXPDFViewerPreferences> readViewerPreferences();

  // Linearized files. The offset of the first-page cross-reference section when the file
  // is linearized (input length -1: never), else 0; negative past 2 GB.
  int32_t checkLinearized(int32_t length, int32_t headerOffset);
  // The page offset hint table's start; false (the record dropped) when unreadable.
  bool readHintStream();
  // Reads the rest of the cross-reference chain; fast access ends, the record stays.
  void readRemainingXref();
  bool isLinearized() const { return linearization_ != nullptr; }
  const LinearizationInfo* getLinearizationInfo() const { return linearization_.get(); }
  // Feature 1 on and the first page reachable through the linearization data.
  bool isFastAccess() const;
  // Ends fast access before a walk of the page tree: the rest of the chain, the root.
  void completeDocument();
  // Field index (from 1) of the bit fields of the width, most significant bit first; false
  // when the field lies past the data.
  static bool readHintBits(const uint8_t* data, int64_t length, int width, int64_t index, uint32_t& out);
  // The page after the page (the first for null): through the hint table during fast
  // access, else by number.
  QXPtr<QXPDFPage> getNextPage(const QXPDFPage* current);

  // The page tree, read whole at opening (loadPageTree). A /Pages dictionary met a second
  // time (a cycle or a shared node) is read as absent.
  void buildPageTreeRoot();
  QXPtr<PageTreeNodePages> getPageTreeRoot() const { return pageTreeRoot_; }
  int32_t getPageCount() const;
  bool findPage(PageRef& out, int32_t number, PageTreeNodePages* from);
  int32_t findPageNumber(uint32_t objectNumber, PageTreeNodePages* from);
  // A facade of the page (empty when there is no such page).
  QXPtr<QXPDFPage> getPage(int32_t number);
  int32_t getPageNumber(uint32_t objectNumber);
  // How many /Kids arrays have been read.
  int32_t getLoadedNodeCount() const { return loadedNodes_; }
  // A new reading context over the document's input, as the main one reads.
  QXPDFPageImpl* createPageContext();
  // The parents of a leaf, nearest first, for inherited attributes.
  static QXPDFParentChain parentChain(const PageTreeNode* node);
  // A page's box with its defaults (key MediaBox, CropBox, BleedBox, TrimBox or ArtBox),
  // its rotation (0 when it cannot be had) and user unit (1 when it cannot be had).
  static bool readBox(QXPDFPageImpl& context, QXPDFObjectDictionary* page, const QXPDFParentChain& parents,
                      QXPDFNameEnum key, QXPDFRect& out);
  static int32_t readRotate(QXPDFPageImpl& context, QXPDFObjectDictionary* page, const QXPDFParentChain& parents);
  static float readUserUnit(QXPDFPageImpl& context, QXPDFObjectDictionary* page, const QXPDFParentChain& parents);
  // The document-level variants: false (rotation 0) when there is no such page.
  bool getPageBox(int32_t number, QXPDFNameEnum key, QXPDFRect& out);
  int32_t getPageRotate(int32_t number);

  // Name trees. Walks and builds keep the nodes on their path and stop below
  // MAX_NAME_TREE_DEPTH levels; a node met again on the path is read as absent.
  // The key in the form a string object made from the text stores it.
  static std::string canonicalKey(const UnicodeString& text);
  QXPDFObjectPtr lookupNameTree(const QXPDFObjectDictionary* node, const std::string& key);
  QXPDFObjectPtr lookupNameTree(const QXPDFObjectDictionary* node, const UnicodeString& key);
  // The raw value of a named destination: from the /Names /Dests tree (an array or a
  // dictionary), else from the catalog's /Dests dictionary; empty when not found.
  QXPDFObjectPtr getNamedDestinationValue(const UnicodeString& name);
  // Never null; cached for the document when the catalog has /Names.
  QXPtr<QXPDFNameTreeMap> getNameTreeMap(QXPDFName category);
  QXPtr<QXPDFNameTree> buildNameTree(const QXPDFObjectDictionary* node, std::map<UnicodeString, QXPDFObjectImpl*>& index);
  // Thrown 3 while the embedded files' password is pending; empty when not found.
  QXPDFEmbededFileStream getEmbeddedFile(const UnicodeString& name);

  // Interactive features of the catalog: the outline (made afresh each time, null without
  // /Outlines), the form (null without /AcroForm), the open action, and a destination
  // looked up by name (warned 1119 when there is none).
  QXPtr<QXPDFDocumentOutline> readDocumentOutline();
  QXPtr<QXPDFAcroForm> readAcroForm();
  QXPtr<QXPDFAction> readOpenAction();
  QXPtr<QXPDFDestination> resolveNamedDestination(const UnicodeString& name);
  QXPtr<QXPDFDestination> resolveNamedDestination(QXPDFDestination* destination);
  // A catalog entry, resolved through the main context; empty when absent.
  QXPDFObjectPtr getCatalogValue(QXPDFNameEnum key);
  // The data behind an object's result stream: an image's samples as an image file (with
  // its /Mask and /SMask when asked), built once and cached; any other stream decoded.
  // Image results are kept up to kKeptImageResultBytes together, the oldest let go first;
  // a larger one is kept only until the next image is asked for. A result stays valid at
  // least until then: take a reference to keep it longer.
  QXPDFBuffer* getResultStream(QXPDFObjectStream* stream, bool withMasks);
  static constexpr int64_t kKeptImageResultBytes = int64_t(64) << 20;
  // The same result handed over: a result too large to be cached is no longer kept here.
  QXPtr<QXPDFBuffer> takeResultStream(QXPDFObjectStream* stream, bool withMasks);

  // Device colour profiles set through the facade before begin (0 output RGB, 1 input
  // RGB, 2 input CMYK, 3 input gray), loaded at once; the streams stay the caller's.
  void setDeviceProfile(int which, std::istream* profile);
  std::istream* getDeviceProfile(int which) const { return profiles_[which & 3]; }
  // Functions, decoded colour data and profiles of the document.
  QXPDFColourCaches& getColourCaches();
  // The output device profile (null while none is loaded); the prepared device profile of
  // DeviceCMYK, DeviceGray or DeviceRGB, or null.
  QXPDFColorProfileHandle* getOutputColorProfileHandle();
  QXPDFDeviceColorProfile* getDeviceColorProfile(QXPDFNameEnum family);

  // The parser's hooks.
  void decryptObject(QXPDFObjectImpl* object, const QXPDFObjectIdPair* id, bool quiet) override;
  bool encryptsMetadata() const override { return encryptInfo_.encryptMetadata; }
  bool decryptCryptFilter(QXPDFBuffer& data, QXPDFObjectImpl* params, uint32_t position) override;

private:
  void reset();
  // Opening after the cross-reference chain (or the first-page section): /Encrypt.
  int32_t openedChain(const UnicodeString& password);
  int32_t readEncryption(const QXPtr<QXPDFObjectDictionary>& encrypt, const UnicodeString& password);
  void readStandardSecurity(const QXPDFObjectDictionary* e);
  void readPublicKeySecurity(const QXPDFObjectDictionary* e);
  void readCryptFilters(const QXPDFObjectDictionary* e);
  void readCryptFilter(const QXPDFObjectDictionary* e, QXPDFName name, QXPDFCryptFilter& filter, QXPDFNameEnum key);
  void resolveCatalogExtras();
  QXPtr<QXPDFPage> fastAccessPage(int32_t number, uint32_t objectNumber);
  // A walk of a name tree: the nodes above (`path`), and the nodes searched for the key or read
  // before, by the least depth they were met at: a node shared by several parents is walked
  // once (nodes shared at every level would be walked 2^depth times).
  struct NameTreeWalk {
    std::set<uint32_t> path;
    std::map<uint32_t, int> searched;
    std::map<uint32_t, std::pair<int, QXPtr<QXPDFNameTree>>> built;
  };
  QXPDFObjectPtr lookupNameTree(const QXPDFObjectDictionary* node, const std::string& key, NameTreeWalk& walk,
                                int depth);
  QXPtr<QXPDFNameTree> buildNameTree(const QXPDFObjectDictionary* node, std::map<UnicodeString, QXPDFObjectImpl*>& index,
                                     NameTreeWalk& walk, int depth);
  // /Limits: false when element 0 is no string (warned as the walks warn).
  bool readLimits(const QXPDFObjectArray* limits, std::string& low, std::string& high);
  // Creates every node below the root and numbers the pages found, at most `most` of them.
  void loadPageTree(int32_t most);
  // The password checks over every form of the password; the file key of an accepted
  // check is kept.
  std::vector<std::string> passwordForms(const UnicodeString& password) const;
  bool ownerCheck(const std::vector<std::string>& forms);
  // Whether the handler's key length lets the empty password or the given one in.
  bool keyFits(const std::vector<std::string>& empty, const UnicodeString& password);
  bool userCheck(const std::vector<std::string>& forms, bool keepKey = true);
  void keyAccepted();
  int32_t report220(QXPDFNameEnum key);

  QXCommonNS::QXLock documentLock_;
  QXCommonNS::QXUri uri_;
  std::istream* input_ = nullptr;
  std::unique_ptr<std::istream> ownedInput_;
  // A file's input is read through a window of its own (see windowInput).
  std::unique_ptr<std::streambuf> window_;
  std::unique_ptr<std::istream> windowStream_;
  void windowInput();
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
  std::once_flag colourOnce_;
  std::shared_ptr<QXPDFColourCaches> colourCaches_;
  std::unique_ptr<LinearizationInfo> linearization_;
  bool pageTreeDeferred_ = false;  // fast access left the root unbuilt
  QXCommonNS::QXLock pageTreeLock_;
  QXPtr<PageTreeNodePages> pageTreeRoot_;
  std::set<uint32_t> innerNodes_;  // object numbers of the /Pages dictionaries met in the tree
  int32_t loadedNodes_ = 0;
  // Image result streams by raw data and mask choice.
  struct ImageResult {
    QXPtr<QXPDFBuffer> raw;
    std::shared_ptr<QXPDFOperatorXObjectImageImpl> image;
    bool withMasks = false;
    int64_t bytes = 0;
  };
  using ImageResultKey = std::pair<const QXPDFBuffer*, bool>;
  QXCommonNS::QXLock imageResultsLock_;
  std::map<ImageResultKey, ImageResult> imageResults_;
  // The cached keys, oldest first, and the bytes of their results.
  std::deque<ImageResultKey> imageResultOrder_;
  int64_t imageResultBytes_ = 0;
  // The last result too large to be cached.
  ImageResult largeImageResult_;
  QXCommonNS::QXLock nameTreeLock_;
  std::map<int32_t, QXPtr<QXPDFNameTreeMap>> nameTrees_;
  QXPDFFontCache fontCache_;
};

class QXPDFImpl::PageTreeNode : public QXRCObject {
  QX_DECLARE_TYPE_INFO(PageTreeNode, QXRCObject, 0xe2d9dfffu)
public:
  PageTreeNode(QXPDFPageImpl* context, const QXPtr<QXPDFObjectDictionary>& dict, PageTreeNodePages* parent,
               int32_t index, int32_t firstPage, QXPDFNameEnum expectedType);
  virtual int32_t getPageCount() const = 0;
  const QXPtr<QXPDFObjectDictionary>& getDictionary() const { return dictionary_; }
  PageTreeNodePages* getParent() const { return parent_; }
  int32_t getIndex() const { return index_; }
  int32_t getFirstPage() const { return firstPage_; }
  int getDepth() const { return depth_; }

private:
  QXPtr<QXPDFObjectDictionary> dictionary_;
  PageTreeNodePages* parent_;
  int32_t index_;
  int32_t firstPage_;
  int depth_ = 0;
};

class QXPDFImpl::PageTreeNodePage : public QXPDFImpl::PageTreeNode {
  QX_DECLARE_TYPE_INFO(PageTreeNodePage, PageTreeNode, 0x0151ccefu)
public:
  PageTreeNodePage(QXPDFPageImpl* context, const QXPtr<QXPDFObjectDictionary>& dict, PageTreeNodePages* parent,
                   int32_t index, int32_t firstPage)
      : PageTreeNode(context, dict, parent, index, firstPage, QXPDFN_Page) {}
  int32_t getPageCount() const override { return 1; }
};

class QXPDFImpl::PageTreeNodePages : public QXPDFImpl::PageTreeNode {
  QX_DECLARE_TYPE_INFO(PageTreeNodePages, PageTreeNode, 0x4ab23311u)
public:
  PageTreeNodePages(QXPDFPageImpl* context, const QXPtr<QXPDFObjectDictionary>& dict, PageTreeNodePages* parent,
                    int32_t index, int32_t firstPage);
  // The pages found below the node (its /Count is not trusted).
  int32_t getPageCount() const override { return count_; }

private:
  friend class QXPDFImpl;
  static constexpr int64_t kNoCount = INT64_MIN;
  std::vector<QXPtr<PageTreeNode>> kids_;
  int32_t count_ = 0;
  int64_t declared_ = kNoCount;  // the /Count integer
};

}  // namespace QXPDFNS
