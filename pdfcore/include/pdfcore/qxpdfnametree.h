// Name trees of the catalog's /Names dictionary: a node as read from the file, and a tree
// read once with a flat index of its pairs by key text.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdfcore/qxpdfobjectimpl.h"

namespace QXPDFNS {

class QXPDFNameTree : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFNameTree, QXRCObject, 0x6E9B928Cu)
public:
  // Created only when the node has /Kids, or /Names.
  std::unique_ptr<std::vector<QXPtr<QXPDFNameTree>>> kids;
  std::unique_ptr<std::vector<std::string>> keys;  // the key bytes, each once, in /Names order
  std::unique_ptr<std::map<std::string, QXPDFObjectPtr>> entries;
  std::string low, high;  // /Limits
};

class QXPDFNameTreeMap : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFNameTreeMap, QXRCObject, 0x244504BFu)
public:
  explicit QXPDFNameTreeMap(int32_t category) : category(category) {}
  int32_t category;
  QXPtr<QXPDFNameTree> root;
  // Every pair of the tree by key text; the first met (depth first, kids before a node's
  // own pairs) wins. The values are held by the nodes' entries.
  std::map<UnicodeString, QXPDFObjectImpl*> index;
};

}  // namespace QXPDFNS
