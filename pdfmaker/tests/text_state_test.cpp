// Text state operators and the text matrix: written only when the content's stream lacks the
// value, tracked per page, form and pattern content.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "pdf_context.h"
#include "test_support.h"

namespace text_state_test {

namespace {

// Whitespace runs as one space, none at the ends.
std::string Squash(const std::string& s) {
  // Extraction with >> drops whitespace of every kind, so a stream that is empty or holds only
  // line ends gives "", the value that the cases writing nothing compare with.
  std::istringstream in(s);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

struct Drawn {
  std::string file;
  std::string content;  // of the first page
  int32_t error = 0;
};

// Runs draw on a one-page document and reads the error code inside the callback, while the handle
// is still at hand. With the default of 5 places, a change of 0.000001 is too small to be written.
Drawn Draw(const std::function<void(C_Pdf*)>& draw, int places = 5) {
  Drawn d;
  DocOptions o;
  o.places = places;
  d.file = WriteToString(1, [&](C_Pdf* p, int) {
    draw(p);
    d.error = p->errorCode;
  }, o);
  d.content = Squash(NthStreamData(d.file, 0));
  return d;
}

// The pointer is dereferenced unchecked, so the tests call this only inside a drawing callback,
// where content is open.
ResourceRecord::TextTracking& Tracked(C_Pdf* p) { return *p->textTracking(); }

// pl_SetTextParas only stores wanted values; these writers put them into the stream. The order of
// the calls fixes the order of the operators that the golden strings expect.
void WriteWanted(C_Pdf* p) {
  ResourceRecord::TextTracking& t = Tracked(p);
  p->writeCharSpacing(t.wantTc);
  p->writeWordSpacing(t.wantTw);
  p->writeHorizontalScaling(t.wantTz);
  p->writeLeading(t.wantTL);
  p->writeTextRise(t.wantTs);
  p->writeRenderingMode(t.wantTr);
}

struct Case {
  const char* name;
  std::function<void(C_Pdf*)> draw;
  // The whole squashed stream, not a part of it. BT is written only when a first operator needs
  // it, so "" also proves that no empty text object was opened.
  const char* content;
};

const Case kCases[] = {
    {"defaults write nothing", [](C_Pdf* p) { WriteWanted(p); }, ""},
    {"each parameter once",
     [](C_Pdf* p) {
       pl_SetTextParas(p, PL_OP_Tc, 2);
       pl_SetTextParas(p, PL_OP_Tw, 1.5f);
       pl_SetTextParas(p, PL_OP_Tz, 90);
       pl_SetTextParas(p, PL_OP_TL, 14);
       pl_SetTextParas(p, PL_OP_Ts, -3);
       // The rendering mode is an integer and the fraction is cut off: 2.9 gives 2 Tr, where
       // rounding would give 3.
       pl_SetTextParas(p, PL_OP_Tr, 2.9f);
       WriteWanted(p);
       // The stream now holds all six values, so the second pass must add nothing.
       WriteWanted(p);
     },
     "BT 2 Tc 1.5 Tw 90 Tz 14 TL -3 Ts 2 Tr ET"},
    {"within the rounding step", [](C_Pdf* p) { p->writeCharSpacing(0.000001f); }, ""},
    {"vertical font negates Tc and Tw",
     [](C_Pdf* p) {
       Tracked(p).verticalFont = true;
       p->writeCharSpacing(2);
       p->writeWordSpacing(1);
       // Asking for 2 again must match the -2 already in the stream. Comparing without the sign
       // change would write -2 Tc twice.
       p->writeCharSpacing(2);
     },
     "BT -2 Tc -1 Tw ET"},
    {"scaled matrix moves by Td in text space",
     [](C_Pdf* p) {
       pl_SetTm(p, 2, 0, 0, 2, 0, 0);
       p->writeTextMatrix();
       // The move counts in text space: under the scale of 2 it is written as 5 0 Td, though the
       // origin goes 10 units to the right on the page.
       p->moveTextPosition(5, 0);
       p->writeTextMatrix();
       p->writeTextMatrix();
       // The origin is already at (10, 0), since 2 * 5 = 10. Only the scale differs, and Td cannot
       // change that, so a full Tm is needed.
       pl_SetTm(p, 3, 0, 0, 3, 10, 0);
       p->writeTextMatrix();
     },
     "BT 2 0 0 2 0 0 Tm 5 0 Td 3 0 0 3 10 0 Tm ET"},
    {"a move to where the stream stands writes nothing",
     [](C_Pdf* p) {
       p->moveTextPositionTo(10, 20);
       p->writeTextMatrix();
       p->moveTextPositionTo(10, 20);
       p->writeTextMatrix();
     },
     "BT 10 20 Td ET"},
    {"a move to the same place after a string is forced as Td",
     [](C_Pdf* p) {
       p->moveTextPositionTo(10, 20);
       p->writeTextMatrix();
       p->showLiteralString("A");
       Tracked(p).streamE += 7;  // the advance the string's piece records
       // Td counts from the start of the line, not from the end of the string. The tracked
       // position is 17 and the line still starts at 10, so going back to 10 is 0 0 Td.
       p->moveTextPositionTo(10, 20);
       p->writeTextMatrix();
     },
     "BT 10 20 Td (A) Tj 0 0 Td ET"},
    {"a new text object starts from the identity matrix",
     [](C_Pdf* p) {
       p->moveTextPosition(10, 20);
       p->writeTextMatrix();
       p->endTextObject();
       // This opens the second text object. BT resets the matrix, so the unchanged position (10,
       // 20) has to be written once more.
       p->writeCharSpacing(1);
       p->writeTextMatrix();
     },
     "BT 10 20 Td ET BT 1 Tc 10 20 Td ET"},
    {"vertical writing without a vertical font turns the glyphs",
     [](C_Pdf* p) {
       // The matrix 0 -1 1 0 sends the text's x axis down the page, a quarter turn clockwise.
       // Direction 2 below uses the opposite turn.
       Tracked(p).direction = 1;
       p->moveTextPosition(100, 200);
       p->writeTextMatrix();
     },
     "BT 0 -1 1 0 100 200 Tm ET"},
    {"direction 2 turns the other way",
     [](C_Pdf* p) {
       Tracked(p).direction = 2;
       p->moveTextPosition(1, 2);
       p->writeTextMatrix();
     },
     "BT 0 1 -1 0 1 2 Tm ET"},
    {"simulated italic slants",
     [](C_Pdf* p) {
       // Both the style bit and simulateOblique are needed for a slant; the case with a real
       // italic face sets the bit alone and gets a plain Td.
       Tracked(p).style = 0x2;
       Tracked(p).simulateOblique = true;
       p->moveTextPosition(5, 6);
       p->writeTextMatrix();
     },
     "BT 1 0 0.32492 1 5 6 Tm ET"},
    {"negative skew of the context in a vertical font",
     [](C_Pdf* p) {
       // The context's skew takes the place of 0.32492. In a vertical font it lands in the second
       // matrix entry, so it shears along y, and direction 1 adds no turn.
       p->obliqueSkew = 0.25f;
       Tracked(p).style = 0x100 | 0x200;
       Tracked(p).simulateOblique = true;
       Tracked(p).verticalFont = true;
       Tracked(p).direction = 1;
       p->moveTextPosition(5, 6);
       p->writeTextMatrix();
     },
     "BT 1 0.25 0 1 5 6 Tm ET"},
    {"a real italic face is not slanted",
     [](C_Pdf* p) {
       Tracked(p).style = 0x2;
       p->moveTextPosition(5, 6);
       p->writeTextMatrix();
     },
     "BT 5 6 Td ET"},
    {"marked content and the vertical-glyph switch end the text object",
     [](C_Pdf* p) {
       p->writeCharSpacing(1);
       // BMC and EMC must not cross the bounds of a text object, so the open one is closed first
       // and the next writer opens another.
       pl_MKCBgn(p, "Span");
       p->writeCharSpacing(2);
       pl_SetNoVertGly(p, true, true);
       p->writeCharSpacing(3);
       pl_SetNoVertGly(p, true, false);
       pl_MKCEnd(p);
     },
     "BT 1 Tc ET /Span BMC BT 2 Tc ET BT 3 Tc ET EMC"},
};

TEST(TextState, GoldenSequences) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Drawn d = Draw(c.draw);
    EXPECT_EQ(d.error, 0);
    EXPECT_EQ(d.content, c.content);
  }
}

TEST(TextState, ParametersWithoutAWriterAreRefused) {
  for (PL_OperatorE op : {PL_OP_Tf, PL_OP_Tm, PL_OP_Tj, PL_OP_TStar, PL_OP_w}) {
    SCOPED_TRACE(op);
    PL_ERROR r = -1;
    UnicodeString message;
    Drawn d = Draw([&](C_Pdf* p) {
      r = pl_SetTextParas(p, op, 1);
      message = p->errorMessage;
      // A refused operator must leave the wanted values as they were, here the character spacing
      // at its default of 0.
      EXPECT_EQ(Tracked(p).wantTc, 0);
    });
    EXPECT_EQ(r, 3310);
    EXPECT_EQ(d.error, 3310);
    std::string text;
    message.toUTF8String(text);
    EXPECT_EQ(text, "Invalid Text Parameter Error\nParameter type is : Text Instruction");
  }
  // Tr is converted to an integer, and 1e30 does not fit one, so the value is refused with the
  // range error.
  Drawn huge = Draw([](C_Pdf* p) { pl_SetTextParas(p, PL_OP_Tr, 1e30f); });
  EXPECT_EQ(huge.error, kErrRange);
}

TEST(TextState, SetTmChecksAndConvertsThePoint) {
  // The determinant is 1 * 4 - 2 * 2 = 0, so the matrix has no inverse and is refused.
  Drawn singular = Draw([](C_Pdf* p) { EXPECT_EQ(pl_SetTm(p, 1, 2, 2, 4, 0, 0), kErrRange); });
  EXPECT_EQ(singular.content, "");

  DocOptions o;
  o.coord = PL_COORD_TOPLEFT;
  o.height = 800;
  std::string file = WriteToString(1, [](C_Pdf* p, int) {
    // With a top-left origin and a height of 800, y = 100 becomes 800 - 100 = 700. The rest of the
    // matrix is the identity, so Td is enough.
    pl_SetTm(p, 1, 0, 0, 1, 10, 100);
    p->writeTextMatrix();
  }, o);
  EXPECT_EQ(Squash(NthStreamData(file, 0)), "BT 10 700 Td ET");
}

TEST(TextState, NextLineFollowsTheWritingDirection) {
  struct Dir {
    int32_t direction;
    float x, y;
  };
  // The leading of 12 moves the line start from (100, 700) down to y 688 in horizontal writing,
  // left to x 88 for direction 1 and right to x 112 for direction 2.
  for (Dir c : {Dir{0, 100, 688}, Dir{1, 88, 700}, Dir{2, 112, 700}}) {
    SCOPED_TRACE(c.direction);
    Draw([&](C_Pdf* p) {
      Tracked(p).direction = c.direction;
      pl_SetTextParas(p, PL_OP_TL, 12);
      pl_TextTo(p, 100, 700);
      EXPECT_EQ(pl_NextLine(p), 0);
      EXPECT_FLOAT_EQ(Tracked(p).lineX, c.x);
      EXPECT_FLOAT_EQ(Tracked(p).lineY, c.y);
    });
  }
  // Nothing open: nothing happens and nothing fails.
  C_Pdf* p = nullptr;
  ASSERT_EQ(pl_Initial(&p, 5), 0);
  EXPECT_EQ(pl_NextLine(p), 0);
  EXPECT_EQ(pl_SetTextParas(p, PL_OP_Tc, 1), 0);
  EXPECT_EQ(pl_TextTo(p, 1, 2), 0);
  pl_Finish(&p);
}

TEST(TextState, EachPageStartsFromTheDefaults) {
  // Both pages run the same callback. If the tracking outlived a page, the second would find its
  // values known and write nothing.
  std::string file = WriteToString(2, [](C_Pdf* p, int) {
    p->writeCharSpacing(2);
    p->writeRenderingMode(1);
  });
  EXPECT_EQ(Squash(NthStreamData(file, 0)), "BT 2 Tc 1 Tr ET");
  EXPECT_EQ(Squash(NthStreamData(file, 1)), "BT 2 Tc 1 Tr ET");
  if (HaveTool("qpdf")) {
    TempDir dir;
    const std::string path = dir.path("t.pdf");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(file.data(), 1, file.size(), f);
    // Closing flushes the buffered bytes, which has to happen before qpdf opens the path.
    std::fclose(f);
    ToolResult r = RunTool({"qpdf", "--check", path});
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
}

TEST(TextState, FormsKnowNothingOfTheStateTheyAreDrawnIn) {
  std::string form;
  std::string file = WriteToString(1, [&](C_Pdf* p, int) {
    p->writeCharSpacing(2);
    PL_RectangleTD box{0, 0, 100, 100};
    int32_t n = 0;
    ASSERT_EQ(pl_BgnForm(p, &box, &n), 0);
    // Even the default values are written: the form may be drawn where others hold.
    p->writeCharSpacing(0);
    p->writeHorizontalScaling(100);
    // 0 Tc is now known inside the form, so this repeat writes nothing.
    p->writeCharSpacing(0);
    ASSERT_EQ(pl_EndForm(p, n), 0);
    // The page's own state was not disturbed by the form's (the form ended its text object).
    p->writeCharSpacing(2);
    p->writeCharSpacing(0);
  });
  // The whole file is searched, so the order of the form and page streams does not matter.
  // Including "stream" and "endstream" in the pattern pins each content completely.
  const std::string all = Squash(file);
  EXPECT_NE(all.find("stream BT 0 Tc 100 Tz ET endstream"), std::string::npos) << all;
  EXPECT_NE(all.find("stream BT 2 Tc ET BT 0 Tc ET endstream"), std::string::npos) << all;
}

TEST(TextState, FontOperator) {
  std::map<std::string, int32_t> used;
  bool keptName = false, clearedName = true;
  PL_ERROR longName = 0;
  Drawn d = Draw([&](C_Pdf* p) {
    bool byName = false;
    p->writeFontOperator(3, 12, "Arial", &byName, 0);
    // At 5 places this size equals 12, so the operator is not repeated; the size of 10 that
    // follows is.
    p->writeFontOperator(3, 12.000001f, "Arial", &byName, 0);
    p->writeFontOperator(3, 10, "Arial", &byName, 0);
    p->endTextObject();
    p->writeFontOperator(3, 10, "Arial", &byName, 0);  // BT forgot the font
    keptName = true;
    p->writeFontOperator(4, 10, "MS-Mincho", &keptName, 1);
    // The flag is read and written: with 1 as the last argument it stays true and the face name is
    // used, while 2 clears it and the font goes by its number as F5.
    p->writeFontOperator(5, 10, "Embedded", &clearedName, 2);
    bool escaped = true;  // kept escaped: not escaped a second time
    p->writeFontOperator(7, 10, "#83e#83X,Bold", &escaped, 1);
    bool stays = true;
    // The name of 130 characters is refused before anything is recorded: neither the stream nor
    // usedFonts shows font 6.
    longName = p->writeFontOperator(6, 10, std::string(130, 'x'), &stays, 1);
    used = p->currentTarget->resources.usedFonts;
  });
  EXPECT_EQ(d.content, "BT /F3 12 Tf /F3 10 Tf ET BT /F3 10 Tf /MS-Mincho 10 Tf /F5 10 Tf /#83e#83X,Bold 10 Tf ET");
  EXPECT_TRUE(keptName);
  EXPECT_FALSE(clearedName);
  EXPECT_EQ(longName, kErrNameTooLong);
  // The keys are resource names without the slash, one entry for each font: F3 was written in two
  // sizes and appears once.
  EXPECT_EQ(used, (std::map<std::string, int32_t>{{"#83e#83X,Bold", 7}, {"F3", 3}, {"F5", 5}, {"MS-Mincho", 4}}));
}

}  // namespace

}  // namespace text_state_test
