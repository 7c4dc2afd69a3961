// Test helpers of the data tray: a small tray with the four standing
// folders, a recording tree view and the pictures of tests/data.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datatray/tool_data_tray.h"

namespace traytest {

// toUTF8String appends to its argument, so the string has to start out empty.
inline std::string TrayUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// FORMPEN_SOURCE_DIR has to be defined by the build as a string literal; the pictures are read
// from the source tree, whatever the working directory.
inline std::string TrayData(const std::string& name) {
  return std::string(FORMPEN_SOURCE_DIR) + "/app/datatray/tests/data/" + name;
}

// The root with テキスト, 画像, 印影 and 図形.
inline std::unique_ptr<CToolDataTrayFolder> TrayStandardTray() {
  auto root = std::make_unique<CToolDataTrayFolder>(u"$", 0);
  const std::pair<int32_t, const char16_t*> standing[] = {{1, u"テキスト"}, {2, u"画像"}, {3, u"印影"}, {4, u"図形"}};
  // The kinds 1 to 4 are what FindFolderByKind looks for, so they must match those the tests ask
  // for.
  for (const auto& s : standing)
    root->AddChild(static_cast<CToolDataTrayInfo*>(new CToolDataTrayFolder(s.second, s.first)));
  return root;
}

inline CToolDataTrayFolder* TrayStanding(CToolDataTrayFolder& root, int32_t kind) { return root.FindFolderByKind(kind); }

inline CToolDataTrayItem* TrayAddItem(CToolDataTrayFolder& folder, int32_t kind, const icu::UnicodeString& label,
                                  CPWObject* object = nullptr) {
  CToolDataTrayItem* item = CToolDataTrayItem::CreateItem(kind, label, object);
  folder.AddChild(item);
  return item;
}

// The new folder takes over its parent's kind, so a folder made under the one of kind 2 is of kind
// 2 as well.
inline CToolDataTrayFolder* TrayAddFolder(CToolDataTrayFolder& parent, const icu::UnicodeString& label) {
  CToolDataTrayFolder* f = CToolDataTrayFolder::CreateFolder(parent.GetKind(), label, true);
  parent.AddChild(static_cast<CToolDataTrayInfo*>(f));
  return f;
}

// A tree view that keeps its nodes in a map.
class RecordingTree : public CPWTrayTree {
public:
  struct Node {
    icu::UnicodeString text;
    Handle parent;
    CToolDataTrayFolder* folder;
    int image, selected;
    bool expanded = false;
  };
  Handle InsertItem(const icu::UnicodeString& text, Handle parent, CToolDataTrayFolder* folder, int image,
                    int selected) override {
    // Handles are a running number cast to the handle type, starting at 1. They are never null,
    // which is left to mean no parent, never reused after a deletion, and must not be
    // dereferenced.
    Handle h = reinterpret_cast<Handle>(++last);
    nodes[h] = Node{text, parent, folder, image, selected};
    return h;
  }
  bool DeleteItem(Handle item) override {
    if (!nodes.count(item)) return false;
    // The children are gathered first because the recursive call erases from the map, which could
    // invalidate the iterator of a loop still running over it.
    std::vector<Handle> kids;
    for (auto& [h, n] : nodes)
      if (n.parent == item) kids.push_back(h);
    for (Handle k : kids) DeleteItem(k);
    nodes.erase(item);
    return true;
  }
  // An unknown handle makes at() throw std::out_of_range, so a stale handle fails the test;
  // GetParentItem answers null instead.
  void SetItemText(Handle item, const icu::UnicodeString& text) override { nodes.at(item).text = text; }
  void Expand(Handle item, bool expand) override { nodes.at(item).expanded = expand; }
  void SortChildren(Handle) override {}
  Handle GetParentItem(Handle item) const override { return nodes.count(item) ? nodes.at(item).parent : nullptr; }
  // Returns copies, so later changes to the tree do not show in them.
  std::vector<Node> TopNodes() const {
    std::vector<Node> out;
    for (const auto& [h, n] : nodes)
      if (!n.parent) out.push_back(n);
    return out;
  }
  std::map<Handle, Node> nodes;
  uintptr_t last = 0;
};

}  // namespace traytest
