// The page re-use tool: reads an existing PDF, encrypted or not, and answers
// what the page import needs about the file and its pages.
#pragma once
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "filters/filter_types.h"
#include "pdfsecurity/handler.h"

// The writer's version index: 0 to 7 for PDF 1.0 to 1.7.
typedef int32_t PL_Version;

// Annotation subtypes copied with a page (a bit mask; 0 none, -1 all).
enum PDF_TOOL_AnnotsEnableE : int32_t {
  PDF_TOOL_ANNOTS_NONE = 0,
  PDF_TOOL_ANNOTS_LINK = 0x1,
  PDF_TOOL_ANNOTS_TEXT = 0x2,
  PDF_TOOL_ANNOTS_SOUND = 0x4,
  PDF_TOOL_ANNOTS_MOVIE = 0x8,
  PDF_TOOL_ANNOTS_STAMP = 0x10,
  PDF_TOOL_ANNOTS_LINE = 0x20,
  PDF_TOOL_ANNOTS_SQUARE = 0x40,
  PDF_TOOL_ANNOTS_CIRCLE = 0x80,
  PDF_TOOL_ANNOTS_STRIKEOUT = 0x100,
  PDF_TOOL_ANNOTS_HIGHLIGHT = 0x200,
  PDF_TOOL_ANNOTS_UNDERLINE = 0x400,
  PDF_TOOL_ANNOTS_INK = 0x800,
  PDF_TOOL_ANNOTS_FILEATTACHMENT = 0x1000,
  PDF_TOOL_ANNOTS_FREETEXT = 0x2000,
  PDF_TOOL_ANNOTS_POPUP = 0x4000,
  PDF_TOOL_ANNOTS_SQUIGGLY = 0x8000,
  PDF_TOOL_ANNOTS_POLYLINE = 0x10000,
  PDF_TOOL_ANNOTS_POLYGON = 0x20000,
  PDF_TOOL_ANNOTS_CARET = 0x40000,
  PDF_TOOL_ANNOTS_SCREEN = 0x80000,
  PDF_TOOL_ANNOTS_PRINTERMARK = 0x100000,
  PDF_TOOL_ANNOTS_TRAPNET = 0x200000,
  PDF_TOOL_ANNOTS_WATERMARK = 0x400000,
  PDF_TOOL_ANNOTS_3D = 0x800000,
  PDF_TOOL_ANNOTS_OTHER = 0x40000000,
  PDF_TOOL_ANNOTS_CUSTOM = static_cast<int32_t>(0x80000000u),
  PDF_TOOL_ANNOTS_ALL = -1,
};

// Form-field kinds copied with a page (a bit mask; 0 none, -1 all).
enum PDF_TOOL_AcroFormsEnableE : int32_t {
  PDF_TOOL_FORMS_NONE = 0,
  PDF_TOOL_FORMS_RADIO = 0x1,
  PDF_TOOL_FORMS_PUSHBUTTON = 0x2,
  PDF_TOOL_FORMS_CHECKBOX = 0x4,
  PDF_TOOL_FORMS_LISTBOX = 0x8,
  PDF_TOOL_FORMS_COMBOBOX = 0x10,
  PDF_TOOL_FORMS_TEXT = 0x20,
  PDF_TOOL_FORMS_SIGNATURE = 0x40,
  PDF_TOOL_FORMS_ALL = -1,
};

struct SFileInfo {
  int32_t pageNum = 0;
  int32_t permission = 0;
  bool noPassword = false;
  bool needPassword = false;
  char handlerText[256] = {};
};

namespace PDF_TOOL {

class CSourFile;
class CEncrypt;
class CDestFile;

enum PASSWORD_TYPE : int32_t {
  PASSWORD_FULL_ACCESS = 0,
  PASSWORD_ONE_OF_TWO = 3,
  PASSWORD_RESTRICTED = 4,
};

struct PgCmTD {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The identity of a source file: two files with equal keys are the same
// source. keyText is the SHA-256 digest of the file's bytes in hexadecimal.
struct CFileKey {
  std::string keyText;
  int32_t fileSize = 0;
  int32_t pageTotal = 0;
  int32_t hash = 0;  // the digest's first four bytes
  bool operator==(const CFileKey&) const = default;
  bool operator<(const CFileKey& o) const {
    return std::tie(keyText, fileSize, pageTotal, hash) <
           std::tie(o.keyText, o.fileSize, o.pageTotal, o.hash);
  }
};

struct DestTD {
  int32_t destPage = 0;
  int32_t destObjNo = 0;
  int32_t destGenNo = 0;
  int32_t destKind = 2;
  float destParams[4] = {0, 0, 0, 0};
};

using ObjectKey = std::pair<int32_t, int32_t>;
using Old2NewVector = std::vector<std::pair<ObjectKey, ObjectKey>>;

struct OutputIntentRecord;

// The numbering a document holds for a source file, shared by the tools that read the file
// into it: old (number, generation) -> new, as the tool that published it last had it. The
// same as its getOld2NewObjectVector, as a map (a number both known and new to the tool is
// the known one, which comes first in the vector and wins). Published and taken without
// copying, so that page after page costs what the page adds.
struct ObjectNumbering {
  std::map<ObjectKey, ObjectKey> pairs;
  uint64_t writer = 0;      // the serial of the tool that published it
  size_t writerChanges = 0;  // how many changes of its numbering that tool had then
};

class CPDFToolPage {
public:
  enum EBox : int32_t {
    MediaBox = 0,
    CropBox = 1,
    BleedBox = 2,
    TrimBox = 3,
    ArtBox = 4,
    VisibleBox = 5,  // the crop box clipped to the media box
  };

  // Opens the file for reading; nothing is read before init.
  CPDFToolPage(const char* path, const std::string& password);
  // Reads the caller's stream, which must outlive the tool.
  CPDFToolPage(std::istream& input, const std::string& password);
  virtual ~CPDFToolPage();
  CPDFToolPage(const CPDFToolPage&) = delete;
  CPDFToolPage& operator=(const CPDFToolPage&) = delete;

  int init();
  CSourFile& getSourceFile();

  // Security.
  PassWordTypeOU SetSourcePassword();
  PassWordTypeOU SetSourcePassword(const std::string& password);
  int getSecurity(PASSWORD_TYPE& type, int32_t& permissions);
  bool GetSourceFileInfo(SFileInfo& info);
  CFileKey getFileKey();
  int setEncryptKey(const unsigned char* key, int32_t length, int32_t type);

  // Document queries.
  int getPageCount();
  PL_Version getVersion();
  bool isMarked();
  uint16_t getOutputIntentsCount();
  std::string getOPIS(uint16_t index);
  std::string getOPIOutputConditionIdentifier(uint16_t index);
  std::string getOPIRegistryName(uint16_t index);
  std::string getOPIDestOutputProfile(uint16_t index);
  void getOPIInfo(uint16_t index, icu::UnicodeString& out);
  void getOPIOutputCondition(uint16_t index, icu::UnicodeString& out);

  // Page selection and geometry.
  int setPageNo(int32_t page);
  int getPageSize(float& width, float& height);
  int getPageSize(int32_t page, float& width, float& height, EBox box);
  int getPageSizeEx(float& x, float& y, float& width, float& height);
  int getPageRotate(int32_t& rotation);
  int getPageRotate(int32_t page, int32_t& rotation);
  int getPageBox(EBox box, float& x1, float& y1, float& x2, float& y2);
  int getPageBox(int32_t page, EBox box, float& x1, float& y1, float& x2, float& y2);
  int setBoxOption(EBox box);

  // Copy options.
  int setPageCm(const PgCmTD& cm);
  void setAnnotsEnable(PDF_TOOL_AnnotsEnableE enable);
  void setAnnotsCustomSubtype(const std::vector<std::string>& subtypes);
  void setAcroFormsEnable(PDF_TOOL_AcroFormsEnableE enable);
  void setCurPageObj(int32_t num, int32_t gen);
  void setObjStreamFlag(bool on);
  void setOld2NewObjectVector(const Old2NewVector& v);
  // As setOld2NewObjectVector(numbering's pairs) and getOld2NewObjectVector into it: the
  // numbering taken is merged at the next setStartObjNo. Taking back what this tool published,
  // unchanged since, costs the objects numbered since the last merge; publishing again, the
  // changes since (a numbering another tool also holds is copied first).
  void takeNumbering(const std::shared_ptr<ObjectNumbering>& numbering);
  void publishNumbering(std::shared_ptr<ObjectNumbering>& numbering);

  // Copying the selected page. setStartObjNo numbers every gathered object
  // from first on and fills copiedObjects; the getters hand out texts that
  // refer to those numbers (the pointer stays valid until the same getter
  // runs again). Non-zero: 8001 an object could not be read, or the stream
  // filters' code for content that cannot be decoded (2002 LZW). setStartObjNo
  // gives 8001 when an object the source holds could not be copied as one
  // sound object; the page is not to be used, and what the call numbered is taken back.
  virtual int setStartObjNo(int32_t first);
  // For a page that was not written whole: takes back what the last setStartObjNo gave, the
  // new numbers, its entries of copiedObjects and the first copies of fields, so that later
  // pages number those objects again and nothing refers to a copy never written. What was
  // published since (publishNumbering) stays; a second call takes back nothing.
  void takeBackCopy();
  int getPageContents(std::string** out);
  int getPageRes(std::string** out, int32_t formObjNo);
  // 8001 when the annotation entries would not read as an array of objects.
  int getPageAnnots(std::string** out);
  int getAcroFormFields(std::string** out, int32_t formDictObjNo);
  int getNames(std::string** out);
  // N: the output object the entries are written into (0 none); its strings are encrypted
  // for it with the output key.
  int getNames(std::string** out, int32_t N);
  std::vector<DestTD> getDestVector();
  Old2NewVector getOld2NewObjectVector();
  int next(std::map<ObjectKey, std::string>::iterator& it);
  int next(std::map<ObjectKey, std::string>::const_iterator& it);
  // Whether the entry may go into an object stream: not a stream, not the
  // indirect /Length of a stream, generation 0.
  bool check(std::map<ObjectKey, std::string>::iterator it);
  void lengthObjectFilt();

  // (new number, generation) -> object text without header and "endobj";
  // an empty text stands for an object that could not be copied.
  std::map<ObjectKey, std::string> copiedObjects;
  std::string pageGroup;
  std::string resourceGroup;
  // Set when getPageContents hands the data still encoded: the /Filter and /DecodeParms
  // entries that go with it.
  std::string contentsFilter;
  // getPageContents hands a page's one content stream still encoded when it is a whole zlib
  // stream under /FlateDecode alone, with no predictor: for a caller that would compress it
  // again.
  bool keepFlateContents = false;
  bool objStreamFlag = false;

  // Text conversion of the output-intent strings (exposed for their callers).
  static void textToUtf16(const std::string& value, icu::UnicodeString& out);

protected:
  // The current page's object text, references renumbered for object O.
  std::string pageObjectText(int32_t O);
  int readSource();
  // Whether a read that failed with rc only waits for the key.
  bool awaitsKey(int rc) const;
  void readOutputIntents();
  std::string intentValue(uint16_t index, const char* key);
  void fillOutputSecurity(CEncrypt& record) const;
  // The page numbering of the gathered objects into a writer's map.
  void putPageNumbering(CDestFile& dest);
  void putPageNumbering(CDestFile& dest, bool withDests);
  bool rereadCatalog();

  std::string sourcePath;
  std::unique_ptr<std::istream> ownedInput;
  std::istream* input = nullptr;
  int32_t startObjNo = 0;
  int32_t curPageNo = 0;
  std::unique_ptr<CSourFile> source;
  std::string contentsText, resourcesText, annotsText, fieldsText, namesText;
  std::string catalogText;
  std::string headerVersion;
  std::string encryptKey;
  int32_t encryptType = 0;
  int32_t cipher = 0;
  EBox boxOption = VisibleBox;
  std::string password;
  std::vector<std::unique_ptr<OutputIntentRecord>> outputIntents;
  uint16_t outputIntentCount = 0;
  std::map<ObjectKey, ObjectKey> knownObjects;
  std::map<ObjectKey, ObjectKey> newObjects;
  // Form fields copied with their page: the number of their first copy, which the form
  // dictionary lists (later imports copy them again with the annotations).
  std::map<ObjectKey, ObjectKey> firstFieldCopies;
  std::set<ObjectKey> lengthObjects;
  bool lengthObjectsDone = false;
  Old2NewVector old2newInput;
  // Gathered ids that may still need a number (see forEachUnknown in page_copy.cpp).
  std::set<ObjectKey> numberingCandidates;
  // Where setStartObjNo takes the numbers known before: old2newInput, a numbering taken, this
  // tool's own numbering as published, or nothing more.
  enum class KnownSource { Vector, Shared, Own, None } knownSource = KnownSource::Vector;
  std::shared_ptr<const ObjectNumbering> takenNumbering;
  // Every change to what getOld2NewObjectVector gives: (old, new, whether it was made known).
  struct NumberingChange {
    ObjectKey from, to;
    bool known;
  };
  std::vector<NumberingChange> numberingChanges;
  // Old ids numbered as new that may not be known yet.
  std::vector<ObjectKey> newNotKnown;
  // What the last setStartObjNo added, for takeBackCopy: the changes from index changes on
  // (all new numbers, the last ones of newNotKnown), the keys it put into copiedObjects and
  // into firstFieldCopies.
  struct LastCopy {
    size_t changes = 0;
    std::vector<ObjectKey> copies, fields;
  } lastCopy;
  static uint64_t newSerial();
  const uint64_t serial = newSerial();
  // Inserts into knownObjects, recording the change.
  void addKnown(const ObjectKey& from, const ObjectKey& to);
  std::string fileIdText;
  int32_t curPageObj[2] = {0, 0};
};

// A page tool that also turns the 8-bit data of the copied filtered streams
// into ASCII85 on top of their filters.
class CPDFToolPage_Encode : public CPDFToolPage {
public:
  CPDFToolPage_Encode(const char* path, const std::string& password);
  CPDFToolPage_Encode(std::istream& input, const std::string& password);
  ~CPDFToolPage_Encode() override;

  // Copies as the base tool does, then re-encodes the copied streams.
  int setStartObjNo(int32_t first) override;

  // Re-encodes every entry of copiedObjects that needs it; always 0.
  int reencodeCopiedStreams();

private:
  bool reencode(std::string& text);
  FilterPropTD encodeParams{};
};

}  // namespace PDF_TOOL
