/*
 * Pins the byte records that CUXValue and CUXSize store, and how loading treats reordered,
 * repeated, unknown, missing and cut-off fields. Small helpers build records from tagged pieces,
 * and Store and Loader run Serialize in one direction or the other. Several tests repeat the load
 * for each entry of kSources, so that the result does not depend on where the bytes come from.
 */
#include "foundation/cux_value.h"

#include <gtest/gtest.h>

#include <cstring>

#include "archive_test_util.h"
#include "foundation/cux_archive.h"

namespace cux_value_test {

using namespace foundationtest;
using QXCommonNS::QXValue;

namespace {

// Spelled out byte by byte instead of built with Field and Int, so the layout is also checked
// without those helpers.
const Bytes kTenPoints = {0x02, 0x01, 0x00, 0x04, 0x09, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x04, 0x00, 0x00,
                          0x20, 0x41, 0x02, 0x03, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF};
const Bytes kEmpty = {0x02, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x04, 0x00, 0x00,
                      0x00, 0x00, 0x02, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A tag byte and the field number, low byte first: Field(77) gives 02 4D 00.
Bytes Field(uint16_t n) { return {0x02, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)}; }
// Another tag byte and four bytes, low byte first: Int(29) gives 04 1D 00 00 00. The cast to
// unsigned comes first so that a negative value is split by its bit pattern.
Bytes Int(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return {0x04, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}
// A float travels under the same tag as an integer, as its raw bits: 0.25f is 0x3E800000 and gives
// 04 00 00 80 3E. memcpy reads the bits without breaking the aliasing rules.
Bytes Float(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return Int(static_cast<int32_t>(u));
}
// Same shape as Field(0xFFFF). A record that stops before it is complete fails to load.
const Bytes kEnd = {0x02, 0xFF, 0xFF};

Bytes StoreValue(CUXValue v) {
  return Store([&](CUXArchive& a) { v.Serialize(a); });
}

// The record is loaded over start, so a start with its own unit and number shows which parts a
// record leaves alone.
CUXValue LoadValue(const Bytes& b, Source s = Source::memory, CUXValue start = CUXValue()) {
  Loader ar(b, s);
  start.Serialize(*ar);
  return start;
}

}  // namespace

TEST(CUXValue, StoresItsRecord) {
  EXPECT_EQ(StoreValue(CUXValue(10.0f, 9)), kTenPoints);
  EXPECT_EQ(StoreValue(CUXValue()), kEmpty);
  EXPECT_EQ(StoreValue(CUXValue(0.25f, 29)),
            Cat({Field(1), Int(29), Field(2), Float(0.25f), Field(3), Int(2), kEnd}));
}

TEST(CUXValue, MadeFromANumberAndAUnitIsAReal) {
  QXValue v = CUXValue(10.0f, QXCommonNS::QXUnitMm).GetValue();
  // The kind packs the unit above three low bits: millimetres are unit 7 and a real is kind 2, so
  // 7 * 8 + 2 = 58.
  EXPECT_EQ(v.getKind(), 7 * 8 + 2);
  EXPECT_DOUBLE_EQ(v.getRealValue(QXCommonNS::QXUnitMm), 10.0);
  // 10 mm / 25.4 * 72 = 28.3464567 points.
  EXPECT_NEAR(v.getRealValue(QXCommonNS::QXUnitPt), 28.3464567, 1e-5);
  EXPECT_TRUE(CUXValue().GetValue().isNull());
  EXPECT_EQ(CUXValue().GetValue().getKind(), 0);
}

TEST(CUXValue, RoundTripsEveryKindItCanCarry) {
  // Field 2 holds a 32-bit float, so exact equality after loading needs numbers a float can hold
  // exactly. The colour 0x00FFFFFF is 16777215, which just fits the 24-bit significand.
  const QXValue kValues[] = {
      QXValue(),                                          // the empty marker
      QXValue(0.0, QXCommonNS::QXUnitNumber),             // the other not-set marker
      QXValue(12.5, QXCommonNS::QXUnitMm),
      QXValue(-0.75, QXCommonNS::QXUnitIn),
      QXValue(0.25, QXCommonNS::QXUnitPt),
      QXValue(1440.0, QXCommonNS::QXUnitTwip),
      QXValue(3.0, QXCommonNS::QXUnitPercent),
      QXValue(2.0, QXCommonNS::QXUnitNone),
      QXValue(int32_t(-42)),
      QXValue(QXCommonNS::QXColor(0x00FFFFFFu)),
      QXValue::makeCharacter(0x3042),
  };
  for (const QXValue& v : kValues) {
    SCOPED_TRACE(v.getKind());
    Bytes stored = StoreValue(CUXValue(v));
    // Three fields of 3 + 5 bytes and the 3-byte end marker.
    ASSERT_EQ(stored.size(), 27u);
    for (Source s : kSources) {
      SCOPED_TRACE(SourceName(s));
      EXPECT_EQ(LoadValue(stored, s).GetValue(), v);
    }
  }
}

TEST(CUXValue, LoadAcceptsAnyOrderDefaultsTheKindAndSkipsUnknownFields) {
  // Without field 3 the kind is 2; an unknown field followed by a string is
  // passed over; a field that comes twice keeps its last value.
  Bytes record = Cat({Field(2), Float(1.0f), Field(77), {0xFF, 0x03, 0x00, 0x00, 0x00, 'a', 0, 'b', 0, 'c', 0},
                      Field(1), Int(8), Field(2), Float(4.5f), kEnd});
  // Unit 8 is inches. It arrives after the first number and before the second, and applies to the
  // number that is kept.
  EXPECT_EQ(LoadValue(record).GetValue(), QXValue(4.5, QXCommonNS::QXUnitIn));
}

TEST(CUXValue, StoredKindReplacesTheKindOfTheNumber) {
  struct Case {
    int32_t unit;
    float number;
    int32_t kind;
    QXValue expected;
  };
  // Kind 0 drops unit and number and gives the empty value; kind 1 gives an integer or, with unit
  // 24, a colour. For the masks, 2 + 8 = 10 and 10 & 7 = 2, while the 64 added to unit 7 is
  // ignored.
  const Case kCases[] = {
      {9, 5.0f, 0, QXValue()},
      {1, 5.0f, 1, QXValue(int32_t(5))},
      {24, 255.0f, 1, QXValue(QXCommonNS::QXColor(255u))},
      {7, 5.0f, 2 + 8, QXValue(5.0, QXCommonNS::QXUnitMm)},  // only the kind bits count
      {7 + 64, 5.0f, 2, QXValue(5.0, QXCommonNS::QXUnitMm)},  // only the unit bits count
      {8, 2.0f, 4, QXValue(2.0, QXCommonNS::QXUnitIn)},       // a number carries no text
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    Bytes record = Cat({Field(1), Int(c.unit), Field(2), Float(c.number), Field(3), Int(c.kind), kEnd});
    EXPECT_EQ(LoadValue(record).GetValue(), c.expected);
  }
}

TEST(CUXValue, MissingUnitOrNumberKeepsTheValuesOwn) {
  const CUXValue start(3.0f, QXCommonNS::QXUnitMm);
  EXPECT_EQ(LoadValue(Cat({Field(2), Float(9.0f), kEnd}), Source::memory, start).GetValue(),
            QXValue(9.0, QXCommonNS::QXUnitMm));
  EXPECT_EQ(LoadValue(Cat({Field(1), Int(9), kEnd}), Source::memory, start).GetValue(),
            QXValue(3.0, QXCommonNS::QXUnitPt));
  // A bare end marker does not load as the empty value: the kind falls back to 2, which gives a
  // real of zero without a unit.
  EXPECT_EQ(LoadValue(kEnd).GetValue(), QXValue(0.0, QXCommonNS::QXUnitNone));
}

TEST(CUXValue, RecordWithoutEndMarkerFailsAndLeavesTheValue) {
  for (Source s : kSources) {
    SCOPED_TRACE(SourceName(s));
    // Tries each proper prefix, from no bytes at all to a record lacking just the last byte of its
    // end marker. The value must stay at 1 inch even when all three fields were readable, so
    // nothing may be assigned before the end marker is seen.
    for (size_t cut = 0; cut < kTenPoints.size(); ++cut) {
      CUXValue v(1.0f, QXCommonNS::QXUnitIn);
      Loader ar(Bytes(kTenPoints.begin(), kTenPoints.begin() + cut), s);
      EXPECT_THROW(v.Serialize(*ar), CUXArchiveException) << cut;
      EXPECT_EQ(v.GetValue(), QXValue(1.0, QXCommonNS::QXUnitIn));
    }
  }
}

TEST(CUXSize, StoresAndLoadsItsRecord) {
  CUXSize size(CUXValue(100.0f, 7), CUXValue(10.0f, 9));
  Bytes stored = Store([&](CUXArchive& a) { size.Serialize(a); });
  Bytes hundredMm = StoreValue(CUXValue(100.0f, 7));
  // Each half is a complete value record with its own end marker, nested behind the field number;
  // the last kEnd closes the size itself.
  EXPECT_EQ(stored, Cat({Field(1), hundredMm, Field(2), kTenPoints, kEnd}));

  for (Source s : kSources) {
    SCOPED_TRACE(SourceName(s));
    Loader ar(stored, s);
    CUXSize loaded;
    loaded.Serialize(*ar);
    EXPECT_EQ(loaded.width.GetValue(), QXValue(100.0, QXCommonNS::QXUnitMm));
    EXPECT_EQ(loaded.height.GetValue(), QXValue(10.0, QXCommonNS::QXUnitPt));
  }
}

TEST(CUXSize, LoadSkipsUnknownFieldsAndKeepsWhatIsMissing) {
  Bytes record = Cat({Field(9), Int(123), Field(2), kTenPoints, kEnd});
  CUXSize size(CUXValue(1.0f, 8), CUXValue(2.0f, 8));
  Loader ar(record, Source::memory);
  size.Serialize(*ar);
  EXPECT_EQ(size.width.GetValue(), QXValue(1.0, QXCommonNS::QXUnitIn));
  EXPECT_EQ(size.height.GetValue(), QXValue(10.0, QXCommonNS::QXUnitPt));

  // A damaged height changes neither half.
  Bytes damaged = Cat({Field(1), kTenPoints, Field(2), Field(1)});
  CUXSize kept(CUXValue(1.0f, 8), CUXValue(2.0f, 8));
  Loader bad(damaged, Source::memory);
  EXPECT_THROW(kept.Serialize(*bad), CUXError);
  // The width had already been read in full as 10 points when the height failed. Still finding 1
  // inch shows that the halves are taken over together, after the whole record has loaded.
  EXPECT_EQ(kept.width.GetValue(), QXValue(1.0, QXCommonNS::QXUnitIn));
}

TEST(CUXRect, StartsWithFourEmptyValues) {
  CUXRect r;
  for (const CUXValue* v : {&r.left, &r.top, &r.right, &r.bottom}) EXPECT_TRUE(v->GetValue().isNull());
}

}  // namespace cux_value_test
