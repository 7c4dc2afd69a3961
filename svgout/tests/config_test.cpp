/*
 * Checks SVGConfig on its own, without drawing anything: how setters normalise their input, how
 * errors queue up, which images are embedded or copied, and how output files come into being. The
 * file tests work in a TempFolder and judge the result by what is on disk afterwards. Several
 * tests reuse one config for a series of settings, so they also show that a later call replaces
 * what an earlier one left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "corelib/qxvalue.h"
#include "layengine/ql_graphic_image.h"
#include "svgout/svg_config.h"
#include "temp_folder.h"

namespace config_test {

using namespace SVGCreatorNS;
namespace fs = std::filesystem;

TEST(SVGConfig, SettersClampAndNormalise) {
  SVGConfig c;
  struct Clamp {
    int given, stored;
  };
  // Values on both sides of the range and one inside it: quality is held to 1 to 100, and 55
  // passes unchanged.
  for (Clamp q : {Clamp{0, 1}, Clamp{-3, 1}, Clamp{150, 100}, Clamp{55, 55}}) {
    c.setJPEGQuality(q.given);
    EXPECT_EQ(c.getJPEGQuality(), q.stored);
  }
  for (Clamp q : {Clamp{20, 70}, Clamp{600, 500}, Clamp{300, 300}}) {
    c.setRasterizeResolution(q.given);
    EXPECT_EQ(c.getRasterizeResolution(), q.stored);
  }
  // Here a value below the range does not go to the nearest bound: 0 and -1 both select 5000
  // pages.
  for (Clamp q : {Clamp{0, 5000}, Clamp{-1, 5000}, Clamp{12, 12}}) {
    c.setSingleFileMaxPages(q.given);
    EXPECT_EQ(c.getSingleFileMaxPages(), q.stored);
  }
  c.setFormat(u"");
  EXPECT_EQ(c.getFormat(), u"1");
  c.setImageDownsamplingMethod(7);
  EXPECT_EQ(c.getImageDownsamplingMethod(), 1);
  c.setImageDownsamplingMethod(2);
  EXPECT_EQ(c.getGsDownsamplingMethod(), 3);
  // Conversion names are case-sensitive, so "JPG" counts as unknown and falls back to CONV_AUTO.
  c.setImageConversion(QXName("JPG"));
  EXPECT_EQ(c.getImageConvMode(), SVGConfig::CONV_AUTO);
  c.setImageConversion(QXName("jpg"));
  EXPECT_EQ(c.getImageConvMode(), SVGConfig::CONV_JPEG);
  c.setImageDownsamplingDPI(-5);
  // A negative resolution is stored as 0, and 0 reads as not set.
  EXPECT_EQ(c.getImageDownsamplingDPI(), 0);
  EXPECT_FALSE(c.hasImageDownsamplingDPI());
}

TEST(SVGConfig, DefaultsAndAdjustment) {
  SVGConfig c;
  EXPECT_EQ(c.getSVGVersion(), u"1.1");
  EXPECT_TRUE(c.isStreamOut());
  EXPECT_EQ(c.getImageCopyPath(), u"./");
  EXPECT_TRUE(c.getComment().isBogus());
  EXPECT_EQ(c.getImageProcType(), SVGConfig::IMG_EMBED_ALL);
  c.setSinglefileMaxHeight(QXValue());
  EXPECT_EQ(c.getSinglefileMaxHeight(), 0);
  // The height stays 0 until adjustConfig() runs, which then puts 32768 in its place. The same
  // call brings 50000pt down to 32768 for the basic type, so limits hold only after adjusting.
  c.adjustConfig();
  EXPECT_EQ(c.getSinglefileMaxHeight(), 32768);
  c.setSinglefileMaxHeight(QXCommonNS::QXParser::parse(u"50000pt"));
  c.setSVGType(SVGConfig::SVG_BASIC);
  c.adjustConfig();
  EXPECT_EQ(c.getSinglefileMaxHeight(), 32768);
  c.setDmX(true, u"maxsize=12");
  c.adjustConfig();
  EXPECT_EQ(c.getImageConvMode(), SVGConfig::CONV_JPEG_ALL);
}

TEST(SVGConfig, EmbedFontList) {
  SVGConfig c;
  EXPECT_FALSE(c.isEmbedFontRequired());
  // Spaces around a name are trimmed but those inside it count, and a name must match as a whole:
  // "DejaVu" does not find "DejaVu Sans".
  c.setEmbedFonts(u"  IPAGothic , DejaVu Sans,");
  EXPECT_TRUE(c.isEmbedFont(u"IPAGothic"));
  EXPECT_TRUE(c.isEmbedFont(u"DejaVu Sans"));
  EXPECT_FALSE(c.isEmbedFont(u"DejaVu"));
  EXPECT_TRUE(c.isEmbedFontRequired());
  c.setEmbedFonts(u"  ");
  EXPECT_FALSE(c.isEmbedFontRequired());
}

TEST(SVGConfig, DmXParametersMatchWholeKeys) {
  SVGConfig c;
  // A plain substring search for maxsize would hit xmaxsize first and return 9 instead of 40.
  c.setDmX(true, u"xmaxsize=9,maxsize=40,errorsvg=/x/err.svg");
  EXPECT_EQ(c.getMaxFileSize(), 40);
  EXPECT_EQ(c.getMaxFileSizeErrorSvg(), u"/x/err.svg");
  c.setDmX(true, u"xmaxsize=9");
  EXPECT_EQ(c.getMaxFileSize(), 0);
  // With the option off the parameters do not count, even though maxsize is given.
  c.setDmX(false, u"maxsize=40");
  EXPECT_EQ(c.getMaxFileSize(), 0);
}

TEST(SVGConfig, ErrorsComeBackLastFirst) {
  SVGConfig c;
  EXPECT_FALSE(c.popError().isError());
  c.pushError(QXError(1, u"one"));
  c.pushError(QXError(2, u"two"));
  EXPECT_EQ(c.popError().getErrorCode(), 2);
  EXPECT_EQ(c.popError().getErrorCode(), 1);
  EXPECT_FALSE(c.hasError());
}

using svgscene::TempFolder;

void writeFile(const std::string& path, size_t bytes, char fill) {
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before a
  // size is read.
  std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
}

TEST(SVGConfig, OversizedOutputGivesWayToTheReplacement) {
  TempFolder dir;
  SVGConfig c;
  c.setDmX(true, u"maxsize=1");
  // page.svg has not been written yet, so there is no size to check, and that is reported under
  // its own code.
  c.checkMaxFileSize(UnicodeString::fromUTF8(dir.file("page.svg")), 3);
  ASSERT_TRUE(c.hasError());
  EXPECT_EQ(c.popError().getErrorCode(), 16935);

  // The three sizes differ so that the final size tells which file is in place: with maxsize=1,
  // 1000 bytes pass and 2000 do not, and 10 can only come from err.svg.
  writeFile(dir.file("err.svg"), 10, 'e');
  writeFile(dir.file("page.svg"), 2000, 'p');
  writeFile(dir.file("small.svg"), 1000, 's');
  c.setDmX(true, UnicodeString::fromUTF8("maxsize=1,errorsvg=" + dir.file("err.svg")));
  c.checkMaxFileSize(UnicodeString::fromUTF8(dir.file("small.svg")), 2);
  EXPECT_FALSE(c.hasError());
  c.checkMaxFileSize(UnicodeString::fromUTF8(dir.file("page.svg")), 3);
  ASSERT_TRUE(c.hasError());
  const QXError e = c.popError();
  EXPECT_EQ(e.getErrorCode(), 17320);
  EXPECT_EQ(e.getRawMessage(),
            u"The size of the output file exceeded the limitation of a specified maximum. (page no = 3)");
  EXPECT_EQ(fs::file_size(dir.file("page.svg")), 10u);
}

TEST(SVGConfig, StreamsAndCreatedFiles) {
  TempFolder dir;
  SVGConfig c;
  const UnicodeString a = UnicodeString::fromUTF8(dir.file("a.svg"));
  std::ostream* out = c.createOStream(a);
  ASSERT_NE(out, nullptr);
  *out << "<svg/>";
  EXPECT_TRUE(c.isCreatedOStream(a));
  // Releasing closes the stream, which puts the six characters of "<svg/>" on disk and takes the
  // name off the list of open streams.
  c.releaseOStream();
  EXPECT_FALSE(c.isCreatedOStream(a));
  EXPECT_EQ(fs::file_size(dir.file("a.svg")), 6u);
  // Missing folders are not created; the caller gets a null pointer and has to test for it.
  EXPECT_EQ(c.createOStream(UnicodeString::fromUTF8(dir.file("missing/a.svg"))), nullptr);

  c.setStreamOut(false);
  c.entryCreatedFile(a);
  c.deleteEntryeFiles();
  EXPECT_FALSE(fs::exists(dir.file("a.svg")));
}

// A stream's file appears whole when committed or released in good state; an abandoned stream,
// a failed one and one never released leave the older file and no temporary.
TEST(SVGConfig, StreamsReplaceTheirFilesWholeOrNotAtAll) {
  TempFolder dir;
  const UnicodeString a = UnicodeString::fromUTF8(dir.file("a.svg"));
  auto older = [&] { std::ofstream(dir.file("a.svg"), std::ios::binary) << "older"; };
  auto contents = [&] {
    std::ifstream in(dir.file("a.svg"), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // Counting the folder's entries reveals a leftover temporary file that the contents of a.svg
  // alone would not show.
  auto entries = [&] { return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()); };
  older();
  {
    SVGConfig c;
    std::ostream* out = c.createOStream(a);
    *out << "<svg/>";
    EXPECT_EQ(contents(), "older");  // nothing in place before the commit
    EXPECT_TRUE(c.commitOStream(out));
    EXPECT_EQ(contents(), "<svg/>");
    // Releasing after a commit must not put the older file back or write the new one a second
    // time.
    c.releaseOStream();
    EXPECT_EQ(contents(), "<svg/>");
  }
  const struct {
    const char* how;
    std::function<void(SVGConfig&, std::ostream*)> end;
  } drops[] = {
      {"abandoned", [](SVGConfig& c, std::ostream* out) { c.abandonOStream(out), c.releaseOStream(); }},
      {"failed", [](SVGConfig& c, std::ostream* out) { out->setstate(std::ios::badbit), c.releaseOStream(out); }},
      {"never released", [](SVGConfig&, std::ostream*) {}},
  };
  for (const auto& d : drops) {
    SCOPED_TRACE(d.how);
    older();
    {
      // The config lives in an inner scope, so its destructor has run before the file is read. The
      // "never released" case depends on that.
      SVGConfig c;
      std::ostream* out = c.createOStream(a);
      *out << "<svg/>";
      d.end(c, out);
    }
    EXPECT_EQ(contents(), "older");
    EXPECT_EQ(entries(), 1);
  }
}

TEST(SVGConfig, ImageDecisionsByProcessingType) {
  using QelGraphic::QLGraphicImage;
  QXCommonNS::QXPtr<QLGraphicImage> named(new QLGraphicImage({}, u"/img/a.png", QelGraphic::GRAPHIC_PNG));
  QXCommonNS::QXPtr<QLGraphicImage> anonymous(new QLGraphicImage({}, u"", QelGraphic::GRAPHIC_PNG));
  QXCommonNS::QXPtr<QLGraphicImage> tiff(new QLGraphicImage({}, u"/img/a.tif", QelGraphic::GRAPHIC_TIFF));
  struct Case {
    const char* type;
    bool embedNamed, embedAnonymous, embedTiff, copyNamed, copyAnonymous;
  };
  // Under "link" the TIFF is embedded although it has a path, unlike the PNG; "copy" embeds just
  // the anonymous image and copies the named one. An unknown type behaves like embed-all.
  const Case cases[] = {{"embed-all", true, true, true, false, false},
                        {"link", false, true, true, false, false},
                        {"copy-all", false, false, false, true, true},
                        {"copy", false, true, false, true, false},
                        {"other", true, true, true, false, false}};
  SVGConfig c;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    c.setImageProcessingType(QXName(k.type));
    EXPECT_EQ(c.isEmbedImage(named), k.embedNamed);
    EXPECT_EQ(c.isEmbedImage(anonymous), k.embedAnonymous);
    EXPECT_EQ(c.isEmbedImage(tiff), k.embedTiff);
    EXPECT_EQ(c.isCopyImage(named), k.copyNamed);
    EXPECT_EQ(c.isCopyImage(anonymous), k.copyAnonymous);
  }
}

}  // namespace config_test
