// The namespace scopes of an XML document being read or written: one scope per open element
// above a document scope that binds xml and xmlns.
#pragma once

#include <vector>

#include "oldcommon/namespacemap.h"
#include "oldcommon/qlname.h"
#include "oldcommon/qlobject.h"

namespace QelCommon {

class NamespaceManager : public QLRCObject {
 public:
  static constexpr uint32_t kTypeID = 0x6066CC3Au;
  NamespaceManager();
  NamespaceManager(const NamespaceManager&) = delete;
  NamespaceManager& operator=(const NamespaceManager&) = delete;
  ~NamespaceManager() override;

  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLRCObject::isA(id); }
  const char* getTypeName() const override { return "NamespaceManager"; }
  static uint32_t getStaticTypeID() { return kTypeID; }

  void pushScope();
  bool popScope();
  int32_t getDepth() const { return static_cast<int32_t>(m_scopes.size()) - 1; }
  NamespaceMap* getScopeDeclarations(int32_t depth) const;
  QLName getDeclaredPrefix(int32_t position) const;
  QLName getDeclaredUri(int32_t position) const;
  QLName getNamespace(const QLName& prefix) const;
  QLName getPrefix(const QLName& uri) const;
  QLName getDefaultNamespace() const;
  void declarePrefix(const QLName& prefix, const QLName& uri);
  void setCurrentElement(const QLName& uri, const QLName& prefix, const QLName& localName);
  QLName getCurrentPrefix() const { return m_scopes.back().prefix; }
  QLName getCurrentLocalName() const { return m_scopes.back().localName; }
  QLName getCurrentNamespace() const { return m_scopes.back().uri; }

 private:
  struct Scope {
    QLPtr<NamespaceMap> declarations;
    QLName prefix, localName, uri;
    // The nearest outer scope with declarations or a namespace of its element (-1 for none):
    // walks skip the scopes that can answer nothing.
    int32_t outer = -1;
    bool answers() const { return declarations || !uri.isEmpty(); }
  };
  std::vector<Scope> m_scopes;
};

}  // namespace QelCommon
