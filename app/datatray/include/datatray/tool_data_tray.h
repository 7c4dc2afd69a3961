// The data tray: the user's own store of reusable entries (texts, images,
// seals, copies of page objects) in a tree of folders, kept from one run of
// the program to the next. The nodes write themselves into the tray package
// ("datatray.dat") and read themselves from it and from the older archive.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxtempfile.h"
#include "document/object_copy_buffer.h"
#include "datatray/tray_entry.h"
#include "datatray/tray_program.h"

class CPWObject;
class CSealData;
class CUXArchive;
class CToolDataTrayFolder;

// The tree view a dialog shows the folders in. Handles are the view's own.
class CPWTrayTree {
public:
  using Handle = void*;
  virtual ~CPWTrayTree() = default;
  // Inserts a node sorted by text under parent (null: a top node).
  virtual Handle InsertItem(const icu::UnicodeString& text, Handle parent, CToolDataTrayFolder* folder, int image,
                            int selectedImage) = 0;
  // Deletes the node with its sub-nodes.
  virtual bool DeleteItem(Handle item) = 0;
  virtual void SetItemText(Handle item, const icu::UnicodeString& text) = 0;
  virtual void Expand(Handle item, bool expand) = 0;
  virtual void SortChildren(Handle item) = 0;
  virtual Handle GetParentItem(Handle item) const = 0;
};

// The abstract node.
class CToolDataTrayInfo {
public:
  // Kinds travel as plain int32_t through the setters, filters and counters, so the compiler does
  // not stop a number outside this list.
  enum Kind { kRoot = 0, kText = 1, kImage = 2, kSeal = 3, kFigure = 4 };
  // Nodes are held and passed as CToolDataTrayInfo pointers, and deleting an entry or a folder
  // through one needs a virtual destructor. The defaults that follow mostly do nothing and return
  // false, null, zero or empty, so a caller can ask a node for something it does not support
  // without a cast.
  virtual ~CToolDataTrayInfo() = default;

  // Persistence: package XML and the older archive.
  virtual bool LoadXml(int32_t, CPWPackageReader&, QXCommonNS::QXElement&) { return false; }
  virtual bool SaveXml(CPWPackageWriter&, QXCommonNS::QXXmlSerializer&) const { return false; }
  // Has no result, unlike the XML pair, so a caller cannot learn of a failure from a return value.
  virtual void Serialize(CUXArchive&) {}
  virtual bool TransferFile(CUXArchive&, const icu::UnicodeString&) { return false; }

  virtual void SetKind(int32_t) {}
  virtual int32_t GetKind() const { return 0; }
  // Tells entries from folders. It matters because a folder inherits from the entry class, so a
  // cast to CToolDataTrayItem succeeds for both.
  virtual bool IsItem() const { return false; }
  virtual void SetLabel(const icu::UnicodeString&) {}
  virtual icu::UnicodeString GetLabel() const { return {}; }
  virtual void SetMemo(const icu::UnicodeString&) {}
  virtual icu::UnicodeString GetMemo() const { return {}; }
  // There is no matching setter; the content is changed through ChangeContent.
  virtual icu::UnicodeString GetContent() const { return {}; }
  // The pointer is borrowed. An entry keeps ownership of its object, so the caller must neither
  // delete it nor keep it beyond the entry.
  virtual CPWObject* GetObject() const { return nullptr; }
  virtual CSealData* GetSealData() const { return nullptr; }
  virtual void SetExpanded(bool) {}
  virtual bool IsExpanded() const { return true; }
  virtual void SetMultiObject(bool) {}
  // True here but false at first in an entry, so the answer for a plain node and for a new entry
  // differs.
  virtual bool IsMultiObject() const { return true; }
  virtual void SetReadOnly(bool) {}
  virtual bool IsReadOnly() const { return false; }
  virtual CPWTrayTree::Handle GetTreeItem() const { return nullptr; }
  virtual icu::UnicodeString GetPath() const { return {}; }

  virtual icu::UnicodeString NewImageFile() { return {}; }
  virtual icu::UnicodeString GetImageFile() const { return {}; }
  virtual SIZE GetImageSize() const { return SIZE{0, 0}; }
  virtual void RemoveImageFile() {}
  virtual icu::UnicodeString NewThumbnailFile() { return {}; }
  virtual icu::UnicodeString GetThumbnailFile() const { return {}; }
  virtual void RemoveThumbnailFile() {}
  virtual icu::UnicodeString NewInkFile() { return {}; }
  virtual icu::UnicodeString GetInkFile() const { return {}; }
  virtual void RemoveInkFile() {}
  virtual CPWObjectCopyBuffer* GetImageBuffer() { return nullptr; }
  virtual CPWObjectCopyBuffer* GetInkBuffer() { return nullptr; }

  virtual bool AddChild(CToolDataTrayInfo*) { return false; }
  virtual bool Remove(CToolDataTrayInfo*) { return false; }
  virtual void SetParent(CToolDataTrayFolder*) {}
  virtual CToolDataTrayFolder* GetParent() const { return nullptr; }
  // Null means that the node cannot have children, while a folder without children gives an empty
  // list. Test for null before walking the list.
  virtual const std::list<CToolDataTrayInfo*>* GetChildren() const { return nullptr; }

  virtual void InsertIntoTree(CPWTrayTree::Handle, CPWTrayTree&, int32_t, int32_t) {}
  virtual bool DeleteTreeItem(CPWTrayTree::Handle, CPWTrayTree&) { return false; }
  virtual bool IsTopTreeItem(CPWTrayTree::Handle, const CPWTrayTree&) const { return false; }
  virtual void ExpandTreeItem(CPWTrayTree&, bool) {}

  // In this and the Change functions the first argument names the node to change, which need not
  // be the node the call is made on. The null returned here means that nothing was changed.
  virtual CToolDataTrayInfo* Rename(CToolDataTrayInfo*, CPWTrayTree*, const icu::UnicodeString&) { return nullptr; }
  virtual CToolDataTrayInfo* ChangeMemo(CToolDataTrayInfo*, const icu::UnicodeString&) { return nullptr; }
  virtual CToolDataTrayInfo* ChangeContent(CToolDataTrayInfo*, const icu::UnicodeString&) { return nullptr; }
  virtual CToolDataTrayInfo* ChangeImageFile(CToolDataTrayInfo*, const icu::UnicodeString&, const SIZE*) {
    return nullptr;
  }
  virtual CToolDataTrayInfo* ChangeSealData(CToolDataTrayInfo*, const CSealData*, const icu::UnicodeString&) {
    return nullptr;
  }
  virtual void RefreshThumbnail(CToolDataTrayInfo*) {}
  virtual CToolDataTrayInfo* FindByPath(const icu::UnicodeString&) { return nullptr; }
  // Entries do not override this, so they answer null whatever their kind; a match can come from a
  // folder alone.
  virtual CToolDataTrayFolder* FindFolderByKind(int32_t) { return nullptr; }
  virtual int32_t CollectPaths(int32_t, std::vector<icu::UnicodeString>&) const { return 0; }
  virtual int32_t CountKind(int32_t) const { return 0; }
  virtual void SetId(int32_t) {}
  virtual int32_t GetId() const { return 0; }
  virtual CToolDataTrayInfo* FindById(int32_t) { return nullptr; }
  virtual void Touch() {}
  virtual void SetUpdated(int64_t) {}
  virtual int64_t GetUpdated() const { return 0; }
  virtual icu::UnicodeString GetUpdatedText() const { return {}; }

  // One trailing "/" removed.
  static icu::UnicodeString TrimTrailingSlash(const icu::UnicodeString& path);
};

// An entry. Folders inherit its fields.
class CToolDataTrayItem : public CToolDataTrayInfo, public CPWTrayEntry {
public:
  CToolDataTrayItem();
  // Takes the object (may be null); kind 3 gets seal data; a group object
  // keeps copies of its members' pictures and ink data.
  CToolDataTrayItem(const icu::UnicodeString& label, int32_t kind, CPWObject* object);
  // Must be defined where CPWObject and CSealData are complete types, since the unique_ptr members
  // delete them and this header merely declares them.
  ~CToolDataTrayItem() override;
  // A plain copy would duplicate the id and clash with the sole ownership of the object and seal
  // data. CopyFrom is the way to duplicate an entry, and it gives the copy an id of its own.
  CToolDataTrayItem(const CToolDataTrayItem&) = delete;
  CToolDataTrayItem& operator=(const CToolDataTrayItem&) = delete;

  // A new entry with the next item id.
  static CToolDataTrayItem* CreateItem(int32_t kind, const icu::UnicodeString& label, CPWObject* object);
  // Takes the next item id and copies the source: fields, object, seal data
  // and the three files.
  virtual void CopyFrom(const CToolDataTrayItem& source);

  bool LoadXml(int32_t flag, CPWPackageReader& package, QXCommonNS::QXElement& element) override;
  bool SaveXml(CPWPackageWriter& package, QXCommonNS::QXXmlSerializer& serializer) const override;
  void Serialize(CUXArchive& ar) override;
  bool TransferFile(CUXArchive& ar, const icu::UnicodeString& path) override;

  // Changes the number alone. It neither creates nor drops the object or the seal data, so the
  // caller must keep them in step with the kind.
  void SetKind(int32_t kind) override { m_nKind = kind; }
  int32_t GetKind() const override { return m_nKind; }
  bool IsItem() const override { return true; }
  // Sets the field and nothing else: the time of the last change and the text in a tree view stay
  // as they were. Rename is the call that is also given the tree.
  void SetLabel(const icu::UnicodeString& label) override { m_strLabel = label; }
  icu::UnicodeString GetLabel() const override { return m_strLabel; }
  void SetMemo(const icu::UnicodeString& memo) override { m_strMemo = memo; }
  icu::UnicodeString GetMemo() const override { return m_strMemo; }
  icu::UnicodeString GetContent() const override { return m_strContent; }
  CPWObject* GetObject() const override { return m_pObject.get(); }
  CSealData* GetSealData() const override { return m_pSealData.get(); }
  void SetExpanded(bool b) override { m_bExpanded = b; }
  bool IsExpanded() const override { return m_bExpanded; }
  void SetMultiObject(bool b) override { m_bMultiObject = b; }
  bool IsMultiObject() const override { return m_bMultiObject; }
  void SetReadOnly(bool b) override { m_bReadOnly = b; }
  bool IsReadOnly() const override { return m_bReadOnly; }
  CPWTrayTree::Handle GetTreeItem() const override { return m_hTreeItem; }
  icu::UnicodeString GetPath() const override;

  icu::UnicodeString NewImageFile() override;
  icu::UnicodeString GetImageFile() const override { return m_imageFile.getFileName(); }
  // Gives the stored numbers without opening the image file, so they must be set together with the
  // file. They are 0 by 0 until then.
  SIZE GetImageSize() const override { return SIZE{m_nImageWidth, m_nImageHeight}; }
  void RemoveImageFile() override;
  icu::UnicodeString NewThumbnailFile() override;
  icu::UnicodeString GetThumbnailFile() const override { return m_thumbnailFile.getFileName(); }
  void RemoveThumbnailFile() override;
  icu::UnicodeString NewInkFile() override;
  icu::UnicodeString GetInkFile() const override { return m_inkFile.getFileName(); }
  void RemoveInkFile() override;
  // Points to a member, so it is not null for an entry and is valid as long as the entry lives.
  // The caller must not delete it.
  CPWObjectCopyBuffer* GetImageBuffer() override { return &m_imageBuffer; }
  CPWObjectCopyBuffer* GetInkBuffer() override { return &m_inkBuffer; }

  bool AddChild(CToolDataTrayInfo* node) override;
  // Answers whether the node is this entry, but unlinks and frees nothing.
  bool Remove(CToolDataTrayInfo* node) override { return node == this; }
  // Sets the pointer upwards and nothing more; the entry does not thereby join the parent's list
  // of children.
  void SetParent(CToolDataTrayFolder* parent) override { m_pParent = parent; }
  CToolDataTrayFolder* GetParent() const override { return m_pParent; }

  bool DeleteTreeItem(CPWTrayTree::Handle item, CPWTrayTree& tree) override;
  bool IsTopTreeItem(CPWTrayTree::Handle item, const CPWTrayTree& tree) const override;
  CToolDataTrayInfo* Rename(CToolDataTrayInfo* node, CPWTrayTree* tree, const icu::UnicodeString& text) override;
  CToolDataTrayInfo* ChangeMemo(CToolDataTrayInfo* node, const icu::UnicodeString& text) override;
  CToolDataTrayInfo* ChangeContent(CToolDataTrayInfo* node, const icu::UnicodeString& text) override;
  CToolDataTrayInfo* ChangeImageFile(CToolDataTrayInfo* node, const icu::UnicodeString& path,
                                     const SIZE* size) override;
  CToolDataTrayInfo* ChangeSealData(CToolDataTrayInfo* node, const CSealData* sealData,
                                    const icu::UnicodeString& imagePath) override;
  void RefreshThumbnail(CToolDataTrayInfo* node) override;
  CToolDataTrayInfo* FindByPath(const icu::UnicodeString& path) override;
  int32_t CollectPaths(int32_t kind, std::vector<icu::UnicodeString>& paths) const override;
  // An entry counts itself: for one of kind 2, CountKind(2) is 1 and CountKind(1) is 0.
  int32_t CountKind(int32_t kind) const override { return m_nKind == kind ? 1 : 0; }
  void SetId(int32_t id) override { m_nId = id; }
  int32_t GetId() const override { return m_nId; }
  // Ids start at 0, so a search for 0 matches an entry that has not been given one.
  CToolDataTrayInfo* FindById(int32_t id) override { return m_nId == id ? this : nullptr; }
  void Touch() override;
  // Stores the given time as it is, whereas Touch goes by the clock that SetClock can replace.
  void SetUpdated(int64_t t) override { m_tUpdated = t; }
  int64_t GetUpdated() const override { return m_tUpdated; }
  icu::UnicodeString GetUpdatedText() const override;

  // What inserting the entry into a document reads of it.
  icu::UnicodeString GetText() const override;
  // The same object as GetObject, but read-only for the code that inserts it into a document. Null
  // when the entry holds no object.
  const CPWObject* GetTemplate() const override { return m_pObject.get(); }
  bool GetMemberFile(const CPWObject* member, bool ink, icu::UnicodeString& path, SIZE& size) const override;
  int32_t GetUseOrder() const override { return m_nUseOrder; }
  void SetUseOrder(int32_t order) override { m_nUseOrder = order; }

  // The application's next item id (a counter of the tray's own without an
  // application), and that id taken and advanced.
  static int32_t& NextItemId();
  // Use this to give out an id. Reading NextItemId reserves nothing, so two nodes numbered from it
  // without advancing would share an id; and as it returns a reference, assigning to it moves the
  // counter.
  static int32_t TakeNextItemId();
  // The clock of Touch (the system clock when none).
  static void SetClock(std::function<int64_t()> clock);

protected:
  // Inheritance lets a folder reach protected members through folder objects only. Friendship lets
  // it reach them in other entries as well, such as its children.
  friend class CToolDataTrayFolder;
  // Not virtual, unlike LoadXml: called on a folder it still handles an entry's fields and does
  // not lead back into the folder's override.
  bool LoadOwnXml(int32_t flag, CPWPackageReader& package, QXCommonNS::QXElement& element);
  bool SaveOwnXml(CPWPackageWriter& package, QXCommonNS::QXXmlSerializer& serializer) const;
  void WriteItemRecords(CUXArchive& ar);
  // Reads item records until the end record.
  void ReadItemRecords(CUXArchive& ar);
  void FillBuffersFromGroup();
  // Returns a bare pointer, so nothing in the type shows who frees the object; put the result
  // under an owner at once.
  CPWObject* NewObjectOfType(int32_t type) const;
  void MakeThumbnail(const RECT* source);

  int32_t m_nId = 0;
  int32_t m_nKind = 0;
  icu::UnicodeString m_strLabel;
  icu::UnicodeString m_strMemo;
  int64_t m_tUpdated = 0;
  icu::UnicodeString m_strContent;
  // The sole owner of the object. GetObject and GetTemplate hand out borrowed pointers that end
  // when this is replaced.
  std::unique_ptr<CPWObject> m_pObject;
  std::unique_ptr<CSealData> m_pSealData;
  bool m_bExpanded = true;
  bool m_bMultiObject = false;
  bool m_bReadOnly = false;
  // Points back without owning. The parent owns its children, so an owning pointer here would form
  // a cycle; it has to be set anew when the node moves to another folder.
  CToolDataTrayFolder* m_pParent = nullptr;
  // Belongs to the view and means something only while the view holds that row. Once the view is
  // emptied it is stale, which is why the folder has ClearTreeItems.
  CPWTrayTree::Handle m_hTreeItem = nullptr;
  QXCommonNS::QXTempFile m_imageFile;
  QXCommonNS::QXTempFile m_thumbnailFile;
  QXCommonNS::QXTempFile m_inkFile;
  int32_t m_nImageWidth = 0;
  int32_t m_nImageHeight = 0;
  CPWObjectCopyBuffer m_imageBuffer;
  CPWObjectCopyBuffer m_inkBuffer;
  int32_t m_nUseOrder = 0;
};

// A folder: an entry's fields and an ordered, owned list of children. It is
// also what the program's shell holds as the tray's root.
class CToolDataTrayFolder : public CToolDataTrayItem, public CPWDataTrayFolder {
public:
  CToolDataTrayFolder() = default;
  CToolDataTrayFolder(const icu::UnicodeString& label, int32_t kind);
  // The list holds bare pointers and frees no nodes by itself, so releasing the children has to be
  // done explicitly.
  ~CToolDataTrayFolder() override;

  // With assignId, the folder takes the next item id.
  static CToolDataTrayFolder* CreateFolder(int32_t kind, const icu::UnicodeString& label, bool assignId);
  // The item copy for itself, then a copy of every child in order.
  void CopyFrom(const CToolDataTrayItem& source) override;

  bool LoadXml(int32_t flag, CPWPackageReader& package, QXCommonNS::QXElement& element) override;
  bool SaveXml(CPWPackageWriter& package, QXCommonNS::QXXmlSerializer& serializer) const override;
  void Serialize(CUXArchive& ar) override;
  // Reports success without touching the archive, as opposed to the false of the abstract node. A
  // caller that stops at the first false can thus pass over folders.
  bool TransferFile(CUXArchive&, const icu::UnicodeString&) override { return true; }

  // Undoes the true inherited from the entry class; without it folders would pass for entries.
  bool IsItem() const override { return false; }
  void SetReadOnly(bool b) override;
  icu::UnicodeString GetPath() const override;
  // This overload takes the tray's own nodes, and the one further down takes the shell's folders.
  // Both must be declared in this class, since declaring one name here hides the inherited
  // functions of that name.
  bool AddChild(CToolDataTrayInfo* node) override;
  bool Remove(CToolDataTrayInfo* node) override;
  // The address of the live list, not a copy. Adding or removing children while walking it changes
  // what the walk sees, and the iterator of a removed child is no longer valid.
  const std::list<CToolDataTrayInfo*>* GetChildren() const override { return &m_children; }

  void InsertIntoTree(CPWTrayTree::Handle parent, CPWTrayTree& tree, int32_t kindFilter,
                      int32_t hiddenKind) override;
  bool DeleteTreeItem(CPWTrayTree::Handle item, CPWTrayTree& tree) override;
  void ExpandTreeItem(CPWTrayTree& tree, bool expand) override;
  // Forgets the tree handles of the whole subtree (the view was emptied).
  void ClearTreeItems();

  CToolDataTrayInfo* Rename(CToolDataTrayInfo* node, CPWTrayTree* tree, const icu::UnicodeString& text) override;
  CToolDataTrayInfo* ChangeMemo(CToolDataTrayInfo* node, const icu::UnicodeString& text) override;
  CToolDataTrayInfo* ChangeContent(CToolDataTrayInfo* node, const icu::UnicodeString& text) override;
  CToolDataTrayInfo* ChangeImageFile(CToolDataTrayInfo* node, const icu::UnicodeString& path,
                                     const SIZE* size) override;
  CToolDataTrayInfo* ChangeSealData(CToolDataTrayInfo* node, const CSealData* sealData,
                                    const icu::UnicodeString& imagePath) override;
  void RefreshThumbnail(CToolDataTrayInfo* node) override;
  CToolDataTrayInfo* FindByPath(const icu::UnicodeString& path) override;
  CToolDataTrayFolder* FindFolderByKind(int32_t kind) override;
  int32_t CollectPaths(int32_t kind, std::vector<icu::UnicodeString>& paths) const override;
  int32_t CountKind(int32_t kind) const override;
  CToolDataTrayInfo* FindById(int32_t id) override;

  // Whether node lies anywhere below this folder.
  bool Contains(const CToolDataTrayInfo* node) const;

  // The shell's view of the root.
  int32_t GetId() const override { return m_nId; }
  // Name and label are one field: what the shell reads here is what GetLabel returns.
  icu::UnicodeString GetName() const override { return m_strLabel; }
  // Replaces the label alone, with no tree to refresh and no change of the updated time. The
  // overload with three arguments is the one for a node shown in a view.
  void Rename(const icu::UnicodeString& name) override { m_strLabel = name; }
  // The shell's counterpart of LoadXml. The arguments come in the other order and there is no
  // flag, so the two calls are not interchangeable.
  bool ReadFromXml(QXCommonNS::QXElement& element, CPWPackageReader& package) override;
  bool WriteToXml(QXCommonNS::QXXmlSerializer& writer, CPWPackageWriter& package) const override;
  void ReadFromArchive(CUXArchive& archive) override;
  bool HasItemId(int32_t id) const override;
  std::vector<icu::UnicodeString> GetItemPaths() const override;
  bool HasItemPath(const icu::UnicodeString& path) const override;
  void CopyItemFrom(const CPWDataTrayFolder& source, const icu::UnicodeString& path) override;
  // The result is borrowed and is typed as the shell's interface; the folder stays the owner of
  // its children.
  CPWDataTrayFolder* FindChildFolder(int32_t kind) override;
  // Ownership moves in with the pointer. The children list holds CToolDataTrayInfo pointers, a
  // type unrelated to CPWDataTrayFolder, so a child can be kept in it only if it is one of the
  // tray's own nodes.
  void AddChild(std::unique_ptr<CPWDataTrayFolder> child) override;
  // Nothing to do here: the nodes have no field for a level or a path, and GetPath returns a
  // string by value when asked.
  void UpdateLevelsAndPaths(const icu::UnicodeString&) override {}

private:
  // Carries the nesting depth, which the public LoadXml has no argument for. Folders nest as deep
  // as the file says, so the depth has to be passed down to be held against kDataTrayMaxDepth.
  bool LoadXmlAt(int32_t flag, CPWPackageReader& package, QXCommonNS::QXElement& element, int depth);
  // The same for the older archive, behind the public Serialize.
  void SerializeAt(CUXArchive& ar, int depth);
  // The order is part of the data, as copies are made in it. A node must stand in one list at a
  // time, or two folders would both own it.
  std::list<CToolDataTrayInfo*> m_children;
};

// The tray's folders for the program's shell.
class CToolDataTrayFactory : public CPWDataTrayFactory {
public:
  // The caller owns the new folder until it hands it on, for example to the AddChild that takes a
  // unique_ptr.
  std::unique_ptr<CPWDataTrayFolder> NewFolder(int32_t kind, const icu::UnicodeString& name, int32_t flag) override;
};

// Limits on what a tray file may make us build.
inline constexpr int kDataTrayMaxDepth = 64;
