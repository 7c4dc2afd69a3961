// What fonts answered, kept by a text key while faces resolve as they did
// (gdi::fontChoiceStamp): every text box asks the same few questions again.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>

#include <unicode/unistr.h>

#include "gdi/gdi_font.h"

namespace QxEditbox {

template <class V, size_t Most>
class EbFontAnswers {
public:
  // Drops every answer when fonts may resolve otherwise or the table is full; true when it did.
  bool refresh() {
    const gdi::FontChoiceStamp stamp = gdi::fontChoiceStamp();
    if (stamp == stamp_ && answers_.size() < Most) return false;
    answers_.clear();
    stamp_ = stamp;
    return true;
  }
  // The answer kept for key, or null. Entries stay where they are until dropped.
  V* find(const icu::UnicodeString& key) {
    auto it = answers_.find(key);
    return it == answers_.end() ? nullptr : &it->second;
  }
  V& add(const icu::UnicodeString& key, V answer) { return answers_.emplace(key, std::move(answer)).first->second; }

private:
  struct Hash {
    size_t operator()(const icu::UnicodeString& s) const { return static_cast<size_t>(s.hashCode()); }
  };
  gdi::FontChoiceStamp stamp_;
  std::unordered_map<icu::UnicodeString, V, Hash> answers_;
};

}  // namespace QxEditbox
