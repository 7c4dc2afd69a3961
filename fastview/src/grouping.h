// The grouping of the source's objects by page: the walk from the catalog,
// the groups, and the write order and output numbers of the linearized file.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "source_file.h"

namespace PDF_Linearizer {

// ObjectKind bits.
enum ObjectKind : uint32_t {
  kKindPage = 0x1,
  kKindAnnot = 0x2,
  kKind8 = 0x8,
  kKindContents = 0x10,
  kKindResources = 0x20,
  kKindFont = 0x40,
  kKindXObject = 0x80,
  kKindBead = 0x100,
  kKindInfo = 0x200,
  kKindUri = 0x400,
  kKindObjStm = 0x1000,
  kKindStructTree = 0x2000,
  kKindNames = 0x4000,
  kKindDests = 0x8000,
  kKindOpenAction = 0x10000,
  kKindViewerPrefs = 0x20000,
  kKindNewEncrypt = 0x40000,
  kKindOtherResource = 0x100000,
  kKindFontProgram = 0x200000,
  kKindPageLabels = 0x400000,
  kKindPageTree = 0x800000,
  kKindThumbnail = 0x1000000,
  kKindAcroForm = 0x4000000,
  kKindThread = 0x8000000,
  kKindInherit = 0x10000000,
  kKindShared = 0x20000000,
  kKindThreadInfo = 0x40000000,
  kKindOther = 0x80000000,
};

struct ObjectId {
  uint32_t num = 0;
  uint32_t gen = 0;
  uint32_t kind = 0;
  RefKey key() const { return RefKey{num, gen}; }
};

struct GroupNode;
struct ChildLess {
  bool operator()(const GroupNode* a, const GroupNode* b) const;
};

struct GroupNode {
  uint32_t objNum = 0;
  uint32_t genNum = 0;
  uint32_t kind = 0;
  std::set<GroupNode*, ChildLess> children;
  GroupNode* parent = nullptr;
  uint32_t pageIndex = 0;
  int32_t useCount = 0;
  RefKey key() const { return RefKey{objNum, genNum}; }
};

struct RenumberEntry {
  uint32_t number = 0;
  uint32_t word = 0;
  uint32_t kind = 0;
};

using NodeMap = std::map<RefKey, GroupNode*>;

class CPDFGrouping : public CObj {
public:
  CPDFGrouping() = default;
  ~CPDFGrouping() override;
  CPDFGrouping(const CPDFGrouping&) = delete;
  CPDFGrouping& operator=(const CPDFGrouping&) = delete;

  // The engine's set-up before Run.
  void SelectFirstPage(const std::vector<ObjRef>* pages, const std::map<RefKey, PageData>* map,
                       int32_t requested);
  void SetOutlineList(const std::vector<ObjRef>* list, bool flag);

  bool Run(CSourFile& in, CFileInfo& info, uint32_t catalogNum, uint32_t catalogGen, uint32_t catalogFlags);
  bool Build(std::istream& in, const ObjectId& catalog);
  bool WalkCatalog(std::istream& in);
  bool WalkObject(std::istream& in, GroupNode* node);

  GroupNode* AdoptReference(const ObjRef& ref, bool& isPage);
  void PlaceDocumentObject(GroupNode* node);
  void PlacePageObject(GroupNode* node);
  bool Classify();
  bool GatherFirstPageAttributes(std::istream& in);
  bool IsStreamObject(const RefKey& id) const;
  void ReleaseNodes();
  void MakeCatalogNode(const ObjectId& id);
  bool IsAncestor(const RefKey& ref, const GroupNode* node) const;

  // Inputs.
  CSourFile* sourceFile = nullptr;
  const std::map<RefKey, XrefEntry>* xrefIndex = nullptr;
  CFileInfo* fileInfo = nullptr;
  const std::vector<ObjRef>* outlineList = nullptr;
  bool outlineFlag = false;
  const std::map<RefKey, PageData>* pageMap = nullptr;
  const std::vector<ObjRef>* pageList = nullptr;
  const ViewPreference* viewPreference = nullptr;
  const DisplayPos* displayPos = nullptr;
  int32_t encryptionDisposition = 4;
  bool compressObjects = false;
  int32_t firstPageNumberBase = 2;

  // The walk.
  GroupNode* catalogNode = nullptr;
  GroupNode* currentNode = nullptr;
  NodeMap documentNodes, singlePageNodes, sharedNodes, kind8Nodes, structTreePageNodes, acroFormPageNodes,
      sharedThumbnailNodes;
  NodeMap catalogEntryNodes, acroFormNodes, structTreeNodes;
  std::unique_ptr<NodeMap> thumbnailSet;
  std::map<uint32_t, NodeMap> thumbnailSets;
  bool inFirstPage = false;
  ObjectId firstPageRef;
  ObjectId catalogRef;
  uint32_t firstPageIndex = 0;
  uint32_t currentPage = 0;
  uint32_t thumbnailRunStart = 0, longestThumbnailRun = 0;
  uint32_t pageCount = 0;
  std::vector<ObjectId> writeOrder;
  bool hasThumbnails = false, outlinesFirst = false, hasThreads = false, hasNames = false, hasInfo = false,
       hasPageLabels = false, hasAcroForm = false, hasStructTree = false, hasKind8 = false, hasMore = false;
  std::vector<std::set<RefKey>> perPageSets;
  std::vector<uint32_t> perPageCounts;
  bool hasOpenActionNode = false, hasViewerPrefsNode = false;
  std::map<uint32_t, std::unique_ptr<MemStream>> objectStreamCache;
  MemStream* currentObjectStream = nullptr;
  ObjectId openActionRef;
  uint32_t openActionKind = 0;
  int32_t requestedFirstPage = -1;
  std::vector<ObjectId> streamObjects;
  ObjectId metadataRef;
  std::map<RefKey, GroupNode*> pageNodes;  // page object → its node

  // The classification.
  std::map<RefKey, RenumberEntry> renumbering;
  uint32_t nextNewNumber = 0;
  int32_t orderCount = 0;
  int32_t mainSectionCount = 0;
  int32_t mainPlainCount = 0;
  int32_t firstPagePlainCount = 0;
  int32_t objStmFill = 0;
  bool inMainSection = true;
  ObjectId currentObjStmId;
  ObjectId firstSharedObject;
  int32_t outlineObjectCount = 0;
  ObjectId firstOutlineObject;
  int32_t threadInfoCount = 0, namesCount = 0, pageLabelsCount = 0;
  ObjectId firstThreadInfo, firstNames, firstPageLabels;
  // Positions in writeOrder: the first-page section ends at firstSectionEnd,
  // the other pages' groups at pagesEnd, the shared objects at sharedEnd.
  size_t firstSectionEnd = 0, pagesEnd = 0, sharedEnd = 0;

  // Deepest chain of references walked; a deeper one fails the run.
  static constexpr int kMaxWalkDepth = 2000;

private:
  GroupNode* NewNode(const ObjectId& id);
  bool Adopt(GroupNode* parent, GroupNode* child);
  uint32_t ChildKind(uint32_t F, int& S, const std::string& key, bool refIsPage, bool& ignore);
  void EnterPerPageSets(GroupNode* node);
  void AddReached(GroupNode* node, uint32_t page, std::set<const GroupNode*>& visited);
  void Move(GroupNode* node, NodeMap& from, NodeMap& to, std::set<const GroupNode*>& visited);
  void Enter(const ObjectId& id);
  void EnterNode(const GroupNode* node) { Enter(ObjectId{node->objNum, node->genNum, node->kind}); }
  void CountForObjectStream(const ObjectId& id);
  bool IsPlain(const ObjectId& id) const;
  bool NeedsNewObjectStream(const ObjectId& id) const;
  void StartObjectStream();
  void EnterWithBreak(const ObjectId& id);
  void AppendPool(uint32_t kind);
  void AppendPageKinds();
  // Every pooled object not entered yet, in pool order.
  void AppendRest();
  void CollectPrivate(GroupNode* node, std::set<const GroupNode*>& visited);
  bool IsPrivate(const RefKey& k) const;
  std::istream* OpenObject(std::istream& in, GroupNode* node, const XrefEntry& e, int64_t& back, bool& fromCache);
  uint32_t NumberFor() const;

  std::deque<std::unique_ptr<GroupNode>> nodes_;
  std::multimap<uint32_t, GroupNode*> pool_;
  int depth_ = 0;
};

}  // namespace PDF_Linearizer
