// Which objects the ends of each connector are attached to.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "gdi/gdi_types.h"

namespace QXCommonNS {
class QXXmlSerializer;
class QXElement;
}  // namespace QXCommonNS

class CPWObject;

class CPWConnectorLinkStat {
public:
  CPWConnectorLinkStat() = default;
  virtual ~CPWConnectorLinkStat() = default;

  // Searched by id over every page of the active document (group members too).
  CPWObject* GetConnector() const;
  CPWObject* GetLinkedObject(int end) const;
  void UpdateLineNo(int end);

  int32_t m_connectorId = -1;
  int32_t m_linkedIds[2] = {-1, -1};
  int32_t m_lineNos[2] = {0, 0};
  bool m_bSamePoint = false;
};

class CPWConnectorLinkStatList {
public:
  CPWConnectorLinkStatList() = default;
  CPWConnectorLinkStatList(const CPWConnectorLinkStatList&) = delete;
  CPWConnectorLinkStatList& operator=(const CPWConnectorLinkStatList&) = delete;
  virtual ~CPWConnectorLinkStatList() { RemoveAll(); }

  bool AddLink(int32_t connectorId, int32_t startId, int32_t endId);
  void SetLink(int end, int32_t objectId, int32_t connectorId);
  CPWConnectorLinkStat* FindLink(int end, int32_t objectId) const;
  // Every record whose end is linked to the object, in stored order.
  std::vector<CPWConnectorLinkStat*> FindLinks(int end, int32_t objectId) const;
  CPWConnectorLinkStat* Lookup(int32_t connectorId) const;
  // The side of every linked end found again from where the end lies now.
  void UpdateLineNos();
  void RemoveAll();
  void SaveToXml(QXCommonNS::QXXmlSerializer* serializer) const;
  void LoadFromXml(QXCommonNS::QXElement* element);
  size_t GetCount() const { return m_map.size(); }

  int32_t m_unused = 0;

private:
  std::map<int32_t, CPWConnectorLinkStat*> m_map;
};
