// The linearized writer: lays every object of the grouping's write order into
// an in-memory body, then writes the header, the linearization dictionary, the
// first-page cross-reference section, the hint stream, the body and the main
// cross-reference section front to back.
#pragma once
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "grouping.h"
#include "output_support.h"
#include "pdfsecurity/handler.h"

namespace PDF_Linearizer {

// One indirect reference found in an object's text.
struct TextReference {
  size_t begin = 0, end = 0;  // span of "n g R"
  uint32_t num = 0, gen = 0;
  bool parentKey = false;  // the value of /Parent
  bool thumbKey = false;   // the value of /Thumb
};

// What the lexical scan of an object finds: references outside strings,
// the literal and hexadecimal string spans, the direct /Length value of the
// outermost dictionary and where a stream keyword begins.
struct KeySpan {
  std::string key;
  size_t keyBegin = 0, valueBegin = 0, valueEnd = 0;
};

struct ObjectScan {
  std::vector<TextReference> references;
  std::vector<KeySpan> keys;  // entries of the outermost dictionary
  std::vector<std::pair<size_t, size_t>> strings;  // [begin, end) including the delimiters
  size_t lengthValueBegin = std::string::npos, lengthValueEnd = std::string::npos;
  size_t streamKeyword = std::string::npos;  // "stream" at the top level
  size_t endobjKeyword = std::string::npos;
};

// Scans text from `from`; stops after "stream" or "endobj" at the top level, or at the end.
ObjectScan ScanObjectText(const std::string& text, size_t from);

class CPDFOutput {
public:
  CPDFOutput(std::ostream& out, std::string versionHeader, std::string headerComment);
  CPDFOutput(const CPDFOutput&) = delete;
  CPDFOutput& operator=(const CPDFOutput&) = delete;

  void BindGrouping(CPDFGrouping& grouping, CSourFile& source);
  // Writes the whole file; false when it could not be produced (nothing
  // useful was written then). Throws PDFLinearizeErr on a broken source.
  bool WriteLinearizedFile();

  // Output encryption: 4 keeps the source's, 1 encrypts anew with the
  // options, 2 writes without encryption.
  int32_t disposition = 4;
  const EncryptOptionTD* encryptOptions = nullptr;

  // Catalog options; -1 leaves the source's page mode and layout.
  int32_t pageMode = -1, pageLayout = -1;
  const ViewPreference* viewerOptions = nullptr;
  const DisplayPos* displayPosition = nullptr;
  bool openActionRequested = false;  // show the first page through an open action
  std::string uriBase;
  int32_t uriKind = 0;

  // Object streams and cross-reference streams (1.5 and later).
  bool compressObjects = false;

  bool keepHeaderComment = false;
  uint32_t firstPageIndex = 0;
  fpbase::Random* random = nullptr;  // for the renewed file identifier

  // Results, for callers and tests.
  uint32_t catalogNumber = 0;
  uint32_t hintStreamNumber = 0;
  uint32_t hintStreamLength = 0;
  bool encryptionRejected = false;

private:
  struct Placed {
    uint32_t number = 0;
    size_t offset = 0;  // body offset
    size_t length = 0;  // up to the next object
    std::vector<TextReference> refs;  // output numbers
  };

  // Lays the grouping's objects into the sections of the file by what uses
  // them, keeping the grouping's order inside each section, and numbers them.
  void LayOut();
  // The references of a source object's text, with the outermost key each stands under.
  struct SourceRefs {
    std::vector<std::pair<RefKey, std::string>> refs;
    std::string type;  // value of /Type
    bool isStream = false;
  };
  SourceRefs ReadSourceRefs(const ObjectId& id);
  // A page listed twice: its node's /Kids names the copy at the further
  // place, and the copy's /Parent is the node that lists it.
  void ApplyPageCopies(const ObjectId& id, ObjectScan& scan) const;
  bool IsDirectOutlines(const RefKey& k) const {
    return source_->catalog.outlines.direct && k == RefKey{source_->catalog.outlines.directNumber, 0};
  }
  bool WriteObjects();
  bool SetUpEncryption();
  void ApplyCatalogOptions();
  std::string BuildViewerPreferences();
  std::string pageModeValue_, pageLayoutValue_;
  std::string EncryptDictionaryText();
  // Turns string or stream bytes of a source object into the output's: decrypted
  // with the source object's key, encrypted with the output object's. False,
  // with the run failed, when either step fails.
  // What a stream holds, for the exceptions of the security handler: metadata
  // may stay plain, and attachments-only encryption enciphers embedded files alone.
  enum class Payload { kCommon, kEmbeddedFile, kMetadata };
  bool Recrypt(std::string& data, const RefKey& sourceId, bool sourceEncrypted, uint32_t number,
               Payload what = Payload::kCommon);
  std::string RecryptString(const std::string& text, size_t begin, size_t end, const RefKey& sourceId,
                            bool sourceEncrypted, uint32_t number);
  std::string CopySourceObject(const ObjectId& id, uint32_t number, std::vector<TextReference>& refs);
  std::string ReadObjectText(const ObjectId& id, bool& fromObjectStream);
  struct TextEdit {
    size_t begin = 0, end = 0;
    std::string replacement;
  };
  // The text between begin and end with every reference renumbered (one to
  // an object the output lacks becomes null) and the edits applied.
  std::string RenumberText(const std::string& text, size_t begin, size_t end, const ObjectScan& scan,
                           std::vector<TextReference>& refs, std::vector<TextEdit> edits);
  void CollectPageTreeAttributes();
  void EditCatalog(const std::string& text, size_t after, size_t end, const ObjectScan& scan,
                   std::vector<TextEdit>& edits);

  std::vector<TextEdit> StringEdits(const std::string& text, size_t begin, size_t end, const ObjectScan& scan,
                                    const RefKey& sourceId, bool sourceEncrypted, uint32_t number);
  struct TreeNode {
    RefKey parent;
    std::map<std::string, std::string> values;  // inheritable entries, source text
  };
  std::map<RefKey, TreeNode> treeNodes_;
  std::vector<ObjectId> order_;  // the file's order
  std::map<RefKey, RenumberEntry> renum_;  // source id -> output number
  std::vector<RefKey> outlineObjects_;  // the outline root first
  // Document-level groups the generic hint tables describe, each written as
  // one run of objects: threads, names, information, page labels (generic
  // tables), the interactive form and the structure tree (extended ones).
  struct HintGroup {
    char key = 0;  // the hint dictionary's key
    bool extended = false;
    std::vector<RefKey> objects;
  };
  std::vector<HintGroup> hintGroups_;
  // Thumbnail images: each page's own objects (by page index) and those several pages share.
  std::map<size_t, std::vector<RefKey>> thumbnailObjects_;
  std::vector<RefKey> sharedThumbnailObjects_;
  std::string BuildThumbnailTable(const std::map<uint32_t, uint32_t>& offsets,
                                  const std::map<uint32_t, uint32_t>& lengths);
  void AddInheritedPageAttributes(std::string& dict, const RefKey& page);
  std::string WriteInfoDictionary(uint32_t number);
  std::string BuildTrailerEntries(bool first, uint32_t prev);
  std::string BuildHintStream();
  std::string BuildPageOffsetTable();
  std::string BuildSharedObjectTable();
  std::set<uint32_t> PageObjects(uint32_t pageNumber) const;
  size_t PositionOf(uint32_t number) const;

  std::ostream& out_;
  std::string versionHeader_;
  std::string headerComment_;
  CPDFGrouping* grouping_ = nullptr;
  CSourFile* source_ = nullptr;
  std::string sourceBytes_;

  std::string body_;
  size_t reserved_ = 0;
  uint32_t xrefOffset_ = 0;  // file offset of the first-page "xref"
  std::vector<Placed> placed_;  // in write order
  std::map<uint32_t, size_t> index_;  // output number -> position in placed_
  uint32_t mainCount_ = 0;  // objects numbered 1..mainCount_
  size_t firstPagePos_ = 0;  // position of the first page's object in placed_
  size_t firstSectionEnd_ = 0, pagesEnd_ = 0, sharedEnd_ = 0;
  std::vector<uint32_t> pageNumbers_;  // output numbers in page order
  std::set<uint32_t> pageNumberSet_;
  std::vector<ObjRef> pageRefs_;  // the source's pages, each once
  std::string firstId_, secondId_;
  uint32_t infoNumber_ = 0;
  uint32_t encryptNumber_ = 0;
  std::map<uint32_t, std::map<uint32_t, std::string>> objStmCache_;
  bool sourceEncrypted_ = false, outputEncrypted_ = false;
  pcrypt::HandlerState sourceCrypt_, outputCrypt_;
  // The kept encryption's /U, made again for a new first /ID (empty when kept as it was).
  std::string renewedUserEntry_;
  bool cryptFailed_ = false;
  // Stream form.
  std::map<RefKey, size_t> compressedIndex_;  // object -> position among the compressed ones
  std::vector<ObjectId> compressed_;          // in stream order
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> inStream_;  // number -> object stream, index
  bool inObjectStream_ = false;
  std::map<uint32_t, std::vector<TextReference>> placedRefs_;  // strings are encrypted with their stream
  uint32_t mainXrefNumber_ = 0, firstXrefNumber_ = 0;
  std::string BuildObjectStream(uint32_t number, size_t first, size_t count);
  std::string BuildMainXrefStream(size_t at, uint64_t shift);
  std::string BuildFirstPageXrefStream(uint32_t linOffset, uint64_t shift, uint32_t prev);
};

}  // namespace PDF_Linearizer
