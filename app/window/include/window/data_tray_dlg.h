// "データトレー": the modal window in which the user browses the data tray,
// edits, creates, deletes, moves and copies entries and inserts them into
// the active document. The tray rules are CToolDataTrayEditor's; the window
// maps them to a folder tree, an entry list and a details pane.
#pragma once
#include <QDialog>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include <unicode/unistr.h>

#include "corelib/qxtempfile.h"
#include "datatray/tray_editor.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QStackedWidget;
class QMenu;
class CPWObject;
class CSealData;

class CToolDataTrayDlg : public QDialog {
public:
  // mode 0 every kind; 2 images, 3 seals (only that kind's folders shown).
  CToolDataTrayDlg(CToolDataTrayFolder* root, int mode, const icu::UnicodeString& caption = {},
                   QWidget* parent = nullptr);
  ~CToolDataTrayDlg() override;

  // Message boxes (tests answer them); the default shows a QMessageBox.
  std::function<CPWTrayAnswer(const icu::UnicodeString& text, CPWTrayQuestion buttons)> messageBox;
  // The settings section "5.0\DataTraySettings": read and written values.
  std::function<icu::UnicodeString(const char* name)> readSetting;
  std::function<void(const char* name, const icu::UnicodeString& value)> writeSetting;
  // The picture file chosen for a new image entry (empty: cancelled); the
  // default asks with the open-file dialog.
  std::function<icu::UnicodeString()> chooseImageFile;
  // Called after each change of the tray's entries or folders (made,
  // registered, renamed, edited, moved, deleted), so that the owner can write
  // the tray at once.
  std::function<void()> trayChanged;
  // Registration: the page object (or temporary group) to store as a new
  // entry of the mode's kind when the window is shown.
  void SetRegistration(const CPWObject* object, bool multiObject) {
    m_pRegistered = object;
    m_bRegisteredMulti = multiObject;
  }
  // The object kind of the document's current object (0 none), for the
  // folder opened when nothing was remembered.
  int32_t selectedObjectType = 0;

  // Fills the window: tree, remembered folder, sort and geometry.
  void Start();

  CToolDataTrayInfo* Current() const { return m_pCurrent; }
  CToolDataTrayEditor& Editor() { return m_editor; }
  QTreeWidget* Tree() const { return m_tree; }
  QTreeWidget* List() const { return m_list; }
  QTreeWidget* PropertyGrid() const { return m_grid; }
  QLineEdit* LabelBox() const { return m_label; }
  QPlainTextEdit* MemoBox() const { return m_memo; }
  QPlainTextEdit* TextBox() const { return m_text; }
  QLineEdit* ImageBox() const { return m_imageFile; }
  QLabel* Preview() const { return m_preview; }
  QPushButton* DetailsButton() const { return m_details; }
  QPushButton* InsertButton() const { return m_insert; }
  QPushButton* InsertAtSelectionButton() const { return m_insertAtSelection; }
  QPushButton* ChangeSealButton() const { return m_changeSeal; }
  QToolButton* NewItemButton() const { return m_newItem; }
  bool LabelError() const { return m_bLabelError; }

  // The operations behind the commands.
  void SelectFolder(CToolDataTrayFolder* folder);
  void ShowEntry(CToolDataTrayInfo* entry);
  CToolDataTrayItem* OnNewTextItem();
  CToolDataTrayItem* OnNewImageItem();
  // A new seal entry from the seal designer ("印影作成"); null when it was
  // cancelled or gave no seal.
  CToolDataTrayItem* OnNewSealItem();
  // The current seal entry redesigned ("印影変更「label」"): replaced after a
  // question when the designed seal differs; true when it was replaced.
  bool OnChangeSeal();
  // The image file box changed: a new picture for the entry (asked first
  // when the entry's picture has no file of its own).
  void OnChangeImageFile();
  CToolDataTrayFolder* OnNewFolder();
  void OnDelete();
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  void OnDetails();
  // Inserts the current entry (or the list's selected one) into the active
  // document; false when nothing was inserted.
  bool InsertIntoDocument(bool atSelection);
  // Validates and commits the label box; false (message shown, focus back)
  // when the label is rejected.
  bool CommitLabel();
  void CommitText();
  void CommitMemo();
  // The label, text and memo as typed, before the view changes; false when the label is rejected.
  bool CommitTyped();
  void SortList(int column, bool ascending);
  // A drop of the dragged entries or folder on a folder of the tree: refused
  // with a beep when it lands on itself, inside itself or on its parent.
  bool DropOnFolder(CToolDataTrayInfo* dragged, CToolDataTrayFolder* target);
  // The entries of the list's selected rows, in list order.
  std::vector<CToolDataTrayInfo*> SelectedEntries() const;
  int SortColumn() const { return m_nSortColumn; }
  bool SortAscending() const { return m_bAscending; }

  void reject() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  class TreeView;
  // The dialog's keys (Delete, Ctrl+A, C, X, V, Enter); true when taken.
  bool HandleKey(QKeyEvent* event, bool listFocused, bool treeFocused);
  void TrayChanged();
  void UpdateFields();
  void UpdateControls();
  void FillList();
  void FillTree();
  void ShowPreview(const icu::UnicodeString& path);
  void ShowProperties();
  void SaveSettings();
  void EnableInsertButtons(CToolDataTrayInfo* entry);
  // A question with the warning icon when warning is set, else the icon its buttons take.
  CPWTrayAnswer Ask(const icu::UnicodeString& text, CPWTrayQuestion buttons, bool warning = false);
  QTreeWidgetItem* RowOf(CToolDataTrayInfo* entry) const;
  // The seal designer on the dialog's work file: the designed seal, or null.
  std::shared_ptr<CSealData> DesignSeal(uint32_t captionId, const icu::UnicodeString& caption,
                                        const CSealData* initial, const icu::UnicodeString& picture);
  void NewItemOfCurrentKind();

  CToolDataTrayFolder* m_pRoot;
  int m_nMode;
  CToolDataTrayEditor m_editor;
  std::unique_ptr<TreeView> m_treeView;
  CToolDataTrayInfo* m_pCurrent = nullptr;
  bool m_bLabelError = false;
  const CPWObject* m_pRegistered = nullptr;
  bool m_bRegisteredMulti = false;
  bool m_bSaved = false;
  // Designed seals' pictures: the work file named with ".img".
  QXCommonNS::QXTempFile m_work;
  // The picture the designer wrote last (the work file, unless it chose another).
  icu::UnicodeString m_strDesigned;
  int m_nSortColumn = 0;
  bool m_bAscending = true;

  QTreeWidget* m_tree = nullptr;
  QTreeWidget* m_list = nullptr;
  QTreeWidget* m_grid = nullptr;
  QLabel* m_labelCaption = nullptr;
  QLineEdit* m_label = nullptr;
  QPlainTextEdit* m_memo = nullptr;
  QLabel* m_timeCaption = nullptr;
  QLabel* m_time = nullptr;
  QLabel* m_textCaption = nullptr;
  QPlainTextEdit* m_text = nullptr;
  QLabel* m_imageCaption = nullptr;
  QLineEdit* m_imageFile = nullptr;
  QLabel* m_preview = nullptr;
  QWidget* m_previewFrame = nullptr;
  QWidget* m_textPane = nullptr;
  QPushButton* m_details = nullptr;
  QPushButton* m_insert = nullptr;
  QPushButton* m_insertAtSelection = nullptr;
  QPushButton* m_changeSeal = nullptr;
  QToolButton* m_newItem = nullptr;
  QToolButton* m_newFolder = nullptr;
  QToolButton* m_delete = nullptr;
};
