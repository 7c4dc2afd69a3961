// GPOS subtables (lookup types 1 to 8, extensions resolved by the list reader),
// their factory, and the application of a GPOS lookup at one position of the
// glyph position records.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "glyphsvc/glyph_record.h"
#include "otl_common.h"

namespace QXFontService_NS {
namespace FS_TrueTypeInfo {

// A device table as read; kept, not applied.
struct TTI_Device {
  uint16_t startSize = 0;
  uint16_t endSize = 0;
  std::vector<int8_t> deltas;  // endSize - startSize + 1 values, or none
};

struct GPOS_ValueRecord {
  int16_t xPlacement = 0;
  int16_t yPlacement = 0;
  int16_t xAdvance = 0;
  int16_t yAdvance = 0;
  // The four device tables (x/y placement, x/y advance); null when the record
  // has none.
  std::shared_ptr<const std::array<TTI_Device, 4>> devices;
};

class GPOS_Anchor {
public:
  virtual ~GPOS_Anchor() = default;
  virtual int getX() const { return x; }
  virtual int getY() const { return y; }
  int16_t x = 0;
  int16_t y = 0;
};
class GPOS_AnchorFormat1 : public GPOS_Anchor {};
class GPOS_AnchorFormat2 : public GPOS_Anchor {
public:
  uint16_t anchorPoint = 0;
};
class GPOS_AnchorFormat3 : public GPOS_Anchor {
public:
  TTI_Device xDevice, yDevice;
};

struct GPOS_MarkRecord {
  uint16_t markClass = 0;
  std::unique_ptr<GPOS_Anchor> anchor;  // may be null
};
// One anchor per mark class; entries may be null.
using GPOS_AnchorRow = std::vector<std::unique_ptr<GPOS_Anchor>>;

class GPOS_SinglePosFormat1 : public TTI_SubTable {
public:
  bool position(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const override;
  int getLookupType() const override { return 1; }
  uint16_t valueFormat = 0;
  GPOS_ValueRecord value;
};

class GPOS_SinglePosFormat2 : public TTI_SubTable {
public:
  bool position(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const override;
  int getLookupType() const override { return 1; }
  uint16_t valueFormat = 0;
  uint16_t valueCount = 0;
  std::vector<GPOS_ValueRecord> values;
};

class GPOS_PairPosFormat1 : public TTI_SubTable {
public:
  struct Pair {
    uint16_t secondGlyph = 0;
    GPOS_ValueRecord value1, value2;
  };
  bool position(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const override;
  int getLookupType() const override { return 2; }
  uint16_t valueFormat1 = 0, valueFormat2 = 0;
  uint16_t pairSetCount = 0;
  std::vector<std::vector<Pair>> pairSets;
};

class GPOS_PairPosFormat2 : public TTI_SubTable {
public:
  struct Class2Record {
    GPOS_ValueRecord value1, value2;
  };
  bool position(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const override;
  int getLookupType() const override { return 2; }
  uint16_t valueFormat1 = 0, valueFormat2 = 0;
  std::unique_ptr<TTI_ClassDef> classDef1, classDef2;
  uint16_t class1Count = 0, class2Count = 0;
  std::vector<std::vector<Class2Record>> class1Records;
};

class GPOS_CursivePosFormat1 : public TTI_SubTable {
public:
  struct EntryExit {
    std::unique_ptr<GPOS_Anchor> entry, exit;
  };
  bool position(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const override;
  int getLookupType() const override { return 3; }
  uint16_t entryExitCount = 0;
  std::vector<EntryExit> records;
};

class GPOS_MarkBasePosFormat1 : public TTI_SubTable {
public:
  bool position(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const override;
  int getLookupType() const override { return 4; }
  // coverage (the base field) is the mark coverage.
  std::unique_ptr<TTI_Coverage> baseCoverage;
  uint16_t classCount = 0;
  std::vector<GPOS_MarkRecord> marks;
  std::vector<GPOS_AnchorRow> bases;
};

class GPOS_MarkLigPosFormat1 : public TTI_SubTable {
public:
  bool position(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const override;
  int getLookupType() const override { return 5; }
  std::unique_ptr<TTI_Coverage> ligatureCoverage;
  uint16_t classCount = 0;
  std::vector<GPOS_MarkRecord> marks;
  std::vector<std::vector<GPOS_AnchorRow>> ligatures;  // per ligature, per component
};

class GPOS_MarkMarkPosFormat1 : public TTI_SubTable {
public:
  bool position(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const override;
  int getLookupType() const override { return 6; }
  std::unique_ptr<TTI_Coverage> mark2Coverage;
  uint16_t classCount = 0;
  std::vector<GPOS_MarkRecord> marks1;
  std::vector<GPOS_AnchorRow> marks2;
};

// Contextual positioning: the rule of the TTI_ base is matched at the position
// and its lookup records are applied.
template <class Base, int Type>
class GPOS_Context : public Base {
public:
  bool position(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const override;
  int getLookupType() const override { return Type; }
};
using GPOS_ContextPosFormat1 = GPOS_Context<TTI_ContextFormat1, 7>;
using GPOS_ContextPosFormat2 = GPOS_Context<TTI_ContextFormat2, 7>;
using GPOS_ContextPosFormat3 = GPOS_Context<TTI_ContextFormat3, 7>;
using GPOS_ChainContextPosFormat1 = GPOS_Context<TTI_ChainContextFormat1, 8>;
using GPOS_ChainContextPosFormat2 = GPOS_Context<TTI_ChainContextFormat2, 8>;
using GPOS_ChainContextPosFormat3 = GPOS_Context<TTI_ChainContextFormat3, 8>;

// The GPOS subtable factory, null for other types and formats and for
// subtables that do not fit in the table.
TTI_SubTable* GPOS_createSubTable(const uint8_t* table, size_t size, size_t offset, int lookupType);
bool readGPOSLookupList(TTI_LookupList& list, const uint8_t* table, size_t size, size_t offset);

// Asks the subtables of the lookup in order at the position until one of them
// changes a record (true). Contextual lookups that reach further
// lookups go no deeper than kMaxLookupDepth and run a bounded number of nested
// lookups per top-level call.
bool applyGPOSLookup(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                     std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft);

}  // namespace FS_TrueTypeInfo
}  // namespace QXFontService_NS
