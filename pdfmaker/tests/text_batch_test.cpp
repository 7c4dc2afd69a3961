// Shown text collected into one batch per line and written as one string or array: joining,
// gap numbers, what forces the batch out, the cm matrices queued with it, and the doors.
#include <cmath>

#include "font_table.h"
#include "fptest/regex.h"
#include "text_batch.h"
#include "text_test_support.h"

namespace text_batch_test {

namespace {

using namespace text_test;

class TextBatch : public TextTest {};

float Width(C_Pdf* p, const char16_t* text) {
  float w = -1;
  EXPECT_EQ(pl_GetStrWidthU(p, text, &w), 0);
  return w;
}

void SetFont(C_Pdf* p, const char16_t* face, float size = 12, int32_t style = 0) {
  PL_FontTD td = FontTD(face, style, size);
  ASSERT_EQ(pl_SetFont(p, &td), 0);
}

// The strings of the content: each "(...)" or "<...>" string with its operator or array.
std::vector<std::string> Strings(const std::string& content) {
  std::vector<std::string> out;
  const fptest::Regex shown(R"((\[[^\]]*\] TJ)|(\([^)]*\) Tj)|(<[0-9A-F]*> Tj))");
  for (const fptest::Match& it : shown.all(content))
    out.push_back(it.str());
  return out;
}

TEST_F(TextBatch, TextsOnOneLineBecomeOneString) {
  Drawn d = DrawPage([](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans");
    pl_TextTo(p, 72, 700);
    pl_ShowTextU(p, u"Hello");
    pl_ShowTextU(p, u" world");
  });
  EXPECT_EQ(d.error, 0);
  EXPECT_EQ(d.content, "BT /F0 12 Tf 72 700 Td (Hello world) Tj ET");
}

TEST_F(TextBatch, CharactersPlacedOneByOneWithoutAColourJoin) {
  // A request that carries no text colour (model 0, the caller sets the fill itself) is the
  // same request each time: characters placed where the last one ended make one string.
  Drawn d = DrawPage([](C_Pdf* p) {
    PL_FontTD td = FontTD(u"DejaVu Sans");
    td.color = PL_ColorTD{0, {0, 0, 0, 0}};
    ASSERT_EQ(pl_SetFont(p, &td), 0);
    float x = 72;
    for (const char16_t* c : {u"H", u"e", u"l", u"l", u"o"}) {
      pl_TextTo(p, x, 700);
      pl_ShowTextU(p, c);
      x += Width(p, c);
    }
  });
  EXPECT_EQ(d.error, 0);
  EXPECT_EQ(Strings(d.content), std::vector<std::string>{"(Hello) Tj"});
}

TEST_F(TextBatch, AGapBecomesATJNumber) {
  struct Case {
    const char* what;
    float gap, size, tz;
  } cases[] = {{"10 points at 12", 10, 12, 100},
               {"2.5 points at 9", 2.5f, 9, 100},
               {"a step back", -3, 12, 100},
               {"with horizontal scaling", 10, 12, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawn d = DrawPage([&](C_Pdf* p) {
      SetFont(p, u"DejaVu Sans", c.size);
      pl_SetTextParas(p, PL_OP_Tz, c.tz);
      pl_TextTo(p, 72, 700);
      pl_ShowTextU(p, u"Hello");
      pl_TextTo(p, 72 + Width(p, u"Hello") + c.gap, 700);
      pl_ShowTextU(p, u"world");
    });
    const long n = std::lround(1000.0 * c.gap / c.size * 100.0 / c.tz);
    EXPECT_EQ(Strings(d.content),
              std::vector<std::string>{"[(Hello) " + std::to_string(-n) + "(world)] TJ"});
  }
}

TEST_F(TextBatch, AGapBeyondTheLimitStartsANewBatch) {
  // At size 12, 393.2 points are 32767 thousandths of the size; a little more is too far.
  for (float jump : {393.0f, 394.0f}) {
    SCOPED_TRACE(jump);
    Drawn d = DrawPage([&](C_Pdf* p) {
      SetFont(p, u"DejaVu Sans");
      pl_TextTo(p, 10, 700);
      pl_ShowTextU(p, u"a");
      pl_TextTo(p, 10 + Width(p, u"a") + jump, 700);
      pl_ShowTextU(p, u"b");
    });
    const std::vector<std::string> s = Strings(d.content);
    if (jump < 393.2f) {
      EXPECT_EQ(s, std::vector<std::string>{"[(a) -32750(b)] TJ"});
    } else {
      EXPECT_EQ(s, (std::vector<std::string>{"(a) Tj", "(b) Tj"}));
    }
  }
}

TEST_F(TextBatch, ChangedSettingsWriteTheBatchFirst) {
  struct Case {
    const char* what;
    std::function<void(C_Pdf*)> change;
  } cases[] = {
      {"another font", [](C_Pdf* p) { SetFont(p, u"DejaVu Serif"); }},
      {"another size", [](C_Pdf* p) { SetFont(p, u"DejaVu Sans", 14); }},
      {"character spacing", [](C_Pdf* p) { pl_SetTextParas(p, PL_OP_Tc, 1); }},
      {"a text matrix", [](C_Pdf* p) { pl_SetTm(p, 1, 0, 0, 1, 0, 5); }},
      {"a cm matrix", [](C_Pdf* p) { pl_SetCm(p, 1, 0, 0, 1, 0, 0); }},
      {"another baseline", [](C_Pdf* p) { pl_TextTo(p, 100, 650); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawn d = DrawPage([&](C_Pdf* p) {
      SetFont(p, u"DejaVu Sans");
      pl_TextTo(p, 72, 700);
      pl_ShowTextU(p, u"one");
      c.change(p);
      pl_ShowTextU(p, u"two");
    });
    EXPECT_EQ(d.error, 0);
    const std::vector<std::string> s = Strings(d.content);
    ASSERT_EQ(s.size(), 2u) << d.content;
    EXPECT_EQ(s[0], "(one) Tj");
    EXPECT_EQ(s[1], "(two) Tj");
  }
}

TEST_F(TextBatch, OtherOperatorsWriteTheBatchBeforeThem) {
  Drawn d = DrawPage([](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans");
    pl_TextTo(p, 72, 700);
    pl_ShowTextU(p, u"text");
    pl_GraphicTo(p, 0, 0);
    pl_LineTo(p, 10, 10);
    pl_Paint(p, PL_OP_S, 0);
    pl_ShowTextU(p, u"more");
  });
  // The text after the path goes on where the first one ended.
  float w = 0;
  DrawPage([&](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans");
    w = Width(p, u"text");
  });
  EXPECT_EQ(d.content, "BT /F0 12 Tf 72 700 Td (text) Tj ET 0 0 m 10 10 l S BT /F0 12 Tf " +
                           pdfw_formatNumber(72 + w, 5) + " 700 Td (more) Tj ET");
}

TEST_F(TextBatch, QueuedMatricesGoBeforeTheTextThatFollowsThem) {
  Drawn d = DrawPage([](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans");
    pl_TextTo(p, 72, 700);
    pl_ShowTextU(p, u"A");
    pl_SetCm(p, 1, 0, 0, 1, 100, 50);
    pl_TextTo(p, 10, 10);
    pl_ShowTextU(p, u"B");
    // The second text goes on where the first one after the matrix ended.
    pl_ShowTextU(p, u"C");
  });
  EXPECT_EQ(d.error, 0);
  EXPECT_EQ(d.content,
            "BT /F0 12 Tf 72 700 Td (A) Tj ET 1 0 0 1 100 50 cm BT /F0 12 Tf 10 10 Td (BC) Tj ET");

  // An empty matrix writes nothing but still starts the text at the origin, where BT stands.
  Drawn empty = DrawPage([](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans");
    pl_TextTo(p, 72, 700);
    pl_SetCm(p, 0, 0, 0, 0, 0, 5);
    pl_ShowTextU(p, u"A");
  });
  EXPECT_EQ(empty.content, "BT /F0 12 Tf (A) Tj ET");
}

TEST_F(TextBatch, TextGoingOnWhereTheStringEndedNeedsNoMove) {
  Drawn d = DrawPage([](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans");
    pl_TextTo(p, 72, 700);
    pl_ShowTextU(p, u"A");
    SetFont(p, u"DejaVu Sans", 14);
    pl_ShowTextU(p, u"B");
    // Back to the start of the line: the stream has moved on, so the move is written.
    SetFont(p, u"DejaVu Sans");
    pl_TextTo(p, 72, 700);
    pl_ShowTextU(p, u"C");
    SetFont(p, u"DejaVu Sans", 14);
    pl_TextTo(p, 72, 680);
    pl_ShowTextU(p, u"D");
  });
  EXPECT_EQ(d.error, 0);
  EXPECT_EQ(d.content,
            "BT /F0 12 Tf 72 700 Td (A) Tj /F0 14 Tf (B) Tj /F0 12 Tf 0 0 Td (C) Tj /F0 14 Tf "
            "0 -20 Td (D) Tj ET");
}

TEST_F(TextBatch, FontsChangedBackAndForthInColourShowEachTextInItsFont) {
  // The colour of a new font writes the batch before it, which selects the batch's font in the
  // middle of the new selection; selections made again must still be the fonts asked for.
  Drawn d = DrawPage([](C_Pdf* p) {
    PL_FontTD sans = FontTD(u"DejaVu Sans"), serif = FontTD(u"DejaVu Serif", 0, 10);
    serif.color = PL_ColorTD{-100, {1, 0, 0, 0}};
    pl_TextTo(p, 72, 700);
    for (const char16_t* text : {u"A", u"B", u"C", u"D", u"E", u"F"}) {
      ASSERT_EQ(pl_SetFont(p, text[0] % 2 ? &sans : &serif), 0);
      ASSERT_EQ(pl_ShowTextU(p, text), 0);
    }
  });
  EXPECT_EQ(d.error, 0);
  std::string shown;
  const fptest::Regex item(R"(/(F\d+) (\d+) Tf|\((\w)\) Tj)");
  std::string font;
  for (const fptest::Match& it : item.all(d.content)) {
    if (it[1].matched) font = it[1].str() + "@" + it[2].str();
    else shown += it[3].str() + ":" + font + " ";
  }
  EXPECT_EQ(shown, "A:F0@12 B:F1@10 C:F0@12 D:F1@10 E:F0@12 F:F1@10 ") << d.content;
}

TEST_F(TextBatch, TheRiseOfASuperscriptAddsToTheCallersInOneTs) {
  Drawn d = DrawPage([](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans", 10, PL_FONT_SUPERSCRIPT);
    pl_SetTextParas(p, PL_OP_Ts, -3);
    pl_TextTo(p, 72, 700);
    pl_ShowTextU(p, u"A");
    SetFont(p, u"DejaVu Sans", 10);
    pl_ShowTextU(p, u"B");
  });
  EXPECT_EQ(d.error, 0);
  EXPECT_EQ(d.content, "BT 4.4 Ts /F0 6.56 Tf 72 700 Td (A) Tj -3 Ts /F0 10 Tf (B) Tj ET");
}

TEST_F(TextBatch, OneCodeKeepsTheCharacterSpacingOfTheStream) {
  Drawn d = DrawPage([](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans");
    pl_SetTextParas(p, PL_OP_Tc, 2);
    pl_TextTo(p, 72, 700);
    pl_ShowTextU(p, u"A");
    pl_TextTo(p, 72, 600);
    pl_ShowTextU(p, u"AB");
  });
  EXPECT_EQ(d.content, "BT /F0 12 Tf 72 700 Td (A) Tj 2 Tc 0 -100 Td (AB) Tj ET");
}

TEST_F(TextBatch, APieceOfOneCodeIsFollowedWhereItsSpacingEnds) {
  // U+0100 is not in WinAnsi: it goes as a piece of its own in the font's other page, between
  // pieces of one code that keep the stream's spacing. The piece after each is placed by a Td
  // where the stream's spacing differs from the text's; where it is the same, nothing changes.
  struct Case {
    const char* what;
    float tc, tw, tz;
    const char16_t* text;
    bool inForm;  // the stream's spacing is not known there
    const char* content;
  } cases[] = {
      {"spread", 2, 0, 100, u"A\u0100B", false,
       "BT /F0 12 Tf 72 700 Td (A) Tj /F1 12 Tf 10.208 0 Td <0001> Tj /F0 12 Tf 10.208 0 Td (B) "
       "Tj ET"},
      {"spread and scaled", 2, 0, 50, u"A\u0100B", false,
       "BT /F0 12 Tf 50 Tz 72 700 Td (A) Tj /F1 12 Tf 5.104 0 Td <0001> Tj /F0 12 Tf 5.104 0 Td "
       "(B) Tj ET"},
      {"the stream holds the spacing", 2, 0, 100, u"AB\u0100\u0101C", false,
       "BT /F0 12 Tf 2 Tc 72 700 Td (AB) Tj /F1 12 Tf <00010002> Tj /F0 12 Tf (C) Tj ET"},
      {"a space of its own, spread and scaled", 2, 3, 50, u"\u0100 \u0100", false,
       "BT /F1 12 Tf 50 Tz 72 700 Td [<0001>] TJ /F0 12 Tf 3 Tw 5.104 0 Td ( ) Tj /F1 12 Tf "
       "4.408 0 Td [<0001>] TJ ET"},
      {"no spacing", 0, 0, 100, u"A\u0100B", false,
       "BT /F0 12 Tf 72 700 Td (A) Tj /F1 12 Tf <0001> Tj /F0 12 Tf (B) Tj ET"},
      {"no spacing in a form", 0, 0, 100, u"A\u0100B", true,
       "BT 0 Ts /F0 12 Tf 0 Tw 100 Tz 0 TL 0 Tr 72 700 Td (A) Tj /F1 12 Tf 8.208 0 Td <0001> "
       "Tj /F0 12 Tf 8.208 0 Td (B) Tj ET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string form;
    Drawn d = DrawPage([&](C_Pdf* p) {
      int32_t n = 0;
      PL_RectangleTD box{0, 0, 595, 842};
      if (c.inForm) { ASSERT_EQ(pl_BgnForm(p, &box, &n), 0); }
      SetFont(p, u"DejaVu Sans");
      pl_SetTextParas(p, PL_OP_Tc, c.tc);
      pl_SetTextParas(p, PL_OP_Tw, c.tw);
      pl_SetTextParas(p, PL_OP_Tz, c.tz);
      pl_TextTo(p, 72, 700);
      ASSERT_EQ(pl_ShowTextU(p, c.text), 0);
      if (c.inForm) {
        ASSERT_EQ(pl_EndForm(p, n), 0);
        ASSERT_EQ(pl_PutForm(p, n, 0, 0, 595, 842), 0);
      }
    });
    EXPECT_EQ(d.error, 0);
    std::string content = d.content;
    if (c.inForm) {
      const size_t at = Squash(d.file).find("BT ");
      ASSERT_NE(at, std::string::npos);
      content = Squash(d.file).substr(at);
      content = content.substr(0, content.find(" ET") + 3);
    }
    EXPECT_EQ(content, c.content);
    // mutool's origins: each character its advance and the spacing after the one before.
    TempDir dir;
    const std::string path = Save(dir, d.file, "one.pdf");
    const std::vector<TracedGlyph> g = TracedGlyphs(path);
    ASSERT_EQ(g.size(), std::u16string_view(c.text).size());
    for (size_t i = 1; i < g.size(); ++i) {
      SCOPED_TRACE(i);
      const float tw = g[i - 1].unicode == " " ? c.tw : 0;
      EXPECT_NEAR(g[i].x - g[i - 1].x, (12 * g[i - 1].advance + c.tc + tw) * c.tz / 100, 0.01)
          << content;
    }
    EXPECT_EQ(MutoolWarnings(path, dir), "");
  }
}

TEST_F(TextBatch, WordSpacingOfTwoByteCodesIsMadeOfGapNumbers) {
  for (float tw : {5.0f, 0.0f}) {
    SCOPED_TRACE(tw);
    Drawn d = DrawPage([&](C_Pdf* p) {
      SetFont(p, u"IPAexGothic", 10);
      pl_SetTextParas(p, PL_OP_Tw, tw);
      pl_TextTo(p, 72, 700);
      pl_ShowTextU(p, u"Hello world");
    });
    EXPECT_EQ(d.error, 0);
    if (tw != 0) {
      EXPECT_EQ(Strings(d.content),
                std::vector<std::string>{
                    "[<00480065006C006C006F0020> -500<0077006F0072006C0064>] TJ"});
      EXPECT_EQ(d.content.find("Tw"), std::string::npos);
    } else {
      EXPECT_EQ(Strings(d.content),
                std::vector<std::string>{"<00480065006C006C006F00200077006F0072006C0064> Tj"});
    }
  }
}

TEST_F(TextBatch, RunsOfAnArrayAndTheWordGapTheyHandOn) {
  struct Case {
    const char* what;
    bool vertical;
    float tw;
    const char16_t* first;
    const char* array;
  } cases[] = {
      {"horizontal", false, 0, u"a",
       "[<0061> -250<0062> 100<0063>] TJ"},
      {"vertical", true, 0, u"a", "[<0061> 250<0062> -100<0063>] TJ"},
      {"a space at the end of a run", false, 5, u"a ",
       "[<00610020> -750<0062> 100<0063>] TJ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawn d = DrawPage([&](C_Pdf* p) {
      SetFont(p, u"IPAexGothic", 10);
      // Latin letters in vertical writing: the override keeps them upright in the vertical font.
      if (c.vertical) {
        pl_SetNoVertGly(p, true, true);
        pl_SetWriteDirect(p, PL_TXT_VERTICAL, false);
      }
      pl_SetTextParas(p, PL_OP_Tw, c.tw);
      float x = 100, y = 700;
      pl_TextTo(p, x, y);
      pl_ShowTextU(p, c.first);
      // 250 thousandths of the size after the first run's end, then 100 back.
      const float w1 = Width(p, c.first), w2 = Width(p, u"b");
      if (c.vertical) {
        pl_TextTo(p, x, y - w1 - 2.5f);
        pl_ShowTextU(p, u"b");
        pl_TextTo(p, x, y - w1 - 2.5f - w2 + 1.0f);
      } else {
        pl_TextTo(p, x + w1 + 2.5f, y);
        pl_ShowTextU(p, u"b");
        pl_TextTo(p, x + w1 + 2.5f + w2 - 1.0f, y);
      }
      pl_ShowTextU(p, u"c");
    });
    EXPECT_EQ(d.error, 0);
    EXPECT_EQ(Strings(d.content), std::vector<std::string>{c.array});
  }
}

TEST_F(TextBatch, FiveHundredCharactersAreStringsOf241Codes) {
  const std::u16string text(500, u'x');
  for (bool embedded : {false, true}) {
    for (const char16_t* face : {u"DejaVu Sans", u"IPAexGothic"}) {
      SCOPED_TRACE(std::to_string(embedded) + " " + std::to_string(face[0]));
      Drawn d = DrawPage(
          [&](C_Pdf* p) {
            SetFont(p, face);
            pl_TextTo(p, 10, 700);
            pl_ShowTextU(p, text.c_str());
          },
          embedded ? std::function<void(C_Pdf*)>(EmbedAll) : nullptr);
      EXPECT_EQ(d.error, 0);
      // One byte per x in the simple font, four hexadecimal digits in the two-byte one.
      std::vector<size_t> lengths;
      for (const std::string& s : Strings(d.content))
        lengths.push_back(s[0] == '<' ? (s.find('>') - 1) / 4 : Count(s, "x"));
      EXPECT_EQ(lengths, (std::vector<size_t>{241, 241, 18})) << d.content.substr(0, 200);
    }
  }
}

TEST_F(TextBatch, EmptyTextsAndBadArguments) {
  const PL_StrMapEntryTD entries[] = {{0, 0}, {1, 5}};
  const PL_StrMapTD badMap{2, entries};
  const PL_StrMapTD noMap{0, nullptr};
  const PL_GlyphTD glyphs[] = {{36, 600}, {37, 600}};
  const PL_GStrTD twoGlyphs{2, glyphs};
  const PL_GStrTD noGlyphs{0, nullptr};
  struct Case {
    const char* what;
    std::function<PL_ERROR(C_Pdf*)> call;
    PL_ERROR result;
    const char* message;
  } cases[] = {
      {"empty text", [](C_Pdf* p) { return pl_ShowTextU(p, u""); }, 0, ""},
      {"null text", [](C_Pdf* p) { return pl_ShowTextU(p, nullptr); }, 3324,
       "Empty Pointer Error (32)"},
      {"null second text", [&](C_Pdf* p) { return pl_ShowTextU2(p, u"a", nullptr, &noMap); },
       3324, "Empty Pointer Error (33)"},
      {"empty second text", [&](C_Pdf* p) { return pl_ShowTextU2(p, u"a", u"", &noMap); }, 0,
       ""},
      {"map beyond the string shown",
       [&](C_Pdf* p) { return pl_ShowTextU2(p, u"ab", u"xy", &badMap); }, 3364,
       "Invalid map between unicode and glyphindex or another unicode (1)"},
      {"null glyph text", [&](C_Pdf* p) { return pl_ShowTextGI(p, nullptr, &twoGlyphs, &noMap); },
       3324, "Empty Pointer Error (34)"},
      {"no glyphs", [&](C_Pdf* p) { return pl_ShowTextGI(p, u"ab", &noGlyphs, &noMap); }, 0,
       ""},
      {"map beyond the glyphs",
       [&](C_Pdf* p) { return pl_ShowTextGI(p, u"ab", &twoGlyphs, &badMap); }, 3364,
       "Invalid map between unicode and glyphindex or another unicode (2)"},
      {"empty glyph string",
       [](C_Pdf* p) { return pl_ShowTextGI(p, icu::UnicodeString()); }, 0, ""},
      {"null rotated characters", [](C_Pdf* p) { return pl_SetVertRotateText(p, nullptr); },
       3324, "Empty Pointer Error (20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PL_ERROR r = -1;
    std::string message;
    Drawn d = DrawPage([&](C_Pdf* p) {
      SetFont(p, u"DejaVu Sans");
      r = c.call(p);
      if (r) p->errorMessage.toUTF8String(message);
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(d.content, "");
  }
  // Without a page nothing is shown and nothing fails.
  C_Pdf* p = nullptr;
  ASSERT_EQ(pl_Initial(&p, 5), 0);
  EXPECT_EQ(pl_ShowTextU(p, u"a"), 0);
  EXPECT_EQ(pl_ShowTextGI(p, u"a", &twoGlyphs, &noMap), 0);
  pl_Finish(&p);
}

// Everything of a file but its dates, its identifier and its subset tags.
std::string WithoutDates(const std::string& file) {
  std::string out = fptest::Regex(R"(/(CreationDate|ModDate) *\([^)]*\))").replace(file, "/Date ()");
  out = fptest::Regex(R"(/[A-Z]{6}\+)").replace(out, "/TAG+");
  return fptest::Regex(R"(/ID *\[[^\]]*\])").replace(out, "/ID []");
}

TEST_F(TextBatch, CharactersShownAtTheirPointsWriteWhatOneByOneWrites) {
  // pl_ShowCharsAt against pl_TextTo and pl_ShowTextU of each character, on texts of mixed
  // scripts, characters the face lacks, vertical writing, spaces under word and character
  // spacing, and points that join the last character (its advance, a kerning, a small gap), go
  // beyond a TJ number or onto another line.
  struct Case {
    const char* what;
    const char16_t* face;
    std::u16string text;
    bool vertical = false;
    float tc = 0, tw = 0;
    bool colour = true;  // the request carries a text colour
  } cases[] = {
      {"Latin with spaces", u"DejaVu Sans", u"Order 1,234 for Customer 17"},
      {"word and character spacing", u"DejaVu Sans", u"a b  c d e f g h i j", false, 0.5f, 3},
      {"no colour in the request", u"DejaVu Sans", u"Formpen sample", false, 0, 0, false},
      {"Japanese and Latin", u"Noto Sans CJK JP", u"2024年1月1日 Customer 様 ｶﾅ"},
      {"characters the face lacks", u"DejaVu Sans", u"Total 漢字 and ☃ done"},
      {"vertical writing", u"Noto Sans CJK JP", u"縦書き（ー）A1 と、。漢字", true},
      {"vertical with spacing", u"Noto Sans CJK JP", u"縦 書 き ABC", true, 1, 2},
      {"a NUL among them", u"DejaVu Sans", std::u16string(u"ab\0cd", 5)},
  };
  const float extra[] = {0, -0.4f, 3, 0, 0.01f, 0, -1.25f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto draw = [&](C_Pdf* p, bool atOnce) {
      PL_FontTD td = FontTD(c.face, 0, 11);
      if (!c.colour) td.color = PL_ColorTD{0, {0, 0, 0, 0}};
      ASSERT_EQ(pl_SetFont(p, &td), 0);
      if (c.vertical) {
        ASSERT_EQ(pl_SetWriteDirect(p, PL_TXT_VERTICAL, false), 0);
      }
      ASSERT_EQ(pl_SetTextParas(p, PL_OP_Tc, c.tc), 0);
      ASSERT_EQ(pl_SetTextParas(p, PL_OP_Tw, c.tw), 0);
      std::vector<PL_PointTD> points;
      float along = c.vertical ? 100 : 72, across = c.vertical ? 400 : 700;
      for (size_t i = 0; i < c.text.size(); ++i) {
        points.push_back(c.vertical ? PL_PointTD{across, along} : PL_PointTD{along, across});
        const char16_t one[2] = {c.text[i], 0};
        float w = 0;
        if (one[0]) {
          ASSERT_EQ(pl_GetStrWidthU(p, one, &w), 0);
        }
        along += w + extra[i % 7] + (i == 9 ? 3000 : 0);
        if (i == 14) across += 14;
      }
      if (atOnce) {
        ASSERT_EQ(pl_ShowCharsAt(p, c.text.data(), int32_t(c.text.size()), points.data()), 0);
      } else {
        for (size_t i = 0; i < c.text.size(); ++i) {
          const char16_t one[2] = {c.text[i], 0};
          ASSERT_EQ(pl_TextTo(p, points[i].x, points[i].y), 0);
          ASSERT_EQ(pl_ShowTextU(p, one), 0);
        }
      }
      // What follows the characters sees the same state.
      ASSERT_EQ(pl_ShowTextU(p, u"end"), 0);
    };
    const Drawn one = DrawPage([&](C_Pdf* p) { draw(p, false); });
    const Drawn all = DrawPage([&](C_Pdf* p) { draw(p, true); });
    ASSERT_EQ(one.error, 0);
    EXPECT_EQ(all.error, 0);
    EXPECT_EQ(NthStreamData(all.file, 0), NthStreamData(one.file, 0));
    EXPECT_EQ(WithoutDates(all.file), WithoutDates(one.file));
    EXPECT_TRUE(Count(one.content, " Tj") + Count(one.content, " TJ") > 0) << one.content;
  }
}

TEST_F(TextBatch, CharactersShownAtTheirPointsAndBadArguments) {
  const PL_PointTD at[] = {{72, 700}, {80, 700}};
  std::string message;
  PL_ERROR none = -1, noText = -1, noPoints = -1, notFinite = -1;
  Drawn d = DrawPage([&](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans");
    none = pl_ShowCharsAt(p, u"ab", 0, at);
    noText = pl_ShowCharsAt(p, nullptr, 2, at);
    noPoints = pl_ShowCharsAt(p, u"ab", 2, nullptr);
    const PL_PointTD bad[] = {{72, 700}, {NAN, 700}};
    notFinite = pl_ShowCharsAt(p, u"ab", 2, bad);
    p->errorMessage.toUTF8String(message);
  });
  EXPECT_EQ(none, 0);
  EXPECT_EQ(noText, 3324);
  EXPECT_EQ(noPoints, 3324);
  // As pl_TextTo fails on the second point: the first character is shown.
  EXPECT_EQ(notFinite, kErrRange);
  EXPECT_EQ(Strings(d.content), std::vector<std::string>{"(a) Tj"});
}

TEST_F(TextBatch, AFailedTextIsNotShownLater) {
  PL_ERROR first = -1;
  Drawn d = DrawPage([&](C_Pdf* p) {
    pl_TextTo(p, 72, 700);
    first = pl_ShowTextU(p, u"lost");  // no font yet
    SetFont(p, u"DejaVu Sans");
    pl_ShowTextU(p, u"kept");
  });
  EXPECT_EQ(first, 3313);
  EXPECT_EQ(Strings(d.content), std::vector<std::string>{"(kept) Tj"});
}

TEST_F(TextBatch, TextEndsWithItsContent) {
  // Text of the page before a form is written into the page; text of the form into the form.
  std::string file = WriteToString(1, [](C_Pdf* p, int) {
    SetFont(p, u"DejaVu Sans");
    pl_TextTo(p, 72, 700);
    pl_ShowTextU(p, u"page");
    PL_RectangleTD box{0, 0, 100, 100};
    int32_t n = 0;
    ASSERT_EQ(pl_BgnForm(p, &box, &n), 0);
    SetFont(p, u"DejaVu Sans");
    pl_TextTo(p, 5, 5);
    pl_ShowTextU(p, u"form");
    ASSERT_EQ(pl_EndForm(p, n), 0);
  });
  const std::string all = Squash(file);
  EXPECT_NE(all.find("Tr 5 5 Td (form) Tj ET endstream"), std::string::npos) << all;
  EXPECT_NE(all.find("stream BT /F0 12 Tf 72 700 Td (page) Tj ET endstream"), std::string::npos)
      << all;
}

TEST_F(TextBatch, RotatedCharactersAreKeptInTheFont) {
  std::map<uint16_t, bool> kept;
  DrawPage([&](C_Pdf* p) {
    SetFont(p, u"IPAexGothic");
    EXPECT_EQ(pl_SetVertRotateText(p, u"ABA"), 0);
    EXPECT_EQ(pl_SetVertRotateText(p, icu::UnicodeString(u"C")), 0);
    EXPECT_EQ(pl_SetVertRotateText(p, u""), 0);
    kept = p->horizontalFontRecord()->rotatedCharacters;
  });
  EXPECT_EQ(kept, (std::map<uint16_t, bool>{{u'A', true}, {u'B', true}, {u'C', true}}));
}

}  // namespace

}  // namespace text_batch_test
