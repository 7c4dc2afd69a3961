// The prefix-to-URI bindings of one XML namespace scope.
#pragma once

#include <map>

#include "oldcommon/qlname.h"

namespace QelCommon {

class QLNamedValueMapIterator;

class NamespaceMap : public QLRCObject {
 public:
  static constexpr uint32_t kTypeID = 0xFD41C124u;
  NamespaceMap() = default;
  ~NamespaceMap() override;

  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLRCObject::isA(id); }
  const char* getTypeName() const override { return "NamespaceMap"; }
  static uint32_t getStaticTypeID() { return kTypeID; }

  void setNamespaceUri(const QLName& prefix, const QLName& uri);
  QLName getNamespaceUri(const QLName& prefix) const;
  // The default namespace is looked up as the binding of the empty prefix.
  QLName getDefaultNamespaceUri() const { return getNamespaceUri(QLName()); }
  bool hasPrefix(const QLName& prefix) const;
  // The first non-empty prefix, in ascending number order, bound to the URI.
  QLName lookupPrefix(const QLName& uri) const;
  QLName getPrefixAt(int32_t index) const;
  QLName getNamespaceUriAt(int32_t index) const;
  // A binding of the empty prefix counts too, being an entry of the same map.
  int32_t getPrefixCount() const { return static_cast<int32_t>(m_map.size()); }

 private:
  friend class QLNamedValueMapIterator;
  using Bindings = std::map<QLNameEnum, QLNameEnum>;
  // Sorted by the names' numbers, so iteration follows neither spelling nor order of declaration,
  // and a new binding may land before existing ones. A prefix has one URI at a time.
  Bindings m_map;
};

}  // namespace QelCommon
