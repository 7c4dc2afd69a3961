#include "window/proplist_pane.h"

#include <map>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "window/command_icons.h"
#include "view/qt_text.h"
#include "window/toolkit_controls.h"

using fpprop::ItemKind;
using fpprop::PropertyItem;

namespace {

constexpr int kPropItemIdRole = Qt::UserRole + 1;
// The picture a row's value shows (-1: none), so that a refresh paints it
// only when it changes.
constexpr int kPropValueImageRole = Qt::UserRole + 2;

QColor propQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// An item's value as its row and editor show it, and typed text back.
QString ShownValue(const PropertyItem& item) {
  return item.yenSign ? pwwindow::ToYenShown(item.ValueText()) : pwwindow::ToQString(item.ValueText());
}
icu::UnicodeString TakenValue(const PropertyItem& item, const QString& text) {
  return item.yenSign ? pwwindow::FromYenShown(text) : pwwindow::FromQString(text);
}

// The in-place editor of a text, number or real item: the text, a spin for
// numbers and reals (also the Up and Down keys), an ellipsis button for flags 3.
// The buttons are narrow and no taller than the row (the spin's two arrows one
// above the other), so that the value keeps most of a narrow cell.
class PropInplaceEdit : public QWidget {
public:
  static constexpr int kButtonWidth = 10;

  PropInplaceEdit(CPWProplistPane& pane, PropertyItem& item, QWidget* parent) : QWidget(parent), m_pane(pane), m_id(item.id) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setTextMargins(0, 0, 0, 0);
    m_edit->setText(ShownValue(item));
    row->addWidget(m_edit, 1);
    setFocusProxy(m_edit);
    auto button = [this](const char* name) {
      auto* b = new QToolButton(this);
      b->setObjectName(name);
      b->setAutoRaise(true);
      b->setFixedWidth(kButtonWidth);
      b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
      return b;
    };
    if (item.spin.present) {
      auto* arrows = new QVBoxLayout;
      arrows->setContentsMargins(0, 0, 0, 0);
      arrows->setSpacing(0);
      for (int delta : {1, -1}) {
        QToolButton* b = button(delta > 0 ? "spinUp" : "spinDown");
        b->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setIconSize(QSize(7, 4));
        connect(b, &QToolButton::clicked, this, [this, delta] { Step(delta); });
        arrows->addWidget(b);
      }
      row->addLayout(arrows);
      m_edit->installEventFilter(this);
    }
    if (item.flags == fpprop::kFlagsEllipsis) {
      QToolButton* b = button("ellipsis");
      b->setText("...");
      connect(b, &QToolButton::clicked, this, [this] {
        QPointer<PropInplaceEdit> self(this);
        m_pane.View().OnGridNotify(fpprop::kNotifyButton, m_id, fpprop::kEllipsisButton);
        // The dialog's choice is the value now: the editor never takes the old text back.
        if (!self) return;
        if (const PropertyItem* i = m_pane.View().GetGrid().Find(m_id)) m_edit->setText(ShownValue(*i));
      });
      row->addWidget(b);
    }
  }
  QString Text() const { return m_edit->text(); }
  QLineEdit* Edit() const { return m_edit; }

  // One spin step: the typed text counts first; the step is applied at once.
  void Step(int delta) {
    const int id = m_id;
    const QString typed = m_edit->text();
    m_pane.Commit(id, [typed, delta](PropertyItem& i) {
      fpprop::PropertyGrid::SetValueFromText(i, pwwindow::FromQString(typed));
      i.SetMixed(false);
      fpprop::PropertyGrid::SpinStep(i, delta);
    });
    if (const PropertyItem* i = m_pane.View().GetGrid().Find(id)) m_edit->setText(ShownValue(*i));
  }

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    Step(key == Qt::Key_Up ? 1 : -1);
    return true;
  }

private:
  CPWProplistPane& m_pane;
  int m_id;
  QLineEdit* m_edit = nullptr;
};

// The grid of a pane narrower than its names and values: rows are scrolled
// into view as usual, but sideways the grid stays where the user left it,
// so that a click on a value (or its editor) does not cut the names.
class PropTree : public QTreeWidget {
public:
  using QTreeWidget::QTreeWidget;
  void scrollTo(const QModelIndex& index, ScrollHint hint) override {
    const int sideways = horizontalScrollBar()->value();
    QTreeWidget::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
  }
  // The values take the rest of the width, and as much as the widest of them
  // needs where that is more: a narrow pane scrolls sideways to them.
  void FitValues() {
    const int rest = viewport()->width() - header()->sectionSize(0);
    const int need = std::max(rest, sizeHintForColumn(1));
    if (header()->sectionSize(1) != need) header()->resizeSection(1, need);
  }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QTreeWidget::resizeEvent(event);
    FitValues();
  }
};

class PropDelegate : public QStyledItemDelegate {
public:
  explicit PropDelegate(CPWProplistPane& pane) : QStyledItemDelegate(&pane), m_pane(pane) {}

  PropertyItem* ItemOf(const QModelIndex& index) const {
    return m_pane.View().GetGrid().Find(index.siblingAtColumn(0).data(kPropItemIdRole).toInt());
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    PropertyItem* item = ItemOf(index);
    if (!item || index.column() != 1 || !item->IsEditable()) return nullptr;
    switch (item->kind) {
      case ItemKind::kText:
      case ItemKind::kNumber:
      case ItemKind::kReal: {
        auto* edit = new PropInplaceEdit(m_pane, *item, parent);
        // Return takes the text and closes the editor.
        auto* self = const_cast<PropDelegate*>(this);
        connect(edit->Edit(), &QLineEdit::returnPressed, edit, [self, edit] {
          emit self->commitData(edit);
          emit self->closeEditor(edit, QAbstractItemDelegate::NoHint);
        });
        return edit;
      }
      case ItemKind::kList: {
        auto* box = new QComboBox(parent);
        box->setIconSize(QSize(pwwindow::kLineIconWidth, 16));
        for (const fpprop::ListEntry& e : item->entries)
          box->addItem(e.image >= 0 ? pwwindow::PropertyValueIcon(e.image) : QIcon(), pwwindow::ToQString(e.text), e.data);
        box->setCurrentIndex(item->mixed ? -1 : box->findData(item->data));
        const int id = item->id;
        connect(box, QOverload<int>::of(&QComboBox::activated), box, [this, box, id](int at) {
          const int data = box->itemData(at).toInt();
          m_pane.Commit(id, [data](PropertyItem& i) { i.data = data; });
        });
        return box;
      }
      default:
        return nullptr;
    }
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    PropertyItem* item = ItemOf(index);
    auto* edit = dynamic_cast<PropInplaceEdit*>(editor);
    if (!item || !edit || m_pane.IsRebuilding()) return;
    const QString text = edit->Text();
    if (text == ShownValue(*item)) return;
    const int id = item->id;
    PropertyItem probe = *item;
    // Text that the item refuses changes nothing.
    const icu::UnicodeString typed = TakenValue(*item, text);
    if (!fpprop::PropertyGrid::SetValueFromText(probe, typed)) {
      m_pane.RowOf(id)->setText(1, ShownValue(*item));
      return;
    }
    m_pane.Commit(id, [typed](PropertyItem& i) { fpprop::PropertyGrid::SetValueFromText(i, typed); });
  }
  void setEditorData(QWidget*, const QModelIndex&) const override {}
  // An editor covers the part of its cell in sight: its buttons at the right
  // end stay within reach of the mouse.
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (QWidget* viewport = editor->parentWidget()) {
      const QRect shown = editor->geometry().intersected(viewport->rect());
      if (!shown.isEmpty()) editor->setGeometry(shown);
    }
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    PropertyItem* item = ItemOf(index);
    if (!item) return QStyledItemDelegate::paint(p, option, index);
    if (index.column() == 0 && item->captionColor >= 0) p->fillRect(option.rect, propQColor(item->captionColor));
    if (index.column() == 1 && item->kind == ItemKind::kCheck) {
      // The check box at x - 1 .. x + 12 around the row's middle; a mixed
      // one shows a dark inner square.
      const int x = option.rect.left() + 4;
      const int m = (option.rect.top() + option.rect.bottom() + 1) / 2;
      QRect box(QPoint(x - 1, m - 6), QPoint(x + 11, m + 6));
      QStyleOptionButton b;
      b.rect = box;
      b.state = (item->readOnly ? QStyle::State_None : QStyle::State_Enabled) |
                (item->check ? QStyle::State_On : QStyle::State_Off);
      QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &b, p);
      if (item->mixed) p->fillRect(box.adjusted(2, 2, -2, -2), QColor(0x40, 0x40, 0x40));
      return;
    }
    if (index.column() == 1 && item->kind == ItemKind::kColor && !item->mixed && item->color >= 0) {
      QStyledItemDelegate::paint(p, option, index);
      const QRect sw(option.rect.left() + 2, option.rect.top() + 2, 16, option.rect.height() - 5);
      p->fillRect(sw, propQColor(item->color));
      p->setPen(option.palette.color(QPalette::Text));
      p->drawRect(sw);
      return;
    }
    QStyledItemDelegate::paint(p, option, index);
  }

private:
  CPWProplistPane& m_pane;
};

}  // namespace

CPWProplistPane::CPWProplistPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_tree = new PropTree(this);
  m_tree->setObjectName("propertyGrid");
  m_tree->setColumnCount(2);
  m_tree->setHeaderHidden(true);
  // The names are shown whole; the values take the rest (PropTree::FitValues).
  m_tree->header()->setStretchLastSection(false);
  m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  m_tree->header()->setSectionResizeMode(1, QHeaderView::Interactive);
  auto* tree = static_cast<PropTree*>(m_tree);
  connect(m_tree->header(), &QHeaderView::sectionResized, this, [tree](int section) {
    if (section == 0) tree->FitValues();
  });
  connect(m_tree, &QTreeWidget::itemExpanded, this, [tree] { tree->FitValues(); });
  m_tree->setItemDelegate(new PropDelegate(*this));
  m_tree->setIconSize(QSize(pwwindow::kLineIconWidth, 16));
  m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                          QAbstractItemView::EditKeyPressed);
  layout->addWidget(m_tree, 1);
  m_help = new QLabel(this);
  m_help->setObjectName("propertyHelp");
  m_help->setWordWrap(true);
  m_help->setMinimumHeight(40);
  m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(m_help);
  setFocusProxy(m_tree);

  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row, QTreeWidgetItem*) {
    m_help->setText(row ? row->text(0) : QString());
  });
  connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row, int column) {
    const PropertyItem* item = m_view.GetGrid().Find(row->data(0, kPropItemIdRole).toInt());
    if (!item || column != 1 || !item->IsEditable()) return;
    if (item->kind == ItemKind::kCheck) ToggleCheck(item->id);
    else if (item->kind == ItemKind::kColor) OpenColorPopup(item->id);
    else m_tree->editItem(row, 1);
  });

  m_view.onRebuilt = [this] { Rebuild(); };
  m_view.onValuesChanged = [this] { Refresh(); };
  m_view.onTitle = [this](const icu::UnicodeString& title) {
    if (m_setTitle) m_setTitle(title.isEmpty() ? QString() : pwwindow::ToQString(title));
  };
}

CPWProplistPane::~CPWProplistPane() {
  m_view.onRebuilt = nullptr;
  m_view.onValuesChanged = nullptr;
  m_view.onTitle = nullptr;
}

QTreeWidgetItem* CPWProplistPane::RowOf(int id) const {
  for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
    if ((*it)->data(0, kPropItemIdRole).toInt() == id) return *it;
  return nullptr;
}

QRect CPWProplistPane::ValueRect(int id) const {
  QTreeWidgetItem* row = RowOf(id);
  return row ? m_tree->visualItemRect(row).intersected(m_tree->visualRect(m_tree->indexFromItem(row, 1))) : QRect();
}

void CPWProplistPane::Rebuild() {
  // The rows go (and with them the current row, whose editor the tree would commit):
  // an editor's text is older than the grid's values now, a dialog's choice among them.
  m_rebuilding = true;
  m_tree->clear();
  m_rebuilding = false;
  std::map<int, QTreeWidgetItem*> rows;
  for (const auto& item : m_view.GetGrid().Items()) {
    QTreeWidgetItem* parent = item->parent ? rows[item->parent] : nullptr;
    auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    row->setData(0, kPropItemIdRole, item->id);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    if (item->kind == ItemKind::kCategory) {
      QFont f = row->font(0);
      f.setBold(true);
      row->setFont(0, f);
      row->setFirstColumnSpanned(true);
    }
    rows[item->id] = row;
    RefreshRow(row, *item);
  }
  for (const auto& item : m_view.GetGrid().Items())
    if (item->expanded) rows[item->id]->setExpanded(true);
  static_cast<PropTree*>(m_tree)->FitValues();
}

void CPWProplistPane::RefreshRow(QTreeWidgetItem* row, const PropertyItem& item) {
  row->setText(0, pwwindow::ToQString(item.caption));
  const bool textValue = item.kind != ItemKind::kCheck && item.kind != ItemKind::kCategory && item.kind != ItemKind::kGroup;
  QString value = textValue ? ShownValue(item) : QString();
  if (item.kind == ItemKind::kColor && !item.mixed) value = QString("      ") + value;
  row->setText(1, value);
  // Lists show the picture of their value (line widths, arrows, anchors).
  const bool picture = item.kind == ItemKind::kList && !item.mixed && item.valueImage >= 0;
  const int image = picture ? item.valueImage : -1;
  const QVariant shown = row->data(1, kPropValueImageRole);
  if (!shown.isValid() || shown.toInt() != image) {
    row->setIcon(1, picture ? pwwindow::PropertyValueIcon(item.valueImage) : QIcon());
    row->setData(1, kPropValueImageRole, image);
  }
  const QColor text = item.readOnly ? m_tree->palette().color(QPalette::Disabled, QPalette::Text)
                                    : m_tree->palette().color(QPalette::Active, QPalette::Text);
  row->setForeground(1, text);
}

void CPWProplistPane::Refresh() {
  for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
    if (const PropertyItem* item = m_view.GetGrid().Find((*it)->data(0, kPropItemIdRole).toInt())) RefreshRow(*it, *item);
  static_cast<PropTree*>(m_tree)->FitValues();
  m_tree->viewport()->update();
}

void CPWProplistPane::Commit(int id, const std::function<void(PropertyItem&)>& set) {
  PropertyItem* item = m_view.GetGrid().Find(id);
  if (!item || !item->IsEditable()) return;
  set(*item);
  m_view.OnGridNotify(fpprop::kNotifyValueChanged, id);
  // The pane may have been rebuilt; the rows show the grid as it is now.
  if (m_view.GetGrid().Find(id)) Refresh();
}

void CPWProplistPane::ToggleCheck(int id) {
  const PropertyItem* item = m_view.GetGrid().Find(id);
  if (!item) return;
  const bool next = !item->check;
  Commit(id, [next](PropertyItem& i) { i.check = next; });
}

void CPWProplistPane::OpenColorPopup(int id) {
  const PropertyItem* item = m_view.GetGrid().Find(id);
  if (!item || item->kind != ItemKind::kColor || !item->IsEditable()) return;
  m_colorItem = std::make_unique<CUXPropertyGridItemColor>(static_cast<uint32_t>(id), item->color, item->popupStyle);
  m_colorItem->m_pGrid = m_tree->viewport();
  const QRect r = ValueRect(id);
  m_colorItem->m_rcItem = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  m_colorItem->m_notify = [this, id](xtp::PropertyGridItem& source, int code) {
    auto& colour = static_cast<CUXPropertyGridItemColor&>(source);
    if (code == xtp::PropertyGridItem::kDropperSelected) {
      m_view.OnGridNotify(fpprop::kNotifyDropper, id);
      return;
    }
    const int32_t c = static_cast<int32_t>(colour.GetColor());
    Commit(id, [c](PropertyItem& i) { i.color = c; });
  };
  m_colorItem->OnInplaceButtonDown();
}
