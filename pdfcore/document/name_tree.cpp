// Name trees: destination lookups walked on demand, the embedded-file tree read once.
#include "pdfcore/qxpdfimpl.h"

namespace QXPDFNS {

using QXCommonNS::QXMutex;

namespace {

const QXPDFObjectArray* asArray(const QXPDFObjectPtr& o) {
  return o && o->isArray() ? static_cast<const QXPDFObjectArray*>(o.get()) : nullptr;
}

int32_t positionOf(const QXPDFObjectPtr& o, const QXPDFObjectImpl* fallback) {
  return static_cast<int32_t>(o ? o->getPosition() : fallback->getPosition());
}

// Enters a node: false when it is on the path already or too deep.
bool enter(const QXPDFObjectDictionary* node, std::set<uint32_t>& path, int depth) {
  if (depth >= QXPDFImpl::MAX_NAME_TREE_DEPTH) return false;
  const uint32_t n = node->getObjectId().getObjectNum();
  return n == 0 || path.insert(n).second;
}

void leave(const QXPDFObjectDictionary* node, std::set<uint32_t>& path) {
  if (const uint32_t n = node->getObjectId().getObjectNum()) path.erase(n);
}

}  // namespace

std::string QXPDFImpl::canonicalKey(const UnicodeString& text) { return QXPDFObjectString(text).value; }

bool QXPDFImpl::readLimits(const QXPDFObjectArray* limits, std::string& low, std::string& high) {
  const int s = limits->size();
  QXPDFObjectPtr first = s > 0 ? limits->getAt(0) : nullptr;
  if (!first || !first->isString()) {
    if (s >= 1) {
      reportError(1043, positionOf(context_->getArrayElement(limits, 0), limits));
    } else {
      reportError(1090, static_cast<int32_t>(limits->getPosition()), 2, 0);
    }
    return false;
  }
  low = canonicalKey(first->getQXString());
  QXPDFObjectPtr second = s > 1 ? limits->getAt(1) : nullptr;
  if (second && second->isString()) {
    high = canonicalKey(second->getQXString());
  } else if (s >= 2) {
    reportError(1043, positionOf(context_->getArrayElement(limits, 1), limits));
    if (s > 2) reportError(1091, static_cast<int32_t>(limits->getPosition()), 2, 0);
  } else {
    reportError(1090, static_cast<int32_t>(limits->getPosition()), 2, 0);
  }
  return true;
}

QXPDFObjectPtr QXPDFImpl::lookupNameTree(const QXPDFObjectDictionary* node, const std::string& key) {
  NameTreeWalk walk;
  return lookupNameTree(node, key, walk, 0);
}

QXPDFObjectPtr QXPDFImpl::lookupNameTree(const QXPDFObjectDictionary* node, const UnicodeString& key) {
  return lookupNameTree(node, canonicalKey(key));
}

QXPDFObjectPtr QXPDFImpl::lookupNameTree(const QXPDFObjectDictionary* node, const std::string& key,
                                         NameTreeWalk& walk, int depth) {
  std::set<uint32_t>& path = walk.path;
  const uint32_t number = node ? node->getObjectId().getObjectNum() : 0;
  // Searched before, as high up or higher: the key is not below it.
  if (number != 0) {
    auto met = walk.searched.find(number);
    if (met != walk.searched.end() && met->second <= depth) return nullptr;
  }
  if (!node || !enter(node, path, depth)) return nullptr;
  // The node searched without the key (it is reached here only at a depth less than before).
  auto missed = [&] {
    if (number != 0) walk.searched[number] = depth;
  };
  QXPDFObjectPtr result;
  bool searchNames = true;
  if (const QXPDFObjectArray* limits = asArray(context_->getDictionaryValue(node, QXPDFN_Limits))) {
    std::string low, high;
    searchNames = readLimits(limits, low, high);
    if (searchNames && (low > key || high < key)) {
      leave(node, path);
      missed();
      return nullptr;
    }
  }
  if (const QXPDFObjectArray* names = searchNames ? asArray(context_->getDictionaryValue(node, QXPDFN_Names)) : nullptr) {
    int n = names->size();
    if (n % 2) {
      reportError(1089, static_cast<int32_t>(names->getPosition()));
      --n;
    }
    for (int i = 0; i < n && !result; i += 2) {
      QXPDFObjectPtr k = names->getAt(i);
      if (!k || !k->isString()) {
        reportError(1043, positionOf(context_->getArrayElement(names, i), names));
        continue;
      }
      if (k->getString() == key) result = context_->getArrayElement(names, i + 1);
    }
  }
  if (!result) {
    if (const QXPDFObjectArray* kids = asArray(context_->getDictionaryValue(node, QXPDFN_Kids))) {
      for (int i = 0; i < kids->size() && !result; ++i) {
        QXPDFObjectPtr kid = context_->getArrayElement(kids, i);
        if (!kid || !kid->isDictionary()) {
          reportError(1044, positionOf(kid, kids));
          continue;
        }
        result = lookupNameTree(static_cast<const QXPDFObjectDictionary*>(kid.get()), key, walk, depth + 1);
      }
    }
  }
  leave(node, path);
  if (!result) missed();
  return result;
}

QXPDFObjectPtr QXPDFImpl::getNamedDestinationValue(const UnicodeString& name) {
  QXMutex guard(nameTreeLock_);
  resolveCatalogExtras();
  if (names_) {
    QXPDFObjectPtr root = context_->getDictionaryValue(names_, QXPDFN_Dests);
    if (!root || !root->isDictionary()) return nullptr;
    // The walk's warnings are not this lookup's to report.
    const bool quiet = hasState(WARNINGS_OFF);
    setStateFlag(WARNINGS_OFF, true);
    QXPDFObjectPtr value;
    try {
      value = lookupNameTree(static_cast<const QXPDFObjectDictionary*>(root.get()), name);
    } catch (...) {
      setStateFlag(WARNINGS_OFF, quiet);
      throw;
    }
    setStateFlag(WARNINGS_OFF, quiet);
    return value && (value->isArray() || value->isDictionary()) ? value : nullptr;
  }
  QXPDFObjectPtr dests = catalog_ ? context_->getDictionaryValue(catalog_, QXPDFN_Dests) : nullptr;
  if (!dests || !dests->isDictionary()) return nullptr;
  const auto* d = static_cast<const QXPDFObjectDictionary*>(dests.get());
  QXPDFObjectPtr raw = d->get(QXName(name));
  return raw ? context_->resolveIndirect(raw) : nullptr;
}

QXPtr<QXPDFNameTreeMap> QXPDFImpl::getNameTreeMap(QXPDFName category) {
  QXMutex guard(nameTreeLock_);
  resolveCatalogExtras();
  const int32_t c = static_cast<int32_t>(static_cast<QXPDFNameEnum>(category));
  if (names_) {
    auto it = nameTrees_.find(c);
    if (it != nameTrees_.end()) return it->second;
  }
  QXPtr<QXPDFNameTreeMap> map(new QXPDFNameTreeMap(c));
  if (names_) {
    QXPDFObjectPtr root = context_->getDictionaryValue(names_, static_cast<QXPDFNameEnum>(c));
    if (root && root->isDictionary()) {
      map->root = buildNameTree(static_cast<const QXPDFObjectDictionary*>(root.get()), map->index);
    }
    nameTrees_.emplace(c, map);
  }
  return map;
}

QXPtr<QXPDFNameTree> QXPDFImpl::buildNameTree(const QXPDFObjectDictionary* node,
                                              std::map<UnicodeString, QXPDFObjectImpl*>& index) {
  NameTreeWalk walk;
  return buildNameTree(node, index, walk, 0);
}

QXPtr<QXPDFNameTree> QXPDFImpl::buildNameTree(const QXPDFObjectDictionary* node,
                                              std::map<UnicodeString, QXPDFObjectImpl*>& index,
                                              NameTreeWalk& walk, int depth) {
  std::set<uint32_t>& path = walk.path;
  const uint32_t number = node ? node->getObjectId().getObjectNum() : 0;
  // Read before, as high up or higher: the same node, whose pairs are in the index already.
  if (number != 0) {
    auto met = walk.built.find(number);
    if (met != walk.built.end() && met->second.first <= depth) return met->second.second;
  }
  QXPtr<QXPDFNameTree> tree(new QXPDFNameTree);
  if (!node || !enter(node, path, depth)) return tree;
  if (const QXPDFObjectArray* kids = asArray(context_->getDictionaryValue(node, QXPDFN_Kids))) {
    tree->kids.reset(new std::vector<QXPtr<QXPDFNameTree>>);
    for (int i = 0; i < kids->size(); ++i) {
      QXPDFObjectPtr kid = context_->getArrayElement(kids, i);
      if (!kid || !kid->isDictionary()) {
        reportError(1044, positionOf(kid, kids));
        continue;
      }
      const auto* kd = static_cast<const QXPDFObjectDictionary*>(kid.get());
      const uint32_t n = kd->getObjectId().getObjectNum();
      if ((n != 0 && path.count(n)) || depth + 1 >= MAX_NAME_TREE_DEPTH) {
        reportError(1044, positionOf(kids->getAt(i), kids));  // back to an ancestor, or too deep
        continue;
      }
      tree->kids->push_back(buildNameTree(kd, index, walk, depth + 1));
    }
  }
  if (const QXPDFObjectArray* names = asArray(context_->getDictionaryValue(node, QXPDFN_Names))) {
    tree->keys.reset(new std::vector<std::string>);
    tree->entries.reset(new std::map<std::string, QXPDFObjectPtr>);
    int n = names->size();
    if (n % 2) {
      reportError(1089, static_cast<int32_t>(names->getPosition()));
      --n;
    }
    for (int i = 0; i < n; i += 2) {
      QXPDFObjectPtr k = names->getAt(i);
      if (!k || !k->isString()) {
        reportError(1043, positionOf(context_->getArrayElement(names, i), names));
        continue;
      }
      const UnicodeString text = k->getQXString();
      const std::string bytes = canonicalKey(text);
      QXPDFObjectPtr value = context_->getArrayElement(names, i + 1);
      if (!value) value = new QXPDFObjectNull;
      if (tree->entries->emplace(bytes, value).second) {
        tree->keys->push_back(bytes);
        index.emplace(text, value.get());
      } else if (isStrictChecking()) {
        reportError(1070, static_cast<int32_t>(k->getPosition()), bytes);
      }
    }
  }
  if (const QXPDFObjectArray* limits = asArray(context_->getDictionaryValue(node, QXPDFN_Limits))) {
    readLimits(limits, tree->low, tree->high);
  }
  leave(node, path);
  if (number != 0) walk.built[number] = {depth, tree};
  return tree;
}

QXPDFEmbededFileStream QXPDFImpl::getEmbeddedFile(const UnicodeString& name) {
  QXPtr<QXPDFNameTreeMap> map = getNameTreeMap(QXPDFName(QXPDFN_EmbeddedFiles));
  // A /Names dictionary without the tree is an error; a catalog without /Names has no files.
  if (!map || (names_ && !map->root)) reportError(8, 0);
  if (embeddedFilePasswordPending_) reportError(3, 0);
  auto it = map->index.find(name);
  if (it == map->index.end()) return QXPDFEmbededFileStream();
  QXPDFFileSpec spec;
  if (!context_->readFileSpecification(QXPDFObjectPtr(it->second), spec)) return QXPDFEmbededFileStream();
  return spec.embeddedFile;
}

}  // namespace QXPDFNS
