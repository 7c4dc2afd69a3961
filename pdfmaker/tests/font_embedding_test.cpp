// The embedding decision: one fixture face per OS/2 embedding permission, a symbol face, a Thai
// face, Type 1 metrics without a program and the standard name, through the options and the
// two sets that remember each face; pl_PutEmbOpt and the listed families of pl_InitFonts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font_embedding.h"
#include "font_table.h"
#include "pdf_context.h"
#include "pdfmaker/pl_api.h"
#include "test_support.h"
#include "text_test_support.h"

namespace {

using QXFontService_NS::FS_ExtraFontManager;

// toUTF8String appends to its target, so out starts empty. Face names given as char16_t pointers
// convert to UnicodeString on the way in.
std::string Utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Every fixture face, added at run time for each handle.
class Embedding : public ::testing::Test {
protected:
  // Runs once, before the first test. The font service has to be open before faces are added, and
  // a failed ASSERT leaves just this function.
  static void SetUpTestSuite() {
    ASSERT_EQ(QXFontService_NS::FontServiceOpen(nullptr), 0);
    // One manager serves the whole suite. Handles receive this pointer through NewHandle.
    extras = new FS_ExtraFontManager;
    ASSERT_TRUE(text_test::AddEmbedFixtures(
        extras, {"fstype_installable.ttf", "fstype_restricted.ttf", "fstype_preview.ttf",
                 "fstype_editable.ttf", "fstype_nosubset.ttf", "fstype_bitmap.ttf",
                 "fstype_bitmappreview.ttf", "fstype_editablenosubset.ttf", "symbol.ttf",
                 "thai.ttf", "duo_regular.ttf", "duo_italic.ttf", "metrics_only.afm",
                 "standard_name.afm"}));
  }
  // Runs after the last TearDown, so the fixture's own handle is finished before the manager it
  // was given is deleted.
  static void TearDownTestSuite() {
    delete extras;
    extras = nullptr;
  }
  // A new handle for each test keeps decisions remembered in one test from reaching the next.
  void SetUp() override { pdf = NewHandle(); }
  void TearDown() override { pl_Finish(&pdf); }

  // Uses EXPECT, since ASSERT can only be used in a function returning void. The caller finishes
  // the handle; the member pdf is finished by TearDown.
  static C_Pdf* NewHandle() {
    C_Pdf* p = nullptr;
    EXPECT_EQ(pl_Initial(&p, 5), 0);
    pl_SetExtraFontManager(p, extras);
    return p;
  }

  // The braces zero the rest, so a test starts with no listed family and no threshold given. With
  // errorIfNotEmbeddable set, a refusal in mode 1 comes back as an error and not as a mode.
  static PL_EmbedOptionTD Options(int32_t mode) {
    PL_EmbedOptionTD o{};
    o.embedMode = mode;
    o.errorIfNotEmbeddable = 1;
    o.selectOption = 1;
    return o;
  }

  static FS_ExtraFontManager* extras;
  C_Pdf* pdf = nullptr;
};

FS_ExtraFontManager* Embedding::extras = nullptr;

TEST_F(Embedding, FactsFollowThePermissionOfEachFace) {
  struct Case {
    const char16_t* face;
    int32_t facts;
  };
  // The facts are bits: the symbol face carries two at once. Restricted and Bitmap are told apart
  // here because the mode decision turns them into different errors, 3322 for the licence and 3323
  // for the other.
  const Case kCases[] = {
      {u"Embed Test Installable", kFactEmbeddable},
      {u"Embed Test Preview", kFactEmbeddable},
      {u"Embed Test Editable", kFactEmbeddable},
      {u"Embed Test NoSubset", kFactEmbeddable},
      {u"Embed Test EditableNoSubset", kFactEmbeddable},
      {u"Embed Test Restricted", kFactLicence},
      {u"Embed Test Bitmap", kFactRestricted},
      // Bitmap embedding only, whatever the other permission bits allow.
      {u"Embed Test BitmapPreview", kFactRestricted},
      {u"Embed Test Symbol", kFactEmbeddable | kFactSymbolic},
      {u"Embed Test Thai", kFactEmbeddable},
      {u"Embed Metrics", kFactNoOutline},
      {u"Embed Standard", kFactStandardName},
      {u"DejaVu Sans", kFactEmbeddable},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.face));
    // No row expects -1, so a call that returns 0 without writing the facts still fails the
    // comparison.
    int32_t facts = -1;
    ASSERT_EQ(pdf->getEmbeddingFlags(c.face, 0, 400, 0, &facts), 0);
    EXPECT_EQ(facts, c.facts);
  }
  // With the standard names treated like other fonts the metrics file is just a font without
  // its program.
  pdf->embed.embedStandardFonts = true;
  int32_t facts = -1;
  // The loop got kFactStandardName for this same face from this same handle, so the changed option
  // has to reach a second call as well.
  ASSERT_EQ(pdf->getEmbeddingFlags(u"Embed Standard", 0, 400, 0, &facts), 0);
  EXPECT_EQ(facts, kFactNoOutline);
}

// The first decision for a face on a fresh document: options, request type and the mode.
TEST_F(Embedding, ModeOfTheFirstDecision) {
  // One row is one fresh document. In rows with an error the mode column is 0 and is not compared.
  struct Case {
    const char16_t* face;
    int32_t embedMode;
    bool errorIfNot;
    bool symbolicAsTrueType;
    int32_t requestType;
    int32_t mode;   // or the error when error is set
    int32_t error;
  };
  // In mode 0 an installable face gives 1, or 2 when the request type is 1; in mode 1 it gives 2.
  // The Thai face gives 2 even in mode 0. The symbol face gives 6 there, but 2 once
  // symbolicAsTrueType or mode 1 is set. The restricted face gives 3 in mode 0, and in mode 1
  // either 3 or error 3322, depending on errorIfNot. The standard name gives 4 in mode 1 without
  // an error.
  const Case kCases[] = {
      {u"Embed Test Installable", 0, true, false, 0, 1, 0},
      {u"Embed Test Installable", 0, true, false, 1, 2, 0},
      {u"Embed Test Installable", 0, true, false, 2, 1, 0},
      {u"Embed Test Installable", 1, true, false, 0, 2, 0},
      {u"Embed Test Installable", 1, true, false, 3, 2, 0},
      {u"Embed Test Editable", 0, true, false, 0, 1, 0},
      {u"Embed Test Preview", 1, true, false, 0, 2, 0},
      {u"Embed Test NoSubset", 1, true, false, 0, 2, 0},
      {u"Embed Test Thai", 0, true, false, 0, 2, 0},
      {u"Embed Test Symbol", 0, true, false, 0, 6, 0},
      {u"Embed Test Symbol", 0, true, true, 0, 2, 0},
      {u"Embed Test Symbol", 1, true, false, 0, 2, 0},
      {u"Embed Test Restricted", 0, true, false, 0, 3, 0},
      {u"Embed Test Restricted", 1, false, false, 0, 3, 0},
      {u"Embed Test Restricted", 1, true, false, 0, 0, 3322},
      {u"Embed Test Bitmap", 0, true, false, 0, 11, 0},
      {u"Embed Test Bitmap", 1, true, false, 0, 0, 3323},
      {u"Embed Test BitmapPreview", 0, true, false, 0, 11, 0},
      {u"Embed Test BitmapPreview", 1, true, false, 0, 0, 3323},
      {u"Embed Metrics", 0, true, false, 0, 4, 0},
      {u"Embed Metrics", 1, true, false, 0, 0, 3323},
      {u"Embed Standard", 1, true, false, 0, 4, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.face) + " mode " + std::to_string(c.embedMode) + " type " +
                 std::to_string(c.requestType));
    // A new handle per row is essential: on a shared one a face seen before would have its
    // remembered mode adjusted and not be decided afresh.
    C_Pdf* p = NewHandle();
    PL_EmbedOptionTD o = Options(c.embedMode);
    o.errorIfNotEmbeddable = c.errorIfNot;
    o.symbolicAsTrueType = c.symbolicAsTrueType;
    ASSERT_EQ(pl_PutEmbOpt(p, &o), 0);
    int32_t mode = -1;
    const int32_t e = p->getEmbeddingMode(c.face, 0, 400, 0, c.requestType, &mode);
    EXPECT_EQ(e, c.error);
    if (c.error == 0) {
      EXPECT_EQ(mode, c.mode);
    } else {
      // The code is both returned and left on the handle.
      EXPECT_EQ(p->errorCode, c.error);
      // A failing decision is not remembered.
      EXPECT_TRUE(p->embeddingSets().embedded.empty());
      EXPECT_TRUE(p->embeddingSets().notEmbedded.empty());
    }
    pl_Finish(&p);
  }
}

// Mode 1 with the error option makes all three faces fail, each with its own text. The number in
// brackets is 2 for a face decided on the spot; the listed-family test below gets 1 for the same
// licence message.
TEST_F(Embedding, ErrorMessagesNameTheFamily) {
  struct Case {
    const char16_t* face;
    const char* message;
  };
  const Case kCases[] = {
      {u"Embed Test Restricted",
       "Font embedding fails because of license restriction (2)\nFont name is : Embed Test "
       "Restricted"},
      {u"Embed Test Bitmap", "Unsupported Font Embedding Error (2)\nFont name is : Embed Test Bitmap"},
      {u"Embed Metrics", "No Outline Font Embedding Error (2)\nFont name is : Embed Metrics"},
  };
  for (const Case& c : kCases) {
    C_Pdf* p = NewHandle();
    PL_EmbedOptionTD o = Options(1);
    ASSERT_EQ(pl_PutEmbOpt(p, &o), 0);
    int32_t mode = 0;
    EXPECT_NE(p->getEmbeddingModeForName(c.face, 400, 0, &mode, false, 0), 0);
    // The message belongs to the handle, so it is compared before pl_Finish.
    EXPECT_EQ(Utf8(p->errorMessage), c.message);
    pl_Finish(&p);
  }
}

// The remembered mode of a face changes with each later request type.
TEST_F(Embedding, LaterRequestsAdjustTheRememberedMode) {
  // The order of the steps matters: each one starts from the mode the earlier steps left for that
  // face.
  struct Step {
    const char16_t* face;
    int32_t requestType;
    int32_t mode;
  };
  // The installable face goes 1, then 2 by type 1, stays 2 for type 0, then 6 by type 2, 7 by type
  // 3 and 10 by type 4; the last type 0 takes it from 10 back to 1. The restricted face starts at
  // 3, moves to 6 by type 2 and stays there for types 3 and 0.
  const Step kSteps[] = {
      {u"Embed Test Installable", 0, 1}, {u"Embed Test Installable", 1, 2},
      {u"Embed Test Installable", 0, 2}, {u"Embed Test Installable", 2, 6},
      {u"Embed Test Installable", 0, 6}, {u"Embed Test Installable", 3, 7},
      {u"Embed Test Installable", 4, 10}, {u"Embed Test Installable", 0, 1},
      {u"Embed Test Restricted", 0, 3},  {u"Embed Test Restricted", 0, 3},
      {u"Embed Test Restricted", 2, 6},  {u"Embed Test Restricted", 3, 6},
      {u"Embed Test Restricted", 0, 6},  {u"Embed Test Bitmap", 4, 11},
      {u"Embed Metrics", 1, 4},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(Utf8(s.face) + " type " + std::to_string(s.requestType));
    int32_t mode = -1;
    // Uses the fixture's one handle for all steps, which is what lets the sets carry the mode
    // along.
    ASSERT_EQ(pdf->getEmbeddingMode(s.face, 0, 400, 0, s.requestType, &mode), 0);
    EXPECT_EQ(mode, s.mode);
  }
  // One entry per face; the usage is part of the face's identity.
  EXPECT_EQ(pdf->embeddingSets().embedded.size(), 1u);
  // The restricted, bitmap and metrics faces, one entry each in spite of repeated requests.
  EXPECT_EQ(pdf->embeddingSets().notEmbedded.size(), 3u);
  int32_t mode = -1;
  // The same name with usage 2 finds no entry, so it is decided anew and gets 1, and the embedded
  // set grows from one entry to two.
  ASSERT_EQ(pdf->getEmbeddingMode(u"Embed Test Installable", 0, 400, 2, 0, &mode), 0);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(pdf->embeddingSets().embedded.size(), 2u);
  // The flag of the name form gives a 2 back as 1.
  ASSERT_EQ(pdf->getEmbeddingMode(u"Embed Test Editable", 0, 400, 0, 1, &mode), 0);
  // The type 1 request just above left 2 for this face. With the flag false the name form hands
  // that 2 back; with it true the result is 1.
  ASSERT_EQ(pdf->getEmbeddingModeForName(u"Embed Test Editable", 400, 0, &mode, false, 0), 0);
  EXPECT_EQ(mode, 2);
  ASSERT_EQ(pdf->getEmbeddingModeForName(u"Embed Test Editable", 400, 0, &mode, true, 0), 0);
  EXPECT_EQ(mode, 1);
}

// A direct request for a missing family is an error, unlike a missing family in the list of the
// options, which the next test shows is passed over.
TEST_F(Embedding, FaceThatCannotBeOpenedIsAnError) {
  int32_t mode = -1;
  EXPECT_EQ(pdf->getEmbeddingMode(u"No Such Family At All", 0, 400, 0, 0, &mode), 1001);
  EXPECT_EQ(pdf->errorCode, 1001);
}

TEST_F(Embedding, ListedFamiliesAreDecidedAtInitFonts) {
  // The list is one flat block of fixed slots, each PL_EMBED_NAME_UNITS units long. Zero filling
  // ends a name that is shorter than its slot.
  std::vector<char16_t> names(4 * PL_EMBED_NAME_UNITS, 0);
  const std::u16string listed[] = {u"Embed Test Duo", u"No Such Family At All",
                                   u"Embed Test Restricted", u"Embed Test Bitmap"};
  // Name i starts at i * PL_EMBED_NAME_UNITS. The copy checks no bounds, so a name must fit its
  // slot with room for a zero.
  for (size_t i = 0; i < 4; ++i)
    std::copy(listed[i].begin(), listed[i].end(), names.begin() + i * PL_EMBED_NAME_UNITS);
  PL_EmbedOptionTD o = Options(0);
  o.fontCount = 4;
  o.fontNames = names.data();
  ASSERT_EQ(pl_PutEmbOpt(pdf, &o), 0);
  // The names are only stored at this point, the missing family included; faces are looked up in
  // pl_InitFonts.
  ASSERT_EQ(pdf->embed.families.size(), 4u);
  ASSERT_EQ(pl_InitFonts(pdf), 0);
  EmbeddingSets& sets = pdf->embeddingSets();
  // Both faces of the family; the missing family adds nothing and is no error.
  ASSERT_EQ(sets.embedded.size(), 2u);
  // Being listed gives 2 in mode 0, where the installable face of the earlier table, unlisted,
  // gets 1.
  for (const auto& [id, entry] : sets.embedded) EXPECT_EQ(entry.mode, 2) << Utf8(id.name);
  ASSERT_EQ(sets.notEmbedded.size(), 2u);
  // The listed mark on a refused face is what later requests depend on: it separates a face the
  // caller asked to embed from one that mode 0 simply leaves out.
  for (const auto& [id, entry] : sets.notEmbedded) EXPECT_TRUE(entry.listed) << Utf8(id.name);
  // Two refused faces and a missing one leave no error behind at this stage.
  EXPECT_EQ(pdf->errorCode, 0);

  int32_t mode = -1;
  ASSERT_EQ(pdf->getEmbeddingModeForName(u"Embed Test Duo", 400, 0x2, &mode, false, 0), 0);
  EXPECT_EQ(mode, 2);
  // Unlisted, this face gives mode 3 in mode 0. Listed and with the error option on, the request
  // itself fails.
  EXPECT_EQ(pdf->getEmbeddingModeForName(u"Embed Test Restricted", 400, 0, &mode, false, 0),
            3322);
  EXPECT_EQ(Utf8(pdf->errorMessage),
            "Font embedding fails because of license restriction (1)\nFont name is : Embed Test "
            "Restricted");
  EXPECT_EQ(pdf->getEmbeddingModeForName(u"Embed Test Bitmap", 400, 0, &mode, false, 0), 3323);
  // Without the error option a listed face that may not be embedded just is not.
  pdf->embed.errorIfNotEmbeddable = false;
  // The option is read at the time of the request, so clearing it changes the answer for an entry
  // that already exists.
  ASSERT_EQ(pdf->getEmbeddingModeForName(u"Embed Test Restricted", 400, 0, &mode, false, 0), 0);
  EXPECT_EQ(mode, 3);

  // A second call of the options appends its names; mode 1 reads no list and registers nothing.
  ASSERT_EQ(pl_PutEmbOpt(pdf, &o), 0);
  // 4 names and the same 4 again make 8: duplicates are kept.
  EXPECT_EQ(pdf->embed.families.size(), 8u);
  // Needs a handle of its own, as the list of pdf is already filled.
  C_Pdf* all = NewHandle();
  PL_EmbedOptionTD every = Options(1);
  every.fontCount = 4;
  every.fontNames = names.data();
  ASSERT_EQ(pl_PutEmbOpt(all, &every), 0);
  EXPECT_TRUE(all->embed.families.empty());
  ASSERT_EQ(pl_InitFonts(all), 0);
  EXPECT_TRUE(all->embeddingSets().embedded.empty());
  pl_Finish(&all);
}

// The first three checks read the defaults of a handle that has been given no options.
TEST_F(Embedding, OptionsAreCheckedAndCopied) {
  EXPECT_EQ(pdf->embed.subsetThreshold, 100);
  EXPECT_TRUE(pdf->embed.errorIfNotEmbeddable);
  EXPECT_TRUE(pdf->embed.selectOption);
  EXPECT_EQ(pl_PutEmbOpt(pdf, nullptr), 3324);
  EXPECT_EQ(Utf8(pdf->errorMessage), "Empty Pointer Error (28)");
  PL_EmbedOptionTD o = Options(0);
  o.fontCount = 2;  // names missing
  // A count of 2 with a null name pointer gives the same error as null options. The count goes
  // back to 0 below so that the later calls are accepted.
  EXPECT_EQ(pl_PutEmbOpt(pdf, &o), 3324);
  o.fontCount = 0;
  o.subsetThreshold = 150;
  o.errorIfNotEmbeddable = 0;
  o.singleByteCodes = 1;
  ASSERT_EQ(pl_PutEmbOpt(pdf, &o), 0);
  EXPECT_EQ(pdf->embed.subsetThreshold, 100);  // not given
  EXPECT_FALSE(pdf->embed.errorIfNotEmbeddable);
  EXPECT_TRUE(pdf->embed.singleByteCodes);
  o.thresholdGiven = 1;
  ASSERT_EQ(pl_PutEmbOpt(pdf, &o), 0);
  EXPECT_EQ(pdf->embed.subsetThreshold, 100);  // clamped
  // The default and the clamped value are both 100, so this 40 is the check that shows a given
  // threshold is really taken over.
  o.subsetThreshold = 40;
  ASSERT_EQ(pl_PutEmbOpt(pdf, &o), 0);
  EXPECT_EQ(pdf->embed.subsetThreshold, 40);
}

// The adjustment of a remembered mode by request type, for each set.
TEST(EmbeddingEntries, AdjustmentTable) {
  struct Case {
    bool embedSet;
    int32_t cached, requestType, mode;
  };
  // In the embedded set types 1 to 4 turn a 1 into 2, 6, 7 and 10, while type 0 keeps 1, 2 and 6
  // and takes 7, 9 and 10 back to 1. In the other set 3 and 11 become 6 for types 1 and 2 and 7
  // for types 3 and 4, while 4, 6 and 9 stay as they are.
  const Case kCases[] = {
      {true, 1, 1, 2},   {true, 1, 2, 6},   {true, 1, 3, 7},  {true, 1, 4, 10},
      {true, 1, 0, 1},   {true, 2, 0, 2},   {true, 6, 0, 6},  {true, 9, 0, 1},
      {true, 10, 0, 1},  {true, 7, 0, 1},   {false, 3, 1, 6}, {false, 11, 2, 6},
      {false, 3, 3, 7},  {false, 11, 4, 7}, {false, 3, 0, 3}, {false, 4, 1, 4},
      {false, 9, 3, 9},  {false, 6, 4, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.cached) + " type " + std::to_string(c.requestType));
    // The lookup writes the adjusted mode back, so a set is used for one row only.
    EmbeddingSet set;
    FontIdentity id;
    id.fileType = kFontFileTrueType;
    id.name = u"Face";
    // The 5 stands for any facts value; it has to come out of the lookup unchanged.
    set[id] = EmbeddingEntry{c.cached, 5, true};
    EmbeddingEntry out;
    ASSERT_TRUE(pdfw_findEmbeddingEntry(set, c.embedSet, id, c.requestType, &out));
    EXPECT_EQ(out.mode, c.mode);
    EXPECT_EQ(set[id].mode, c.mode);  // kept
    EXPECT_EQ(out.facts, 5);
    // Changing the usage alone makes a different identity, so the lookup reports a miss.
    id.usage = 1;
    EXPECT_FALSE(pdfw_findEmbeddingEntry(set, c.embedSet, id, c.requestType, &out));
  }
}

}  // namespace
