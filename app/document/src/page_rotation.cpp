/*
 * Reads a page's turn from the document's rotation maps and brings it into 0 to 359.
 */
#include "document/page_rotation.h"

#include "document/penwick_doc.h"

int32_t GetPageRotation(const CPenwickDoc& doc, int32_t page) {
  auto it = doc.m_pageToRotMap.find(page);
  const int32_t r = it != doc.m_pageToRotMap.end() ? it->second : 0;
  // The second modulo lifts negatives: -90 gives 270, 450 gives 90.
  return ((r % 360) + 360) % 360;
}

int32_t GetPageRotationDelta(const CPenwickDoc& doc, int32_t page) {
  auto now = doc.m_pageToRotMap.find(page);
  auto then = doc.m_pageToOrgRotMap.find(page);
  if (now == doc.m_pageToRotMap.end() || then == doc.m_pageToOrgRotMap.end()) return 0;
  return (((now->second - then->second) % 360) + 360) % 360;
}
