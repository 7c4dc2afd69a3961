// Fonts of files written by other programs against what outside readers say of them
// (dumps by tools/fixtures/pdfcore/make_fonts.py): each font's type, name, encoding,
// embedding and ToUnicode against pdffonts, embedded programs against mutool extract, the
// shown strings mapped to Unicode against pdftotext -raw, and the glyphs of embedded
// Type 0 fonts against mutool's trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include "corelib/qxcrypto.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfencoding.h"
#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdflexer.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfparser.h"
#include "test_support.h"

namespace font_oracle_test {

using namespace QXPDFNS;
namespace fs = std::filesystem;

const fs::path kData = fs::path(PDFCORE_SOURCE_DIR) / "tests" / "data";

std::vector<std::vector<std::string>> readRows(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> row;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

std::string text(const QXName& name) {
  std::string out;
  name.toString().toUTF8String(out);
  return out;
}

std::string sha256(const QXPDFBuffer* data) {
  QXCommonNS::SHA256_CTX ctx;
  ctx.Update(data->getBuffer(), static_cast<size_t>(data->size()));
  unsigned char digest[32];
  ctx.Final(digest);
  return pdfcore_test::hex(std::string(reinterpret_cast<char*>(digest), 32));
}

const QXPDFFontDescriptor* descriptorOf(const QXPDFFont* font) { return font->getFontDescriptor(); }

const QXPDFEmbeddedFont* programOf(const QXPDFFont* font) {
  const QXPDFFontDescriptor* d = descriptorOf(font);
  return d ? d->getFontFile() : nullptr;
}

// The kind as pdffonts names it, from the font's subtype and its embedded program.
std::string kindOf(const QXPDFFont* font) {
  const QXPDFEmbeddedFont* program = programOf(font);
  const QXPDFName file = descriptorOf(font) ? descriptorOf(font)->getFontFileType() : QXPDFName();
  const QXPDFName sub = program ? program->getSubtype() : QXPDFName();
  const bool ot = file == QXPDFN_FontFile3 && sub == QXPDFN_OpenType;
  switch (static_cast<QXPDFNameEnum>(font->getFontType())) {
    case QXPDFN_Type3: return "Type 3";
    case QXPDFN_TrueType: return ot ? "TrueType (OT)" : "TrueType";
    case QXPDFN_Type0: {
      const QXPDFCIDFont* d = static_cast<const QXPDFFontType0*>(font)->getDescendantFont();
      if (d->getFontType() == QXPDFN_CIDFontType2) return ot ? "CID TrueType (OT)" : "CID TrueType";
      if (file == QXPDFN_FontFile3) return ot ? "CID Type 0C (OT)" : "CID Type 0C";
      return "CID Type 0";
    }
    default:
      if (file == QXPDFN_FontFile3) return ot ? "Type 1 (OT)" : "Type 1C";
      return "Type 1";
  }
}

// The encoding column: the CMap of a Type 0 font; of a simple font "Custom" for a
// /Differences encoding, else its base encoding's short name, else the one a reader takes
// by default (the standard symbol fonts' own, WinAnsi for TrueType).
std::string encodingOf(const QXPDFFont* font) {
  if (font->getFontType() == QXPDFN_Type0) return text(font->getEncoding());
  const QXPDFCharacterEncoding* e = font->getCharacterEncoding();
  if (e && e->getDifferences() && !e->getDifferences()->empty()) return "Custom";
  std::string base = e ? text(e->getBaseEncoding()) : std::string();
  if (base.empty()) {
    const QXPDFName standard = font->getBase14Font();
    if (standard == QXPDFN_Symbol || standard == QXPDFN_ZapfDingbats) return standard.toString();
    if (font->getFontType() == QXPDFN_TrueType) return "WinAnsi";
    return "Builtin";
  }
  const size_t at = base.rfind("Encoding");
  return at == std::string::npos ? base : base.substr(0, at);
}

struct Opened {
  std::unique_ptr<std::ifstream> in;
  QXPtr<QXPDF> pdf{new QXPDF()};
};

std::unique_ptr<Opened> open(const std::string& name) {
  auto o = std::make_unique<Opened>();
  const fs::path path = kData / "fonts" / (name + ".pdf");
  o->in = std::make_unique<std::ifstream>(path, std::ios::binary);
  EXPECT_EQ(o->pdf->begin(*o->in, true, static_cast<int>(fs::file_size(path))), 0) << name;
  return o;
}

// The page's fonts by resource name, read through the page's context.
std::map<std::string, QXPtr<QXPDFFont>> pageFonts(QXPDFPage& page) {
  std::map<std::string, QXPtr<QXPDFFont>> fonts;
  QXPDFPageImpl* context = page.getContext();
  QXPtr<QXPDFObjectDictionary> resources = page.getResources();
  QXPDFObjectPtr fontValue = context->getDictionaryValue(resources.get(), QXPDFN_Font);
  QXPtr<QXPDFObjectDictionary> dict(fontValue.get());
  if (!dict) return fonts;
  for (int i = 0; i < dict->size(); ++i) {
    QXName key;
    QXPDFObjectPtr value = context->getDictionaryEntryAt(dict.get(), i, key);
    fonts[text(key)] = context->readFont(value);
  }
  return fonts;
}

// The shown strings of the page with the resource name of their font, in content order.
std::vector<std::pair<std::string, std::string>> shownStrings(QXPDFPage& page) {
  QXPDFPageImpl* context = page.getContext();
  std::string content;
  QXPDFObjectPtr contents = context->getDictionaryValue(page.getDictionary().get(), QXPDFN_Contents);
  std::vector<QXPDFObjectPtr> streams;
  if (contents && contents->isArray()) {
    auto* a = static_cast<QXPDFObjectArray*>(contents.get());
    for (int i = 0; i < a->size(); ++i) streams.push_back(context->getArrayElement(a, i));
  } else {
    streams.push_back(contents);
  }
  for (const QXPDFObjectPtr& s : streams)
    if (s && s->isStream())
      if (QXPDFBuffer* data = static_cast<QXPDFObjectStream*>(s.get())->getDecodedStream(context))
        content += data->toString() + "\n";
  std::vector<std::pair<std::string, std::string>> out;
  QXPDFLexer lexer(content);
  QXPDFParser parser(nullptr, &lexer);
  std::vector<QXPDFObjectPtr> operands;
  std::string font;
  for (size_t guard = 0; guard <= content.size(); ++guard) {
    QXPDFObjectPtr o = parser.parseObject();
    if (!o) break;
    if (!o->isKeyword()) {
      operands.push_back(o);
      continue;
    }
    const std::string op = o->getString();
    if (op == "Tf" && operands.size() >= 2) font = text(operands[operands.size() - 2]->getQXName());
    if ((op == "Tj" || op == "'" || op == "\"") && !operands.empty() && operands.back()->isString())
      out.emplace_back(font, operands.back()->getString());
    if (op == "TJ" && !operands.empty() && operands.back()->isArray()) {
      auto* a = static_cast<QXPDFObjectArray*>(operands.back().get());
      for (int i = 0; i < a->size(); ++i)
        if (a->getAt(i)->isString()) out.emplace_back(font, a->getAt(i)->getString());
    }
    operands.clear();
  }
  return out;
}

std::string withoutBlanks(const UnicodeString& s) {
  UnicodeString kept;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    i += U16_LENGTH(c);
    if (c == 0xFFFF || u_isUWhiteSpace(c)) continue;
    kept.append(c);
  }
  std::string out;
  kept.toUTF8String(out);
  return out;
}

// pdftotext gives the codes of vertical CMaps that have vertical forms in the Adobe
// tables' sense (CID 7887 for the ideographic comma) the presentation forms U+FE11 and the
// like; the CID-to-Unicode tables (poppler-data's Adobe-Japan1-UCS2) give U+3001. The
// oracle's vertical forms are folded to the characters they stand for.
std::string foldVerticalForms(const std::string& line) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  const UnicodeString in = UnicodeString::fromUTF8(line);
  UnicodeString out;
  for (int32_t i = 0; i < in.length();) {
    const UChar32 c = in.char32At(i);
    i += U16_LENGTH(c);
    if ((c >= 0xFE10 && c <= 0xFE19) || (c >= 0xFE30 && c <= 0xFE4F)) out += nfkc->normalize(UnicodeString(c), status);
    else out.append(c);
  }
  std::string folded;
  out.toUTF8String(folded);
  return folded;
}

class FontOracle : public testing::TestWithParam<std::string> {};

TEST_P(FontOracle, EqualsOutsideReaders) {
  const std::string name = GetParam();
  auto o = open(name);
  const fs::path oracle = kData / "oracle" / "fonts";
  std::map<uint32_t, QXPtr<QXPDFFont>> byObject;
  std::vector<std::string> pageTexts;
  std::map<std::pair<int, std::string>, std::string> glyphs;  // (page, font) -> ids
  for (int number = 1; number <= o->pdf->getPageCount(); ++number) {
    QXPtr<QXPDFPage> page = o->pdf->getPage(number);
    ASSERT_TRUE(page);
    std::map<std::string, QXPtr<QXPDFFont>> fonts = pageFonts(*page);
    for (const auto& [key, font] : fonts) {
      ASSERT_TRUE(font) << name << " /" << key;
      byObject[font->getId()] = font;
    }
    UnicodeString pageText;
    for (const auto& [key, codes] : shownStrings(*page)) {
      const QXPtr<QXPDFFont>& font = fonts[key];
      ASSERT_TRUE(font) << name << " /" << key;
      QXPDFUnicodeString u;
      font->getUnicodeString(codes, u);
      int32_t sum = 0;
      for (uint8_t n : u.nchars) sum += n;
      EXPECT_EQ(sum, u.text.length());
      pageText += u.text;
      // Every code is consumed; widths are finite.
      for (int pos = 0; pos < static_cast<int>(codes.size());) {
        const int before = pos;
        const float w = font->getGlyphWidth(codes, pos);
        ASSERT_GT(pos, before);
        EXPECT_GE(w, 0.0f);
      }
      if (font->getFontType() == QXPDFN_Type0 && programOf(font)) {
        std::string& ids = glyphs[{number, text(font->getBaseFont())}];
        for (int pos = 0; pos < static_cast<int>(codes.size());)
          ids += (ids.empty() ? "" : " ") + std::to_string(static_cast<const QXPDFFontType0*>(font.get())->getGID(codes, pos));
      }
    }
    pageTexts.push_back(withoutBlanks(pageText));
  }

  // pdffonts: one row per font dictionary.
  const auto rows = readRows(oracle / (name + ".fonts"));
  ASSERT_EQ(rows.size(), byObject.size()) << name;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 6u);
    const uint32_t object = static_cast<uint32_t>(std::stoul(row[5]));
    ASSERT_TRUE(byObject.count(object)) << name << " object " << object;
    const QXPDFFont* font = byObject[object];
    EXPECT_EQ(font->getFontType() == QXPDFN_Type3 ? "[none]" : text(font->getBaseFont()), row[0]) << name;
    EXPECT_EQ(kindOf(font), row[1]) << name << " " << row[0];
    EXPECT_EQ(encodingOf(font), row[2]) << name << " " << row[0];
    // A Type 3 font's glyphs are always in the file.
    const bool embedded = programOf(font) || font->getFontType() == QXPDFN_Type3;
    EXPECT_EQ(embedded ? "yes" : "no", row[3]) << name << " " << row[0];
    EXPECT_EQ(font->hasToUnicode() ? "yes" : "no", row[4]) << name << " " << row[0];
  }

  // mutool extract: the decoded programs, by size and digest.
  std::vector<std::string> ours, theirs;
  for (const auto& [object, font] : byObject)
    if (const QXPDFEmbeddedFont* program = programOf(font))
      ours.push_back(std::to_string(program->getFontBuffer()->size()) + " " + sha256(program->getFontBuffer()));
  for (const auto& row : readRows(oracle / (name + ".embedded"))) theirs.push_back(row[1] + " " + row[2]);
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  for (std::string& t : theirs) std::transform(t.begin(), t.end(), t.begin(), ::toupper);
  EXPECT_EQ(ours, theirs) << name;

  // pdftotext -raw, white space aside.
  std::ifstream textIn(oracle / (name + ".text"));
  std::string line;
  for (size_t page = 0; std::getline(textIn, line); ++page) {
    ASSERT_LT(page, pageTexts.size());
    EXPECT_EQ(pageTexts[page], foldVerticalForms(line)) << name << " page " << page + 1;
  }

  // mutool's trace: the glyph ids of embedded Type 0 fonts, page by page.
  std::map<std::pair<int, std::string>, std::string> traced;
  for (const auto& row : readRows(oracle / (name + ".glyphs"))) {
    if (row.size() < 3) continue;
    const std::pair<int, std::string> at{std::stoi(row[0]), row[1]};
    if (!glyphs.count(at)) continue;
    std::string& ids = traced[at];
    ids += (ids.empty() ? "" : " ") + row[2];
  }
  EXPECT_EQ(glyphs, traced) << name;
}

INSTANTIATE_TEST_SUITE_P(Files, FontOracle,
                         testing::Values("reportlab_std14", "reportlab_ipa", "reportlab_cid", "lo_ipa", "cairo_ipa",
                                         "gs_type3", "rksj_h", "rksj_v", "identity_j1"));

}  // namespace font_oracle_test
