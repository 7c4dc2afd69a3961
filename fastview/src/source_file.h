// The source file and the blocks read from it once: structure, encryption,
// information, catalog, page tree, viewer settings, outlines and an existing
// linearization.
#pragma once
#include <array>
#include <sstream>
#include <cstdint>
#include <fstream>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "blocks.h"
#include "fastview/linearizer_types.h"
#include "memstream/memstream.h"
#include "pdfsecurity/handler.h"

namespace fpbase {
class Clock;
}

namespace PDF_Linearizer {

using MemStream = memstream::QXMemStream;
std::unique_ptr<MemStream> NewMemStream(size_t sizeHint);
// Takes the object of a type 2 entry out of its object stream and wraps it
// (header, text, endobj) in an in-memory stream at position 0; null when it
// cannot be had (the source stream's error state is then cleared).
std::unique_ptr<MemStream> WrapObjectFromStream(CObj& block, const XrefEntry& entry);

// ---- Encryption dictionary --------------------------------------------------------

class CEncrypt : public CObj {
public:
  CEncrypt() = default;
  bool ReadBody(std::istream& in) override;
  // Reads /O, /U ... bytes into a field.
  bool ReadKeyString(std::istream& in, uint8_t* field, size_t width);
  bool AllowsCrypt() const { return encryptState > 0 && keyLength > 0; }
  int32_t CryptMethod() const;

  uint8_t ownerKey[129] = {};
  uint8_t userKey[129] = {};
  int32_t permissions = -1;
  int32_t keyLength = 0;
  int32_t revision = 0;
  int32_t version = 0;
  uint8_t fileId[256] = {};
  int32_t fileIdLength = 16;
  bool encryptMetadata = true;
  bool embeddedFilesOnly = false;
  int32_t encryptState = 0;
  bool hasOwnerPassword = false;
  bool hasUserPassword = false;
  uint8_t fileKey[256] = {};
  char ownerPassword[kPasswordField] = {};
  char userPassword[kPasswordField] = {};
  int32_t optionWord = 0;
  uint8_t ownerKeyE[32] = {};
  uint8_t userKeyE[32] = {};
  uint8_t perms[16] = {};
  std::string encryptVersionText = "%PDF-1.3";
  std::string cryptFilterMethod;
  bool useAes = false;
  std::string userPasswordText;
  std::string ownerPasswordText;
  std::string passwordText;
  int32_t errorWord = 0;
};

// Decrypts an object's string or stream bytes with the source's key; false
// when they do not decrypt (they are then unchanged).
bool DecryptForSource(CSourFile& src, uint32_t num, uint32_t gen, std::string& data);

class CAcroForm : public CObj {
public:
  CAcroForm() : CObj({}, kBlockIndirect) {}
  bool ReadBody(std::istream& in) override;
};

}  // namespace PDF_Linearizer

namespace pcrypt {
// The source's encryption record to the security handler's state and back.
void copyHandlerStateOut(const PDF_Linearizer::CEncrypt& record, HandlerState& state);
void copyHandlerStateIn(PDF_Linearizer::CEncrypt& record, const HandlerState& state);
void copyOptionsOut(const PDF_Linearizer::CEncrypt& record, PasswordOptions& options);
void copyOptionsIn(PDF_Linearizer::CEncrypt& record, const PasswordOptions& options);
}  // namespace pcrypt

namespace PDF_Linearizer {

// ---- Document information ---------------------------------------------------------

class CInfo : public CObj {
public:
  CInfo();
  bool ReadBody(std::istream& in) override;
  bool ReadTextValue(std::istream& in, std::string& field);
  void GetInfoDic(PdfInfoDic& dic) const;
  void SetFromInfoDic(PdfInfoDic& dic);
  static PdfDateTD ParseDate(const std::string& text);
  void Assign(const CInfo& other);

  std::string Title, Author, Subject, Keywords, Creator, Producer, Trapped, CreationDate, ModDate,
      GTS_PDFXVersion, GTS_PDFXConformance;
  bool filled = false;
  PdfInfoDic infoDic;
  bool furtherFlag = false;
};

// The current local time as a PDF date; the clock is the system's when null.
void MakeNowDate(std::string& out, const fpbase::Clock* clock = nullptr);
// The clock MakeNowDate uses by default (tests set a fixed one; null restores the system's).
void SetInfoClock(const fpbase::Clock* clock);

// ---- File structure ----------------------------------------------------------------

struct XrefSubsection {
  uint32_t first = 0;
  uint32_t count = 0;
  uint32_t word = 0;
};

class CFileInfo : public CObj {
public:
  CFileInfo() = default;
  bool ReadBody(std::istream& in) override;
  bool FindStartXref(std::istream& in);
  bool ReadXrefTable(std::istream& in);
  int64_t ReadTrailer(std::istream& in);
  bool ReadXrefStream(std::istream& in, int64_t& number);
  const XrefEntry* FindXref(uint32_t num, uint32_t gen) const;
  void Insert(const XrefEntry& e);

  std::map<RefKey, XrefEntry> index;
  CEncrypt encrypt;
  uint32_t encryptNum = 0, encryptGen = 0;
  CSourFile* owner = nullptr;
  uint32_t size = 0;
  uint32_t rootNum = 0, rootGen = 0;
  std::string firstIdRaw, secondIdRaw;
  // The trailer's /ID was no array of two strings (and was not kept).
  bool fileIdInvalid = false;
  bool passwordAccepted = false;
  PassWordTypeOU passwordState = PWOU_NOT_ENCRYPTED;
  uint8_t firstId[256] = {};
  uint8_t secondId[256] = {};
  int32_t firstIdLength = 0, secondIdLength = 0;
  CInfo info;
  CInfo infoAsRead;
  std::vector<ObjRef> infoRefs;

  // Sections already read, by offset, so that a /Prev loop ends.
  std::set<int64_t> visitedSections;
  bool infoSeen = false;  // the newest /Info of the chain is kept
  bool encryptSeen = false;
  bool sizeSeen = false;
  bool rootSeen = false;
  int64_t xrefStmOffset = -1;  // /XRefStm of the trailer just read
  bool prevUnreadable = false;  // a trailer's /Prev is no number

private:
  bool ReadFileId(std::istream& in, bool inTrailer);
  bool ReadIdString(std::istream& in, uint8_t* buffer, int32_t& length, std::string& raw);
  bool ReadTrailerRef(std::istream& in, uint32_t& num, uint32_t& gen);
  bool FinishRead(std::istream& in);
  // The sections of the /Prev chain from startxref on; false where one fails.
  bool ReadSections(std::istream& in);
  // Whether every entry in use finds its own object header at its offset.
  bool EntriesFindTheirObjects(std::istream& in);
  // The index rebuilt from the object headers found in the file (the last of
  // a number wins), the trailer values from the last trailer or
  // cross-reference stream; false when that gives no root.
  bool RebuildByScan(std::istream& in);
  // Entries whose object is the null object are dropped: readers take a
  // reference to one for null, and count it in no hint table.
  void DropNullObjects(std::istream& in);
};

// ---- Viewer settings, open action, page mode and layout ----------------------------------

struct OpenActionRecord {
  int32_t pageIndex = 0;
  uint32_t pageRefNum = 0, pageRefGen = 0, pageRefFlags = 0;
  int32_t fitType = 2;
  float value1 = 0, value2 = 0, value3 = 0, value4 = 0;
};

class CViewPrefer : public CObj {
public:
  CViewPrefer(ViewPreference* record, const ObjRef& ref) : CObj(ref, kBlockIndirect), prefs(record) {}
  bool ReadBody(std::istream& in) override;
  bool ReadDictionary(std::istream& in);
  ViewPreference* prefs;
  std::vector<int32_t>* rangeStore = nullptr;  // owns the page ranges it reads
};

// Seeks a block that reads from the start of its object: its entry's position
// in the file, or the start of the in-memory text of an object-stream object.
// False when the cross-reference has no entry for it or a free one.
bool SeekToObjectStart(CObj& block, std::istream& in);

class COpenAction : public CObj {
public:
  COpenAction(int32_t page, const ObjRef& ref) : CObj(ref, kBlockIndirect) { action.pageIndex = page; }
  bool ReadBody(std::istream& in) override;
  bool ReadDestination(std::istream& in);
  OpenActionRecord action;
};

class CPageMode : public CObj {
public:
  CPageMode(const std::string& v, const ObjRef& ref) : CObj(ref, kBlockIndirect), value(v) {}
  bool ReadBody(std::istream& in) override;
  bool ReadValue(std::istream& in);
  std::string value;
};

class CPageLayout : public CPageMode {
public:
  using CPageMode::CPageMode;
};

// ---- Outlines, actions and the URI dictionary ------------------------------------------

class COutlines : public CObj {
public:
  COutlines() : CObj({}, kBlockIndirect) {}
  bool ReadBody(std::istream& in) override;
  // The root given as a direct dictionary of the catalog, at the stream position.
  bool ReadDirect(std::istream& in);
  int32_t outlineCount = 0;
  ObjRef firstRef, lastRef;
  bool direct = false;
  std::string directText;  // the dictionary as it stands in the catalog
  // The output writes a direct root as an object of its own; this number
  // (past the file's) stands for it until then.
  uint32_t directNumber = 0;
};

class COutline : public CObj {
public:
  COutline(const ObjRef& ref) : CObj(ref, kBlockIndirect) {}
  bool ReadBody(std::istream& in) override;
  bool CollectReachable(std::istream& in, std::list<ObjRef>& work);
  bool CollectReferencesOf(CSourFile& src, std::istream& in, std::list<ObjRef>& work);
  ObjRef prevRef, nextRef, firstRef, lastRef;
};

class CAction : public CObj {
public:
  CAction(const ObjRef& ref, bool dest) : CObj(ref, kBlockIndirect), isDest(dest) {}
  bool ReadBody(std::istream& in) override;
  bool isDest;
};

class CURIAction : public CObj {
public:
  CURIAction() : CObj({}, kBlockIndirect) {}
  bool ReadBody(std::istream& in) override;
  bool ReadDictionary(std::istream& in);
  std::string baseText;
  int32_t baseIsHex = 0;
};

// ---- Catalog and page tree ------------------------------------------------------------

class CCatalog : public CObj {
public:
  CCatalog() : CObj({}, kBlockIndirect) {}
  bool ReadBody(std::istream& in) override;
  void ResolveOpenActionPage();

  uint32_t pagesNum = 0, pagesGen = 0;
  COutlines outlines;
  CAcroForm acroForm;
  CURIAction uri;
  bool uriIsRef = false;
  ViewPreference viewPrefs;
  bool useOutlines = false;
  std::string pageMode;
  std::string pageLayout;
  OpenActionRecord openAction;
  std::vector<int32_t> pageRangeStore;  // owns viewPrefs.printPageRanges
};

class CPages : public CObj {
public:
  CPages(const ObjRef& ref = {}) : CObj(ref, kBlockIndirect) {}
  bool ReadBody(std::istream& in) override;
  bool ReadPageAttributes(std::istream& in);

  std::vector<ObjRef> kids;
  std::string typeName;
  int32_t count = 0;
  std::list<ObjRef> grouped;
  float mediaBox[4] = {0, 0, 0, 0};
  float cropBox[4] = {0, 0, 0, 0};
  CObjRef resourcesRef;
  std::string resourcesText;
  int32_t rotate = 0;
  bool mediaBoxSet = false, cropBoxSet = false, rotateSet = false;
  // The object's own entry was passed over (the inherited box or none stays).
  bool mediaBoxPassedOver = false, cropBoxPassedOver = false;
  bool kidsSet = false;  // the node has a /Kids entry
  bool isDictionary = false;  // the object read is a dictionary
  bool isStream = false;  // readers see no entry of a stream's dictionary here
  int32_t resourcesLength = 0;
};

bool ReadRectangle(float* rect, std::istream& in, CSourFile* source, int depth = 0);

// ---- Existing linearization ---------------------------------------------------------------

struct LinearizationParams {
  float linearized = 0;
  int32_t L = 0, H[4] = {0, 0, 0, 0}, O = 0, E = 0, N = 0, T = 0, P = 0;
  bool fourNumbers = false;
};

class CLPD : public CObj {
public:
  bool ReadBody(std::istream& in) override;
  bool IsValid() const { return valid; }
  LinearizationParams params;
  bool valid = false;
};

class CHintStream : public CObj {
public:
  void SetParameters(const std::string& version, const LinearizationParams& p);
  bool ReadBody(std::istream& in) override;
  bool IsValid() const { return valid; }

  std::string versionText;
  float version = 0;
  int32_t length = 0;
  int32_t S = 0, T = 0, O = 0, A = 0, E = 0, V = 0, I = 0, C = 0, L = 0, R = 0, B = 0;
  LinearizationParams params;
  bool valid = false;
  std::string decoded;
};

// ---- The source file ----------------------------------------------------------------------

struct PageData {
  int32_t pageNumber = 0;
  float mediaBox[4] = {0, 0, 0, 0};
  bool mediaBoxSet = false;
  float cropBox[4] = {0, 0, 0, 0};
  bool cropBoxSet = false;
  int32_t rotate = 0;
  bool rotateSet = false;
  // The page's own /MediaBox or /CropBox was passed over: the output writes the box in force.
  bool mediaBoxPassedOver = false, cropBoxPassedOver = false;
};

// A further listing of a page in the page tree: written as a page object of
// its own, read from the bytes of the page it repeats.
struct PageCopy {
  RefKey of;       // the page listed again
  RefKey parent;   // the node whose /Kids lists it
  uint32_t kid = 0;  // its place in that /Kids array
};

// Read codes of ReadDocument.
enum : int32_t {
  kReadNotPdf = 1000,
  kReadStreamBad = 1005,
  kReadNotLinearized = 1007,
  kReadLinearized = 1008,
  kReadBadVersion = 1009,
  kReadPasswordRefused = 3002,
  kReadNoKeyLength = 8000,
};

class CSourFile : public std::istream {
public:
  explicit CSourFile(const std::string& path);
  explicit CSourFile(std::istream& stream);
  ~CSourFile() override;
  CSourFile(const CSourFile&) = delete;
  CSourFile& operator=(const CSourFile&) = delete;

  int32_t ReadDocument(bool readLinearization);
  bool ReadWord(char* buffer, int count);
  bool ReadLine(std::string& line);
  void KeepHeaderPrefix(const std::string& text, const std::string& header);
  int32_t PageIndexOf(const RefKey& ref) const;
  // The object whose bytes an object number stands for: itself, or for a
  // page copy the page it repeats.
  RefKey StoredKey(const RefKey& ref) const;
  // The copy that the parent's /Kids lists at that place; 0 when none.
  uint32_t PageCopyIn(const RefKey& parent, uint32_t kid) const;
  bool IsPage(const RefKey& ref) const { return pageMap.count(ref) != 0; }
  bool CollectOutlines();
  bool CollectOutlineItem(const ObjRef& ref);
  const XrefEntry* FindXref(uint32_t num, uint32_t gen) const { return fileInfo.FindXref(num, gen); }
  // Keeps a wrapped in-memory text under the object number; an entry already there stays.
  static void Keep(std::map<uint32_t, std::unique_ptr<MemStream>>& map, uint32_t num,
                   std::unique_ptr<MemStream> text);

  std::string path;
  std::string passwordText;  // handed to the security handler
  int32_t linearizedState = kReadNotLinearized;
  CCatalog catalog;
  std::vector<ObjRef> outlineObjects;
  std::set<RefKey> walkedItems;
  CFileInfo fileInfo;
  std::set<RefKey> collectedObjects;
  std::string versionText;
  std::string headerComment;
  std::vector<ObjRef> pageList;
  std::map<RefKey, PageData> pageMap;
  std::map<uint32_t, PageCopy> pageCopies;  // by the copy's number (generation 0)
  std::set<RefKey> leafNodes;  // pages marked /Pages (without /Kids)
  // Pages written as streams: readers take each for a blank page of no entries.
  std::set<RefKey> streamPages;
  int32_t headerOffset = 0;
  std::map<uint32_t, std::unique_ptr<MemStream>> keptObjectTexts;
  std::map<uint32_t, std::unique_ptr<MemStream>> keptInfoTexts;
  std::string headerPrefix;
  bool xrefStreamSeen = false;
  LinearizationParams linearizationParams;
  CHintStream hintStream;
  CLPD linearizationDict;

  // Bounds of the walks over untrusted structure.
  static constexpr size_t kMaxPageTreeNodes = 1u << 20;
  static constexpr int kMaxOutlineDepth = 10000;

private:
  std::stringbuf file_;  // the whole file, when opened by path
};

}  // namespace PDF_Linearizer
