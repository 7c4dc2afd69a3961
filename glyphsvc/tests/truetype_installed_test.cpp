// Every face of the installed test fonts, read by the font classes and checked
// against fontTools (through a committed script) and FreeType.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "collection_font.h"
#include "corelib/qxobject.h"
#include "opentype_font.h"
#include "truetype_font.h"
#include "fptest/run_command.h"

namespace truetype_installed_test {

using namespace QXFontService_NS;
using QXCommonNS::QXPtr;

namespace {

struct FaceFacts {
  std::string path;
  int index = 0;
  std::string kind;
  int upem = 0;
  int weight = 0;
  bool italic = false;
  std::map<std::pair<int, int>, std::string> names;  // (language, slot) -> UTF-8
};

std::string runFactsScript() {
  const std::string command = std::string("'") + GLYPHSVC_PYTHON + "' '" + FORMPEN_SOURCE_DIR +
                              "/tools/fixtures/glyphsvc_fonts/installed_font_facts.py'";
  fptest::CommandOutput r = fptest::RunCommand(command);
  return r.ok() ? r.text : std::string();
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

std::vector<FaceFacts> parseFacts(const std::string& text) {
  std::vector<FaceFacts> faces;
  std::istringstream in(text);
  std::string line;
  FaceFacts current;
  while (std::getline(in, line)) {
    std::vector<std::string> f = split(line);
    if (f[0] == "face" && f.size() == 4) {
      current = FaceFacts();
      current.path = f[1];
      current.index = std::stoi(f[2]);
      current.kind = f[3];
    } else if (f[0] == "upem" && f.size() == 2) {
      current.upem = std::stoi(f[1]);
    } else if (f[0] == "weight" && f.size() == 2) {
      current.weight = std::stoi(f[1]);
    } else if (f[0] == "italic" && f.size() == 2) {
      current.italic = f[1] == "1";
    } else if (f[0] == "name" && f.size() == 4) {
      current.names[{std::stoi(f[1]), std::stoi(f[2])}] = f[3];
    } else if (f[0] == "end") {
      faces.push_back(current);
    }
  }
  return faces;
}

QXPtr<FS_BaseFont> openInstalled(const std::string& path, const std::string& kind) {
  const QXUri uri(UnicodeString::fromUTF8(path), QXUri::FILE_PATH);
  QXPtr<FS_BaseFont> font;
  if (kind == "ttc") {
    font = new FS_TrueTypeCollection(uri, nullptr);
  } else {
    std::ifstream in(path, std::ios::binary);
    if (FS_IsOpenTypeCFF(in))
      font = new FS_OpenType(uri, nullptr);
    else
      font = new FS_TrueType(uri, nullptr);
  }
  QXError error;
  if (!font->readFont(error, nullptr)) {
    ADD_FAILURE() << path << ": " << error.what();
    return nullptr;
  }
  return font;
}

std::string nameOf(FS_BaseFont& font, int language, int slot, int face) {
  UnicodeString s;
  switch (slot) {
    case 0: s = font.getFamilyName(language, face); break;
    case 1: s = font.getSubFamilyName(language, face); break;
    case 3: s = font.getFullFontName(language, face); break;
    case 4: s = font.getPostScriptName(language, face); break;
    case 5: s = font.getPreferredFamily(language, face); break;
    case 6: s = font.getPreferredSubFamily(language, face); break;
    default: break;
  }
  std::string utf8;
  s.toUTF8String(utf8);
  return utf8;
}

const FS_SfntFace* sfntFace(FS_BaseFont& font, int face) {
  if (auto* c = dynamic_cast<FS_TrueTypeCollection*>(&font)) return c->getFace(face);
  if (auto* t = dynamic_cast<FS_TrueType*>(&font)) return &t->getFace();
  return nullptr;
}

class InstalledFontClasses : public testing::Test {
protected:
  static void SetUpTestSuite() {
    facts_ = new std::vector<FaceFacts>(parseFacts(runFactsScript()));
    FT_Init_FreeType(&library_);
  }
  static void TearDownTestSuite() {
    delete facts_;
    facts_ = nullptr;
    FT_Done_FreeType(library_);
  }
  static std::vector<FaceFacts>* facts_;
  static FT_Library library_;
};
std::vector<FaceFacts>* InstalledFontClasses::facts_ = nullptr;
FT_Library InstalledFontClasses::library_ = nullptr;

TEST_F(InstalledFontClasses, EveryFaceMatchesFontToolsAndFreeType) {
  // scripts/setup installs the packages; they give TTF files and collections.
  ASSERT_GE(facts_->size(), 40u) << "the installed test fonts are missing";
  int collections = 0;
  std::map<std::string, QXPtr<FS_BaseFont>> opened;
  for (const FaceFacts& facts : *facts_) {
    SCOPED_TRACE(facts.path + " #" + std::to_string(facts.index));
    QXPtr<FS_BaseFont>& font = opened[facts.path];
    if (!font) font = openInstalled(facts.path, facts.kind);
    ASSERT_TRUE(font);
    const int i = facts.index;

    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Face(library_, facts.path.c_str(), i, &ft), 0);
    std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> ftGuard(ft, &FT_Done_Face);

    if (facts.kind == "ttc") {
      ++collections;
      EXPECT_EQ(font->getFontFileType(), FS_FILE_TTC);
    }
    EXPECT_EQ(font->getFaceCount(), ft->num_faces);
    EXPECT_EQ(font->getUnitsPerEm(i), facts.upem);
    EXPECT_EQ(font->getUnitsPerEm(i), ft->units_per_EM);
    EXPECT_EQ(font->getWeight(i), facts.weight);
    EXPECT_EQ(font->isItalic(i), facts.italic);
    if (ft->style_flags & FT_STYLE_FLAG_ITALIC) {
      EXPECT_TRUE(font->isItalic(i));
    }

    for (const auto& [key, text] : facts.names)
      EXPECT_EQ(nameOf(*font, key.first, key.second, i), text)
          << "language " << key.first << " slot " << key.second;
    // Every language the face names its family in is one fontTools sees too.
    const FS_SfntFace* face = sfntFace(*font, i);
    ASSERT_NE(face, nullptr);
    for (const auto& [language, set] : face->names) {
      if (language == 0 || set.get(0).isEmpty()) continue;
      EXPECT_TRUE(facts.names.count({language, 0})) << "language " << language;
    }

    // FreeType names a face by its English typographic family and style.
    std::string family = nameOf(*font, 1033, 5, i);
    if (family.empty()) family = nameOf(*font, 1033, 0, i);
    std::string style = nameOf(*font, 1033, 6, i);
    if (style.empty()) style = nameOf(*font, 1033, 1, i);
    EXPECT_EQ(family, ft->family_name ? ft->family_name : "");
    EXPECT_EQ(style, ft->style_name ? ft->style_name : "");

    // Every member opens, and maps characters as FreeType does.
    QXError error;
    ASSERT_TRUE(font->loadFont(error, i, nullptr)) << error.what();
    if (FT_Select_Charmap(ft, FT_ENCODING_UNICODE) == 0) {
      for (int code : {0x41, 0x3042, 0x4E00, 0xFF01}) {
        const FT_UInt want = FT_Get_Char_Index(ft, code);
        EXPECT_EQ(font->getGlyphID(code, false, i), want ? want : 0xFFFF) << std::hex << code;
      }
    }
  }
  EXPECT_GE(collections, 8);
}

}  // namespace

}  // namespace truetype_installed_test
