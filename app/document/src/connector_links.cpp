/*
 * Keeps, for each connector id, a record of the objects its two ends are attached to and the edge
 * each end lies on. AddLink and SetLink fill the record, hand the id to the connector through the
 * hooks and then let UpdateLineNo find the edge. The map owns its records, so pointers from the
 * find methods die with RemoveAll or when LoadFromXml replaces an entry. Connectors and linked
 * objects are looked up by id in the active document, so the document the links belong to must be
 * active.
 */
#include "document/connector_links.h"

#include "corelib/qxxml.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_polyline_object.h"
#include "foundation/pw_xml_util.h"

using namespace QXCommonNS;

namespace {

CPWObject* findInActiveDoc(int32_t id) {
  CPenwickDoc* doc = GetActiveDoc();
  return doc ? doc->FindObjectById(id) : nullptr;
}

void setConnectorEnd(CPWObject* connector, int end, int32_t id) {
  if (connector && GetConnectorHooks().setLinkedId) GetConnectorHooks().setLinkedId(connector, end, id);
}

}  // namespace

CPWObject* CPWConnectorLinkStat::GetConnector() const { return findInActiveDoc(m_connectorId); }

CPWObject* CPWConnectorLinkStat::GetLinkedObject(int end) const {
  if (end < 0 || end > 1) return nullptr;
  return findInActiveDoc(m_linkedIds[end]);
}

// Hit-tests the connector's end point against the linked object's outline and stores the edge it
// reports. With a negative link id, a connector or object that is not found, no end point or no
// hit, the old number stays.
void CPWConnectorLinkStat::UpdateLineNo(int end) {
  if (end < 0 || end > 1 || m_linkedIds[end] < 0) return;
  CPWObject* connector = GetConnector();
  CPWObject* linked = GetLinkedObject(end);
  if (!connector || !linked) return;
  POINT p{0, 0};
  if (!GetConnectorHooks().endPoint || !GetConnectorHooks().endPoint(connector, end, p)) return;
  POINT nearest{0, 0};
  int32_t id = -1, edge = 0;
  if (linked->HitTestOutline(p, nearest, id, edge)) m_lineNos[end] = edge;
}

bool CPWConnectorLinkStatList::AddLink(int32_t connectorId, int32_t startId, int32_t endId) {
  if (m_map.count(connectorId)) return false;
  auto* rec = new CPWConnectorLinkStat();
  rec->m_connectorId = connectorId;
  rec->m_linkedIds[0] = startId;
  rec->m_linkedIds[1] = endId;
  rec->m_bSamePoint = startId == endId;
  // Looked up before the record enters the map, so a failed call leaves no entry behind. A linked
  // object that cannot be found does not fail the call; its edge number is just not updated.
  CPWObject* connector = rec->GetConnector();
  if (!connector) {
    delete rec;
    return false;
  }
  for (int end = 0; end < 2; ++end) {
    setConnectorEnd(connector, end, rec->m_linkedIds[end]);
    rec->UpdateLineNo(end);
  }
  m_map[connectorId] = rec;
  return true;
}

void CPWConnectorLinkStatList::SetLink(int end, int32_t objectId, int32_t connectorId) {
  CPWConnectorLinkStat* rec = Lookup(connectorId);
  if (!rec || end < 0 || end > 1) return;
  rec->m_linkedIds[end] = objectId;
  // 1 - end is the other end, so relinking either end refreshes the flag for the pair.
  rec->m_bSamePoint = objectId == rec->m_linkedIds[1 - end];
  setConnectorEnd(rec->GetConnector(), end, objectId);
  rec->UpdateLineNo(end);
}

CPWConnectorLinkStat* CPWConnectorLinkStatList::FindLink(int end, int32_t objectId) const {
  if (end < 0 || end > 1) return nullptr;
  for (const auto& [id, rec] : m_map)
    if (rec->m_linkedIds[end] == objectId) return rec;
  return nullptr;
}

std::vector<CPWConnectorLinkStat*> CPWConnectorLinkStatList::FindLinks(int end, int32_t objectId) const {
  std::vector<CPWConnectorLinkStat*> found;
  if (end < 0 || end > 1) return found;
  for (const auto& [id, rec] : m_map)
    if (rec->m_linkedIds[end] == objectId) found.push_back(rec);
  return found;
}

CPWConnectorLinkStat* CPWConnectorLinkStatList::Lookup(int32_t connectorId) const {
  auto it = m_map.find(connectorId);
  return it == m_map.end() ? nullptr : it->second;
}

void CPWConnectorLinkStatList::UpdateLineNos() {
  for (auto& [id, rec] : m_map)
    for (int end = 0; end < 2; ++end) rec->UpdateLineNo(end);
}

void CPWConnectorLinkStatList::RemoveAll() {
  for (auto& [id, rec] : m_map) delete rec;
  m_map.clear();
}

void CPWConnectorLinkStatList::SaveToXml(QXXmlSerializer* s) const {
  QXName prefix(GetAppContext().GetXmlPrefix());
  for (const auto& [id, rec] : m_map) {
    if (!rec->GetConnector()) continue;  // the connector was deleted
    s->startTag(QXName(), prefix, QXName("connector-link-stat"));
    pwxml::WriteInt(s, "objid-connector", rec->m_connectorId);
    pwxml::WriteInt(s, "objid-link-st", rec->m_linkedIds[0]);
    pwxml::WriteInt(s, "lineno-link-st", rec->m_lineNos[0]);
    pwxml::WriteInt(s, "objid-link-ed", rec->m_linkedIds[1]);
    pwxml::WriteInt(s, "lineno-link-ed", rec->m_lineNos[1]);
    pwxml::WriteSwitch(s, "link-same-point", rec->m_bSamePoint);
    s->endTag(QXName(), QXName("connector-link-stat"));
  }
}

// Adds to the records already there without clearing them. The edge numbers are taken as stored,
// and the connectors themselves are not told of their links here.
void CPWConnectorLinkStatList::LoadFromXml(QXElement* element) {
  if (!element) return;
  const QXName name("connector-link-stat");
  for (QXNode* n = element->getFirstChild(); n; n = n->getNextSibling()) {
    if (!n->isElementNode() || n->getLocalName() != name) continue;
    auto* e = static_cast<QXElement*>(n);
    auto* rec = new CPWConnectorLinkStat();
    rec->m_bSamePoint = true;
    pwxml::ReadInt(e, "objid-connector", rec->m_connectorId);
    pwxml::ReadInt(e, "objid-link-st", rec->m_linkedIds[0]);
    pwxml::ReadInt(e, "lineno-link-st", rec->m_lineNos[0]);
    pwxml::ReadInt(e, "objid-link-ed", rec->m_linkedIds[1]);
    pwxml::ReadInt(e, "lineno-link-ed", rec->m_lineNos[1]);
    // Three cases: a null value gives false, a value IsAbsent reports keeps the true set above,
    // and anything else is converted by ToSwitch.
    QXValue same = pwxml::Attr(e, "link-same-point");
    if (same.isNull())
      rec->m_bSamePoint = false;
    else if (!pwxml::IsAbsent(same))
      rec->m_bSamePoint = pwxml::ToSwitch(same);
    if (rec->m_connectorId == -1) {
      delete rec;
      continue;
    }
    // A second entry for the same connector wins over the earlier one, which must be deleted here
    // because nothing else holds it.
    auto it = m_map.find(rec->m_connectorId);
    if (it != m_map.end()) {
      delete it->second;
      it->second = rec;
    } else {
      m_map[rec->m_connectorId] = rec;
    }
  }
}
