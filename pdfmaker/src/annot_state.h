// Annotations, named links, actions, outlines and named destinations kept by the document.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "actions.h"
#include "pdf_context.h"
#include "pdfmaker/pl_annot.h"

// Returns the first failure of a writer call.
#define ANNOT_TRY(x)                 \
  do {                               \
    if (int32_t e_ = (x)) return e_; \
  } while (0)

struct BorderStyleData {
  int32_t places = 5;
  int32_t style = 0;  // 0 S, 1 D, 2 B, 3 I, 4 U
  float width = 1.0f;
  DashPattern dash;
};

// What an appearance is keyed by: kind (20 not set), name, colour.
struct AppearanceKey {
  int32_t kind = 20;
  std::string name;
  ColorValue color{5, -100, {0, 0, 0, 0}};
};

struct AnnotCommonData {
  BoxValue rect;
  ColorValue color{5, 0, {0, 0, 0, 0}};  // model 0: no colour
  BorderStyleData border;
  UnicodeString contents;
  int32_t flags = 0;
  int32_t highlight = 0;
  std::string modDate;
};

struct AnnotMarkupData {
  BoxValue popupRect;
  bool popupOpen = false;
  ObjRef popupParent;
  bool popupPresent = false;
  UnicodeString title, subject;
  float opacity = 1.0f;
  uint8_t opacityGiven = 0;
};

struct IconData {
  AppearanceKey key;
};
struct SoundData {
  int32_t source = 0;
  UnicodeString path;
  int32_t compression = 0;
  float rate = 0;
  int32_t channels = 0, bits = 0, encoding = 0, reserved = 0;
  std::string samples;
  AppearanceKey key;
};
struct MovieData {
  UnicodeString path;
  float aspectWidth = 0, aspectHeight = 0;
  int32_t rotation = 0;
  bool poster = false, showControls = false;
  int32_t mode = 0;
  bool synchronous = false;
  float start = 0, duration = 0, rate = 0, volume = 0, scale1 = 0, scale2 = 0, extra1 = 0,
        extra2 = 0;
  bool activation = false, activationDict = false;
  AppearanceKey key;
};
struct LineData {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ColorValue color{5, 0, {0, 0, 0, 0}};
  ColorValue interior{5, 0, {0, 0, 0, 0}};
  int32_t startEnding = 0, endEnding = 0;
  BorderStyleData border;
  AppearanceKey key;
};
struct ShapeData {
  ColorValue interior{5, 0, {0, 0, 0, 0}};
  BoxValue differences;
  int32_t effectStyle = 0;
  float effectIntensity = 0;
  AppearanceKey key;
};
struct QuadData {
  std::vector<std::array<float, 8>> quads;
  AppearanceKey key;
};
struct InkData {
  std::vector<std::vector<std::pair<float, float>>> strokes;
  AppearanceKey key;
};
struct AttachmentData {
  AttachmentRecord file;
  AppearanceKey key;
};
struct FreeTextData {
  FontRequest font;
  int32_t alignment = 0;
};
struct PopupData {
  BoxValue rect;
  bool open = false;
  ObjRef parent;
};
struct PolyLineData {
  std::vector<std::pair<float, float>> vertices;
  int32_t startEnding = 0, endEnding = 0;
  BorderStyleData border;
  ColorValue interior{5, -100, {0, 0, 0, 0}};
};
struct PolygonData {
  std::vector<std::pair<float, float>> vertices;
  BorderStyleData border;
  ColorValue interior{5, -100, {0, 0, 0, 0}};
  int32_t effectStyle = 0;
  float effectIntensity = 0;
};
struct CaretData {
  BoxValue differences;
  int32_t symbol = 0;
};

// The per-kind data of a Link.
struct LinkAnnotData {
  int32_t linkKind = 0;  // 0 no link setter yet
  int32_t role = 0;      // kind 1: 1 source, 2 target
  UnicodeString sourceName;
  UnicodeString targetName;
  PF_DestTD targetDest;
  uint32_t targetHandle = 0;
  int32_t targetMode = 0;  // 2: the target is an action handle
  UnicodeString localName;
  PF_DestTD localDest;
  UnicodeString launch;  // file or URI
  int32_t launchWindow = 0;
  UnicodeString remoteFile;
  int32_t remoteWindow = 0;
  UnicodeString remoteName;
  PF_DestTD remoteDest;
  uint32_t handle = 0;
};

using AnnotKindData =
    std::variant<std::monostate, LinkAnnotData, IconData, SoundData, MovieData, LineData,
                 ShapeData, QuadData, InkData, AttachmentData, FreeTextData, PopupData,
                 PolyLineData, PolygonData, CaretData>;

struct AnnotRecord {
  int32_t kind = 0;
  AnnotCommonData common;
  AnnotMarkupData markup;
  std::vector<ObjRef> refs;
  AnnotKindData data;
  bool noMarkup = false;
  int32_t objectNumber = 0;
  int32_t page = 0;  // the page the annotation lies on (1-based)
  // FreeText: the appearance form and the default appearance text, made before the dictionary.
  ObjRef appearance;
  std::string defaultAppearance;
};

struct NamedLinkSource {
  int32_t page = 0;
  ObjRef ref;
  UnicodeString name;
  AnnotCommonData common;
  bool written = false;
};
struct NamedLinkTarget {
  UnicodeString name;
  PF_DestTD dest;
  uint32_t handle = 0;
  int32_t mode = 0;
};

// One appearance form: its kind, frame and content (a file's bytes for kinds 3 and 4).
struct AppearanceContent {
  int32_t kind = 0;
  BoxValue bbox;
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  std::string content;
  UnicodeString path;
};
struct AppearanceUse {
  ObjRef ref;
  bool used = false;
  bool written = false;
};

// Actions: a node per standing of a handle in a tree. A link takes a snapshot of the child's
// tree, so subtrees are shared between trees (and within one) instead of copied; a node is
// cloned along the path only when a later link changes it.
struct ActionRecord {
  uint32_t handle = 0;
  PF_ActionRecord action;
};
struct ActionNode {
  ObjRef ref;
  uint64_t size = 1;  // nodes of the subtree counted as a tree, each standing on its own
  std::shared_ptr<ActionRecord> record;
  std::vector<std::shared_ptr<ActionNode>> children;
};
class ActionManager {
public:
  uint32_t addAction(PF_ActionRecord action);
  int32_t linkAction(C_Pdf& pdf, uint32_t root, uint32_t parent, uint32_t child);
  int32_t markUsed(C_Pdf& pdf, uint32_t handle);
  bool has(uint32_t handle) const { return trees_.count(handle) != 0; }
  // The root's reference, numbered on first request; 3223 for a handle without a tree.
  int32_t rootReference(C_Pdf& pdf, uint32_t handle, ObjRef* out);
  int32_t writeAll(C_Pdf& pdf);

private:
  struct Tree {
    std::shared_ptr<ActionNode> root;
    bool used = false;
  };
  std::map<uint32_t, Tree> trees_;
  uint32_t last_ = 0;
  uint64_t nodes_ = 0;  // nodes added to trees by links, counted as copies
};

struct OutlineEntry {
  bool hasDest = false;
  PF_DestTD dest;
  UnicodeString file;
  int32_t newWindow = 0;
  UnicodeString title;
  ColorValue color{5, 0, {0, 0, 0, 0}};
  int32_t style = 0;
  UnicodeString destName;
  bool open = false;
  int32_t kind = 0;
  int32_t fileAction = 1;
};
struct OutlineItem {
  OutlineEntry entry;
  ObjRef destObject;
  int32_t parentIndex = -1;
  ObjRef parent, prev, next, first, last;
  int32_t count = 0;
  int32_t depth = 0;
  ObjRef self;
};

struct AnnotState {
  std::vector<AnnotRecord> pageList;
  int32_t currentIndex = -1;
  std::map<int32_t, std::vector<AnnotRecord>> deferred;  // late annotations by page
  int32_t currentDeferredPage = 0;
  std::vector<ObjRef> pageRefs;  // collected by the open page's annotations at its close
  std::vector<NamedLinkSource> sources;
  std::vector<NamedLinkTarget> targets;
  // The first target of each name, and the sources still waiting for a name, in arrival order.
  std::map<UnicodeString, size_t> firstTarget;
  std::map<UnicodeString, std::vector<size_t>> waitingSources;
  std::map<int32_t, AppearanceContent> appearances;
  std::map<int32_t, AppearanceUse> appearanceUse;
  std::map<std::string, int32_t> appearanceNames;
  int32_t appearanceCount = 0;
  ActionManager actions;
  uint32_t openActionHandle = 0;
  std::vector<OutlineEntry> outlineQueue;
  std::vector<OutlineItem> outlineStack;
  int32_t outlineRootCount = 0;
  ObjRef outlineRoot;
  // Named destinations: the dictionary's number, and the destination written at close.
  std::map<UnicodeString, std::pair<ObjRef, PF_DestTD>> namedDests;
};

// Page close: the open page's annotations, then the appearance forms they use.
int32_t pdfw_writePageAnnots(C_Pdf& pdf);
// Document close: late annotations of deferred pages, then named links still unwritten.
int32_t pdfw_writeDeferredAnnots(C_Pdf& pdf);
int32_t pdfw_writePendingLinks(C_Pdf& pdf);
// The named destinations' dictionaries; the outline tree; the used actions.
int32_t pdfw_writeNamedDests(C_Pdf& pdf);
// Pages that destinations reserved but that were never begun, as null objects.
int32_t pdfw_writeUnreachedPages(C_Pdf& pdf);
int32_t pdfw_buildOutlines(C_Pdf& pdf);
int32_t pdfw_writeOutlineItem(C_Pdf& pdf, const OutlineItem& item);
int32_t pdfw_writeActions(C_Pdf& pdf);
int32_t pdfw_actionReference(C_Pdf& pdf, uint32_t handle, ObjRef* out);
int32_t pdfw_useActionHandle(C_Pdf& pdf, uint32_t handle);
// /Dests name tree (leaves of 64 names) for the catalog's /Names.
int32_t pdfw_writeDestsNameTree(C_Pdf& pdf);
// The link writers shared with outlines.
int32_t pdfw_writeLinkFileSpec(C_Pdf& pdf, const UnicodeString& path);
int32_t pdfw_writeUriAction(C_Pdf& pdf, const UnicodeString& uri);
UnicodeString pdfw_fromWide(const char16_t* text);
int32_t pdfw_writeMarkupEntries(C_Pdf& pdf, AnnotRecord& r);
int32_t pdfw_prepareFreeText(C_Pdf& pdf, AnnotRecord& r);
int32_t pdfw_writeFreeTextEntries(C_Pdf& pdf, AnnotRecord& r);
std::vector<UnicodeString> pdfw_splitWords(const UnicodeString& text);
