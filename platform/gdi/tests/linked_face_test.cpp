// Characters the selected face lacks: drawn and measured with the face the system
// links for them (fontconfig's choice, asked with fc-match), else the face's own
// missing glyph.
#include <gtest/gtest.h>

#include <cairo.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_print.h"
#include "gdi/gdi_text.h"
#include "glyphsvc/font_info.h"
#include "white_surface.h"
#include "fptest/linked_face.h"
#include "fptest/run_command.h"
#include "win32/winspool.h"

namespace linked_face_test {

namespace {

// The family fontconfig offers a face of the family for a character.
std::u16string linkedFamily(const char* family, unsigned c) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(fptest::LinkedFace(family, c, "family[0]"));
  return std::u16string(u.getBuffer(), size_t(u.length()));
}

struct Drawn : gdi_test::WhiteSurface {
  // text drawn at 48 pixels an em in the face, by ExtTextOutW or PolyTextOutW.
  Drawn(const char16_t* face, const std::u16string& text, bool poly = false) : WhiteSurface(160, 80) {
    HFONT f = CreateFontW(-48, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, 0, face);
    HGDIOBJ old = SelectObject(dc, f);
    SetTextAlign(dc, TA_BASELINE);
    SetBkMode(dc, TRANSPARENT);
    const auto* t = reinterpret_cast<LPCWSTR>(text.data());
    if (poly) {
      POLYTEXTW one{};
      one.x = 20, one.y = 60, one.n = UINT(text.size()), one.lpstr = t;
      PolyTextOutW(dc, &one, 1);
    } else {
      ExtTextOutW(dc, 20, 60, 0, nullptr, t, UINT(text.size()), nullptr);
    }
    GetTextExtentPoint32W(dc, t, int(text.size()), &extent);
    SelectObject(dc, old);
    DeleteObject(f);
  }
  int differences(Drawn& o) {
    int n = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 160; ++x) n += at(x, y) != o.at(x, y);
    return n;
  }
  SIZE extent{};
};

}  // namespace

TEST(LinkedFace, LackedCharactersAreDrawnFromTheLinkedFace) {
  struct Case {
    const char16_t* face;
    const char* fcFace;
    std::u16string text;
    unsigned code;
  } cases[] = {
      {u"IPAGothic", "IPAGothic", u"\U00020BB7", 0x20BB7},  // 𠮷, a supplementary ideograph
      {u"IPAGothic", "IPAGothic", u"\U0001F600", 0x1F600},  // an emoji
      {u"DejaVu Sans", "DejaVu Sans", u"漢", 0x6F22},        // a BMP ideograph
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const std::u16string linked = linkedFamily(c.fcFace, c.code);
    ASSERT_FALSE(linked.empty());
    ASSERT_NE(linked, std::u16string(c.face));
    Drawn through(c.face, c.text), poly(c.face, c.text, true), own(linked.c_str(), c.text);
    // No installed face has U+1E800: the face's own missing glyph.
    Drawn box(c.face, u"\U0001E800");
    EXPECT_GT(box.differences(through), 100);
    // The linked face's glyph, at the font's em, where the face's would be.
    EXPECT_EQ(through.differences(own), 0);
    EXPECT_EQ(poly.differences(own), 0);
    EXPECT_EQ(through.extent.cx, own.extent.cx);
  }
}

// The font service's answer: the first outline face in fontconfig's order that it holds
// and that has the character; none for a face that has it or a character no face has.
TEST(LinkedFace, FontServiceAnswersOncePerFaceAndCharacter) {
  using QXFontService_NS::FS_FontInfo;
  ASSERT_EQ(QXFontService_NS::FontServiceOpen(nullptr), QXFontService_NS::FS_NO_ERROR);
  FS_FontInfo ipa, linked, again;
  ASSERT_TRUE(ipa.createFont(u"IPAGothic", 400, false));
  EXPECT_FALSE(ipa.getFallbackFont(u'漢', linked));
  EXPECT_FALSE(ipa.getFallbackFont(0x1E800, linked));
  // A private-use code point means what its own face makes it mean: never linked, though
  // fontconfig has a face for U+F000.
  ASSERT_FALSE(fptest::LinkedFace("IPAGothic", 0xF000, "family[0]").empty());
  EXPECT_FALSE(ipa.getFallbackFont(0xF000, linked));
  ASSERT_TRUE(ipa.getFallbackFont(0x20BB7, linked));
  const std::u16string family = linkedFamily("IPAGothic", 0x20BB7);
  EXPECT_EQ(linked.getFamilyName(1033), icu::UnicodeString(family.data(), int32_t(family.size())));
  EXPECT_NE(linked.getGlyphID(0x20BB7, false), 0xFFFF);
  ASSERT_TRUE(ipa.getFallbackFont(0x20BB7, again));
  EXPECT_EQ(again.getFontObject(), linked.getFontObject());
  EXPECT_EQ(again.getFaceIndex(), linked.getFaceIndex());
}

namespace {
struct OneQueue : fpwin32::PrinterSource {
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination d;
    d.name = u"Test Queue";
    return {d};
  }
};
}  // namespace

// Printed, the linked face is one of the output's fonts and the text reads back whole.
// (A CID-keyed CFF face, as Noto Sans CJK for 𠮷, is left out here: cairo's PDF surface keeps
// 768 bytes of its subsetting when it finishes such a document, which the sanitizer build
// reports however the face was chosen.)
TEST(LinkedFace, PrintedTextKeepsTheLinkedFaces) {
  OneQueue queue;
  fpwin32::SetPrinterSource(&queue);
  std::string pattern = (std::filesystem::temp_directory_path() / "linked face XXXXXX").string();
  const std::string dir = ::mkdtemp(pattern.data());
  const std::string out = dir + "/out.pdf";
  const std::u16string out16 = icu::UnicodeString::fromUTF8(out).getTerminatedBuffer();
  HDC dc = CreateDCW(nullptr, u"Test Queue", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW info{sizeof(DOCINFOW), u"linked", out16.c_str(), nullptr, 0};
  ASSERT_GT(StartDoc(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  HFONT font = CreateFontW(-200, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"IPAGothic");
  HGDIOBJ old = SelectObject(dc, font);
  const std::u16string text = u"絵文字\U0001F600と野家";
  TextOutW(dc, 600, 600, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()));
  SelectObject(dc, old);
  DeleteObject(font);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0) << gdi::printError(dc);
  DeleteDC(dc);
  fpwin32::SetPrinterSource(nullptr);
  const std::string fonts = fptest::RunCommand("pdffonts '" + out + "' 2>&1").text;
  const std::string name = fptest::LinkedFace("IPAGothic", 0x1F600, "postscriptname");
  ASSERT_FALSE(name.empty());
  EXPECT_NE(fonts.find("+" + name + " "), std::string::npos) << fonts;
  const std::string read = fptest::RunCommand("pdftotext -q '" + out + "' - 2>&1").text;
  EXPECT_NE(read.find("絵文字\U0001F600と野家"), std::string::npos) << read;
  std::filesystem::remove_all(dir);
}

}  // namespace linked_face_test
