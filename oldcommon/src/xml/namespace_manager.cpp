/*
 * Resolves prefixes to namespace URIs and back over a stack of scopes. pushScope() links each new
 * scope to the nearest one that answers(), so lookups start at the top and skip levels with
 * nothing to say. getNamespace() and getPrefix() try the element given to setCurrentElement()
 * first in each scope, then its prefix map. The link is fixed at push time, so a scope's element
 * and declarations must be set before the next push.
 */
#include "oldcommon/namespacemanager.h"

namespace QelCommon {

namespace {
const UnicodeString kXmlUri(u"http://www.w3.org/XML/1998/namespace");
const UnicodeString kXmlnsUri(u"http://www.w3.org/2000/xmlns/");
}  // namespace

NamespaceManager::NamespaceManager() {
  QLNameTable::addRefSharedNameTable();
  m_scopes.emplace_back();
  m_scopes.back().declarations = new NamespaceMap;
  m_scopes.back().declarations->setNamespaceUri(QLName(UnicodeString(u"xml")), QLName(kXmlUri));
  m_scopes.back().declarations->setNamespaceUri(QLName(UnicodeString(u"xmlns")), QLName(kXmlnsUri));
}

NamespaceManager::~NamespaceManager() {
  // Cleared by hand because members are destroyed only after this body, when the table reference
  // taken in the constructor is already given up.
  m_scopes.clear();
  QLNameTable::releaseSharedNameTable();
}

void NamespaceManager::pushScope() {
  // The link is an index, since growing m_scopes can move the scopes, and it is worked out before
  // emplace_back() changes back(). If scope 1 has no answers and its outer is 0, scope 2 also gets
  // 0; otherwise it gets 1.
  const int32_t top = static_cast<int32_t>(m_scopes.size()) - 1;
  const int32_t outer = m_scopes.back().answers() ? top : m_scopes.back().outer;
  m_scopes.emplace_back();
  m_scopes.back().outer = outer;
}

bool NamespaceManager::popScope() {
  if (m_scopes.size() <= 1) return false;
  m_scopes.pop_back();
  return true;
}

NamespaceMap* NamespaceManager::getScopeDeclarations(int32_t depth) const {
  if (depth < 0 || depth >= static_cast<int32_t>(m_scopes.size())) return nullptr;
  return m_scopes[static_cast<size_t>(depth)].declarations.get();
}

QLName NamespaceManager::getDeclaredPrefix(int32_t position) const {
  const NamespaceMap* map = m_scopes.back().declarations.get();
  return map ? map->getPrefixAt(position) : QLName();
}

QLName NamespaceManager::getDeclaredUri(int32_t position) const {
  const NamespaceMap* map = m_scopes.back().declarations.get();
  return map ? map->getNamespaceUriAt(position) : QLName();
}

QLName NamespaceManager::getNamespace(const QLName& prefix) const {
  for (const Scope* it = &m_scopes.back(); it; it = it->outer < 0 ? nullptr : &m_scopes[static_cast<size_t>(it->outer)]) {
    if (it->prefix == prefix && !it->uri.isEmpty()) return it->uri;
    if (!it->declarations || !it->declarations->hasPrefix(prefix)) continue;
    QLName uri = it->declarations->getNamespaceUri(prefix);
    if (!uri.isEmpty()) return uri;
    // An empty URI on the empty prefix undeclares the default namespace and ends the search; for
    // other prefixes the walk goes on outward.
    if (prefix.isEmpty()) return QLName();
  }
  return QLName();
}

QLName NamespaceManager::getPrefix(const QLName& uri) const {
  for (const Scope* it = &m_scopes.back(); it; it = it->outer < 0 ? nullptr : &m_scopes[static_cast<size_t>(it->outer)]) {
    if (it->uri == uri && !it->prefix.isEmpty()) return it->prefix;
    if (!it->declarations) continue;
    QLName prefix = it->declarations->lookupPrefix(uri);
    if (!prefix.isEmpty()) return prefix;
  }
  return QLName();
}

QLName NamespaceManager::getDefaultNamespace() const {
  for (const Scope* it = &m_scopes.back(); it; it = it->outer < 0 ? nullptr : &m_scopes[static_cast<size_t>(it->outer)]) {
    // Only declarations count here, not the current element, and the nearest scope that maps the
    // empty prefix decides, even with an empty URI.
    if (!it->declarations || !it->declarations->hasPrefix(QLName())) continue;
    return it->declarations->getNamespaceUri(QLName());
  }
  return QLName();
}

void NamespaceManager::declarePrefix(const QLName& prefix, const QLName& uri) {
  if (getNamespace(prefix) == uri) return;
  Scope& scope = m_scopes.back();
  if (!scope.declarations) scope.declarations = new NamespaceMap;
  // A prefix this scope already maps keeps its first URI.
  if (!scope.declarations->hasPrefix(prefix)) scope.declarations->setNamespaceUri(prefix, uri);
}

void NamespaceManager::setCurrentElement(const QLName& uri, const QLName& prefix, const QLName& localName) {
  Scope& scope = m_scopes.back();
  scope.uri = uri;
  scope.prefix = prefix;
  scope.localName = localName;
}

}  // namespace QelCommon
