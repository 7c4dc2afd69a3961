/*
 * Checks what font classes get from FS_BaseFont: type identity, neutral answers, settings from the
 * folder, error texts, and the opening of streams and FreeType faces. PlainFont overrides little
 * more than the required operations, so its answers show the base class itself, while the
 * TrueType, OpenType and collection classes show what derived kinds change. A font is made from a
 * URI and an optional folder, and readFont then reads its tables; a single font can give its
 * FreeType face or stream without that step. File URIs are opened from disk and data URIs from
 * memory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "collection_font.h"
#include "corelib/qxmemstream.h"
#include "corelib/qxobject.h"
#include "font_base.h"
#include "font_entry.h"
#include "font_folders.h"
#include "opentype_font.h"
#include "truetype_font.h"

namespace font_base_test {

using namespace QXFontService_NS;
using QXCommonNS::QXPtr;

namespace {

// The closing slash is needed, because file names are appended directly.
const std::string kData = std::string(FORMPEN_TEST_DATA) + "/font_classes/";

// A file that cannot be opened gives an empty string, so the caller has to check for that.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size is unsigned: size - 2 would wrap round to a huge number
  // for inputs of fewer than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes form one 24-bit number, read as four groups of six bits from the top. The casts
    // to uint8_t keep bytes from 0x80 up from being sign-extended over their neighbours.
    const unsigned v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += table[(v >> s) & 63];
  }
  if (i + 1 == bytes.size()) {
    // One byte is left: its eight bits need two characters, and two signs fill up the group. For
    // example, 0x4D gives indexes 19 and 16, so the text is TQ==.
    const unsigned v = uint8_t(bytes[i]) << 16;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    // Two bytes are left: sixteen bits need three characters and one filling sign.
    const unsigned v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// The least font kind: only the operations every kind must give.
class PlainFont : public FS_BaseFont {
public:
  explicit PlainFont(const QXUri& uri) : FS_BaseFont(uri, nullptr) {}
  FS_FontFileType getFontFileType() override { return FS_FILE_AFM; }
  bool isType1Font() override { return true; }
  bool isTrueTypeFont() override { return false; }
  bool isType1OrNoCID() override { return true; }
  bool isTrueTypeOrCID() override { return false; }
  bool readFont(QXError&, std::istream*) override { return true; }
};

QXUri fileUri(const std::string& path) {
  return QXUri(UnicodeString::fromUTF8(path), QXUri::FILE_PATH);
}

TEST(FS_BaseFont, TypeIdentity) {
  QXPtr<FS_BaseFont> plain(new PlainFont(fileUri(kData + "basic.ttf")));
  QXPtr<FS_BaseFont> tt(new FS_TrueType(fileUri(kData + "basic.ttf"), nullptr));
  QXPtr<FS_BaseFont> ot(new FS_OpenType(fileUri(kData + "cff.otf"), nullptr));
  QXPtr<FS_BaseFont> ttc(new FS_TrueTypeCollection(fileUri(kData + "pair.ttc"), nullptr));

  struct Case {
    FS_BaseFont* font;
    unsigned id;
    const char16_t* name;
    // Accepted ids cover the class and its bases. FS_OpenType accepts the id of FS_TrueType but
    // not the other way round, and a collection accepts neither of them.
    std::vector<unsigned> accepts, rejects;
  };
  // These three are accepted by every kind in the table, PlainFont included.
  const unsigned base = 0x523A46D6, b1 = 0xD18D040A, b2 = 0xDF537371;
  const Case cases[] = {
      {plain.get(), base, u"FS_BaseFont", {base, b1, b2}, {0xD8D7409B, 0x0C261001}},
      {tt.get(), 0xD8D7409B, u"FS_TrueType", {0xD8D7409B, base, b1, b2}, {0x0E4266F1, 0x0C261001}},
      {ot.get(), 0x0E4266F1, u"FS_OpenType", {0x0E4266F1, 0xD8D7409B, base, b1, b2}, {0x0C261001}},
      {ttc.get(), 0x0C261001, u"FS_TrueTypeCollection", {0x0C261001, base, b1, b2},
       {0xD8D7409B, 0x0E4266F1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.font->getTypeID(), c.id);
    EXPECT_EQ(c.font->getTypeName(), UnicodeString(c.name));
    for (unsigned id : c.accepts) EXPECT_TRUE(c.font->isA(id)) << std::hex << id;
    for (unsigned id : c.rejects) EXPECT_FALSE(c.font->isA(id)) << std::hex << id;
    EXPECT_EQ(c.font->getFontFileType2(), c.font->getFontFileType());
  }
  // A counted pointer of the wrong kind stays null.
  QXPtr<FS_TrueType> notTrueType(ttc.get());
  EXPECT_TRUE(notTrueType.isNull());
  QXPtr<FS_TrueType> trueType(ot.get());
  // An OpenType font accepts the TrueType id, so this conversion keeps the pointer.
  EXPECT_FALSE(trueType.isNull());
}

// A caller may ask any font kind any question, so the base class has to answer without data: empty
// text, 0xFFFF for a glyph, null for a pointer.
TEST(FS_BaseFont, NeutralAnswers) {
  QXPtr<FS_BaseFont> f(new PlainFont(fileUri(kData + "basic.ttf")));
  QXError error;
  EXPECT_TRUE(f->loadFont(error, 0, nullptr));
  EXPECT_TRUE(f->readFontEx(error, nullptr, u"extra", 1, 2));
  EXPECT_EQ(f->getFaceCount(), 1);
  EXPECT_TRUE(f->getFamilyName(0, 0).isEmpty());
  EXPECT_EQ(f->getWeight(0), 0);
  // Not zero like the weight: 5 is the normal width on the OpenType scale.
  EXPECT_EQ(f->getWidthClass(0), 5);
  EXPECT_EQ(f->getGlyphID('A', false, 0), 0xFFFF);
  EXPECT_EQ(f->getGlyphClassDef(3, 0), GLYPH_CLASS_UNKNOWN);
  EXPECT_EQ(f->variationSequence(0x845B, 0xE0100, 0), 0xFFFF);
  EXPECT_EQ(f->getEudcGlyphID(0xE000, 0), 0xFFFF);
  EXPECT_EQ(f->getEmbedStatus(0), FS_EMBED_BITMAP_ONLY);
  // Follows from the status above, since bitmap-only embedding does not count as embeddable.
  EXPECT_FALSE(f->isEmbeddable(0));
  EXPECT_EQ(f->getEncodingScheme(0), FS_ENC_NONE);
  EXPECT_EQ(f->getPanose(0), nullptr);
  EXPECT_TRUE(f->getEudcFont(0).isEmpty());
  EXPECT_EQ(f->getEudcFont(0).face, 0);
  FS_CodePageRange cp = f->getCodePageRangeBitFields(0);
  EXPECT_EQ(cp.range1, 0u);
  EXPECT_EQ(cp.range2, 0u);
  FS_NewTextMetricEx tm;
  EXPECT_FALSE(f->getNewTextMetricEx(tm, 0));
  EXPECT_EQ(f->getFontEntry(), nullptr);  // made without a folder
  EXPECT_EQ(f->getFontStream(), nullptr);
}

TEST(FS_BaseFont, KeepsTheSettingsOfItsFileInTheFolder) {
  // The font keeps a pointer to the folder, so the folder is declared first and outlives it.
  FS_FontFolder folder(UnicodeString::fromUTF8(kData), false);
  // The entry is made as Basic.TTF and found for basic.ttf, so file names match without regard to
  // case. The font points to this same entry and not to a copy, as the address checks show.
  FS_FontEntry& entry = folder.getFontEntry(FS_FontNameKey::fromFileName(u"Basic.TTF"));
  entry.useZeroGlyphId = true;
  entry.fontSizeAdjust = 0.9f;

  QXPtr<FS_TrueType> f(new FS_TrueType(fileUri(kData + "basic.ttf"), &folder));
  EXPECT_EQ(f->getFolder(), &folder);
  EXPECT_EQ(f->getFontEntry(), &entry);
  EXPECT_TRUE(f->getSfntUseZeroGlyph());
  QXError error;
  ASSERT_TRUE(f->readFont(error, nullptr));
  FS_NewTextMetricEx tm;
  ASSERT_TRUE(f->getNewTextMetricEx(tm, 0));
  EXPECT_EQ(tm.fontEntry, &entry);

  // Another file of the folder has no record.
  QXPtr<FS_TrueType> other(new FS_TrueType(fileUri(kData + "typo.ttf"), &folder));
  // Making a font only looks for an entry. A file without one gets null, and its settings fall
  // back to their defaults.
  EXPECT_EQ(other->getFontEntry(), nullptr);
  EXPECT_FALSE(other->getSfntUseZeroGlyph());
}

// Codes without a text of their own, such as 0, 1922 and 1927, share the unknown error. A detail
// replaces the closing full stop with a colon and follows it, as in the last case.
TEST(FS_BaseFont, ErrorTexts) {
  struct Case {
    int code;
    const char16_t* detail;
    const char16_t* want;
  };
  const Case cases[] = {
      {1921, u"", u"Font read error."},
      {1922, u"", u"FontService unknown error."},
      {1923, u"", u"Glyph-list open error."},
      {1924, u"", u"Glyph-list read error."},
      {1925, u"", u"Cannot read printer font."},
      {1926, u"", u"Cannot read font information."},
      {1927, u"", u"FontService unknown error."},
      {1928, u"", u"Font file error."},
      {1929, u"", u"Font file error."},
      {1930, u"", u"Already registered font."},
      {1931, u"", u"Cannot open font."},
      {1932, u"", u"Cannot create font."},
      {1933, u"", u"Cannot read font information."},
      {0, u"", u"FontService unknown error."},
      {1928, u"'head' table not found", u"Font file error: 'head' table not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FS_BaseFont::fontErrorText(c.code, c.detail), UnicodeString(c.want)) << c.code;
  }

  const std::string path = kData + "basic.ttf";
  QXPtr<FS_BaseFont> f(new PlainFont(fileUri(path)));
  QXError error;
  f->makeFontError(error, 1928, UnicodeString());
  EXPECT_EQ(error.getErrorCode(), 1928);
  // The path of the font goes on a second line of the message, because source and line number stay
  // unset.
  EXPECT_EQ(error.getRawMessage(), UnicodeString(u"Font file error.\n") + UnicodeString::fromUTF8(path));
  EXPECT_TRUE(error.getSource().isEmpty());
  EXPECT_EQ(error.getLineNumber(), -1);
  EXPECT_EQ(error.getColumnNumber(), -1);
}

TEST(FS_BaseFont, FreeTypeFaceFromFileOnce) {
  QXPtr<FS_BaseFont> f(new FS_TrueType(fileUri(kData + "basic.ttf"), nullptr));
  FT_Face first = nullptr, second = nullptr;
  // Both threads may be the first to ask, so opening must be guarded inside the font. Each writes
  // its own variable, and these are read only after the joins.
  std::thread a([&] { first = f->getFreeTypeFace(0); });
  std::thread b([&] { second = f->getFreeTypeFace(0); });
  a.join();
  b.join();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);  // opened once, whichever thread came first
  EXPECT_EQ(first->num_glyphs, 4);
  EXPECT_EQ(f->getFreeTypeFace(7), first);  // single-face fonts ignore the index
}

TEST(FS_BaseFont, FailedFreeTypeOpenIsNotRepeated) {
  // The process ID in the name keeps test runs at the same time apart.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("glyphsvc_base_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path late = dir / "late.ttf";
  // A file left from an earlier run would let the first open succeed.
  std::filesystem::remove(late);
  QXPtr<FS_BaseFont> f(new FS_TrueType(fileUri(late.string()), nullptr));
  EXPECT_EQ(f->getFreeTypeFace(0), nullptr);
  std::filesystem::copy_file(kData + "basic.ttf", late);
  // The file is valid by now, so null can only be the remembered failure.
  EXPECT_EQ(f->getFreeTypeFace(0), nullptr);  // the first answer stays
  // A new font of the same file opens it.
  QXPtr<FS_BaseFont> g(new FS_TrueType(fileUri(late.string()), nullptr));
  EXPECT_NE(g->getFreeTypeFace(0), nullptr);
  // Lets go of the font, and with it the open face, before its file is removed.
  g = nullptr;
  std::filesystem::remove_all(dir);
}

TEST(FS_BaseFont, FreeTypeFaceFromMemoryForOtherUris) {
  const std::string bytes = readBytes(kData + "pair.ttc");
  ASSERT_FALSE(bytes.empty());
  const UnicodeString text =
      UnicodeString::fromUTF8("data:application/octet-stream;base64," + base64(bytes));
  QXPtr<FS_TrueTypeCollection> ttc(new FS_TrueTypeCollection(QXUri(text), nullptr));
  // With a file URI the test would pass through the disk path and show nothing about memory faces.
  ASSERT_FALSE(ttc->getUri().isFile());
  QXError error;
  ASSERT_TRUE(ttc->readFont(error, nullptr)) << error.what();
  // Each member opens its own memory face; both stay valid together.
  FT_Face f0 = ttc->getFreeTypeFace(0);
  FT_Face f1 = ttc->getFreeTypeFace(1);
  ASSERT_NE(f0, nullptr);
  ASSERT_NE(f1, nullptr);
  // Two separate faces are needed, since a FreeType face stands for one member only. FreeType does
  // not copy the memory it is given, so the font's bytes must last as long as both faces.
  EXPECT_NE(f0, f1);
  EXPECT_STREQ(f0->family_name, "Fixture Sans");
  EXPECT_STREQ(f1->family_name, "Fixture Typo Family");
  EXPECT_EQ(ttc->getFreeTypeFace(1), f1);
  // Unlike a single font, which ignores the index, a collection checks it: this one has members 0
  // and 1.
  EXPECT_EQ(ttc->getFreeTypeFace(2), nullptr);
  EXPECT_EQ(ttc->getFreeTypeFace(-1), nullptr);

  bool owned = false;
  std::unique_ptr<std::istream> in(ttc->openFontStream(owned));
  ASSERT_TRUE(in);
  // True means that the caller must delete the stream, which the unique_ptr does here.
  EXPECT_TRUE(owned);
  EXPECT_NE(dynamic_cast<QXCommonNS::QXMemStream*>(in.get()), nullptr);
  // The extra brackets keep this line from being parsed as a function declaration.
  std::string copy((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(copy, bytes);

  QXPtr<FS_BaseFont> empty(new FS_TrueType(QXUri(u"data:,"), nullptr));
  // A URI with no data gives null, not a face over an empty buffer.
  EXPECT_EQ(empty->getFreeTypeFace(0), nullptr);
}

TEST(FS_BaseFont, OpenFontStreamOfAFile) {
  QXPtr<FS_BaseFont> f(new PlainFont(fileUri(kData + "basic.ttf")));
  bool owned = false;
  std::unique_ptr<std::istream> in(f->openFontStream(owned));
  ASSERT_TRUE(in);
  EXPECT_TRUE(owned);
  // A file is read through a stream on the disk, not copied into memory first.
  EXPECT_EQ(dynamic_cast<QXCommonNS::QXMemStream*>(in.get()), nullptr);
  char tag[4];
  in->read(tag, 4);
  // The length is given because the tag starts with a zero byte, at which a plain C string would
  // end.
  EXPECT_EQ(std::string(tag, 4), std::string("\0\1\0\0", 4));

  QXPtr<FS_BaseFont> missing(new PlainFont(fileUri(kData + "no-such-font.ttf")));
  // A missing file shows at once as a null stream, not as a stream in a failed state.
  EXPECT_EQ(missing->openFontStream(owned), nullptr);
}

}  // namespace

}  // namespace font_base_test
