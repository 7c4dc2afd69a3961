// What the data tray dialog does to the tray, without a window: default and
// copy labels, the label check, new entries and folders, deleting, the tray's
// own clipboard, moving and copying with label clashes, and the rules of a
// drop. The dialog asks its questions through the hook.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <unicode/unistr.h>

#include "datatray/tool_data_tray.h"

// Answers of the question hook (the message box's buttons).
enum class CPWTrayAnswer { kOk, kYes, kNo, kCancel };
enum class CPWTrayQuestion { kOk, kYesNo, kYesNoCancel };

class CToolDataTrayEditor {
public:
  static constexpr int32_t kMaxLabelLength = 100;

  explicit CToolDataTrayEditor(CToolDataTrayFolder* root) : m_pRoot(root) {}

  // A message (resource text already formatted) and the buttons; the
  // headless answer is OK or No.
  std::function<CPWTrayAnswer(const icu::UnicodeString& text, CPWTrayQuestion buttons)> ask;
  // The tree the folders are shown in (may be null) and the dialog's mode,
  // for the nodes that moved or were made.
  CPWTrayTree* tree = nullptr;
  int32_t mode = 0;

  CToolDataTrayFolder* GetRoot() const { return m_pRoot; }

  // "<kind name>#<n>" with the kind's entry (or folder) counter, the first
  // one the folder does not hold; the counters live for the process.
  icu::UnicodeString MakeNewName(CToolDataTrayInfo* folder, int32_t kind, bool forFolder);
  // "コピー～<label>", then "コピー(2)～<label>" ...: the first one free.
  icu::UnicodeString MakeCopyName(CToolDataTrayInfo* folder, const icu::UnicodeString& label);
  CToolDataTrayInfo* FindNameInFolder(CToolDataTrayInfo* folder, const icu::UnicodeString& label);
  // 0 for a valid label of current, else the message to show: 22343 (empty
  // or held by its folder) or 22359 (too long).
  unsigned CheckLabel(const icu::UnicodeString& text, CToolDataTrayInfo* current);
  // The message of CheckLabel's answer, formatted.
  static icu::UnicodeString LabelMessage(unsigned id);

  // A new entry of the kind in the folder of current (the standing folder of
  // the kind when that one is of another kind), made current by the caller.
  CToolDataTrayItem* AddNewItem(int32_t kind, CToolDataTrayInfo* current);
  // A new sub-folder of the folder current, of its kind; null for an entry.
  CToolDataTrayFolder* AddNewFolder(CToolDataTrayInfo* current);
  // Removes and destroys the entry or folder (its tree node too); the
  // clipboard is emptied when it held it. False for the root or a standing
  // folder.
  bool Delete(CToolDataTrayInfo* node);
  static bool IsStandingFolder(const CToolDataTrayInfo* node);

  // The tray's clipboard: entries only.
  void Copy(const std::vector<CToolDataTrayInfo*>& entries);
  void Cut(const std::vector<CToolDataTrayInfo*>& entries);
  // Into the folder: copies, or moves (cut; entries already there are
  // skipped and the clipboard is emptied). The new entries.
  std::vector<CToolDataTrayInfo*> Paste(CToolDataTrayFolder* target);
  const std::vector<CToolDataTrayInfo*>& GetClipboard() const { return m_clipboard; }
  bool IsCutMode() const { return !m_bCopyMode; }
  void ClearClipboard() { m_clipboard.clear(); }

  // The copy made in target (a moved entry is a new copy with a new id), or
  // null when nothing was done (a clash refused or declined).
  CToolDataTrayInfo* MoveOrCopyEntry(CToolDataTrayInfo* source, CToolDataTrayFolder* target, bool copy);

  // A drop of the dragged entry or folder onto target is refused when target
  // is the dragged folder, lies inside it, or is the dragged one's parent;
  // and it is no drop target at all when it is read-only or of another kind.
  static bool IsDropTarget(const CToolDataTrayInfo* dragged, const CToolDataTrayInfo* target);
  static bool IsDropRefused(const CToolDataTrayInfo* dragged, const CToolDataTrayInfo* target);
  // The list's drop: every clipboard entry moved into target, the clipboard
  // emptied. The tree's drop: the folder moved. The new nodes.
  std::vector<CToolDataTrayInfo*> DropEntries(CToolDataTrayFolder* target);
  CToolDataTrayInfo* DropFolder(CToolDataTrayFolder* dragged, CToolDataTrayFolder* target);

  // Registers a page object of the active document as a new entry of the
  // kind (1 text, 2 image, 3 seal, 4 page objects) in the kind's standing
  // folder: a copy of the object, with its text, its picture, its seal or a
  // picture of it drawn by the active view. The entry made (its content may
  // be empty when the object's file could not be read), or null.
  CToolDataTrayItem* RegisterObject(int32_t kind, const CPWObject& object, bool multiObject);
  // A date seal's picture drawn anew with today's dates before it is
  // inserted; false (the old picture kept) when it cannot be drawn.
  static bool RenewDateSeal(CToolDataTrayFolder& root, CToolDataTrayItem& entry);

  // The name of a kind (23430, 23431 ... 23448).
  static icu::UnicodeString KindName(int32_t kind);
  // Counters back to 1 (tests only: in the program they never go back).
  static void ResetNameCounters();

private:
  CPWTrayAnswer Ask(const icu::UnicodeString& text, CPWTrayQuestion buttons);
  void DeleteNode(CToolDataTrayInfo* node);
  CToolDataTrayFolder* m_pRoot;
  std::vector<CToolDataTrayInfo*> m_clipboard;
  bool m_bCopyMode = true;
  // The entries a paste or drop still has to move; deletions take theirs out.
  std::vector<CToolDataTrayInfo*>* m_pPending = nullptr;
};

// A resource text with its "%s" and "%d" filled in order.
icu::UnicodeString FormatTrayMessage(unsigned id, const std::vector<icu::UnicodeString>& args);
