// What a reading context keeps for its interactive objects: the caches of annotations,
// fields and (in the document's own context) actions, and the bounds of nested reads.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "pdfcore/qxpdfacroform.h"
#include "pdfcore/qxpdfaction.h"
#include "pdfcore/qxpdfannotation.h"
#include "pdfcore/qxpdfobjectimpl.h"

namespace QXPDFNS {

// One object per dictionary. An indirect dictionary is found by its number; a direct one
// by the dictionary object itself, which the entry keeps alive (its origin alone is not
// unique: members of different object streams share offsets).
template <class T>
class QXPDFDictionaryCache {
public:
  // Whether the dictionary can be cached at all (it has a number or an origin).
  static bool cacheable(const QXPDFObjectImpl* dict) { return dict && dict->getCacheKey() != 0; }
  // Null when absent; found says whether an entry (possibly null) exists.
  QXPtr<T> find(const QXPDFObjectImpl* dict, bool& found) const {
    found = false;
    if (!cacheable(dict)) return nullptr;
    if (dict->getObjectId().getObjectNum() != 0) {
      auto it = byNumber_.find(dict->getObjectId().getObjectNum());
      if (it == byNumber_.end()) return nullptr;
      found = true;
      return it->second;
    }
    auto it = direct_.find(dict);
    if (it == direct_.end()) return nullptr;
    found = true;
    return it->second.value;
  }
  // Adds an entry; an existing one stays.
  void insert(const QXPDFObjectImpl* dict, const QXPtr<T>& value) {
    if (!cacheable(dict)) return;
    if (dict->getObjectId().getObjectNum() != 0) {
      byNumber_.emplace(dict->getObjectId().getObjectNum(), value);
    } else {
      direct_.emplace(dict, Entry{QXPDFObjectPtr(const_cast<QXPDFObjectImpl*>(dict)), value});
    }
  }
  // Replaces an entry (a rejected read becomes null).
  void replace(const QXPDFObjectImpl* dict, const QXPtr<T>& value) {
    if (!cacheable(dict)) return;
    if (dict->getObjectId().getObjectNum() != 0) {
      byNumber_[dict->getObjectId().getObjectNum()] = value;
    } else {
      direct_[dict] = Entry{QXPDFObjectPtr(const_cast<QXPDFObjectImpl*>(dict)), value};
    }
  }
  size_t size() const { return byNumber_.size() + direct_.size(); }
  template <class F>
  void forEach(F f) const {
    for (const auto& e : byNumber_) f(e.second.get());
    for (const auto& e : direct_) f(e.second.value.get());
  }

private:
  struct Entry {
    QXPDFObjectPtr dict;
    QXPtr<T> value;
  };
  std::map<uint32_t, QXPtr<T>> byNumber_;
  std::map<const QXPDFObjectImpl*, Entry> direct_;
};

struct QXPDFInteractiveState {
  // Nested reads deeper than these end there (reference chains of distinct objects).
  static constexpr int MAX_ANNOTATION_DEPTH = 64;
  static constexpr int MAX_ACTION_DEPTH = 64;
  static constexpr int MAX_FIELD_DEPTH = 64;

  QXPDFInteractiveState() = default;
  QXPDFInteractiveState(const QXPDFInteractiveState&) = delete;
  QXPDFInteractiveState& operator=(const QXPDFInteractiveState&) = delete;
  // Breaks the cycles that counted pointers can form through actions (a /Next chain back
  // to itself, a Hide action naming the link that runs it, a SubmitForm naming the field
  // whose widget runs it), so they go with the document.
  ~QXPDFInteractiveState();

  QXPDFDictionaryCache<QXPDFAnnotation> annotations;
  QXPDFDictionaryCache<QXPDFField> fields;
  QXPDFDictionaryCache<QXPDFAction> actions;
  int annotationDepth = 0;
  int actionDepth = 0;
  int fieldDepth = 0;
  // Field dictionaries whose reading has begun and not ended (a /Kids cycle meets one).
  std::set<const QXPDFObjectImpl*> fieldsReading;
  // The fields already in the list being filled, so a field is listed once.
  const std::vector<QXPtr<QXPDFField>>* memoList = nullptr;
  std::unordered_set<QXPDFField*> memo;
  void appendUnique(std::vector<QXPtr<QXPDFField>>* list, QXPDFField* field) {
    if (!list || !field) return;
    if (memoList != list) {
      memoList = list;
      memo.clear();
      for (const auto& f : *list) memo.insert(f.get());
    }
    if (memo.insert(field).second) list->push_back(QXPtr<QXPDFField>(field));
  }
  void forgetList() {
    memoList = nullptr;
    memo.clear();
  }
};

}  // namespace QXPDFNS
