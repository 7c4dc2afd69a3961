// Helpers of the text tests: font records, documents drawn with text, outside tools on them and
// FreeType as the oracle of advances.
#pragma once
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "font_service.h"
#include "fptest/regex.h"
#include "glyphsvc/added_fonts.h"
#include "glyphsvc/font_info.h"
#include "pdf_context.h"
#include "pdfmaker/pl_api.h"
#include "test_support.h"

namespace text_test {

inline PL_FontTD FontTD(const char16_t* face, int32_t style = 0, float size = 12,
                        int32_t weight = 400) {
  PL_FontTD td;
  std::memset(&td, 0, sizeof td);
  for (int i = 0; face[i] && i < 255; ++i) td.face[i] = face[i];
  td.style = style;
  td.weight = weight;
  td.size = size;
  td.color = PL_ColorTD{-99, {0, 0, 0, 0}};
  return td;
}

// Whitespace runs as one space, none at the ends.
inline std::string Squash(const std::string& s) {
  std::istringstream in(s);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

inline size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// Every font of the document embedded where it may be.
inline void EmbedAll(C_Pdf* p) {
  PL_EmbedOptionTD o;
  std::memset(&o, 0, sizeof o);
  o.embedMode = 1;
  o.selectOption = 1;
  ASSERT_EQ(pl_PutEmbOpt(p, &o), 0);
}

struct Drawn {
  std::string file;
  std::string content;  // of the first page, squashed
  int32_t error = 0;    // the handle's last error after drawing
};

inline Drawn DrawPage(const std::function<void(C_Pdf*)>& draw,
                      const std::function<void(C_Pdf*)>& setup = nullptr,
                      DocOptions options = DocOptions()) {
  Drawn d;
  d.file = WriteToString(1, [&](C_Pdf* p, int) {
    draw(p);
    d.error = p->errorCode;
  }, options, setup);
  d.content = Squash(NthStreamData(d.file, 0));
  return d;
}

inline std::string Save(const TempDir& dir, const std::string& file, const char* name) {
  const std::string path = dir.path(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  return path;
}

// The file of a face as the font service opens it.
inline std::string FontPath(C_Pdf* pdf, const char16_t* face, int32_t weight, int* index) {
  C_Pdf::ServiceFont* f = nullptr;
  if (pdf->openFontInfo(face, weight, false, &f) != 0 || !f) return std::string();
  std::string path;
  f->info.getFontFileName().getLocalPath().toUTF8String(path);
  *index = f->info.getFaceIndex();
  return path;
}

// Advances of characters in thousandths of the em, by FreeType.
class FreeTypeFace {
public:
  FreeTypeFace(const std::string& path, int index) {
    if (FT_Init_FreeType(&lib_) != 0) return;
    if (FT_New_Face(lib_, path.c_str(), index, &face_) != 0) face_ = nullptr;
  }
  ~FreeTypeFace() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;
  bool ok() const { return face_ != nullptr; }
  unsigned glyph(char32_t ch) const { return FT_Get_Char_Index(face_, ch); }
  double advanceOfGlyph(unsigned g, bool vertical = false) const {
    if (FT_Load_Glyph(face_, g, FT_LOAD_NO_SCALE | (vertical ? FT_LOAD_VERTICAL_LAYOUT : 0)))
      return -1;
    const double a = vertical ? face_->glyph->metrics.vertAdvance
                              : face_->glyph->metrics.horiAdvance;
    return a * 1000.0 / face_->units_per_EM;
  }
  double advance(char32_t ch, bool vertical = false) const {
    return advanceOfGlyph(glyph(ch), vertical);
  }
  // The typographic ascender plus descender, in thousandths of the em.
  double typoAscenderPlusDescender() const {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    if (!os2) return 0;
    return (os2->sTypoAscender + os2->sTypoDescender) * 1000.0 / face_->units_per_EM;
  }

private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// The word boxes that pdftotext finds on the first page.
struct WordBox {
  double xMin, yMin, xMax, yMax;
  std::string text;
};
inline std::vector<WordBox> WordBoxes(const std::string& path) {
  std::vector<WordBox> out;
  const ToolResult r = RunTool({"pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-"});
  const fptest::Regex word(
      "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">"
      "([^<]*)</word>");
  for (const fptest::Match& it : word.all(r.output))
    out.push_back(WordBox{std::stod(it[1].str()), std::stod(it[2].str()), std::stod(it[3].str()),
                          std::stod(it[4].str()), it[5].str()});
  return out;
}

inline std::string PdfToText(const std::string& path) {
  return RunTool({"pdftotext", "-layout", "-enc", "UTF-8", path, "-"}).output;
}

class TextTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_EQ(QXFontService_NS::FontServiceOpen(nullptr), 0); }
  FixedEnvironment env;
};

// Adds fixture faces of tests/data/fonts/embed to a set of run-time fonts.
inline ::testing::AssertionResult AddEmbedFixtures(QXFontService_NS::FS_ExtraFontManager* extras,
                                                   std::initializer_list<const char*> files) {
  for (const char* f : files) {
    const std::string path = std::string(FORMPEN_TEST_DATA) + "/fonts/embed/" + f;
    QXCommonNS::QXError error;
    if (extras->appendExtraFont(
            QXCommonNS::QXUri(UnicodeString::fromUTF8(path), QXCommonNS::QXUri::FILE_PATH),
            UnicodeString(), 0, 0, QXFontService_NS::FS_FILE_NONE, &error) < 0)
      return ::testing::AssertionFailure() << "cannot add " << path;
  }
  return ::testing::AssertionSuccess();
}

// mutool's complaints about the file, without its note that colour management is not built in.
inline std::string MutoolWarnings(const std::string& path, const TempDir& dir) {
  const ToolResult r = RunTool({"mutool", "draw", "-o", dir.path("page.png"), path});
  std::istringstream in(r.output);
  std::string line, out;
  while (std::getline(in, line))
    if (line.find("ICC support") == std::string::npos && line.rfind("page ", 0) != 0)
      out += line + "\n";
  return out;
}

// The glyphs mutool draws on a page, in order: the text each stands for (UTF-8, as mutool reads
// it through the font's ToUnicode map), the glyph id of the embedded program (0 for a glyph name)
// its origin and its advance.
struct TracedGlyph {
  std::string unicode;
  unsigned glyph = 0;
  double x = 0, y = 0;  // the origin in the page's default space
  double advance = 0;   // in ems of the font
};
inline std::vector<TracedGlyph> TracedGlyphs(const std::string& path, int page = 1) {
  std::vector<TracedGlyph> out;
  const std::string trace = RunTool({"mutool", "trace", path, std::to_string(page)}).output;
  const fptest::Regex g(R"re(<g unicode="([^"]*)" glyph="([^"]*)")re"
                        R"re((?: x="([-0-9.e]+)" y="([-0-9.e]+)" adv="([-0-9.e]+)")?)re");
  for (const fptest::Match& it : g.all(trace))
    out.push_back(TracedGlyph{it[1].str(),
                              // a simple font's glyph goes by its name
                              it[2].str().find_first_not_of("0123456789") == std::string::npos
                                  ? static_cast<unsigned>(std::stoul(it[2].str()))
                                  : 0u,
                              it[3].matched ? std::stod(it[3].str()) : 0.0,
                              it[4].matched ? std::stod(it[4].str()) : 0.0,
                              it[5].matched ? std::stod(it[5].str()) : 0.0});
  return out;
}

}  // namespace text_test
