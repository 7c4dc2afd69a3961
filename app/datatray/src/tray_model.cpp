// The tray's nodes: creation, copies, paths, lookups, changes and the tree
// view binding.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "corelib/qxerror.h"
#include "datatray/tool_data_tray.h"
#include "document/app_context.h"
#include "document/ink_data_list.h"
#include "document/penwick_doc.h"
#include "fpbase/atomic_file.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_object.h"
#include "seals/seal_data.h"
#include "tray_files.h"
#include "viewkit/image_document.h"

using icu::UnicodeString;
using QXCommonNS::QXTempFile;

namespace traymodel {

// Gives the path as UTF-8, the form in which the file helpers below pass names to the standard
// streams and to AtomicFile.
std::string Narrow(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The source is read fully into memory before the target is opened, so an unreadable source leaves
// the target alone. The target changes only when commit succeeds.
bool CopyWholeFile(const UnicodeString& from, const UnicodeString& to) {
  std::ifstream in(Narrow(from), std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Only a read error on the source counts here. An empty source sets the fail state of bytes, not
  // of in, and so is still copied as an empty file.
  if (in.bad()) return false;
  fpbase::AtomicFile out(Narrow(to));
  return out.open() && out.write(bytes.str()) && out.commit();
}

// A file exists here if it can be opened for reading, so one without read permission counts as
// absent.
bool FileExists(const UnicodeString& path) {
  if (path.isEmpty()) return false;
  std::ifstream in(Narrow(path), std::ios::binary);
  return static_cast<bool>(in);
}

// A null source stands for the whole picture, whose size is known only once the document is open.
bool MakePreviewBitmap(const UnicodeString& image, const RECT* source, const UnicodeString& target) {
  Viewkit::ImageDocument doc;
  if (!doc.openDocument(image)) return false;
  const SIZE size = doc.getSize();
  RECT whole{0, 0, size.cx, size.cy};
  return doc.makeBmp(96, u"32px", source ? *source : whole, target);
}

}  // namespace traymodel


namespace {

// One clock shared by all nodes. It starts as an empty function, which Touch takes as a request
// for the system time.
std::function<int64_t()>& TrayClock() {
  static std::function<int64_t()> clock;
  return clock;
}

// Turns a failed temp name into an empty string. The callers hand the result on as a copy target
// or test it for emptiness, so only QXError is absorbed and other exceptions pass through.
UnicodeString TrayNewTempName(QXTempFile& file, const char16_t* extension) {
  try {
    return file.setFileName(nullptr, u"wbk", extension);
  } catch (const QXCommonNS::QXError&) {
    return UnicodeString();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// CToolDataTrayInfo

UnicodeString CToolDataTrayInfo::TrimTrailingSlash(const UnicodeString& path) {
  // Takes off one slash at most: "a/b/" becomes "a/b", while a lone "/" stays because of the
  // length test.
  if (path.length() > 1 && path.endsWith(u"/")) return UnicodeString(path, 0, path.length() - 1);
  return path;
}

// ---------------------------------------------------------------------------
// CToolDataTrayItem

CToolDataTrayItem::CToolDataTrayItem() {
  // The buffers list members that belong to the group in m_pObject, so they must not own them.
  m_imageBuffer.m_bOwnsObjects = false;
  m_inkBuffer.m_bOwnsObjects = false;
}

// Takes over the object. No id is given here; CreateItem does that. The object has to be in place
// before the last step, which reads its members.
CToolDataTrayItem::CToolDataTrayItem(const UnicodeString& label, int32_t kind, CPWObject* object)
    : CToolDataTrayItem() {
  m_strLabel = label;
  m_nKind = kind;
  m_pObject.reset(object);
  if (kind == CToolDataTrayInfo::kSeal) m_pSealData = std::make_unique<CSealData>(CSealData::kDateSeal);
  FillBuffersFromGroup();
}

// The body runs before the data members are destroyed, so the buffers are emptied while the group
// and its members still exist.
CToolDataTrayItem::~CToolDataTrayItem() {
  // The buffers only refer to members of the object.
  m_imageBuffer.Clear();
  m_inkBuffer.Clear();
}

// One set of hooks for the whole process, handed out by reference so that what the program stores
// in it is seen by later calls.
CPWDataTrayProgramHooks& GetDataTrayProgramHooks() {
  static CPWDataTrayProgramHooks hooks;
  return hooks;
}

// Returns the counter itself, so callers can read or advance it. The program's counter takes
// precedence; without that hook a local one starts at 1.
int32_t& CToolDataTrayItem::NextItemId() {
  static int32_t standalone = 1;
  const CPWDataTrayProgramHooks& program = GetDataTrayProgramHooks();
  return program.nextItemId ? program.nextItemId() : standalone;
}

// Post-increment: with the counter at 7 the node gets 7 and the counter moves to 8, so the counter
// holds the next free id.
int32_t CToolDataTrayItem::TakeNextItemId() { return NextItemId()++; }

// Replaces the clock for every node. An empty function brings back the system time.
void CToolDataTrayItem::SetClock(std::function<int64_t()> clock) { TrayClock() = std::move(clock); }

// Looks the member up by pointer in the ink or the image buffer. The outputs are written only on
// success; a member without a temp file of its own gives false.
bool CToolDataTrayItem::GetMemberFile(const CPWObject* member, bool ink, UnicodeString& path, SIZE& size) const {
  const CPWCopiedFile* f = (ink ? m_inkBuffer : m_imageBuffer).GetCopiedFile(member);
  if (!f || !f->file || !f->file->isTempFile()) return false;
  path = f->file->getFileName();
  size = SIZE{f->width, f->height};
  return true;
}

// The caller holds a raw pointer until a folder's AddChild takes the item over; from then on the
// folder deletes it.
CToolDataTrayItem* CToolDataTrayItem::CreateItem(int32_t kind, const UnicodeString& label, CPWObject* object) {
  auto* item = new CToolDataTrayItem(label, kind, object);
  item->m_nId = TakeNextItemId();
  return item;
}

// Takes the images and ink of a group's members from the active document's lists, where they are
// kept by id. Without an active document, or for an object that is not a group, the buffers stay
// empty.
void CToolDataTrayItem::FillBuffersFromGroup() {
  CPenwickDoc* doc = GetAppContext().activeDoc;
  if (!m_pObject || m_pObject->GetType() != PWOBJ_GROUP || !doc) return;
  const std::vector<CPWObject*>* members = m_pObject->GetMemberObjects();
  if (!members) return;
  for (CPWObject* m : *members) {
    if (!m) continue;
    if (m->HasImage()) {
      CPWImageHolder* holder = doc->m_imageList.GetImageHolder(m->GetImageId());
      m_imageBuffer.m_objects.push_back(m);
      m_imageBuffer.AddImage(m, holder);
    }
    // This is a separate test, not an else, so a member with both an image and ink goes into both
    // buffers.
    if (m->HasInkToolData()) {
      auto* ink = dynamic_cast<CPWInkToolObject*>(m);
      CPWInkToolDataHolder* holder = ink ? doc->m_inkDataList.GetInkToolDataHolder(ink->GetInkToolDataId()) : nullptr;
      m_inkBuffer.AddInkToolObject(holder, m);
    }
  }
}

// The active document makes the object if there is one; otherwise the static maker is used, so
// nodes can be copied with no document open. The rectangle is empty because CopyFrom fills the
// object afterwards.
CPWObject* CToolDataTrayItem::NewObjectOfType(int32_t type) const {
  const RECT none{0, 0, 0, 0};
  if (CPenwickDoc* doc = GetAppContext().activeDoc) return doc->NewPWObject2(0, type, none, {}, 0, 0);
  return CPenwickDoc::NewPWObject3(false, none, type, 0, 0, {}, 0);
}

namespace {

// The copied files of a group's members carried over to the copy's members
// of the same positions.
void TrayCopyMemberFiles(const CPWObjectCopyBuffer& from, const CPWObject& fromGroup, CPWObjectCopyBuffer& to,
                     const CPWObject& toGroup, bool image) {
  const auto* a = fromGroup.GetMemberObjects();
  const auto* b = toGroup.GetMemberObjects();
  // Members are paired by index, so groups of different sizes have no usable pairing and nothing
  // is carried over.
  if (!a || !b || a->size() != b->size()) return;
  for (size_t i = 0; i < a->size(); ++i) {
    const CPWCopiedFile* source = from.GetCopiedFile((*a)[i]);
    // Members without a temp file are skipped but keep their index, so the later pairs still
    // match.
    if (!source || !source->file || !source->file->isTempFile()) continue;
    CPWObject* member = (*b)[i];
    if (image) {
      SIZE size{source->width, source->height};
      to.AddEmptyImage(member, &size);
    } else {
      to.AddEmptyInkToolData(member);
    }
    // The empty entry added above supplies the target file; the source's bytes are then copied
    // into it, so the two groups do not share a file.
    const CPWCopiedFile* target = to.GetCopiedFile(member);
    if (target && target->file) traymodel::CopyWholeFile(source->file->getFileName(), target->file->getFileName());
  }
}

}  // namespace

// Makes this node a copy with its own id, object and files. The source must be another node, since
// this one's object is dropped before the source's is read.
void CToolDataTrayItem::CopyFrom(const CToolDataTrayItem& source) {
  m_nId = TakeNextItemId();
  m_nKind = source.m_nKind;
  m_strLabel = source.m_strLabel;
  m_strContent = source.m_strContent;
  m_bExpanded = source.m_bExpanded;
  m_bMultiObject = source.m_bMultiObject;
  m_bReadOnly = source.m_bReadOnly;
  // The parent is taken over as it stands, so the copy reports the source's place until a folder's
  // AddChild sets its own.
  m_pParent = source.m_pParent;
  m_hTreeItem = source.m_hTreeItem;
  m_strMemo = source.m_strMemo;
  m_tUpdated = source.m_tUpdated;
  m_nImageWidth = source.m_nImageWidth;
  m_nImageHeight = source.m_nImageHeight;
  // The buffers go first because they point at members of the object that is reset two lines
  // below.
  m_imageBuffer.Clear();
  m_inkBuffer.Clear();
  m_pObject.reset();
  if (source.m_pObject) {
    m_pObject.reset(NewObjectOfType(source.m_pObject->GetType()));
    if (m_pObject) {
      // The new object's id is kept aside and put back after Copy, so the copy holds the id it was
      // created with and not the source's.
      const int32_t id = m_pObject->GetId();
      m_pObject->Copy(*source.m_pObject);
      m_pObject->SetId(id);
      // For a group the member files follow only now, because the pairing by position needs the
      // copied members to exist.
      if (m_pObject->GetType() == PWOBJ_GROUP) {
        TrayCopyMemberFiles(source.m_imageBuffer, *source.m_pObject, m_imageBuffer, *m_pObject, true);
        TrayCopyMemberFiles(source.m_inkBuffer, *source.m_pObject, m_inkBuffer, *m_pObject, false);
      }
    }
  }
  m_pSealData.reset();
  if (source.m_pSealData) {
    m_pSealData = std::make_unique<CSealData>(CSealData::kDateSeal);
    m_pSealData->Copy(*source.m_pSealData);
  }
  // File contents are duplicated under fresh temp names rather than the names shared, so each node
  // can replace or remove its files alone.
  if (source.m_imageFile.isTempFile()) traymodel::CopyWholeFile(source.GetImageFile(), NewImageFile());
  if (source.m_thumbnailFile.isTempFile()) traymodel::CopyWholeFile(source.GetThumbnailFile(), NewThumbnailFile());
  if (source.m_inkFile.isTempFile()) traymodel::CopyWholeFile(source.GetInkFile(), NewInkFile());
}

// Joins the labels upwards and stops before the folder that has no parent, so the root's label is
// left out. An item "Logo" in "Pics" under the root gives "Pics/Logo".
UnicodeString CToolDataTrayItem::GetPath() const {
  UnicodeString path = m_strLabel;
  for (const CToolDataTrayFolder* p = m_pParent; p && p->GetParent(); p = p->GetParent())
    path = p->GetLabel() + u"/" + path;
  return path;
}

// Gives the node a new temp name and returns it, or an empty string on failure. Only the name is
// settled here; the callers fill the file.
UnicodeString CToolDataTrayItem::NewImageFile() { return TrayNewTempName(m_imageFile, u".img"); }
void CToolDataTrayItem::RemoveImageFile() { m_imageFile.setFileName(UnicodeString()); }
UnicodeString CToolDataTrayItem::NewThumbnailFile() { return TrayNewTempName(m_thumbnailFile, u".bmp"); }
void CToolDataTrayItem::RemoveThumbnailFile() { m_thumbnailFile.setFileName(UnicodeString()); }
UnicodeString CToolDataTrayItem::NewInkFile() { return TrayNewTempName(m_inkFile, u".bin"); }
void CToolDataTrayItem::RemoveInkFile() { m_inkFile.setFileName(UnicodeString()); }

// On an item the argument is the parent, not a child: the folder's AddChild calls this to tell the
// item where it now belongs. A node that is not a folder leaves the parent null.
bool CToolDataTrayItem::AddChild(CToolDataTrayInfo* node) {
  m_pParent = dynamic_cast<CToolDataTrayFolder*>(node);
  return true;
}

// Answers only for the node's own handle. The handle is cleared before the tree is called, so the
// node no longer refers to the entry whatever the tree returns.
bool CToolDataTrayItem::DeleteTreeItem(CPWTrayTree::Handle item, CPWTrayTree& tree) {
  if (!item || item != m_hTreeItem) return false;
  m_hTreeItem = nullptr;
  return tree.DeleteItem(item);
}

bool CToolDataTrayItem::IsTopTreeItem(CPWTrayTree::Handle item, const CPWTrayTree& tree) const {
  return item && item == m_hTreeItem && !tree.GetParentItem(item);
}

// Null means "not this node", which lets a folder go on to its next child. The tree may be null,
// and then only the label changes.
CToolDataTrayInfo* CToolDataTrayItem::Rename(CToolDataTrayInfo* node, CPWTrayTree* tree, const UnicodeString& text) {
  if (node != this) return nullptr;
  m_strLabel = text;
  if (tree && m_hTreeItem) tree->SetItemText(m_hTreeItem, text);
  return this;
}

CToolDataTrayInfo* CToolDataTrayItem::ChangeMemo(CToolDataTrayInfo* node, const UnicodeString& text) {
  if (node != this) return nullptr;
  m_strMemo = text;
  Touch();
  return this;
}

CToolDataTrayInfo* CToolDataTrayItem::ChangeContent(CToolDataTrayInfo* node, const UnicodeString& text) {
  if (node != this) return nullptr;
  m_strContent = text;
  Touch();
  return this;
}

// A null source means the whole picture. Any failure along the way removes the thumbnail file, so
// no empty or partial preview is left under its name.
void CToolDataTrayItem::MakeThumbnail(const RECT* source) {
  const UnicodeString image = GetImageFile();
  const UnicodeString thumb = NewThumbnailFile();
  if (image.isEmpty() || thumb.isEmpty() || !traymodel::MakePreviewBitmap(image, source, thumb))
    RemoveThumbnailFile();
}

// Records the path as content and copies the picture into the node's own file. A null size keeps
// the present one.
CToolDataTrayInfo* CToolDataTrayItem::ChangeImageFile(CToolDataTrayInfo* node, const UnicodeString& path,
                                                      const SIZE* size) {
  if (node != this) return nullptr;
  m_strContent = path;
  if (size) {
    m_nImageWidth = size->cx;
    m_nImageHeight = size->cy;
  }
  // If the copy fails the node is left without an image file; the thumbnail step below then finds
  // no image name and removes the thumbnail too.
  if (!traymodel::CopyWholeFile(path, NewImageFile())) RemoveImageFile();
  RECT trim{0, 0, 0, 0};
  auto* image = m_pObject && m_pObject->GetType() == PWOBJ_IMAGE ? dynamic_cast<CPWImageObject*>(m_pObject.get())
                                                                  : nullptr;
  if (image) trim = image->GetTrimRect();
  // An empty trim rectangle means no trimming. With left 10, top 10, right 50 and bottom 40 both
  // tests hold and only that part is drawn; with all zeros the whole picture is.
  const bool useTrim = image && trim.right > trim.left && trim.bottom > trim.top;
  MakeThumbnail(useTrim ? &trim : nullptr);
  // The cast gives null for a missing object as well as for other types. An ink object needs the
  // active document, which holds its data by id.
  if (auto* ink = dynamic_cast<CPWInkToolObject*>(m_pObject.get())) {
    CPenwickDoc* doc = GetAppContext().activeDoc;
    CPWInkToolDataHolder* holder = doc ? doc->m_inkDataList.GetInkToolDataHolder(ink->GetInkToolDataId()) : nullptr;
    if (!holder) return nullptr;
    if (!traymodel::CopyWholeFile(holder->GetFileName(), NewInkFile())) RemoveInkFile();
  }
  Touch();
  return this;
}

CToolDataTrayInfo* CToolDataTrayItem::ChangeSealData(CToolDataTrayInfo* node, const CSealData* sealData,
                                                     const UnicodeString& imagePath) {
  if (node != this) return nullptr;
  // The "*" says that the picture is the node's own, so GetText answers with the image file.
  m_strContent = u"*";
  if (!traymodel::CopyWholeFile(imagePath, NewImageFile())) RemoveImageFile();
  MakeThumbnail(nullptr);
  // The caller may pass this node's own data back, in which case nothing needs copying. Null keeps
  // the present data and changes only the picture.
  if (sealData && sealData != m_pSealData.get()) {
    if (!m_pSealData) m_pSealData = std::make_unique<CSealData>(CSealData::kDateSeal);
    m_pSealData->Copy(*sealData);
  }
  Touch();
  return this;
}

// A null node addresses every node, which is how a folder can pass one call down to refresh all.
// Other kinds, and nodes without an image file, are left as they are.
void CToolDataTrayItem::RefreshThumbnail(CToolDataTrayInfo* node) {
  if (node && node != this) return;
  if ((m_nKind != CToolDataTrayInfo::kImage && m_nKind != CToolDataTrayInfo::kSeal) || !m_imageFile.isTempFile()) return;
  RemoveThumbnailFile();
  MakeThumbnail(nullptr);
}

CToolDataTrayInfo* CToolDataTrayItem::FindByPath(const UnicodeString& path) {
  if (path.isEmpty()) return nullptr;
  // Both sides lose a trailing slash, so a folder is found by "Pics" as well as by "Pics/".
  return TrimTrailingSlash(path) == TrimTrailingSlash(GetPath()) ? this : nullptr;
}

// Kind 0 takes every kind. The result is the number of paths added; paths already in the list
// stay.
int32_t CToolDataTrayItem::CollectPaths(int32_t kind, std::vector<UnicodeString>& paths) const {
  if (kind != 0 && kind != m_nKind) return 0;
  paths.push_back(GetPath());
  return 1;
}

void CToolDataTrayItem::Touch() {
  const auto& clock = TrayClock();
  m_tUpdated = clock ? clock() : static_cast<int64_t>(std::time(nullptr));
}

// Gives local time, or an empty string if the conversion fails.
UnicodeString CToolDataTrayItem::GetUpdatedText() const {
  const std::time_t t = static_cast<std::time_t>(m_tUpdated);
  std::tm local{};
  if (!localtime_r(&t, &local)) return UnicodeString();
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as 2000/01. The 02 is a minimum
  // width, so the year is written in full.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min);
  // The length -1 means the text ends at its zero byte. US_INV fits because digits, slash, colon
  // and space belong to ICU's invariant characters.
  return UnicodeString(text, -1, US_INV);
}

UnicodeString CToolDataTrayItem::GetText() const {
  // Content that is empty or "*" names nothing outside, so the node's own data stands in for it.
  const bool own = m_strContent == UnicodeString(u"*") || m_strContent.isEmpty();
  if ((m_nKind == CToolDataTrayInfo::kImage || m_nKind == CToolDataTrayInfo::kSeal) && own) return GetImageFile();
  // Stored objects are placed from the object; the text only says there is one.
  if (m_nKind == CToolDataTrayInfo::kFigure && m_pObject && own) return u"*";
  return m_strContent;
}

// ---------------------------------------------------------------------------
// CToolDataTrayFolder

CToolDataTrayFolder::CToolDataTrayFolder(const UnicodeString& label, int32_t kind) {
  m_strLabel = label;
  m_nKind = kind;
}

// Deletes the whole branch, since each child folder does the same. A node must therefore come from
// new and sit in one folder only.
CToolDataTrayFolder::~CToolDataTrayFolder() {
  for (CToolDataTrayInfo* c : m_children) delete c;
}

// With assignId false the counter does not move and m_nId keeps its initial value.
CToolDataTrayFolder* CToolDataTrayFolder::CreateFolder(int32_t kind, const UnicodeString& label, bool assignId) {
  auto* folder = new CToolDataTrayFolder(label, kind);
  if (assignId) folder->m_nId = TakeNextItemId();
  return folder;
}

// Replaces the children with copies of the source's. The source must not lie below this folder, as
// the old children are deleted before the source's are read. A source that is not a folder leaves
// this one empty.
void CToolDataTrayFolder::CopyFrom(const CToolDataTrayItem& source) {
  CToolDataTrayItem::CopyFrom(source);
  for (CToolDataTrayInfo* c : m_children) delete c;
  m_children.clear();
  const auto* folder = dynamic_cast<const CToolDataTrayFolder*>(&source);
  if (!folder) return;
  for (CToolDataTrayInfo* c : folder->m_children) {
    auto* child = dynamic_cast<CToolDataTrayItem*>(c);
    if (!child) continue;
    // The kind of node to create is settled by IsItem; each copy then takes a new id and is handed
    // to this folder, which corrects its parent.
    CToolDataTrayItem* copy = child->IsItem() ? new CToolDataTrayItem() : new CToolDataTrayFolder();
    copy->CopyFrom(*child);
    AddChild(copy);
  }
}

void CToolDataTrayFolder::SetReadOnly(bool b) {
  m_bReadOnly = b;
  for (CToolDataTrayInfo* c : m_children) c->SetReadOnly(b);
}

// The root has an empty path and other folders end in a slash, so a path shows whether it names a
// folder or an item.
UnicodeString CToolDataTrayFolder::GetPath() const {
  if (!m_pParent) return UnicodeString();
  return CToolDataTrayItem::GetPath() + u"/";
}

// Takes ownership of the node; null is refused.
bool CToolDataTrayFolder::AddChild(CToolDataTrayInfo* node) {
  if (!node) return false;
  // AddChild means opposite things on the two types. Called on a folder it would put this folder
  // inside the node, so folders get their parent through SetParent.
  if (node->IsItem())
    node->AddChild(this);
  else
    node->SetParent(this);
  m_children.push_back(node);
  return true;
}

// True for the node itself only reports the match; the folder holding it does the deleting. Called
// on the root with the root, it thus deletes nothing.
bool CToolDataTrayFolder::Remove(CToolDataTrayInfo* node) {
  if (node == this) return true;
  for (auto it = m_children.begin(); it != m_children.end(); ++it) {
    if (!(*it)->Remove(node)) continue;
    // True from the child means it is the node or holds it further down. In the second case an
    // inner folder has already deleted the node, and only the result is passed up.
    if (*it == node) {
      // Erasing invalidates the iterator, so the loop is left at once by the return below.
      m_children.erase(it);
      delete node;
    }
    return true;
  }
  return false;
}

// A folder that is filtered out has a null handle, which its children receive as parent, so they
// appear at the top level instead.
void CToolDataTrayFolder::InsertIntoTree(CPWTrayTree::Handle parent, CPWTrayTree& tree, int32_t kindFilter,
                                         int32_t hiddenKind) {
  m_hTreeItem = nullptr;
  if (hiddenKind != m_nKind && (kindFilter == 0 || kindFilter == m_nKind)) {
    // Top entries use their kind as the picture index; nested folders use 5, and 6 when selected.
    const int image = parent ? 5 : m_nKind;
    const int selected = parent ? 6 : m_nKind;
    m_hTreeItem = tree.InsertItem(m_strLabel, parent, this, image, selected);
  }
  // The children go in before the folder is expanded, because that step also sorts them.
  for (CToolDataTrayInfo* c : m_children) c->InsertIntoTree(m_hTreeItem, tree, kindFilter, hiddenKind);
  ExpandTreeItem(tree, m_bExpanded);
}

void CToolDataTrayFolder::ExpandTreeItem(CPWTrayTree& tree, bool expand) {
  // A folder without a tree entry keeps its remembered m_bExpanded, so a filtered view does not
  // change it.
  if (!m_hTreeItem) return;
  m_bExpanded = expand;
  tree.Expand(m_hTreeItem, expand);
  tree.SortChildren(m_hTreeItem);
}

void CToolDataTrayFolder::ClearTreeItems() {
  m_hTreeItem = nullptr;
  for (CToolDataTrayInfo* c : m_children)
    if (auto* f = dynamic_cast<CToolDataTrayFolder*>(c)) f->ClearTreeItems();
}

// Deletes the entry only, never the node. A handle that is not this folder's is offered to the
// children until one accepts it.
bool CToolDataTrayFolder::DeleteTreeItem(CPWTrayTree::Handle item, CPWTrayTree& tree) {
  if (!item) return false;
  if (item == m_hTreeItem) {
    for (CToolDataTrayInfo* c : m_children)
      if (c->IsItem()) c->DeleteTreeItem(c->GetTreeItem(), tree);
    const bool deleted = tree.DeleteItem(item);
    ClearTreeItems();
    return deleted;
  }
  for (CToolDataTrayInfo* c : m_children)
    if (c->DeleteTreeItem(item, tree)) return true;
  return false;
}

CToolDataTrayInfo* CToolDataTrayFolder::Rename(CToolDataTrayInfo* node, CPWTrayTree* tree, const UnicodeString& text) {
  if (node == this) return CToolDataTrayItem::Rename(node, tree, text);
  for (CToolDataTrayInfo* c : m_children)
    if (CToolDataTrayInfo* r = c->Rename(node, tree, text)) return r;
  return nullptr;
}

CToolDataTrayInfo* CToolDataTrayFolder::ChangeMemo(CToolDataTrayInfo* node, const UnicodeString& text) {
  // A folder's memo changes without Touch, so its update time stays, unlike an item's.
  if (node == this) {
    m_strMemo = text;
    return this;
  }
  for (CToolDataTrayInfo* c : m_children)
    if (CToolDataTrayInfo* r = c->ChangeMemo(node, text)) return r;
  return nullptr;
}

// Folders have no content to change, so the call only travels down to items; passing a folder
// gives null. The image and seal changes below work alike.
CToolDataTrayInfo* CToolDataTrayFolder::ChangeContent(CToolDataTrayInfo* node, const UnicodeString& text) {
  for (CToolDataTrayInfo* c : m_children)
    if (CToolDataTrayInfo* r = c->ChangeContent(node, text)) return r;
  return nullptr;
}

CToolDataTrayInfo* CToolDataTrayFolder::ChangeImageFile(CToolDataTrayInfo* node, const UnicodeString& path,
                                                        const SIZE* size) {
  for (CToolDataTrayInfo* c : m_children)
    if (CToolDataTrayInfo* r = c->ChangeImageFile(node, path, size)) return r;
  return nullptr;
}

CToolDataTrayInfo* CToolDataTrayFolder::ChangeSealData(CToolDataTrayInfo* node, const CSealData* sealData,
                                                       const UnicodeString& imagePath) {
  for (CToolDataTrayInfo* c : m_children)
    if (CToolDataTrayInfo* r = c->ChangeSealData(node, sealData, imagePath)) return r;
  return nullptr;
}

void CToolDataTrayFolder::RefreshThumbnail(CToolDataTrayInfo* node) {
  for (CToolDataTrayInfo* c : m_children) c->RefreshThumbnail(node);
}

// This folder is tested before its children, and the children in order, so with equal paths the
// first match wins.
CToolDataTrayInfo* CToolDataTrayFolder::FindByPath(const UnicodeString& path) {
  if (CToolDataTrayItem::FindByPath(path)) return this;
  for (CToolDataTrayInfo* c : m_children)
    if (CToolDataTrayInfo* r = c->FindByPath(path)) return r;
  return nullptr;
}

// Looks at this folder and its direct child folders, no deeper.
CToolDataTrayFolder* CToolDataTrayFolder::FindFolderByKind(int32_t kind) {
  if (m_nKind == kind) return this;
  for (CToolDataTrayInfo* c : m_children)
    if (!c->IsItem() && c->GetKind() == kind) return static_cast<CToolDataTrayFolder*>(c);
  return nullptr;
}

// Adds nothing for the folder itself, so only items appear in the list and in the count.
int32_t CToolDataTrayFolder::CollectPaths(int32_t kind, std::vector<UnicodeString>& paths) const {
  int32_t n = 0;
  for (const CToolDataTrayInfo* c : m_children) n += c->CollectPaths(kind, paths);
  return n;
}

int32_t CToolDataTrayFolder::CountKind(int32_t kind) const {
  int32_t n = 0;
  for (const CToolDataTrayInfo* c : m_children) n += c->CountKind(kind);
  return n;
}

// A folder's own id is not compared, so ids of folders are not found.
CToolDataTrayInfo* CToolDataTrayFolder::FindById(int32_t id) {
  for (CToolDataTrayInfo* c : m_children)
    if (CToolDataTrayInfo* r = c->FindById(id)) return r;
  return nullptr;
}

// Compares pointers at any depth below; a folder does not contain itself.
bool CToolDataTrayFolder::Contains(const CToolDataTrayInfo* node) const {
  for (const CToolDataTrayInfo* c : m_children) {
    if (c == node) return true;
    if (const auto* f = dynamic_cast<const CToolDataTrayFolder*>(c); f && f->Contains(node)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The shell's view of the root.

bool CToolDataTrayFolder::HasItemId(int32_t id) const {
  // The lookup is not declared const but changes nothing, so casting the const away here has no
  // effect on the tree.
  return const_cast<CToolDataTrayFolder*>(this)->FindById(id) != nullptr;
}

std::vector<UnicodeString> CToolDataTrayFolder::GetItemPaths() const {
  std::vector<UnicodeString> paths;
  CollectPaths(0, paths);
  return paths;
}

bool CToolDataTrayFolder::HasItemPath(const UnicodeString& path) const {
  return const_cast<CToolDataTrayFolder*>(this)->FindByPath(path) != nullptr;
}

// Copies one item from another tree into the same place here. A path that is unknown or names a
// folder does nothing. This folder should be a root, because the paths looked up are counted from
// the root.
void CToolDataTrayFolder::CopyItemFrom(const CPWDataTrayFolder& source, const UnicodeString& path) {
  auto* from = dynamic_cast<const CToolDataTrayFolder*>(&source);
  if (!from) return;
  auto* item = dynamic_cast<CToolDataTrayItem*>(const_cast<CToolDataTrayFolder*>(from)->FindByPath(path));
  if (!item || !item->IsItem()) return;
  // The folders along the item's path, made here where they are missing.
  std::vector<const CToolDataTrayFolder*> chain;
  // Inserting at the front puts the outermost folder first, and the source's root is left out. For
  // "Pics/Logos/A" the chain is Pics, Logos.
  for (const CToolDataTrayFolder* p = item->GetParent(); p && p->GetParent(); p = p->GetParent())
    chain.insert(chain.begin(), p);
  CToolDataTrayFolder* target = this;
  for (const CToolDataTrayFolder* p : chain) {
    auto* here = dynamic_cast<CToolDataTrayFolder*>(FindByPath(p->GetPath()));
    if (!here || here->IsItem()) {
      here = CreateFolder(p->GetKind(), p->GetLabel(), true);
      target->AddChild(here);
    }
    target = here;
  }
  auto* copy = new CToolDataTrayItem();
  copy->CopyFrom(*item);
  // Adding replaces the parent that CopyFrom took over from the source. An item already at that
  // path stays beside the copy.
  target->AddChild(copy);
}

CPWDataTrayFolder* CToolDataTrayFolder::FindChildFolder(int32_t kind) {
  for (CToolDataTrayInfo* c : m_children)
    if (!c->IsItem() && c->GetKind() == kind) return static_cast<CToolDataTrayFolder*>(c);
  return nullptr;
}

void CToolDataTrayFolder::AddChild(std::unique_ptr<CPWDataTrayFolder> child) {
  if (auto* f = dynamic_cast<CToolDataTrayFolder*>(child.get())) {
    // Ownership is released only after the cast succeeds; any other kind of folder is deleted with
    // the unique_ptr.
    child.release();
    // The cast selects the raw pointer overload, which takes the node over.
    AddChild(static_cast<CToolDataTrayInfo*>(f));
  }
}

std::unique_ptr<CPWDataTrayFolder> CToolDataTrayFactory::NewFolder(int32_t kind, const UnicodeString& name,
                                                                   int32_t) {
  // The folder is made without taking an id from the counter.
  return std::make_unique<CToolDataTrayFolder>(name, kind);
}
