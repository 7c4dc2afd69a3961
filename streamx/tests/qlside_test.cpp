#include "streamx/qlside.h"

#include <gtest/gtest.h>

#include <string>

#include "../src/side_rules.h"

using QelCommon::QLSide;
using QelCommon::QLSideEnum;
using QXCommonNS::QXName;
using QXCommonNS::QXValue;
using QXCommonNS::QXWritingMode;

namespace {

std::string text(const QXName& n) {
  std::string s;
  n.toString().toUTF8String(s);
  return s;
}
std::string text(const QLSide& side) { return text(side.getName()); }
QLSide side(const char* name) { return QLSide(QXName(name)); }
QXWritingMode mode(int i) { return QXWritingMode(static_cast<int32_t>(i)); }

const char* const kSides[8] = {"before", "after", "start", "end", "top", "bottom", "left", "right"};

TEST(QLSide, IndexesAndKinds) {
  struct Case {
    int index;
    bool absolute, inline_, block, horizontal, vertical;
  };
  const Case kCases[] = {
      {0, false, false, true, false, false}, {1, false, false, true, false, false},
      {2, false, true, false, false, false}, {3, false, true, false, false, false},
      {4, true, false, false, false, true},  {5, true, false, false, false, true},
      {6, true, false, false, true, false},  {7, true, false, false, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(kSides[c.index]);
    QLSide s(static_cast<QLSideEnum>(c.index));
    EXPECT_EQ(text(s), kSides[c.index]);
    EXPECT_EQ(s.getIndex(), c.index);
    EXPECT_EQ(side(kSides[c.index]).getIndex(), c.index);
    EXPECT_EQ(s.isAbsolute(), c.absolute);
    EXPECT_EQ(s.isRelative(), !c.absolute);
    EXPECT_EQ(s.isInline(), c.inline_);
    EXPECT_EQ(s.isBlock(), c.block);
    EXPECT_EQ(s.isHorizontal(), c.horizontal);
    EXPECT_EQ(s.isVertical(), c.vertical);
  }
}

TEST(QLSide, EmptyAndForeignNames) {
  for (QLSide s : {QLSide(), QLSide(static_cast<QLSideEnum>(9)), QLSide(static_cast<QLSideEnum>(-1)),
                   side("middle"), side("Top")}) {
    SCOPED_TRACE(text(s));
    EXPECT_EQ(s.getIndex(), -1);
    EXPECT_FALSE(s.isAbsolute() || s.isRelative() || s.isInline() || s.isBlock() ||
                 s.isHorizontal() || s.isVertical());
    EXPECT_EQ(text(s.toOpposite()), "");
    EXPECT_EQ(text(s.toRelative(mode(0))), "");
    EXPECT_EQ(text(s.toAbsolute(mode(0))), "");
  }
  EXPECT_TRUE(QLSide(static_cast<QLSideEnum>(9)).getName().isEmpty());
  // Any name is kept as it is.
  EXPECT_EQ(text(side("middle")), "middle");
}

TEST(QLSide, ConvertsToNameAndValue) {
  QLSide top(QXCommonNS::QXN_top);
  EXPECT_EQ(static_cast<QXCommonNS::QXNameEnum>(top), QXCommonNS::QXN_top);
  QXValue v = top;
  EXPECT_TRUE(v.isName());
  EXPECT_EQ(v.getNameValue(), QXName("top"));
}

TEST(QLSide, WritingModeTable) {
  // before, after, start, end for each writing mode index.
  const char* const kTable[8][4] = {
      {"top", "bottom", "left", "right"}, {"top", "bottom", "right", "left"},
      {"right", "left", "top", "bottom"}, {"right", "left", "bottom", "top"},
      {"bottom", "top", "left", "right"}, {"bottom", "top", "right", "left"},
      {"left", "right", "top", "bottom"}, {"left", "right", "bottom", "top"},
  };
  for (int m = 0; m < 8; ++m) {
    for (int r = 0; r < 4; ++r) {
      SCOPED_TRACE(testing::Message() << "mode " << m << " " << kSides[r]);
      EXPECT_EQ(text(side(kSides[r]).toAbsolute(mode(m))), kTable[m][r]);
      EXPECT_EQ(text(side(kTable[m][r]).toRelative(mode(m))), kSides[r]);
      // Each kind passes unchanged through its own conversion.
      EXPECT_EQ(text(side(kSides[r]).toRelative(mode(m))), kSides[r]);
      EXPECT_EQ(text(side(kTable[m][r]).toAbsolute(mode(m))), kTable[m][r]);
    }
  }
  EXPECT_EQ(text(side("top").toRelative(mode(3))), "end");
  EXPECT_EQ(text(side("end").toAbsolute(mode(3))), "top");
}

TEST(QLSide, ModeOutsideTableGivesNoSideOnlyWhenUsed) {
  namespace r = QelCommon::side_rules;
  for (int m : {8, 9, -1, 1000}) {
    SCOPED_TRACE(m);
    EXPECT_EQ(r::toRelative(r::kStart, m), r::kStart);
    EXPECT_EQ(r::toRelative(r::kTop, m), r::kNoSide);
    EXPECT_EQ(r::toAbsolute(r::kLeft, m), r::kLeft);
    EXPECT_EQ(r::toAbsolute(r::kBefore, m), r::kNoSide);
    EXPECT_EQ(r::toRelativeName(u"margin-top", m), u"");
    EXPECT_EQ(r::toAbsoluteName(u"space-before", m), u"");
  }
}

TEST(QLSide, OppositeAndRotation) {
  const char* const kOpposite[8] = {"after", "before", "end", "start", "bottom", "top", "right", "left"};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kSides[i]);
    EXPECT_EQ(text(side(kSides[i]).toOpposite()), kOpposite[i]);
    EXPECT_EQ(text(side(kSides[i]).rotate(180)), kOpposite[i]);
    EXPECT_EQ(text(side(kSides[i]).rotate(0)), kSides[i]);
    EXPECT_EQ(text(side(kSides[i]).rotate(45)), kSides[i]);
    EXPECT_EQ(text(side(kSides[i]).rotate(-90)), kSides[i]);
    EXPECT_EQ(text(side(kSides[i]).rotate(360)), kSides[i]);
  }
  struct Case {
    const char* from;
    int degrees;
    const char* to;
  };
  const Case kTurns[] = {
      {"top", 90, "left"},     {"left", 90, "bottom"}, {"bottom", 90, "right"}, {"right", 90, "top"},
      {"top", 270, "right"},   {"right", 270, "bottom"}, {"bottom", 270, "left"}, {"left", 270, "top"},
      {"before", 90, "before"}, {"start", 90, "start"}, {"end", 270, "end"},    {"after", 270, "after"},
  };
  for (const Case& c : kTurns) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.degrees);
    EXPECT_EQ(text(side(c.from).rotate(c.degrees)), c.to);
  }
}

TEST(QLSide, ConcatNameTable) {
  struct Case {
    const char* base;
    const char* results[8];  // before, after, start, end, top, bottom, left, right
  };
  const Case kCases[] = {
      {"border-color",
       {"border-before-color", "border-after-color", "border-start-color", "border-end-color",
        "border-top-color", "border-bottom-color", "border-left-color", "border-right-color"}},
      {"border-style",
       {"border-before-style", "border-after-style", "border-start-style", "border-end-style",
        "border-top-style", "border-bottom-style", "border-left-style", "border-right-style"}},
      {"border-width",
       {"border-before-width", "border-after-width", "border-start-width", "border-end-width",
        "border-top-width", "border-bottom-width", "border-left-width", "border-right-width"}},
      {"border-precedence",
       {"border-before-precedence", "border-after-precedence", "border-start-precedence",
        "border-end-precedence", "", "", "", ""}},
      {"padding",
       {"padding-before", "padding-after", "padding-start", "padding-end", "padding-top",
        "padding-bottom", "padding-left", "padding-right"}},
      {"margin",
       {"space-before", "space-after", "space-start", "space-end", "margin-top", "margin-bottom",
        "margin-left", "margin-right"}},
      {"space",
       {"space-before", "space-after", "space-start", "space-end", "margin-top", "margin-bottom",
        "margin-left", "margin-right"}},
      {"position", {"", "", "", "", "top-position", "bottom-position", "left-position", "right-position"}},
      {"region", {"region-before", "region-after", "region-start", "region-end", "", "", "", ""}},
      {"border", {"", "", "", "", "", "", "", ""}},
      {"", {"", "", "", "", "", "", "", ""}},
  };
  for (const Case& c : kCases) {
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(testing::Message() << c.base << " " << kSides[i]);
      QXName got = side(kSides[i]).concatName(QXName(c.base));
      EXPECT_EQ(text(got), c.results[i]);
      if (*c.results[i]) {
        // The inverse operations find the side and the base again.
        EXPECT_EQ(text(QLSide::getSideFromName(got)), kSides[i]);
        const std::string base = text(QLSide::removeSideFromName(got));
        if (std::string(c.base) == "margin" || std::string(c.base) == "space")
          EXPECT_EQ(base, i < 4 ? "space" : "margin");
        else
          EXPECT_EQ(base, c.base);
      } else {
        EXPECT_TRUE(got.isEmpty());
      }
    }
  }
  EXPECT_TRUE(QLSide().concatName(QXName("padding")).isEmpty());
}

TEST(QLSide, NamesWithoutASide) {
  for (const char* n : {"border-top-left-radius", "border-width", "margin", "margin-before",
                        "space-top", "border-top-precedence", "before-position", "region-top",
                        "padding-", "top", "", "Margin-Top"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(QLSide::getSideFromName(QXName(n)).getIndex(), -1);
    EXPECT_TRUE(QLSide::getSideFromName(QXName(n)).getName().isEmpty());
    EXPECT_TRUE(QLSide::removeSideFromName(QXName(n)).isEmpty());
  }
  EXPECT_EQ(text(QLSide::getSideFromName(QXName("margin-top"))), "top");
  EXPECT_EQ(text(QLSide::getSideFromName(QXName("space-end"))), "end");
  EXPECT_EQ(text(QLSide::getSideFromName(QXName("border-after-precedence"))), "after");
  EXPECT_EQ(text(QLSide::getSideFromName(QXName("left-position"))), "left");
  EXPECT_EQ(text(QLSide::getSideFromName(QXName("region-start"))), "start");
}

TEST(QLSide, RelativeAndAbsoluteNames) {
  struct Case {
    const char* name;
    int mode;
    const char* relative;
    const char* absolute;
  };
  const Case kCases[] = {
      {"margin-top", 0, "space-before", "margin-top"},
      {"border-left-width", 2, "border-after-width", "border-left-width"},
      {"space-before", 0, "space-before", "margin-top"},
      {"padding-start", 2, "padding-start", "padding-top"},
      {"space-after", 6, "space-after", "margin-right"},
      {"border-right-color", 1, "border-start-color", "border-right-color"},
      {"border-end-precedence", 3, "border-end-precedence", ""},
      {"top-position", 0, "", "top-position"},
      {"region-before", 5, "region-before", ""},
      {"height", 0, "block-progression-dimension", ""},
      {"max-height", 2, "inline-progression-dimension", ""},
      {"min-width", 4, "inline-progression-dimension", ""},
      {"max-width", 7, "block-progression-dimension", ""},
      {"block-progression-dimension", 0, "", "height"},
      {"block-progression-dimension", 6, "", "width"},
      {"inline-progression-dimension", 1, "", "width"},
      {"inline-progression-dimension", 3, "", "height"},
      {"color", 0, "", ""},
      {"border-top-left-radius", 0, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.name << " mode " << c.mode);
    EXPECT_EQ(text(QLSide::toRelativeName(QXName(c.name), mode(c.mode))), c.relative);
    EXPECT_EQ(text(QLSide::toAbsoluteName(QXName(c.name), mode(c.mode))), c.absolute);
  }
}

TEST(QLSide, RelativeAndAbsoluteNamesRoundTrip) {
  for (int m = 0; m < 8; ++m) {
    for (const char* base : {"border-color", "border-style", "border-width", "padding"}) {
      for (int a = 4; a < 8; ++a) {
        QXName abs = side(kSides[a]).concatName(QXName(base));
        QXName rel = QLSide::toRelativeName(abs, mode(m));
        SCOPED_TRACE(text(abs) + " / " + text(rel));
        EXPECT_EQ(QLSide::toAbsoluteName(rel, mode(m)), abs);
      }
    }
  }
}

}  // namespace
