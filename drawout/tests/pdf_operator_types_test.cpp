// The page player's operator family: the fixed type identities and the kind relation that
// the replay loop and the queries rely on.
#include <gtest/gtest.h>

#include <type_traits>

#include "drawout/pdf_interact_obj.h"
#include "drawout/pdf_renderer.h"
#include "pdf_image.h"
#include "pdf_operators.h"
#include "pdf_pattern.h"
#include "pdf_shading.h"
#include "pdf_text.h"

namespace pdf_operator_types_test {

using namespace QelRender_PDF;

// Two checks guard the run-time type tags of the operator classes. The first compares each class's
// static id with a literal; the second builds a clip, an end of form and a save and asks isA()
// with ids fetched from the classes. Since the second uses no literals, a changed id that stays
// distinct shows up in the first alone.
TEST(PdfOperatorTypes, IdentitiesAreTheFixedOnes) {
  const struct {
    // A class is covered once it has a row here; id is its present answer, expected the value it
    // has to keep.
    unsigned int id, expected;
    const char* name;
  } cases[] = {
      {PdfRenderOperator::getStaticTypeID(), 0x9309FEFAu, "PdfRenderOperator"},
      {PdfDataOperator::getStaticTypeID(), 0xDBADB423u, "PdfDataOperator"},
      {PdfRenderSave::getStaticTypeID(), 0xBA03F214u, "PdfRenderSave"},
      {PdfRenderRestore::getStaticTypeID(), 0xFB9C6788u, "PdfRenderRestore"},
      {PdfRenderEndForm::getStaticTypeID(), 0x3130B644u, "PdfRenderEndForm"},
      {PdfRenderMatrix::getStaticTypeID(), 0x87C3CF0Au, "PdfRenderMatrix"},
      {PdfRenderStartMarkedContent::getStaticTypeID(), 0x60AF517Cu, "PdfRenderStartMarkedContent"},
      {PdfRenderEndMarkedContent::getStaticTypeID(), 0xED363463u, "PdfRenderEndMarkedContent"},
      {PdfRenderShading::getStaticTypeID(), 0x8A2782B6u, "PdfRenderShading"},
      {PdfRenderStartForm::getStaticTypeID(), 0xB74B6D61u, "PdfRenderStartForm"},
      {PdfRenderPath::getStaticTypeID(), 0x1A87CFCAu, "PdfRenderPath"},
      {PdfRenderClip::getStaticTypeID(), 0x42F1037Bu, "PdfRenderClip"},
      {PdfRenderPainting::getStaticTypeID(), 0x0631C0ABu, "PdfRenderPainting"},
      {PdfRenderImage::getStaticTypeID(), 0xE7E99367u, "PdfRenderImage"},
      {PdfRenderText::getStaticTypeID(), 0xDD047F4Au, "PdfRenderText"},
      {PdfPattern::getStaticTypeID(), 0x03D3276Fu, "PdfPattern"},
      {PdfTilingPattern::getStaticTypeID(), 0xDEFB0AECu, "PdfTilingPattern"},
      {PdfShadingPattern::getStaticTypeID(), 0x40C7D8C6u, "PdfShadingPattern"},
      {PdfShading::getStaticTypeID(), 0x7D5325BAu, "PdfShading"},
      {PdfSoftMask::getStaticTypeID(), 0x895DF4CFu, "PdfSoftMask"},
      {PdfType3Char::getStaticTypeID(), 0x1D21E724u, "PdfType3Char"},
      {PageManager::getStaticTypeID(), 0x8DCB4BFAu, "PageManager"},
      {PdfInteractObj::getStaticTypeID(), 0x7E343F3Cu, "PdfInteractObj"},
      {PdfRenderer::getStaticTypeID(), 0x48E43E06u, "PdfRenderer"},
  };
  // EXPECT lets the loop go on, so one run reports every mismatch. The name is needed because
  // gtest prints the ids in decimal: 0x0631C0AB appears as 103923883.
  for (const auto& c : cases) EXPECT_EQ(c.id, c.expected) << c.name;
}

// Paths, images and text runs are data operators; an end of form is a restore; the other kinds
// are neither.
TEST(PdfOperatorTypes, KindsAnswerIsAForTheirBases) {
  // Inheritance is checked at compile time here, without calling isA(); the run-time answers are
  // checked below.
  static_assert(std::is_base_of_v<PdfDataOperator, PdfRenderPath>);
  static_assert(std::is_base_of_v<PdfDataOperator, PdfRenderImage>);
  static_assert(std::is_base_of_v<PdfDataOperator, PdfRenderText>);
  const unsigned int data = PdfDataOperator::getStaticTypeID(), op = PdfRenderOperator::getStaticTypeID();
  QXPtr<PdfRenderClip> clip = new PdfRenderClip;
  // A clip must answer for several levels: path, data operator and the root, so matching its own
  // id alone would fail.
  EXPECT_TRUE(clip->isA(data));
  EXPECT_TRUE(clip->isA(PdfRenderPath::getStaticTypeID()));
  EXPECT_TRUE(clip->isA(op));
  // Sharing the root is not enough, which catches an isA() that says yes too readily.
  EXPECT_FALSE(clip->isA(PdfRenderPainting::getStaticTypeID()));
  EXPECT_EQ(clip->getTypeName(), u"PdfRenderClip");
  QXPtr<PdfRenderEndForm> end = new PdfRenderEndForm(3);
  // Code that tells the two apart must test for PdfRenderEndForm before PdfRenderRestore, as an
  // end of form matches both.
  EXPECT_TRUE(end->isA(PdfRenderRestore::getStaticTypeID()));
  EXPECT_TRUE(end->isA(op));
  EXPECT_FALSE(end->isA(data));
  QXPtr<PdfRenderSave> save = new PdfRenderSave;
  EXPECT_FALSE(save->isA(data));
  EXPECT_FALSE(save->isA(PdfRenderRestore::getStaticTypeID()));
}

}  // namespace pdf_operator_types_test
