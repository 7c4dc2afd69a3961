// The property pane's window: a two-column tree over the pane's grid
// (caption, value) with a help line below. It shows the grid as the pane's
// logic left it and hands every edit back to that logic.
#pragma once
#include <QWidget>

#include <functional>
#include <memory>

#include "proplist/proplist_view.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class CUXPropertyGridItemColor;

class CPWProplistPane : public QWidget {
public:
  explicit CPWProplistPane(QWidget* parent = nullptr);
  ~CPWProplistPane() override;

  fpprop::CPWProplistView& View() { return m_view; }
  QTreeWidget* GetTree() const { return m_tree; }
  // The row of an item, or null.
  QTreeWidgetItem* RowOf(int id) const;
  // The value rectangle of a row in the tree's viewport.
  QRect ValueRect(int id) const;
  // A value chosen in the window: the item takes it and the pane applies it.
  void Commit(int id, const std::function<void(fpprop::PropertyItem&)>& set);
  // A check item clicked: the opposite of its underlying value.
  void ToggleCheck(int id);
  // Opens the colour item's popup under its row.
  void OpenColorPopup(int id);
  CUXPropertyGridItemColor* GetColorItem() const { return m_colorItem.get(); }
  // While the rows are made anew from the grid: an editor still open then gives nothing back.
  bool IsRebuilding() const { return m_rebuilding; }

  // Tells the frame the title ("%s プロパティ").
  std::function<void(const QString& title)> m_setTitle;

private:
  void Rebuild();
  void Refresh();
  void RefreshRow(QTreeWidgetItem* row, const fpprop::PropertyItem& item);

  fpprop::CPWProplistView m_view;
  QTreeWidget* m_tree = nullptr;
  QLabel* m_help = nullptr;
  std::unique_ptr<CUXPropertyGridItemColor> m_colorItem;
  bool m_rebuilding = false;
};
