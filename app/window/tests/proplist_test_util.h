// Typing into the property pane's items as a person does, for the window tests.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "window/proplist_pane.h"

namespace wintest {

// A click on the item's value opens its editor; the text typed over the
// value is taken with Return.
inline void TypeIntoItem(CPWProplistPane& pane, int id, const QString& text) {
  // Closed editors go once the loop runs; the one found is the open one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTreeWidget* tree = pane.GetTree();
  QTreeWidgetItem* row = pane.RowOf(id);
  ASSERT_NE(row, nullptr) << id;
  // Its category opened, as a person opens it first.
  for (QTreeWidgetItem* up = row->parent(); up; up = up->parent()) up->setExpanded(true);
  tree->scrollToItem(row);
  // The part of the value in sight.
  const QRect value = pane.ValueRect(id).intersected(tree->viewport()->rect());
  ASSERT_FALSE(value.isEmpty()) << id << " is out of sight";
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, value.center());
  auto* edit = tree->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr) << id;
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace wintest
