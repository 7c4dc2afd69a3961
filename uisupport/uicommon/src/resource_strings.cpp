/*
 * Looks up UI strings by number: the current module is asked first, then the joined libraries in
 * the order they joined, and the first hit ends the search. One process-wide chain holds them all
 * behind a lock that lookups share and changes take alone. Modules are kept as bare pointers, so
 * each must stay alive until it is replaced or has left.
 */
#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "uicommon/qxm_resource.h"

namespace QXMFCCommon {

namespace {

// Uicommon's own texts, behind the program's. The library shows none at
// present; its table keeps its place in the chain.
const ResourceStringTable& ownTable() {
  static const ResourceStringTable table{std::span<const ResourceStringEntry>()};
  return table;
}

struct Chain {
  std::shared_mutex lock;
  const ResourceModule* current = nullptr;
  std::vector<const ResourceModule*> libraries{&ownTable()};
};

// Built on first call, so a module that joins during static initialisation finds the chain ready.
Chain& chain() {
  static Chain c;
  return c;
}

// Joins the chain when the library is loaded.
[[maybe_unused]] const bool kJoined = (chain(), true);

}  // namespace

ResourceStringTable::ResourceStringTable(std::span<const ResourceStringEntry> entries)
    : sorted_(entries.begin(), entries.end()) {
  // Stable, so of two entries with the same id the one listed first is found.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const ResourceStringEntry& a, const ResourceStringEntry& b) { return a.id < b.id; });
}

bool ResourceStringTable::findString(unsigned int id, UnicodeString& text) const {
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), id,
                             [](const ResourceStringEntry& e, unsigned int v) { return e.id < v; });
  if (it == sorted_.end() || it->id != id) return false;
  // A null text still counts as found and stops the search with an empty string.
  text = UnicodeString::fromUTF8(it->text ? it->text : "");
  return true;
}

bool ResourceFunctions::findString(unsigned int id, UnicodeString& text) const {
  if (!has_ || !load_ || !has_(id)) return false;
  text = load_(id);
  return true;
}

const ResourceModule* qxm_SetResourceModule(const ResourceModule* module) {
  Chain& c = chain();
  std::unique_lock g(c.lock);
  // Hands back the module it replaces, so the caller can restore it later.
  return std::exchange(c.current, module);
}

void qxm_JoinResourceChain(const ResourceModule* module) {
  if (!module) return;
  Chain& c = chain();
  std::unique_lock g(c.lock);
  // A second join changes nothing, and the module keeps its first place.
  if (std::find(c.libraries.begin(), c.libraries.end(), module) == c.libraries.end())
    c.libraries.push_back(module);
}

void qxm_LeaveResourceChain(const ResourceModule* module) {
  Chain& c = chain();
  std::unique_lock g(c.lock);
  c.libraries.erase(std::remove(c.libraries.begin(), c.libraries.end(), module), c.libraries.end());
}

UnicodeString qxm_LoadString(unsigned int id) {
  Chain& c = chain();
  // Held while the modules are asked, so their findString must not change the chain.
  std::shared_lock g(c.lock);
  UnicodeString text;
  if (c.current && c.current->findString(id, text)) return text;
  for (const ResourceModule* m : c.libraries)
    if (m->findString(id, text)) return text;
  return UnicodeString();
}

}  // namespace QXMFCCommon
