// The data tray dialog's operations on the tray.
#include "datatray/tray_editor.h"

#include <algorithm>
#include <string>

#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_object.h"
#include "corelib/qxtempfile.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_seal_object.h"
#include "pageobjects/pw_text_object.h"
#include "document/view_bitmaps.h"
#include "seals/seal_data.h"
#include "seals/seal_preview.h"
#include "tray_files.h"

using icu::UnicodeString;

namespace {

// Carries out the tray's edits on a tree of folders and entries it holds only by raw pointer,
// asking the user through a hook when labels clash. New labels come from process-wide counters and
// are tested by a path lookup from the root. Pasting and both kinds of drop run through
// MoveOrCopyEntry, which builds the copy, adds it to the target and only then deletes the source
// and whatever it overwrites. Deletions go through DeleteNode, which clears a node out of the tree
// view, the recent list, the clipboard and the running paste before the root removes it.
struct TrayNameCounters {
  // Indexed by kind 0 to 4; MakeNewName brings other kinds to 0 before it gets here.
  int32_t entries[5] = {1, 1, 1, 1, 1};
  int32_t folders[5] = {1, 1, 1, 1, 1};
};

TrayNameCounters& TrayCounterSet() {
  static TrayNameCounters counters;
  return counters;
}

UnicodeString TrayNumber(int64_t n) { return UnicodeString::fromUTF8(std::to_string(n)); }

// The active document makes the object when there is one; the static maker stands in otherwise, so
// entries can also be made with no document open.
CPWObject* NewTrayPageObject(int32_t type) {
  const RECT none{0, 0, 0, 0};
  if (CPenwickDoc* doc = GetAppContext().activeDoc) return doc->NewPWObject2(-1, type, none, {}, 0, -1);
  return CPenwickDoc::NewPWObject3(false, none, type, 0, 0, {}, 0);
}

// Removes from the list the node and everything below it.
void TrayForgetNode(std::vector<CToolDataTrayInfo*>& list, const CToolDataTrayInfo* node) {
  // Null for a plain entry, which then matches only by its own pointer. For a folder Contains
  // walks live nodes, so this must run before the node is removed from the tray.
  const auto* folder = dynamic_cast<const CToolDataTrayFolder*>(node);
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](CToolDataTrayInfo* e) { return e == node || (folder && folder->Contains(e)); }),
             list.end());
}

}  // namespace

// Both placeholders take the next argument whatever their letter, so numbers must arrive as text.
// A placeholder with no argument left vanishes, spare arguments are ignored, and any other "%" is
// copied as it stands. Arguments go straight to the output, so a label that itself contains "%s"
// is not filled again.
UnicodeString FormatTrayMessage(unsigned id, const std::vector<UnicodeString>& args) {
  const UnicodeString format = FormpenLoadString(id);
  UnicodeString out;
  size_t next = 0;
  for (int32_t i = 0; i < format.length(); ++i) {
    const char16_t c = format.charAt(i);
    if (c == u'%' && i + 1 < format.length() && (format.charAt(i + 1) == u's' || format.charAt(i + 1) == u'd')) {
      if (next < args.size()) out.append(args[next]);
      ++next;
      ++i;
      continue;
    }
    out.append(c);
  }
  return out;
}

UnicodeString CToolDataTrayEditor::KindName(int32_t kind) {
  // Kind 4's name lies outside the run of the others, hence a table instead of adding the kind to
  // a base id.
  static const unsigned ids[] = {23430, 23431, 23432, 23433, 23448};
  return FormpenLoadString(ids[kind >= 0 && kind <= 4 ? kind : 0]);
}

void CToolDataTrayEditor::ResetNameCounters() { TrayCounterSet() = TrayNameCounters(); }

CPWTrayAnswer CToolDataTrayEditor::Ask(const UnicodeString& text, CPWTrayQuestion buttons) {
  if (ask) return ask(text, buttons);
  // With no hook every yes/no question is declined, so a clash never overwrites anything unasked.
  return buttons == CPWTrayQuestion::kOk ? CPWTrayAnswer::kOk : CPWTrayAnswer::kNo;
}

CToolDataTrayInfo* CToolDataTrayEditor::FindNameInFolder(CToolDataTrayInfo* folder, const UnicodeString& label) {
  if (!folder || !m_pRoot) return nullptr;
  // Path and label are joined with nothing between them, so the folder's path must already end in
  // its separator. The node found may be an entry or a folder; callers that care must check
  // IsItem.
  return m_pRoot->FindByPath(folder->GetPath() + label);
}

UnicodeString CToolDataTrayEditor::MakeNewName(CToolDataTrayInfo* folder, int32_t kind, bool forFolder) {
  const int32_t k = kind >= 0 && kind <= 4 ? kind : 0;
  int32_t& counter = forFolder ? TrayCounterSet().folders[k] : TrayCounterSet().entries[k];
  for (;;) {
    // The counter advances even when the name is taken, so numbers are not handed out twice. With
    // the counter at 3 and "#3" already in the folder, "#4" is returned and the counter stands at
    // 5.
    const UnicodeString name = KindName(k) + u"#" + TrayNumber(counter++);
    if (!FindNameInFolder(folder, name)) return name;
  }
}

UnicodeString CToolDataTrayEditor::MakeCopyName(CToolDataTrayInfo* folder, const UnicodeString& label) {
  // Counts from 1 on each call, unlike MakeNewName, so a copy label that was freed by a deletion
  // is used again.
  for (int64_t n = 1;; ++n) {
    const UnicodeString name = n == 1 ? FormpenLoadString(22548) + label
                                      : FormpenLoadString(22549) + TrayNumber(n) + FormpenLoadString(22550) + label;
    if (!FindNameInFolder(folder, name)) return name;
  }
}

unsigned CToolDataTrayEditor::CheckLabel(const UnicodeString& text, CToolDataTrayInfo* current) {
  // Counts code points, so a surrogate pair is one character: 100 pass, 101 do not. This comes
  // first, so even an unchanged label fails when it is too long.
  if (text.countChar32() > kMaxLabelLength) return 22359;
  // Must precede the folder search, which would find current itself and report its own label as
  // taken.
  if (current && text == current->GetLabel()) return 0;
  if (text.isEmpty()) return 22343;
  CToolDataTrayFolder* parent = current ? current->GetParent() : nullptr;
  if (parent && FindNameInFolder(parent, text)) return 22343;
  return 0;
}

UnicodeString CToolDataTrayEditor::LabelMessage(unsigned id) {
  if (id == 22359) return FormatTrayMessage(22359, {TrayNumber(kMaxLabelLength)});
  return FormatTrayMessage(id, {});
}

bool CToolDataTrayEditor::IsStandingFolder(const CToolDataTrayInfo* node) {
  // Exactly one level below the root: the node has a parent and that parent has none. The root
  // itself therefore gives false.
  return node && !node->IsItem() && node->GetParent() && !node->GetParent()->GetParent();
}

CToolDataTrayItem* CToolDataTrayEditor::AddNewItem(int32_t kind, CToolDataTrayInfo* current) {
  if (!m_pRoot) return nullptr;
  CToolDataTrayInfo* target = current;
  // A selected entry stands for the folder holding it. One without a parent stays as it is and is
  // turned away below if its kind matches.
  if (target && target->IsItem()) target = target->GetParent() ? target->GetParent() : target;
  if (!target || target->GetKind() != kind) target = m_pRoot->FindFolderByKind(kind);
  if (!target || target->IsItem()) return nullptr;
  // Only image and seal entries start with a page object; the other kinds are created with null.
  CPWObject* object = nullptr;
  if (kind == CToolDataTrayInfo::kImage) object = NewTrayPageObject(PWOBJ_IMAGE);
  if (kind == CToolDataTrayInfo::kSeal) object = NewTrayPageObject(PWOBJ_SEAL);
  const UnicodeString label = MakeNewName(target, kind, false);
  CToolDataTrayItem* item = CToolDataTrayItem::CreateItem(kind, label, object);
  target->AddChild(item);
  item->Touch();
  if (GetDataTrayProgramHooks().addRecent) GetDataTrayProgramHooks().addRecent(item->GetId());
  return item;
}

CToolDataTrayFolder* CToolDataTrayEditor::AddNewFolder(CToolDataTrayInfo* current) {
  if (!current || current->IsItem()) return nullptr;
  auto* parent = static_cast<CToolDataTrayFolder*>(current);
  const UnicodeString label = MakeNewName(parent, parent->GetKind(), true);
  CToolDataTrayFolder* folder = CToolDataTrayFolder::CreateFolder(parent->GetKind(), label, true);
  parent->AddChild(static_cast<CToolDataTrayInfo*>(folder));
  folder->Touch();
  // The new node goes under the parent's tree item. AddNewItem has no such step, so a new entry
  // gets no tree node there.
  if (tree) folder->InsertIntoTree(parent->GetTreeItem(), *tree, mode == 0 ? 0 : mode, 0);
  return folder;
}

// Does no checking of its own: Delete guards the root and the standing folders before coming here.
// Everything that needs the node, such as its tree item, its id and its contents, is done before
// Remove at the end, after which the pointer must not be used.
void CToolDataTrayEditor::DeleteNode(CToolDataTrayInfo* node) {
  CToolDataTrayFolder* parent = node->GetParent() ? node->GetParent() : m_pRoot;
  if (tree && node->GetTreeItem()) parent->DeleteTreeItem(node->GetTreeItem(), *tree);
  if (GetDataTrayProgramHooks().dropRecent) GetDataTrayProgramHooks().dropRecent(node->GetId());
  const size_t before = m_clipboard.size();
  TrayForgetNode(m_clipboard, node);
  // One lost entry empties the whole clipboard, not just its own place. During a cut this happens
  // at the first entry moved, which is why Paste and DropEntries work from their own list.
  if (m_clipboard.size() != before) m_clipboard.clear();
  if (m_pPending) TrayForgetNode(*m_pPending, node);
  m_pRoot->Remove(node);
}

bool CToolDataTrayEditor::Delete(CToolDataTrayInfo* node) {
  if (!node || !m_pRoot || node == m_pRoot || IsStandingFolder(node)) return false;
  DeleteNode(node);
  return true;
}

void CToolDataTrayEditor::Copy(const std::vector<CToolDataTrayInfo*>& entries) {
  m_bCopyMode = true;
  // The clipboard is emptied before entries is read, so the argument must not be the vector
  // GetClipboard returns.
  m_clipboard.clear();
  for (CToolDataTrayInfo* e : entries)
    if (e && e->IsItem()) m_clipboard.push_back(e);
}

void CToolDataTrayEditor::Cut(const std::vector<CToolDataTrayInfo*>& entries) {
  Copy(entries);
  // Has to follow Copy, which sets copy mode.
  m_bCopyMode = false;
}

std::vector<CToolDataTrayInfo*> CToolDataTrayEditor::Paste(CToolDataTrayFolder* target) {
  std::vector<CToolDataTrayInfo*> made;
  if (!target) return made;
  std::vector<CToolDataTrayInfo*> pending = m_clipboard;
  // Lets DeleteNode strike entries off the local list. If two cut entries are both labelled "x"
  // and the second already lies in target, moving the first can overwrite the second, which must
  // then not be visited.
  m_pPending = &pending;
  const bool copy = m_bCopyMode;
  while (!pending.empty()) {
    CToolDataTrayInfo* e = pending.front();
    pending.erase(pending.begin());
    // Only a move skips these; a copy into the entry's own folder goes on, clashes with itself and
    // gets a copy label.
    if (!copy && e->GetParent() == target) continue;
    if (CToolDataTrayInfo* r = MoveOrCopyEntry(e, target, copy)) made.push_back(r);
  }
  m_pPending = nullptr;
  // Entries whose move was declined leave the clipboard too; after a copy it stays, so it can be
  // pasted again.
  if (!copy) m_clipboard.clear();
  return made;
}

// On a move the target must not lie inside the source, since the source is deleted with its
// contents after the copy is added; DropFolder checks this first.
CToolDataTrayInfo* CToolDataTrayEditor::MoveOrCopyEntry(CToolDataTrayInfo* source, CToolDataTrayFolder* target,
                                                        bool copy) {
  auto* from = dynamic_cast<CToolDataTrayItem*>(source);
  if (!from || !target || !m_pRoot) return nullptr;
  const UnicodeString label = from->GetLabel();
  CToolDataTrayInfo* clash = FindNameInFolder(target, label);
  CToolDataTrayInfo* overwritten = nullptr;
  UnicodeString newLabel;
  // A moved entry may replace an entry and a folder may replace a folder, each after a Yes. Mixed
  // cases only show a message and do nothing.
  if (clash && !copy) {
    // Moving a node to where it already is finds the node itself; going on would overwrite it with
    // its own copy.
    if (clash == source) return nullptr;
    const bool entry = from->IsItem();
    if (entry && clash->IsItem()) {
      if (Ask(FormatTrayMessage(23444, {label}), CPWTrayQuestion::kYesNo) != CPWTrayAnswer::kYes) return nullptr;
      overwritten = clash;
    } else if (entry) {
      Ask(FormatTrayMessage(23447, {label}), CPWTrayQuestion::kOk);
      return nullptr;
    } else if (!clash->IsItem()) {
      if (Ask(FormatTrayMessage(23445, {label}), CPWTrayQuestion::kYesNo) != CPWTrayAnswer::kYes) return nullptr;
      // The folder being overwritten may not hold the one that moves.
      if (static_cast<CToolDataTrayFolder*>(clash)->Contains(source)) return nullptr;
      overwritten = clash;
    } else {
      Ask(FormatTrayMessage(23446, {label}), CPWTrayQuestion::kOk);
      return nullptr;
    }
  } else if (clash) {
    // A folder is not copied under a new label: when its label is taken, nothing is done.
    if (!from->IsItem()) return nullptr;
    newLabel = MakeCopyName(target, label);
  }
  CToolDataTrayItem* made = from->IsItem() ? new CToolDataTrayItem() : new CToolDataTrayFolder();
  made->CopyFrom(*from);
  if (!newLabel.isEmpty()) made->SetLabel(newLabel);
  // The copy of a read-only entry can be edited; a folder keeps its flag.
  if (made->IsItem() && made->IsReadOnly()) made->SetReadOnly(false);
  target->AddChild(made);
  if (tree) made->InsertIntoTree(target->GetTreeItem(), *tree, mode == 0 ? 0 : mode, 0);
  // The source goes only after its copy is complete and in place. For a moment the target may hold
  // two nodes with the same label, so both deletions go by pointer and not by path.
  if (!copy) DeleteNode(source);
  if (overwritten) DeleteNode(overwritten);
  return made;
}

bool CToolDataTrayEditor::IsDropTarget(const CToolDataTrayInfo* dragged, const CToolDataTrayInfo* target) {
  return dragged && target && !target->IsItem() && !target->IsReadOnly() && target->GetKind() == dragged->GetKind();
}

bool CToolDataTrayEditor::IsDropRefused(const CToolDataTrayInfo* dragged, const CToolDataTrayInfo* target) {
  if (!dragged || !target) return true;
  // The parent is refused because the folder is already there.
  if (target == dragged || target == dragged->GetParent()) return true;
  const auto* folder = dynamic_cast<const CToolDataTrayFolder*>(dragged);
  return folder && !dragged->IsItem() && folder->Contains(target);
}

std::vector<CToolDataTrayInfo*> CToolDataTrayEditor::DropEntries(CToolDataTrayFolder* target) {
  std::vector<CToolDataTrayInfo*> made;
  std::vector<CToolDataTrayInfo*> pending = m_clipboard;
  m_pPending = &pending;
  // Like Paste, but the cut or copy mode is not consulted: a drop always moves.
  while (!pending.empty()) {
    CToolDataTrayInfo* e = pending.front();
    pending.erase(pending.begin());
    if (e->GetParent() == target) continue;
    if (CToolDataTrayInfo* r = MoveOrCopyEntry(e, target, false)) made.push_back(r);
  }
  m_pPending = nullptr;
  m_clipboard.clear();
  return made;
}

CToolDataTrayInfo* CToolDataTrayEditor::DropFolder(CToolDataTrayFolder* dragged, CToolDataTrayFolder* target) {
  if (IsDropRefused(dragged, target)) return nullptr;
  return MoveOrCopyEntry(dragged, target, false);
}

CToolDataTrayItem* CToolDataTrayEditor::RegisterObject(int32_t kind, const CPWObject& object, bool multiObject) {
  if (!m_pRoot || kind < 1 || kind > 4) return nullptr;
  CToolDataTrayFolder* folder = m_pRoot->FindFolderByKind(kind);
  if (!folder) return nullptr;
  CPenwickDoc* doc = GetAppContext().activeDoc;

  // What the entry takes of the object: its text, or its picture in a work file.
  UnicodeString content;
  SIZE size{0, 0};
  bool haveSize = false;
  // Declared at function level so that it still exists when the Change calls at the end are given
  // its path.
  QXCommonNS::QXTempFile work;
  CSealData seal(CSealData::kDateSeal);
  // Gives an empty path when no work file can be made; the entry is then still registered, with
  // empty content.
  auto workFile = [&](const char16_t* extension) {
    try {
      return UnicodeString(work.setFileName(nullptr, u"wbk", extension));
    } catch (...) {
      return UnicodeString();
    }
  };
  auto holderOf = [&](const CPWObject& o) -> CPWImageHolder* {
    return doc ? doc->m_imageList.GetImageHolder(o.GetImageId()) : nullptr;
  };
  if (kind == 1) {
    // An object that is not a text leaves the content empty, and the entry is made all the same.
    if (const auto* text = dynamic_cast<const CPWTextObject*>(&object)) content = text->GetFormatter().getText();
  } else if (kind == 2 || kind == 3 || (kind == 4 && object.GetType() == PWOBJ_INKTOOL)) {
    if (kind == 3)
      if (const auto* s = dynamic_cast<const CPWSealObject*>(&object)) seal.Copy(s->GetSealData());
    if (CPWImageHolder* holder = holderOf(object)) {
      const UnicodeString path = workFile(u".img");
      if (!path.isEmpty() && traymodel::CopyWholeFile(holder->GetFileName(), path)) {
        content = path;
        size = holder->GetImageSize();
        // ChangeSealData takes no size, so a seal's is not passed on.
        haveSize = kind != 3;
      }
    }
  } else if (doc && GetAppContext().activeView) {
    const UnicodeString path = workFile(u".bmp");
    if (!path.isEmpty() && SaveObjectBitmap(doc, *GetAppContext().activeView, object, path)) content = path;
  }

  // The entry: a copy of the object under the next label of the kind.
  const UnicodeString label = MakeNewName(folder, kind, false);
  const RECT none{0, 0, 0, 0};
  CPWObject* copy = doc ? doc->NewPWObject2(-1, object.GetType(), none, {}, 0, -1)
                        : CPenwickDoc::NewPWObject3(false, none, object.GetType(), 0, 0, {}, 0);
  if (!copy) return nullptr;
  // The id given at creation is put back after Copy, so that the stored object does not go by the
  // id of the one on the page.
  const int32_t id = copy->GetId();
  copy->Copy(object);
  copy->SetId(id);
  CToolDataTrayItem* item = CToolDataTrayItem::CreateItem(kind, label, copy);
  item->SetMultiObject(multiObject);
  folder->AddChild(item);
  item->Touch();
  if (GetDataTrayProgramHooks().addRecent) GetDataTrayProgramHooks().addRecent(item->GetId());
  // The content is set only once the item is in the folder, as these changes are made through the
  // root.
  switch (kind) {
    case 1: m_pRoot->ChangeContent(item, content); break;
    case 2:
      m_pRoot->ChangeImageFile(item, content, haveSize ? &size : nullptr);
      // The "*" marks the text as one the entry computes itself.
      m_pRoot->ChangeContent(item, u"*");
      break;
    case 3: m_pRoot->ChangeSealData(item, &seal, content); break;
    default:
      m_pRoot->ChangeImageFile(item, content, haveSize ? &size : nullptr);
      m_pRoot->ChangeContent(item, u"*");
      break;
  }
  return item;
}

bool CToolDataTrayEditor::RenewDateSeal(CToolDataTrayFolder& root, CToolDataTrayItem& entry) {
  CSealData* seal = entry.GetSealData();
  if (entry.GetKind() != CToolDataTrayInfo::kSeal || !seal || seal->m_nSealType != CSealData::kDateSeal) return false;
  CSealData record(CSealData::kDateSeal);
  // Drawn from a copy, so that ChangeSealData is not handed the entry's own seal data as its new
  // value.
  record.Copy(*seal);
  QXCommonNS::QXTempFile file;
  try {
    file.setFileName(nullptr, u"wbk", u".img");
  } catch (...) {
    return false;
  }
  // The new picture must exist before the old image and thumbnail are removed; a failed drawing
  // leaves the entry untouched.
  if (!WriteSealImageFile(record, file.getFileName())) return false;
  entry.RemoveImageFile();
  entry.RemoveThumbnailFile();
  return root.ChangeSealData(&entry, &record, file.getFileName()) != nullptr;
}
