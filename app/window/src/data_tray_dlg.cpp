/*
 * Shows a tree of folders and their entries (texts, pictures, seals), lets the user edit them and
 * inserts them into the active document. m_pCurrent, the folder or entry in view, steers
 * everything: SelectFolder and ShowEntry set it, UpdateFields loads the edit boxes from it, and
 * UpdateControls shows the list for a folder or the text box or preview for an entry. The Commit
 * methods write typed text back to it. m_editor makes structural changes and holds the clipboard,
 * which also serves drags from the list. Start must be called after construction to fill the tree
 * and apply stored settings.
 */
#include "window/data_tray_dlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QShowEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cairo.h>

#include <filesystem>

#include "commands/command_dialogs.h"
#include "corelib/qxtempfile.h"
#include "datatray/tray_properties.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "foundation/resource_strings.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "pageobjects/pw_object.h"
#include "seals/seal_data.h"
#include "shell/penwick_app.h"
#include "uicommon/qxm_bitmap.h"
#include "viewkit/image_document.h"
#include "window/context_help.h"
#include "window/message_box.h"
#include "view/qt_text.h"

using icu::UnicodeString;
using pwwindow::FromQString;
using pwwindow::ToQString;

namespace {

QString TrayText(const char* utf8) { return QString::fromUtf8(utf8); }
QString TrayResource(unsigned id) { return ToQString(FormpenLoadString(id)); }
UnicodeString TrayNumberText(int64_t n) { return UnicodeString::fromUTF8(std::to_string(n)); }

// What the preview shows of an entry: its content, or its picture file when
// the content is "*" or empty.
UnicodeString PreviewPathOf(const CToolDataTrayInfo& entry) {
  const UnicodeString content = entry.GetContent();
  return content == UnicodeString(u"*") || content.isEmpty() ? entry.GetImageFile() : content;
}

// The pointer is stored as void*, so it must have been put in as a CToolDataTrayInfo*, not as a
// folder or item pointer, for this cast to give the right address back. A null item, or one
// without data, gives null.
CToolDataTrayInfo* TrayNodeOf(const QTreeWidgetItem* item) {
  return item ? static_cast<CToolDataTrayInfo*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// A picture file through the GDI layer: a BMP loaded as a bitmap, its
// surface copied into a QImage.
QImage TrayBitmapImage(const UnicodeString& bmp) {
  if (bmp.isEmpty()) return QImage();
  HBITMAP bitmap = QXMFCCommon::qxm_LoadBitmapFile(bmp);
  if (!bitmap) return QImage();
  QImage image;
  if (cairo_surface_t* s = gdi::bitmapSurface(bitmap)) {
    // Pending drawing has to reach the surface's memory before its pixels are read directly.
    cairo_surface_flush(s);
    // This QImage only wraps the surface's memory, which goes with the bitmap below; copy() gives
    // the result pixels of its own. The stride is passed because a surface's rows may be padded.
    image = QImage(cairo_image_surface_get_data(s), cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
                   cairo_image_surface_get_stride(s), QImage::Format_ARGB32_Premultiplied)
                .copy();
  }
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  return image;
}

// A 32 x 32 row picture: the thumbnail centred on the window colour.
QIcon TrayRowIcon(const UnicodeString& thumbnail, const QIcon& fallback) {
  const QImage thumb = TrayBitmapImage(thumbnail);
  if (thumb.isNull()) return fallback;
  QImage square(32, 32, QImage::Format_ARGB32_Premultiplied);
  square.fill(QApplication::palette().color(QPalette::Base));
  // Pixels are copied one to one, so a thumbnail larger than 32 is cut at the right and bottom,
  // not scaled. One 20 wide starts at x = (32 - 20) / 2 = 6.
  for (int y = 0; y < std::min(32, thumb.height()); ++y)
    for (int x = 0; x < std::min(32, thumb.width()); ++x)
      square.setPixel((32 - std::min(32, thumb.width())) / 2 + x, (32 - std::min(32, thumb.height())) / 2 + y,
                      thumb.pixel(x, y));
  return QIcon(QPixmap::fromImage(square));
}

}  // namespace

// The tree control as the tray's folders bind to it.
class CToolDataTrayDlg::TreeView : public CPWTrayTree {
public:
  explicit TreeView(QTreeWidget* tree) : m_tree(tree) {}
  // Handles are QTreeWidgetItem pointers passed as untyped ones. A null parent makes a top-level
  // node.
  Handle InsertItem(const UnicodeString& text, Handle parent, CToolDataTrayFolder* folder, int image,
                    int selected) override {
    auto* item = parent ? new QTreeWidgetItem(static_cast<QTreeWidgetItem*>(parent)) : new QTreeWidgetItem(m_tree);
    item->setText(0, ToQString(text));
    // Cast to the base class before it becomes void*, because TrayNodeOf casts back to exactly
    // that type.
    item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(static_cast<CToolDataTrayInfo*>(folder)));
    item->setData(0, Qt::UserRole + 1, image);
    item->setData(0, Qt::UserRole + 2, selected);
    item->setIcon(0, m_tree->style()->standardIcon(QStyle::SP_DirIcon));
    // Each insertion sorts its siblings by label again; top-level nodes have no parent item and
    // keep the order in which they were inserted.
    if (QTreeWidgetItem* p = item->parent()) p->sortChildren(0, Qt::AscendingOrder);
    return item;
  }
  bool DeleteItem(Handle item) override {
    // Deleting a QTreeWidgetItem also removes it and its child items from the widget.
    delete static_cast<QTreeWidgetItem*>(item);
    return true;
  }
  void SetItemText(Handle item, const UnicodeString& text) override {
    static_cast<QTreeWidgetItem*>(item)->setText(0, ToQString(text));
  }
  void Expand(Handle item, bool expand) override { static_cast<QTreeWidgetItem*>(item)->setExpanded(expand); }
  void SortChildren(Handle item) override { static_cast<QTreeWidgetItem*>(item)->sortChildren(0, Qt::AscendingOrder); }
  Handle GetParentItem(Handle item) const override { return static_cast<QTreeWidgetItem*>(item)->parent(); }

private:
  QTreeWidget* m_tree;
};

namespace {

// Only marks a drag as the tray's own. The payload names its source, "tree" or "list"; what is
// dragged is found through the editor's clipboard or m_pCurrent.
constexpr const char* kTrayMime = "application/x-formpen-tray-entries";

// The folder tree: drops of the dialog's own entries and folders.
class TrayFolderTree : public QTreeWidget {
public:
  explicit TrayFolderTree(QWidget* parent) : QTreeWidget(parent) {}
  std::function<bool(CToolDataTrayFolder*)> dropped;
  std::function<bool(CToolDataTrayFolder*)> canDrop;
  std::function<void()> dragStarted;

protected:
  void startDrag(Qt::DropActions actions) override {
    // Must run before the base call, which does not return until the drag has ended; canDrop and
    // dropped rely on what this callback prepares.
    if (dragStarted) dragStarted();
    QTreeWidget::startDrag(actions);
  }
  QMimeData* mimeData(const QList<QTreeWidgetItem*>&) const override {
    auto* m = new QMimeData;
    m->setData(kTrayMime, "tree");
    return m;
  }
  QStringList mimeTypes() const override { return {kTrayMime}; }
  void dragMoveEvent(QDragMoveEvent* e) override {
    // Only a node that holds a folder can be a target. Empty space, or a node whose data is no
    // folder, gives null and the move is refused.
    auto* target = dynamic_cast<CToolDataTrayFolder*>(TrayNodeOf(itemAt(e->position().toPoint())));
    if (target && canDrop && canDrop(target)) {
      // Opening the folder under the pointer lets the drag go on into its subfolders.
      itemAt(e->position().toPoint())->setExpanded(true);
      e->acceptProposedAction();
    } else {
      e->ignore();
    }
  }
  void dropEvent(QDropEvent* e) override {
    auto* target = dynamic_cast<CToolDataTrayFolder*>(TrayNodeOf(itemAt(e->position().toPoint())));
    if (target && dropped) dropped(target);
    // The callback has already moved the entries. If a move were reported, the view that started
    // the drag would remove the dragged rows itself.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    // The drag is over: a view left in its dragging state takes the next click
    // as the drag's end and selects nothing.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
  }
};

class TrayEntryList : public QTreeWidget {
public:
  explicit TrayEntryList(QWidget* parent) : QTreeWidget(parent) {}
  std::function<void()> dragStarted;

protected:
  void startDrag(Qt::DropActions actions) override {
    if (dragStarted) dragStarted();
    QTreeWidget::startDrag(actions);
  }
  QMimeData* mimeData(const QList<QTreeWidgetItem*>&) const override {
    auto* m = new QMimeData;
    m->setData(kTrayMime, "list");
    return m;
  }
  // The same type as the folder tree's, which is why the tree takes rows dragged from here.
  QStringList mimeTypes() const override { return {kTrayMime}; }
};

}  // namespace

// Builds the controls and wires them, but fills in no tray data. A mode of 0 covers all kinds;
// another value limits the dialog to the folder kind of that number.
CToolDataTrayDlg::CToolDataTrayDlg(CToolDataTrayFolder* root, int mode, const UnicodeString& caption, QWidget* parent)
    : QDialog(parent), m_pRoot(root), m_nMode(mode), m_editor(root) {
  setObjectName("196");
  setWindowTitle(caption.isEmpty() ? TrayText("データトレー") : ToQString(caption));
  m_editor.mode = mode;
  // The editor's questions come through Ask, so a replacement set in messageBox answers those as
  // well.
  m_editor.ask = [this](const UnicodeString& text, CPWTrayQuestion buttons) { return Ask(text, buttons); };
  readSetting = [](const char* name) {
    // Without an application the setting reads as empty, which Start treats as not stored.
    CPenwickApp* app = CPenwickApp::Get();
    return app ? app->GetProfileString(FormpenLoadString(39610), UnicodeString::fromUTF8(name)) : UnicodeString();
  };
  writeSetting = [](const char* name, const UnicodeString& value) {
    if (CPenwickApp* app = CPenwickApp::Get())
      app->WriteProfileString(FormpenLoadString(39610), UnicodeString::fromUTF8(name), value);
  };

  auto* outer = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  m_newItem = new QToolButton(bar);
  m_newItem->setObjectName("21008");
  m_newItem->setText(TrayText("新規アイテム"));
  m_newItem->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Only the mode for all kinds offers a choice of kind. The button itself creates an entry of the
  // current kind in every mode.
  if (mode == 0) {
    auto* menu = new QMenu(m_newItem);
    menu->addAction(TrayText("テキスト(&T)"), this, [this] { OnNewTextItem(); });
    menu->addAction(TrayText("画像(&I)"), this, [this] { OnNewImageItem(); });
    menu->addAction(TrayText("印影(&S)"), this, [this] { OnNewSealItem(); });
    m_newItem->setMenu(menu);
    m_newItem->setPopupMode(QToolButton::MenuButtonPopup);
  }
  connect(m_newItem, &QToolButton::clicked, this, [this] { NewItemOfCurrentKind(); });
  bar->addWidget(m_newItem);
  m_newFolder = new QToolButton(bar);
  m_newFolder->setObjectName("32941");
  m_newFolder->setText(TrayText("新規フォルダ"));
  connect(m_newFolder, &QToolButton::clicked, this, [this] { OnNewFolder(); });
  bar->addWidget(m_newFolder);
  bar->addSeparator();
  m_delete = new QToolButton(bar);
  m_delete->setObjectName("32935");
  m_delete->setText(TrayText("削除"));
  connect(m_delete, &QToolButton::clicked, this, [this] { OnDelete(); });
  bar->addWidget(m_delete);
  outer->addWidget(bar);

  auto* body = new QHBoxLayout;
  auto* tree = new TrayFolderTree(this);
  m_tree = tree;
  m_tree->setObjectName("1018");
  m_tree->setHeaderHidden(true);
  m_tree->setDragEnabled(true);
  m_tree->setAcceptDrops(true);
  m_tree->setDragDropMode(QAbstractItemView::DragDrop);
  m_tree->setMinimumWidth(170);
  m_treeView = std::make_unique<TreeView>(m_tree);
  // The editor gets a plain pointer; m_treeView keeps the ownership.
  m_editor.tree = m_treeView.get();
  body->addWidget(m_tree);

  auto* right = new QGridLayout;
  m_labelCaption = new QLabel(TrayText("ラベル名(&N):"), this);
  m_label = new QLineEdit(this);
  m_label->setObjectName("1021");
  m_labelCaption->setBuddy(m_label);
  right->addWidget(m_labelCaption, 0, 0);
  right->addWidget(m_label, 0, 1, 1, 2);
  auto* memoCaption = new QLabel(TrayText("説明(&M):"), this);
  right->addWidget(memoCaption, 1, 0);
  m_memo = new QPlainTextEdit(this);
  m_memo->setObjectName("1023");
  memoCaption->setBuddy(m_memo);
  m_memo->setFixedHeight(40);
  right->addWidget(m_memo, 1, 1, 1, 2);
  m_timeCaption = new QLabel(TrayText("更新日時:"), this);
  m_time = new QLabel(this);
  m_time->setObjectName("1084");
  right->addWidget(m_timeCaption, 2, 0);
  right->addWidget(m_time, 2, 1);
  m_details = new QPushButton(TrayText("詳細(&X)"), this);
  m_details->setObjectName("1157");
  m_details->setAutoDefault(false);
  connect(m_details, &QPushButton::clicked, this, [this] { OnDetails(); });
  right->addWidget(m_details, 2, 2);

  auto* list = new TrayEntryList(this);
  m_list = list;
  m_list->setObjectName("1250");
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setDragEnabled(true);
  m_list->setIconSize(QSize(32, 32));
  m_list->setColumnCount(4);
  m_list->setHeaderLabels({TrayText("ラベル"), TrayText("内容"), TrayText("更新日時"), TrayText("説明")});
  m_list->header()->setSectionsClickable(true);
  m_list->header()->setSortIndicatorShown(true);
  m_list->header()->setMinimumSectionSize(25);
  // A click on the sorted column turns the direction round, while a click on another column sorts
  // by that one in the present direction.
  connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    SortList(column, column == m_nSortColumn ? !m_bAscending : m_bAscending);
  });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (CToolDataTrayInfo* e = TrayNodeOf(item)) {
      ShowEntry(e);
      m_label->setFocus();
    }
  });
  // Insertion needs exactly one selected row; none or several pass null, which disables the insert
  // buttons.
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
    const auto rows = m_list->selectedItems();
    EnableInsertButtons(rows.size() == 1 ? TrayNodeOf(rows.front()) : nullptr);
  });
  m_textCaption = new QLabel(TrayText("テキスト(&T):"), this);
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName("1022");
  m_textCaption->setBuddy(m_text);
  m_previewFrame = new QWidget(this);
  auto* previewRow = new QHBoxLayout(m_previewFrame);
  m_preview = new QLabel(m_previewFrame);
  m_preview->setObjectName("112");
  m_preview->setFixedSize(170, 170);
  m_preview->setAlignment(Qt::AlignCenter);
  m_preview->setFrameShape(QFrame::StyledPanel);
  previewRow->addWidget(m_preview);
  m_grid = new QTreeWidget(m_previewFrame);
  m_grid->setObjectName("21038");
  m_grid->setColumnCount(2);
  m_grid->setHeaderHidden(true);
  previewRow->addWidget(m_grid, 1);
  // The list, the text box and the preview share one place.
  auto* textPane = new QWidget(this);
  auto* textLayout = new QVBoxLayout(textPane);
  textLayout->setContentsMargins(0, 0, 0, 0);
  textLayout->addWidget(m_textCaption);
  textLayout->addWidget(m_text, 1);
  m_textPane = textPane;
  right->addWidget(m_list, 3, 0, 1, 3);
  right->addWidget(textPane, 3, 0, 1, 3);
  right->addWidget(m_previewFrame, 3, 0, 1, 3, Qt::AlignTop);
  m_imageCaption = new QLabel(TrayText("画像ファイル(&F):"), this);
  m_imageFile = new QLineEdit(this);
  m_imageFile->setObjectName("1012");
  m_imageCaption->setBuddy(m_imageFile);
  right->addWidget(m_imageCaption, 4, 0);
  right->addWidget(m_imageFile, 4, 1, 1, 2);
  // Shown for seals, where the image file box is not.
  m_changeSeal = new QPushButton(TrayText("印影変更(&C)..."), this);
  m_changeSeal->setObjectName("1036");
  m_changeSeal->setAutoDefault(false);
  connect(m_changeSeal, &QPushButton::clicked, this, [this] { OnChangeSeal(); });
  right->addWidget(m_changeSeal, 4, 2, Qt::AlignRight);
  right->setRowStretch(3, 1);
  right->setColumnStretch(1, 1);
  body->addLayout(right, 1);
  outer->addLayout(body, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_insert = new QPushButton(TrayText("挿入(&S)"), this);
  m_insert->setObjectName("1156");
  m_insertAtSelection = new QPushButton(TrayText("選択位置に挿入(&I)"), this);
  m_insertAtSelection->setObjectName("1155");
  auto* close = new QPushButton(TrayText("閉じる"), this);
  close->setObjectName("2");
  for (QPushButton* b : {m_insert, m_insertAtSelection, close}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  connect(m_insert, &QPushButton::clicked, this, [this] { InsertIntoDocument(false); });
  connect(m_insertAtSelection, &QPushButton::clicked, this, [this] { InsertIntoDocument(true); });
  connect(close, &QPushButton::clicked, this, &CToolDataTrayDlg::reject);
  outer->addLayout(buttons);

  connect(m_label, &QLineEdit::editingFinished, this, [this] { CommitLabel(); });
  connect(m_imageFile, &QLineEdit::editingFinished, this, [this] { OnChangeImageFile(); });
  // Held in a member so that it can be replaced. A cancelled file dialog returns an empty path, on
  // which OnNewImageItem stops without adding anything.
  chooseImageFile = [this] {
    const QString filter = TrayText("画像 ファイル(*.bmp *.jpg *.gif *.png *.wmf *.emf)");
    return FromQString(QFileDialog::getOpenFileName(this, TrayResource(22505), QString(), filter));
  };
  // Only typing emits textEdited, not setText. The folder's node follows each keystroke, while the
  // folder itself gets the name in CommitLabel.
  connect(m_label, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (m_pCurrent && !m_pCurrent->IsItem() && m_pCurrent->GetTreeItem())
      static_cast<QTreeWidgetItem*>(m_pCurrent->GetTreeItem())->setText(0, text);
  });
  // SelectFolder sets m_pCurrent before it moves the tree's current item, so the comparison stops
  // this handler from filling the fields a second time.
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (auto* f = dynamic_cast<CToolDataTrayFolder*>(TrayNodeOf(item)); f && f != m_pCurrent) {
      m_pCurrent = f;
      UpdateFields();
      UpdateControls();
    }
  });
  connect(m_tree, &QTreeWidget::itemPressed, this, [this] { CommitTyped(); });
  // The open state is kept in the folder object, so it does not depend on the tree widget's items.
  connect(m_tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
    if (CToolDataTrayInfo* f = TrayNodeOf(item)) f->SetExpanded(true);
    item->sortChildren(0, Qt::AscendingOrder);
  });
  connect(m_tree, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
    if (CToolDataTrayInfo* f = TrayNodeOf(item)) f->SetExpanded(false);
  });
  // An empty clipboard tells canDrop and dropped that the folder in view is being dragged; a drag
  // from the list fills the clipboard instead.
  tree->dragStarted = [this] {
    CommitTyped();
    m_editor.ClearClipboard();
  };
  // Asked on each move of the drag. When several rows are dragged, the first one in the clipboard
  // stands for all of them.
  tree->canDrop = [this](CToolDataTrayFolder* target) {
    CToolDataTrayInfo* dragged = m_editor.GetClipboard().empty() ? m_pCurrent : m_editor.GetClipboard().front();
    return CToolDataTrayEditor::IsDropTarget(dragged, target);
  };
  tree->dropped = [this](CToolDataTrayFolder* target) {
    CToolDataTrayInfo* dragged = m_editor.GetClipboard().empty() ? m_pCurrent : m_editor.GetClipboard().front();
    return DropOnFolder(dragged, target);
  };
  // A drag from the list works as a cut: the selected entries go to the clipboard and the drop
  // takes them from there. Read-only entries are left out and so stay where they are.
  list->dragStarted = [this] {
    CommitTyped();
    std::vector<CToolDataTrayInfo*> rows;
    for (CToolDataTrayInfo* e : SelectedEntries())
      if (!e->IsReadOnly()) rows.push_back(e);
    m_editor.Cut(rows);
  };
  // The filter sees keys before the widgets do, so Ctrl+A, Ctrl+C and the others in HandleKey are
  // not consumed by the views' own handling.
  m_list->installEventFilter(this);
  m_tree->installEventFilter(this);
  // The text and memo are taken when they lose the focus.
  m_text->installEventFilter(this);
  m_memo->installEventFilter(this);
  pwwindow::InstallContextHelp(this, [] { return 196; });
  resize(720, 560);
}

CToolDataTrayDlg::~CToolDataTrayDlg() {
  // Covers a dialog destroyed without passing through reject, which has otherwise stored the
  // settings already.
  if (!m_bSaved) SaveSettings();
  // The folders can outlive this dialog, while the tree's items go with it; their handles must not
  // be left pointing to deleted items.
  if (m_pRoot) m_pRoot->ClearTreeItems();
}

// A box closed without an answer counts as kCancel, even when no Cancel button was shown. Callers
// should therefore test for kYes and not for the absence of kNo.
CPWTrayAnswer CToolDataTrayDlg::Ask(const UnicodeString& text, CPWTrayQuestion buttons, bool warning) {
  if (messageBox) return messageBox(text, buttons);
  const QMessageBox::Icon icon = warning ? QMessageBox::Warning : QMessageBox::NoIcon;
  if (buttons == CPWTrayQuestion::kOk) {
    pwwindow::ShowMessageBox(this, windowTitle(), ToQString(text), QMessageBox::Ok, icon);
    return CPWTrayAnswer::kOk;
  }
  QMessageBox::StandardButtons shown = QMessageBox::Yes | QMessageBox::No;
  if (buttons == CPWTrayQuestion::kYesNoCancel) shown |= QMessageBox::Cancel;
  switch (pwwindow::ShowMessageBox(this, windowTitle(), ToQString(text), shown, icon)) {
    case QMessageBox::Yes: return CPWTrayAnswer::kYes;
    case QMessageBox::No: return CPWTrayAnswer::kNo;
    default: return CPWTrayAnswer::kCancel;
  }
}

void CToolDataTrayDlg::FillTree() {
  m_tree->clear();
  // The folders' handles still point to the items just deleted, so they are reset before
  // InsertIntoTree gives out new ones.
  m_pRoot->ClearTreeItems();
  m_pRoot->InsertIntoTree(nullptr, *m_treeView, m_nMode == 0 ? 0 : m_nMode, 0);
}

void CToolDataTrayDlg::Start() {
  if (!m_pRoot) return;
  FillTree();
  // The folder of the remembered path, else the kind's standing folder.
  const UnicodeString remembered = readSetting(("SelectItem" + std::to_string(m_nMode)).c_str());
  // The path is remembered separately for each mode, for example under "SelectItem2" for mode 2.
  // It may no longer lead anywhere, in which case the search gives null.
  CToolDataTrayInfo* found = remembered.isEmpty() ? nullptr : m_pRoot->FindByPath(remembered);
  if (found && found->IsItem()) found = found->GetParent();
  // In a dialog limited to one kind, a remembered folder of another kind is not used.
  if (found && m_nMode != 0 && found->GetKind() != m_nMode) found = nullptr;
  auto* folder = dynamic_cast<CToolDataTrayFolder*>(found);
  if (m_pRegistered) folder = nullptr;  // registration opens the kind's standing folder
  if (!folder || folder == m_pRoot) {
    int32_t kind = m_nMode;
    // With all kinds open, the object selected in the document decides: type 1 opens the text
    // folder, 7 the picture folder, 9 the seal folder, and other types the folder of kind 4.
    if (kind == 0) kind = selectedObjectType == 1 ? 1 : selectedObjectType == 7 ? 2 : selectedObjectType == 9 ? 3 : 4;
    folder = m_pRoot->FindFolderByKind(kind);
  }
  SelectFolder(folder);
  for (int i = 0; i < 4; ++i) {
    static const char* const names[] = {"ColLabel", "ColCont", "ColDttm", "ColMemo"};
    static const int defaults[] = {100, 80, 110, 150};
    const UnicodeString v = readSetting(names[i]);
    // Text that is no number converts to 0, and a width of 0 or less falls back to the default. A
    // stored "abc" for the first column therefore gives 100.
    const int width = v.isEmpty() ? defaults[i] : ToQString(v).toInt();
    m_list->setColumnWidth(i, width > 0 ? width : defaults[i]);
  }
  const UnicodeString column = readSetting("SortedCol"), ascending = readSetting("Ascending");
  SortList(column.isEmpty() ? 0 : ToQString(column).toInt(), ascending.isEmpty() || ToQString(ascending).toInt() != 0);
  const QStringList geometry = ToQString(readSetting("WindowPlacement")).split(',');
  // Anything but four comma-separated parts is passed over, and the size set in the constructor
  // stays.
  if (geometry.size() == 4) setGeometry(geometry[0].toInt(), geometry[1].toInt(), geometry[2].toInt(), geometry[3].toInt());
}

// A null folder changes nothing, so a caller that has set m_pCurrent to null is left without a
// current node.
void CToolDataTrayDlg::SelectFolder(CToolDataTrayFolder* folder) {
  if (!folder) return;
  // Set before the tree's current item moves, so that the currentItemChanged handler finds nothing
  // to do.
  m_pCurrent = folder;
  if (folder->GetTreeItem()) m_tree->setCurrentItem(static_cast<QTreeWidgetItem*>(folder->GetTreeItem()));
  UpdateFields();
  UpdateControls();
}

void CToolDataTrayDlg::ShowEntry(CToolDataTrayInfo* entry) {
  if (!entry) return;
  m_pCurrent = entry;
  // The tree shows the entry's folder.
  if (CToolDataTrayFolder* parent = entry->GetParent(); parent && parent->GetTreeItem()) {
    // Without the blocker, the change of current item would make the folder current again and the
    // list would replace the entry.
    const QSignalBlocker quiet(m_tree);
    m_tree->setCurrentItem(static_cast<QTreeWidgetItem*>(parent->GetTreeItem()));
  }
  UpdateFields();
  UpdateControls();
  EnableInsertButtons(entry);
}

void CToolDataTrayDlg::UpdateFields() {
  if (!m_pCurrent) return;
  m_label->setText(ToQString(m_pCurrent->GetLabel()));
  // Loading an entry is not an edit. The modified marks are cleared here and for the other boxes,
  // since the Commit methods go by them to see whether the user has typed.
  m_label->setModified(false);
  m_memo->setPlainText(ToQString(m_pCurrent->GetMemo()));
  m_memo->document()->setModified(false);
  m_timeCaption->setText(TrayResource(m_pCurrent->IsItem() ? 22543 : 22547) + ":");
  // A time of 0 means none is recorded, and the field stays blank.
  m_time->setText(m_pCurrent->GetUpdated() != 0 ? ToQString(m_pCurrent->GetUpdatedText()) : QString());
  if (m_pCurrent->IsItem()) {
    if (m_pCurrent->GetKind() == 1) {
      m_text->setPlainText(ToQString(m_pCurrent->GetContent()));
      m_text->document()->setModified(false);
    } else {
      m_imageFile->setText(ToQString(m_pCurrent->GetContent()));
    }
  }
}

// Compares pointers only and never looks into the entry. Null when the entry has no row in the
// list at present.
QTreeWidgetItem* CToolDataTrayDlg::RowOf(CToolDataTrayInfo* entry) const {
  QTreeWidgetItem* found = nullptr;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i)
    if (TrayNodeOf(m_list->topLevelItem(i)) == entry) found = m_list->topLevelItem(i);
  return found;
}

void CToolDataTrayDlg::FillList() {
  // Emptied before the folder test, so the rows do not outlast a switch to something that is no
  // folder.
  m_list->clear();
  auto* folder = dynamic_cast<CToolDataTrayFolder*>(m_pCurrent);
  if (!folder) return;
  const int32_t kind = folder->GetKind();
  m_list->headerItem()->setText(1, TrayResource(kind == 1 ? 22545 : 22546));
  for (int i : {0, 2, 3}) m_list->headerItem()->setText(i, TrayResource(i == 0 ? 22541 : i == 2 ? 22543 : 22544));
  const QIcon fallback = style()->standardIcon(QStyle::SP_FileIcon);
  for (CToolDataTrayInfo* c : *folder->GetChildren()) {
    // Subfolders appear in the tree and not here.
    if (!c->IsItem() || !c->GetParent()) continue;
    auto* row = new QTreeWidgetItem(m_list);
    row->setText(0, ToQString(c->GetLabel()));
    row->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    // Line breaks in a text become spaces so that it fits on one row: "a", a break and "b" show as
    // "a b". The other kinds show their thumbnail instead, with a plain file icon if it cannot be
    // loaded.
    if (c->GetKind() == 1)
      row->setText(1, ToQString(c->GetContent()).replace("\r\n", " "));
    else
      row->setIcon(1, TrayRowIcon(c->GetThumbnailFile(), fallback));
    row->setText(2, ToQString(c->GetUpdatedText()));
    row->setText(3, ToQString(c->GetMemo()));
    row->setData(0, Qt::UserRole, QVariant::fromValue<void*>(c));
  }
  // The rows were added in the folder's own order, so the chosen column and direction are applied
  // again.
  SortList(m_nSortColumn, m_bAscending);
}

void CToolDataTrayDlg::ShowPreview(const UnicodeString& path) {
  // Cleared first, so each early return below leaves an empty frame and not the picture of the
  // entry shown before.
  m_preview->clear();
  if (path.isEmpty()) return;
  // The picture scaled by the viewer kit into a bitmap, shown as it is.
  QXCommonNS::QXTempFile bmp;
  try {
    bmp.setFileName(nullptr, u"wbk", u".bmp");
  } catch (...) {
    return;
  }
  Viewkit::ImageDocument doc;
  if (!doc.openDocument(path)) return;
  const SIZE size = doc.getSize();
  // The rectangle runs from the origin to the document's full size, so the whole picture is drawn
  // and nothing is cropped.
  if (!doc.makeBmp(96, u"160px", RECT{0, 0, size.cx, size.cy}, bmp.getFileName())) return;
  const QImage image = TrayBitmapImage(bmp.getFileName());
  if (!image.isNull()) m_preview->setPixmap(QPixmap::fromImage(image));
}

void CToolDataTrayDlg::ShowProperties() {
  m_grid->clear();
  // An entry without a stored object leaves the grid empty.
  if (!m_pCurrent || !m_pCurrent->GetObject()) return;
  CPenwickApp* app = CPenwickApp::Get();
  // The summary takes 1 for inches and 0 for everything else, including the case without an
  // application.
  const int unit = app && app->GetUnitText() == UnicodeString(u"in") ? 1 : 0;
  const auto summary = BuildTrayPropertySummary(*m_pCurrent, unit, TrayPreviewFactsOf(m_pCurrent->GetImageFile()));
  // Held in a std::function because the lambda calls itself for the children; a lambda stored with
  // auto could not name itself in its own body.
  std::function<void(QTreeWidgetItem*, const CPWTrayProperty&)> add = [&](QTreeWidgetItem* parent,
                                                                            const CPWTrayProperty& p) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_grid);
    item->setText(0, ToQString(p.caption));
    item->setData(0, Qt::UserRole, p.id);
    // These flags leave out editing and user checking, so the check boxes only display a state.
    item->setFlags(Qt::ItemIsEnabled);
    if (p.isCheck)
      item->setCheckState(1, p.checked ? Qt::Checked : Qt::Unchecked);
    else
      item->setText(1, ToQString(p.value));
    for (const CPWTrayProperty& c : p.children) add(item, c);
    item->setExpanded(true);
  };
  for (const CPWTrayProperty& p : summary) add(nullptr, p);
  m_grid->resizeColumnToContents(0);
}

void CToolDataTrayDlg::UpdateControls() {
  if (!m_pCurrent) return;
  const bool entry = m_pCurrent->IsItem();
  const int32_t kind = m_pCurrent->GetKind();
  // Each call starts from the writable state. The branches below and the read-only test after them
  // only take rights away, so the order matters.
  m_label->setReadOnly(false);
  m_memo->setReadOnly(false);
  m_text->setReadOnly(false);
  m_imageFile->setEnabled(true);
  m_changeSeal->setEnabled(true);
  m_changeSeal->setVisible(entry && kind == 3);
  if (entry) {
    m_list->hide();
    m_details->setEnabled(true);
    m_details->setText(TrayText("一覧(&X)"));
    m_labelCaption->setText(TrayText("ラベル名(&N):"));
    const int32_t stored = m_pCurrent->GetObject() ? m_pCurrent->GetObject()->GetType() : 0;
    // Gives the object type that belongs to the entry's kind: 1 for text, 9 for a seal, 7
    // otherwise. A stored object of another type cannot replace the selection here.
    const int32_t fits = kind == 1 ? 1 : kind == 3 ? 9 : 7;
    CPenwickDoc* doc = GetAppContext().activeDoc;
    m_insert->setEnabled(true);
    m_insertAtSelection->setEnabled(doc && doc->m_pFocusedObject && stored == fits);
    m_textPane->setVisible(kind == 1);
    m_imageCaption->setVisible(kind == 2);
    m_imageFile->setVisible(kind == 2);
    m_previewFrame->setVisible(kind >= 2);
    // A content of "*" stands for a picture kept by the entry itself, so there is no path to edit.
    m_imageFile->setReadOnly(m_pCurrent->GetContent() == UnicodeString(u"*"));
    if (kind >= 2) {
      ShowPreview(PreviewPathOf(*m_pCurrent));
      ShowProperties();
    }
  } else {
    m_insert->setEnabled(false);
    m_insertAtSelection->setEnabled(false);
    m_details->setEnabled(false);
    m_details->setText(TrayText("詳細(&X)"));
    m_labelCaption->setText(TrayText("フォルダ名(&F):"));
    // The top folders of the tree keep their names; only folders below them can be relabelled.
    m_label->setReadOnly(m_pCurrent->IsTopTreeItem(m_pCurrent->GetTreeItem(), *m_treeView));
    m_list->show();
    for (QWidget* w : std::initializer_list<QWidget*>{m_textPane, m_imageCaption, m_imageFile, m_previewFrame})
      w->hide();
    FillList();
  }
  if (m_pCurrent->IsReadOnly()) {
    m_label->setReadOnly(true);
    m_memo->setReadOnly(true);
    m_text->setReadOnly(true);
    m_imageFile->setEnabled(false);
    m_changeSeal->setEnabled(false);
  }
  // Folders of kind 4 take no new entries through this button, and a new folder needs a folder in
  // view, not an entry.
  m_newItem->setEnabled(kind != 4 && !m_pCurrent->IsReadOnly());
  m_newFolder->setEnabled(!entry && !m_pCurrent->IsReadOnly());
}

void CToolDataTrayDlg::EnableInsertButtons(CToolDataTrayInfo* entry) {
  m_insert->setEnabled(entry != nullptr);
  // Also stays on while an entry is in view, because the button then leads back to the list.
  m_details->setEnabled(entry != nullptr || (m_pCurrent && m_pCurrent->IsItem()));
  CPenwickDoc* doc = GetAppContext().activeDoc;
  m_insertAtSelection->setEnabled(entry && doc && doc->m_pFocusedObject);
}

// The result follows the rows from top to bottom as now sorted, not the order in which they were
// selected.
std::vector<CToolDataTrayInfo*> CToolDataTrayDlg::SelectedEntries() const {
  std::vector<CToolDataTrayInfo*> out;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i)
    if (m_list->topLevelItem(i)->isSelected()) out.push_back(TrayNodeOf(m_list->topLevelItem(i)));
  return out;
}

void CToolDataTrayDlg::SortList(int column, bool ascending) {
  // The column may come from a stored setting, so it is brought into range: -1 becomes 0 and 9
  // becomes 3.
  m_nSortColumn = std::clamp(column, 0, 3);
  m_bAscending = ascending;
  m_list->header()->setSortIndicator(m_nSortColumn, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  m_list->sortItems(m_nSortColumn, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  if (QTreeWidgetItem* row = m_list->currentItem()) m_list->scrollToItem(row);
}

// Returns false when the label is refused. The text then stays in the box, selected, for the user
// to correct, and the caller should not leave the entry. With nothing in view there is nothing to
// check, which counts as success.
bool CToolDataTrayDlg::CommitLabel() {
  if (!m_pCurrent) return true;
  const UnicodeString text = FromQString(m_label->text());
  // 0 means the label is acceptable; another value is the number of the message that tells why it
  // is not.
  const unsigned message = m_editor.CheckLabel(text, m_pCurrent);
  if (message != 0) {
    Ask(CToolDataTrayEditor::LabelMessage(message), CPWTrayQuestion::kOk);
    m_label->setFocus();
    m_label->selectAll();
    m_bLabelError = true;
    return false;
  }
  // Compared before Rename, which puts the new text into the entry; afterwards the two would be
  // equal and no change would be reported.
  const bool renamed = text != m_pCurrent->GetLabel();
  m_pRoot->Rename(m_pCurrent, m_treeView.get(), text);
  m_label->setModified(false);
  m_bLabelError = false;
  if (renamed) TrayChanged();
  return true;
}

void CToolDataTrayDlg::CommitText() {
  if (!m_pCurrent || !m_pCurrent->IsItem() || m_pCurrent->GetKind() != 1 || !m_text->document()->isModified()) return;
  // The edit box separates lines with a bare line feed while the tray keeps CR LF. Without the
  // conversion, a text of several lines would differ from the stored one each time.
  const UnicodeString text = FromQString(m_text->toPlainText().replace("\n", "\r\n"));
  // Cleared before the comparison, so text edited back to its old state is not examined again on
  // the next loss of focus.
  m_text->document()->setModified(false);
  if (text == m_pCurrent->GetContent()) return;
  m_pRoot->ChangeContent(m_pCurrent, text);
  TrayChanged();
}

bool CToolDataTrayDlg::CommitTyped() {
  // The label comes first because it is the only part that can be refused; on refusal the text and
  // memo are left uncommitted.
  if (m_label->isModified() && !CommitLabel()) return false;
  CommitText();
  CommitMemo();
  return true;
}

void CToolDataTrayDlg::CommitMemo() {
  // Unlike the text, a memo belongs to folders as well as entries, so there is no test for the
  // kind.
  if (!m_pCurrent || !m_memo->document()->isModified()) return;
  const UnicodeString memo = FromQString(m_memo->toPlainText().replace("\n", "\r\n"));
  m_memo->document()->setModified(false);
  if (memo == m_pCurrent->GetMemo()) return;
  m_pRoot->ChangeMemo(m_pCurrent, memo);
  TrayChanged();
}

CToolDataTrayItem* CToolDataTrayDlg::OnNewTextItem() {
  // ShowEntry will overwrite the label box, so a typed label has to be taken first; a refused one
  // stops the command.
  if (m_label->isModified() && !CommitLabel()) return nullptr;
  CToolDataTrayItem* item = m_editor.AddNewItem(1, m_pCurrent);
  if (!item) return nullptr;
  TrayChanged();
  ShowEntry(item);
  m_label->setFocus();
  m_label->selectAll();
  return item;
}

CToolDataTrayItem* CToolDataTrayDlg::OnNewImageItem() {
  if (m_label->isModified() && !CommitLabel()) return nullptr;
  // The file is chosen before the entry is added, so a cancelled choice leaves no empty entry
  // behind.
  const UnicodeString path = chooseImageFile ? chooseImageFile() : UnicodeString();
  if (path.isEmpty()) return nullptr;
  CToolDataTrayItem* item = m_editor.AddNewItem(2, m_pCurrent);
  if (!item) return nullptr;
  m_pRoot->ChangeImageFile(item, path, nullptr);
  TrayChanged();
  ShowEntry(item);
  m_label->setFocus();
  m_label->selectAll();
  return item;
}

void CToolDataTrayDlg::NewItemOfCurrentKind() {
  if (!m_pCurrent) return;
  // Follows the kind of the folder or entry in view, not the dialog's mode. Kind 4 creates
  // nothing.
  switch (m_pCurrent->GetKind()) {
    case 2: OnNewImageItem(); break;
    case 3: OnNewSealItem(); break;
    case 4: break;
    default: OnNewTextItem(); break;
  }
}

// Runs the seal designer on a temporary picture file. On success the data is returned and the
// picture's path is left in m_strDesigned, which the caller must use before the next design
// replaces it; null means cancelled or failed.
std::shared_ptr<CSealData> CToolDataTrayDlg::DesignSeal(uint32_t captionId, const UnicodeString& caption,
                                                        const CSealData* initial, const UnicodeString& picture) {
  CPWSealDesignRequest request;
  request.captionId = captionId;
  request.caption = caption;
  request.initial = initial;
  try {
    // The temporary file belongs to the member m_work and not to this call, because the caller
    // still needs the picture after the return.
    request.imagePath = m_work.setFileName(nullptr, u"wbk", u".img");
  } catch (...) {
    return nullptr;
  }
  // An image seal starts from its own picture.
  if (!picture.isEmpty()) {
    std::string from, to;
    picture.toUTF8String(from);
    request.imagePath.toUTF8String(to);
    std::error_code error;
    // The error code version does not throw. A copy that fails is passed over, and the designer
    // opens without the old picture.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  }
  if (!GetCommandDialogs().DesignSeal(request) || !request.result || request.imagePath.isEmpty()) return nullptr;
  m_strDesigned = request.imagePath;
  return request.result;
}

CToolDataTrayItem* CToolDataTrayDlg::OnNewSealItem() {
  if (m_label->isModified() && !CommitLabel()) return nullptr;
  // Designed before the entry is added, so a cancelled design leaves the tray as it was.
  const std::shared_ptr<CSealData> seal = DesignSeal(23156, UnicodeString(), nullptr, UnicodeString());
  if (!seal) return nullptr;
  CToolDataTrayItem* item = m_editor.AddNewItem(3, m_pCurrent);
  if (!item) return nullptr;
  m_pRoot->ChangeSealData(item, seal.get(), m_strDesigned);
  TrayChanged();
  ShowEntry(item);
  m_label->setFocus();
  m_label->selectAll();
  return item;
}

bool CToolDataTrayDlg::OnChangeSeal() {
  auto* entry = dynamic_cast<CToolDataTrayItem*>(m_pCurrent);
  if (!entry || entry->GetKind() != 3 || entry->IsReadOnly()) return false;
  const UnicodeString caption = FormatTrayMessage(23157, {entry->GetLabel()});
  const std::shared_ptr<CSealData> seal = DesignSeal(0, caption, entry->GetSealData(), entry->GetImageFile());
  if (!seal) return false;
  // A design that equals the present one ends here, without a question and without a new update.
  if (entry->GetSealData() && entry->GetSealData()->IsEqual(*seal)) return false;
  if (Ask(FormatTrayMessage(23440, {}), CPWTrayQuestion::kYesNoCancel, true) != CPWTrayAnswer::kYes) return false;
  m_preview->clear();
  // Only after a Yes are the old picture and thumbnail dropped, and before the new ones are set,
  // so that the removal cannot touch the new design's files.
  entry->RemoveImageFile();
  entry->RemoveThumbnailFile();
  m_pRoot->ChangeSealData(entry, seal.get(), m_strDesigned);
  TrayChanged();
  UpdateFields();
  UpdateControls();
  return true;
}

void CToolDataTrayDlg::OnChangeImageFile() {
  if (!m_pCurrent || !m_pCurrent->IsItem() || m_imageFile->text().isEmpty()) return;
  const UnicodeString text = FromQString(m_imageFile->text());
  if (text != m_pCurrent->GetContent()) {
    // Typing a path over "*" gives up the picture kept by the entry, so this case asks first. Any
    // answer but Yes puts the "*" back and changes nothing. An ordinary path is replaced without a
    // question.
    if (m_pCurrent->GetContent() == UnicodeString(u"*") &&
        Ask(FormatTrayMessage(23439, {text}), CPWTrayQuestion::kYesNoCancel, true) != CPWTrayAnswer::kYes) {
      m_imageFile->setText(QStringLiteral("*"));
      return;
    }
    m_pCurrent->RemoveImageFile();
    m_pCurrent->RemoveThumbnailFile();
    m_pRoot->ChangeImageFile(m_pCurrent, text, nullptr);
    TrayChanged();
  }
  // Also runs for an unchanged path, which draws the preview again from the file.
  UpdateControls();
}

void CToolDataTrayDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!m_pRegistered) return;
  const CPWObject* object = m_pRegistered;
  // Cleared before the work starts, so that the object is registered once and not again with each
  // later show.
  m_pRegistered = nullptr;
  if (CToolDataTrayItem* item = m_editor.RegisterObject(m_nMode, *object, m_bRegisteredMulti)) {
    TrayChanged();
    ShowEntry(item);
    m_label->setFocus();
    m_label->selectAll();
  }
}

CToolDataTrayFolder* CToolDataTrayDlg::OnNewFolder() {
  // A folder can only be added below a writable folder, never below an entry.
  if (!m_pCurrent || m_pCurrent->IsItem() || m_pCurrent->IsReadOnly()) return nullptr;
  CToolDataTrayFolder* folder = m_editor.AddNewFolder(m_pCurrent);
  if (folder) TrayChanged();
  if (folder && folder->GetTreeItem()) SelectFolder(folder);
  m_label->setFocus();
  m_label->selectAll();
  return folder;
}

void CToolDataTrayDlg::OnDelete() {
  if (!m_pCurrent) return;
  // A label that would be refused stops the deletion; the focus goes to the tree and no message is
  // shown from here.
  if (m_label->isModified() && m_editor.CheckLabel(FromQString(m_label->text()), m_pCurrent) != 0) {
    m_tree->setFocus();
    return;
  }
  // Three cases: the entry in view, else the rows selected in the list, else, with no rows, the
  // folder itself further down.
  std::vector<CToolDataTrayInfo*> rows = m_pCurrent->IsItem() ? std::vector<CToolDataTrayInfo*>{m_pCurrent}
                                                               : SelectedEntries();
  if (!rows.empty()) {
    CToolDataTrayFolder* back = m_pCurrent->IsItem() ? m_pCurrent->GetParent() : static_cast<CToolDataTrayFolder*>(m_pCurrent);
    const UnicodeString question = rows.size() < 2 ? FormatTrayMessage(23437, {rows.front()->GetLabel()})
                                                   : FormatTrayMessage(23443, {TrayNumberText(rows.size())});
    if (Ask(question, CPWTrayQuestion::kYesNo, true) != CPWTrayAnswer::kYes) return;
    for (CToolDataTrayInfo* e : rows) m_editor.Delete(e);
    // The current entry may be among those just deleted, so the pointer is dropped before anything
    // can use it. SelectFolder then makes the folder current again.
    m_pCurrent = nullptr;
    TrayChanged();
    SelectFolder(back);
    return;
  }
  // A folder.
  auto* folder = static_cast<CToolDataTrayFolder*>(m_pCurrent);
  // Standing folders are needed as the starting point that Start looks up by kind, so they are
  // refused with a message.
  if (CToolDataTrayEditor::IsStandingFolder(folder)) {
    Ask(FormatTrayMessage(23441, {folder->GetLabel()}), CPWTrayQuestion::kOk);
    return;
  }
  if (Ask(FormatTrayMessage(23438, {folder->GetLabel()}), CPWTrayQuestion::kYesNo, true) != CPWTrayAnswer::kYes) return;
  CToolDataTrayFolder* parent = folder->GetParent();
  // Removing the node moves the tree's current item and runs its handler, which must not meet the
  // folder being deleted in m_pCurrent.
  m_pCurrent = nullptr;
  if (m_editor.Delete(folder)) TrayChanged();
  SelectFolder(parent);
}

void CToolDataTrayDlg::OnEditCopy() { m_editor.Copy(SelectedEntries()); }

void CToolDataTrayDlg::OnEditCut() {
  m_editor.Cut(SelectedEntries());
  // The grey only marks the rows as cut. It goes when the list is next filled; the entries
  // themselves are moved by a later paste.
  for (QTreeWidgetItem* row : m_list->selectedItems()) row->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
}

void CToolDataTrayDlg::OnEditPaste() {
  auto* folder = dynamic_cast<CToolDataTrayFolder*>(m_pCurrent);
  if (!folder || m_editor.GetClipboard().empty()) return;
  // UpdateControls fills the list anew and loses the selection, so it is noted here and set again
  // afterwards. RowOf gives null for entries no longer in the folder, and those are skipped.
  const std::vector<CToolDataTrayInfo*> selected = SelectedEntries();
  if (!m_editor.Paste(folder).empty()) TrayChanged();
  UpdateFields();
  UpdateControls();
  for (CToolDataTrayInfo* e : selected)
    if (QTreeWidgetItem* row = RowOf(e)) row->setSelected(true);
}

// Switches between the two views: from an entry back to its folder's list with the entry's row
// selected, or from the list to the single selected entry. Typed text must be accepted first,
// since both ways change m_pCurrent.
void CToolDataTrayDlg::OnDetails() {
  if (!m_pCurrent || !CommitTyped()) return;
  if (m_pCurrent->IsItem()) {
    CToolDataTrayInfo* entry = m_pCurrent;
    SelectFolder(entry->GetParent());
    if (QTreeWidgetItem* row = RowOf(entry)) {
      m_list->setCurrentItem(row);
      row->setSelected(true);
      EnableInsertButtons(entry);
    }
    return;
  }
  const auto rows = m_list->selectedItems();
  if (rows.size() == 1) ShowEntry(TrayNodeOf(rows.front()));
}

bool CToolDataTrayDlg::InsertIntoDocument(bool atSelection) {
  if (!CommitTyped()) return false;
  CToolDataTrayInfo* entry = m_pCurrent;
  // With a folder in view the list decides, and only a single selected row will do; none or
  // several end the insertion.
  if (entry && !entry->IsItem()) {
    const auto rows = m_list->selectedItems();
    entry = rows.size() == 1 ? TrayNodeOf(rows.front()) : nullptr;
  }
  auto* item = dynamic_cast<CToolDataTrayItem*>(entry);
  CPenwickDoc* doc = GetAppContext().activeDoc;
  if (!item || !doc) return false;
  // A date seal takes today's dates; its old picture stays when that fails.
  if (CToolDataTrayEditor::RenewDateSeal(*m_pRoot, *item)) {
    // The seal's picture has just been drawn anew, so a preview of this entry would show the old
    // dates.
    m_preview->clear();
    if (item == m_pCurrent) ShowPreview(PreviewPathOf(*item));
  }
  // The mark from a label refused earlier still blocks insertion until a label has been accepted.
  if (m_bLabelError) return false;
  POINT point{0, 0};
  if (ViewMapping* view = GetAppContext().activeView) {
    const RECT page = DeviceToLogicalRect(view->clientRect);
    // The entry goes to the top left corner of the visible area, but not to negative coordinates:
    // a view starting at left -30 and top 250 gives the point 0, 250. Without an active view the
    // point is 0, 0.
    point = POINT{std::max<LONG>(page.left, 0), std::max<LONG>(page.top, 0)};
    if (page.left < 1) point.x = 0;
    if (page.top < 1) point.y = 0;
  }
  return doc->InsertDataTrayEntry(atSelection ? doc->m_pFocusedObject : nullptr, point, item);
}

bool CToolDataTrayDlg::DropOnFolder(CToolDataTrayInfo* dragged, CToolDataTrayFolder* target) {
  // The target is checked again here although the move already asked, because dropEvent does not
  // call canDrop. A refused drop only beeps.
  if (!dragged || !target || !CToolDataTrayEditor::IsDropTarget(dragged, target) ||
      CToolDataTrayEditor::IsDropRefused(dragged, target)) {
    QApplication::beep();
    return false;
  }
  bool moved = false;
  // A filled clipboard means list entries are being dropped; with an empty one the dragged node
  // has to be a folder.
  if (!m_editor.GetClipboard().empty()) {
    moved = !m_editor.DropEntries(target).empty();
    UpdateFields();
    UpdateControls();
  } else if (auto* folder = dynamic_cast<CToolDataTrayFolder*>(dragged)) {
    // Noted before the drop, because the folder may be replaced by a new object and should not be
    // relied on afterwards.
    const bool wasCurrent = folder == m_pCurrent;
    CToolDataTrayInfo* made = m_editor.DropFolder(folder, target);
    moved = made != nullptr;
    if (made && wasCurrent) {
      // The old folder is let go before the one returned by DropFolder takes its place as the
      // current one.
      m_pCurrent = nullptr;
      SelectFolder(static_cast<CToolDataTrayFolder*>(made));
    } else if (made) {
      UpdateControls();
    }
  }
  if (moved) TrayChanged();
  return moved;
}

void CToolDataTrayDlg::TrayChanged() {
  if (trayChanged) trayChanged();
}

bool CToolDataTrayDlg::eventFilter(QObject* watched, QEvent* event) {
  // Text and memo have no editingFinished signal as the single-line boxes do, so losing the focus
  // ends the edit. The event still goes on to the widget.
  if (event->type() == QEvent::FocusOut) {
    if (watched == m_text) CommitText();
    if (watched == m_memo) CommitMemo();
  }
  if ((watched == m_list || watched == m_tree) && event->type() == QEvent::KeyPress)
    return HandleKey(static_cast<QKeyEvent*>(event), watched == m_list, watched == m_tree);
  return QDialog::eventFilter(watched, event);
}

// Handles keys that reach the dialog itself. Those HandleKey does not take go to QDialog, where
// Escape leads to reject.
void CToolDataTrayDlg::keyPressEvent(QKeyEvent* event) {
  if (!HandleKey(event, m_list->hasFocus(), m_tree->hasFocus())) QDialog::keyPressEvent(event);
}

// Returns true when the key was used, which makes the event filter stop it there. Delete works in
// both views, the list commands only with the list focused, and paste only into a folder whose
// kind matches the first clipboard entry.
bool CToolDataTrayDlg::HandleKey(QKeyEvent* event, bool listFocused, bool treeFocused) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (event->key() == Qt::Key_Delete && (listFocused || treeFocused)) {
    OnDelete();
  } else if (ctrl && event->key() == Qt::Key_A && listFocused) {
    m_list->selectAll();
  } else if (ctrl && event->key() == Qt::Key_C && listFocused && !m_list->selectedItems().isEmpty()) {
    OnEditCopy();
  } else if (ctrl && event->key() == Qt::Key_X && listFocused && !m_list->selectedItems().isEmpty()) {
    OnEditCut();
  } else if (ctrl && event->key() == Qt::Key_V && !m_editor.GetClipboard().empty() && m_pCurrent &&
             !m_pCurrent->IsItem() && m_editor.GetClipboard().front()->GetKind() == m_pCurrent->GetKind()) {
    OnEditPaste();
  } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && listFocused &&
             m_list->selectedItems().size() == 1) {
    // Enter does the same as a double click on the row.
    ShowEntry(TrayNodeOf(m_list->selectedItems().front()));
    m_label->setFocus();
  } else {
    return false;
  }
  event->accept();
  return true;
}

void CToolDataTrayDlg::contextMenuEvent(QContextMenuEvent* event) {
  // Over the tree's selected node: new entry, new folder, delete.
  const QPoint inTree = m_tree->viewport()->mapFromGlobal(event->globalPos());
  // Two mappings are needed: the hit test uses the widget's own rectangle, while itemAt expects
  // coordinates of the viewport inside it.
  if (m_tree->rect().contains(m_tree->mapFromGlobal(event->globalPos()))) {
    QTreeWidgetItem* item = m_tree->itemAt(inTree);
    // The commands act on m_pCurrent, so the menu opens only over the node that is selected, not
    // over another one under the pointer.
    if (!item || item != m_tree->currentItem() || !m_pCurrent || m_pCurrent->IsReadOnly()) return;
    QMenu menu(this);
    menu.addAction(TrayText("新規アイテム(&N)"), this, [this] { NewItemOfCurrentKind(); })
        ->setEnabled(m_pCurrent->GetKind() != 4);
    menu.addAction(TrayText("新規フォルダ(&F)"), this, [this] { OnNewFolder(); })->setEnabled(!m_pCurrent->IsItem());
    menu.addSeparator();
    menu.addAction(TrayText("削除(&D)\tDelete"), this, [this] { OnDelete(); });
    menu.exec(event->globalPos());
    return;
  }
  // The list is hidden while an entry is in view, and then there is no menu here. Its geometry is
  // relative to its parent, so the pointer is mapped to the parent as well.
  if (!m_list->isVisible() || !m_list->geometry().contains(m_list->parentWidget()->mapFromGlobal(event->globalPos())))
    return;
  QMenu menu(this);
  const bool rows = !m_list->selectedItems().isEmpty();
  const bool writable = m_pCurrent && !m_pCurrent->IsReadOnly();
  menu.addAction(TrayText("切り取り(&T)\tCtrl+X"), this, [this] { OnEditCut(); })->setEnabled(rows && writable);
  menu.addAction(TrayText("コピー(&C)\tCtrl+C"), this, [this] { OnEditCopy(); })->setEnabled(rows);
  // The kind must match as it must for the Ctrl+V key; a read-only folder also disables the
  // command here.
  const bool paste = !m_editor.GetClipboard().empty() && m_pCurrent &&
                     m_editor.GetClipboard().front()->GetKind() == m_pCurrent->GetKind() && writable;
  menu.addAction(TrayText("貼り付け(&P)\tCtrl+V"), this, [this] { OnEditPaste(); })->setEnabled(paste);
  menu.addAction(TrayText("削除(&D)\tDelete"), this, [this] { OnDelete(); })->setEnabled(rows && writable);
  menu.addSeparator();
  menu.addAction(TrayText("すべて選択(&A)\tCtrl+A"), this, [this] { m_list->selectAll(); });
  menu.exec(event->globalPos());
}

void CToolDataTrayDlg::SaveSettings() {
  // Keeps the destructor from writing the settings a second time.
  m_bSaved = true;
  static const char* const names[] = {"ColLabel", "ColCont", "ColDttm", "ColMemo"};
  for (int i = 0; i < 4; ++i) writeSetting(names[i], TrayNumberText(m_list->columnWidth(i)));
  writeSetting("SortedCol", TrayNumberText(m_nSortColumn));
  writeSetting("Ascending", TrayNumberText(m_bAscending ? 1 : 0));
  // After a deletion there may be no current node; the path stored earlier then stays.
  if (m_pCurrent)
    writeSetting(("SelectItem" + std::to_string(m_nMode)).c_str(), m_pCurrent->GetPath());
  // The geometry without the window frame, which is what setGeometry in Start expects; frame
  // coordinates would shift the window a little each time.
  const QRect g = geometry();
  writeSetting("WindowPlacement", FromQString(QString("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
}

void CToolDataTrayDlg::reject() {
  // A refused label keeps the dialog open and puts the focus in the tree, so that the typed name
  // is not lost without notice. The Close button and Escape both come through here.
  if (m_label->isModified() && !CommitLabel()) {
    m_tree->setFocus();
    return;
  }
  CommitText();
  CommitMemo();
  // Stored while the current node and the column widths are still as the user left them.
  SaveSettings();
  QDialog::reject();
}
