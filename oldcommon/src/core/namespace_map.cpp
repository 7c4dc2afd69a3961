/*
 * Keeps bindings from prefix to namespace URI, both as name numbers in one map. Setting a prefix
 * again replaces its URI, and a failed lookup gives a default QLName. The two index getters walk
 * the map in the same order, so equal indexes give a matching pair while the map is unchanged.
 */
#include <iterator>

#include "oldcommon/namespacemap.h"

namespace QelCommon {

NamespaceMap::~NamespaceMap() = default;

void NamespaceMap::setNamespaceUri(const QLName& prefix, const QLName& uri) { m_map[prefix] = uri; }

QLName NamespaceMap::getNamespaceUri(const QLName& prefix) const {
  auto it = m_map.find(prefix);
  return it == m_map.end() ? QLName() : QLName(it->second);
}

bool NamespaceMap::hasPrefix(const QLName& prefix) const { return m_map.count(prefix) != 0; }

QLName NamespaceMap::lookupPrefix(const QLName& uri) const {
  // Number 0, the empty prefix, is skipped, so a URI bound only there is reported as having no
  // prefix.
  for (const auto& [prefix, bound] : m_map)
    if (prefix != 0 && bound == static_cast<QLNameEnum>(uri)) return QLName(prefix);
  return QLName();
}

QLName NamespaceMap::getPrefixAt(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(m_map.size())) return QLName();
  return QLName(std::next(m_map.begin(), index)->first);
}

QLName NamespaceMap::getNamespaceUriAt(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(m_map.size())) return QLName();
  return QLName(std::next(m_map.begin(), index)->second);
}

}  // namespace QelCommon
