// The document's page rotation lookups.
#pragma once
#include <cstdint>

class CPenwickDoc;

// The page's rotation in degrees (0..359; 0 without an entry).
int32_t GetPageRotation(const CPenwickDoc& doc, int32_t page);
// The rotation added since the paper was opened: (current - imported + 360)
// mod 360 when both are recorded, else 0.
int32_t GetPageRotationDelta(const CPenwickDoc& doc, int32_t page);
