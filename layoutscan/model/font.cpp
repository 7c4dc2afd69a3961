/*
 * Finds a replacement face for a PDF font and measures text with it. The lookups by name, flags,
 * database and installed fonts all write to the shared entry; createServiceFont then asks the font
 * service for the face named there, and measureText works only with the font this leaves in
 * fontInfo. Flags of -1 stand for a font without flags and steer it to choices of its own.
 */
#include "font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "glyphsvc/font_info.h"
#include "text.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

struct StandardFont {
  const char16_t* pdfName;
  int32_t family, charset, pitch;
  const char16_t* face;
};

// Names are compared exactly, so "ABCDEF+Helvetica" finds no row. The trailing " Bold" and "
// Italic" of the faces are what createServiceFont takes off again.
const StandardFont kStandard[] = {
    {u"Courier", 26, 0, 1, u"Courier New"},
    {u"Courier-Bold", 26, 0, 1, u"Courier New Bold"},
    {u"Courier-Oblique", 26, 0, 1, u"Courier New Italic"},
    {u"Courier-BoldOblique", 26, 0, 1, u"Courier New Bold Italic"},
    {u"Helvetica", 25, 0, 2, u"Arial"},
    {u"Helvetica-Bold", 25, 0, 2, u"Arial Bold"},
    {u"Helvetica-Oblique", 25, 0, 2, u"Arial Italic"},
    {u"Helvetica-BoldOblique", 25, 0, 2, u"Arial Bold Italic"},
    {u"Times-Roman", 24, 0, 2, u"Times New Roman"},
    {u"Times-Italic", 24, 0, 2, u"Times New Roman Italic"},
    {u"Times-Bold", 24, 0, 2, u"Times New Roman Bold"},
    {u"Times-BoldItalic", 24, 0, 2, u"Times New Roman Bold Italic"},
    {u"Symbol", 29, 2, 2, u"Symbol"},
    {u"ZapfDingBats", 28, 0, 2, u"ZapfDingBats"},
};

// Zeroing the whole field first keeps the tail of a longer, earlier name from showing behind a
// shorter one. Names are cut at 64 units.
void setFace(FontTableEntryTD& e, std::u16string_view face) {
  std::memset(e.name, 0, sizeof e.name);
  const size_t n = std::min<size_t>(face.size(), 64);
  std::copy(face.begin(), face.begin() + static_cast<std::ptrdiff_t>(n), e.name);
}

std::u16string wideOf(const std::string& w31j) {
  std::u16string s;
  if (!ToUtf16(s, w31j)) s.assign(w31j.begin(), w31j.end());  // keep the bytes as Latin-1
  return s;
}

}  // namespace

bool isStandardLatinFont(const std::u16string& name) {
  CPDFFont probe;
  probe.setName(name);
  return probe.lookupStandard();
}

CPDFFont::CPDFFont() = default;

CPDFFont::CPDFFont(int32_t eIndex, int32_t fIndex, const std::u16string& n, const std::string& enc,
                   const PdfFontRecordTD* r)
    : name(n), engineIndex(eIndex), fontIndex(fIndex), encoding(enc) {
  if (r) record = *r;
  entry.finalWord = 0x8000;
}

CPDFFont::~CPDFFont() = default;

void CPDFFont::setEntryName(const std::u16string& n) { setFace(entry, n); }

std::u16string CPDFFont::entryName() const {
  std::u16string s;
  for (char16_t c : entry.name) {
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

// A miss changes nothing. A hit replaces the whole entry and sets the encoding to "English", which
// chooseSubstitute takes as the mark of a Latin font.
bool CPDFFont::lookupStandard() {
  for (const StandardFont& f : kStandard) {
    if (name == f.pdfName) {
      entry = FontTableEntryTD{};
      entry.index = fontIndex;
      entry.family = f.family;
      entry.charset = f.charset;
      entry.pitch = f.pitch;
      setFace(entry, f.face);
      entry.finalWord = 0x8000;
      encoding = "English";
      return true;
    }
  }
  return false;
}

// True means a standard name, not a filled entry: flags can fill it and the result is still false.
// Flags of 0x22, nonsymbolic and serif, give charset 0, pitch 2 and family 24.
bool CPDFFont::deriveEntry() {
  if (lookupStandard()) return true;
  const int32_t fl = record.flags;
  if (fl == -1) return false;
  const bool fixed = fl & 1, serif = fl & 2, symbolic = fl & 4, nonsymbolic = fl & 0x20;
  entry.charset = nonsymbolic ? 0 : 128;
  entry.pitch = fixed ? 1 : 2;
  if (nonsymbolic) {
    entry.family = fixed ? 26 : serif ? 24 : 25;
  } else if (encoding == "Japanese" || encoding.find("Jap") != std::string::npos) {
    entry.family = serif ? 30 : 31;
  } else {
    entry.family = symbolic ? 29 : 23;
  }
  if (fl & 0x40) italic = 1;
  if (record.weight >= 700) bold = 1;
  return false;
}

void CPDFFont::chooseSubstitute(const PdfFontRecordTD& r) {
  const std::string sub(r.subtype, strnlen(r.subtype, sizeof r.subtype));
  const bool arabic = (r.flags != -1 && (r.flags & 4)) && encoding == "Identity" &&
                      recordName(r).find("Arabic") != std::string::npos;
  const bool latin = encoding == "English" || sub == "Type1" || sub == "Type3" || arabic;
  const int32_t own = record.flags;
  // -1 has every bit set, so it must be ruled out before a single flag is tested.
  const bool fixed = own != -1 && (own & 1), serif = own != -1 && (own & 2);
  if (!latin) {
    entry.charset = 128;
    if (r.flags == -1) {
      setFace(entry, u"ＭＳ Ｐ明朝");
      entry.family = 30;
      entry.pitch = 2;
    } else if (fixed) {
      // A family of 31 already in the entry asks for the Gothic face even with the serif flag set,
      // so it is read before the family is overwritten.
      if (serif && entry.family != 31) {
        setFace(entry, u"ＭＳ 明朝");
        entry.family = 7;
      } else {
        setFace(entry, u"ＭＳ ゴシック");
        entry.family = 8;
      }
      entry.pitch = 1;
    } else {
      if (serif && entry.family != 31) {
        setFace(entry, u"ＭＳ Ｐ明朝");
        entry.family = 7;
      } else {
        setFace(entry, u"ＭＳ Ｐゴシック");
        entry.family = 8;
      }
      entry.pitch = 2;
    }
    return;
  }
  entry.charset = 0;
  // Bold wins over italic when both are set; the slant still reaches the font service through the
  // italic argument in createServiceFont.
  auto pick = [&](const char16_t* b, const char16_t* i, const char16_t* plain) {
    setFace(entry, bold ? b : italic ? i : plain);
  };
  if (r.flags == -1) {
    entry = FontTableEntryTD{};
    entry.index = fontIndex;
    entry.family = 24;
    entry.pitch = 2;
    entry.finalWord = 0x8000;
    if (bold) {
      setFace(entry, u"Times New Roman Bold");
      entry.family = 1;
    } else if (italic) {
      setFace(entry, u"Times New Roman Italic");
      entry.family = 4;
    } else {
      setFace(entry, u"Times New Roman");
      entry.family = 1;
    }
    entry.pitch = 2;
  } else if (fixed) {
    entry.family = 3;
    entry.pitch = 1;
    if (serif) pick(u"Courier New Bold", u"Courier New Italic", u"Courier New");
    else pick(u"Lucida Console Bold", u"Lucida Console Italic", u"Lucida Console");
  } else {
    entry.pitch = 2;
    if (serif) {
      entry.family = 1;
      pick(u"Times New Roman Bold", u"Times New Roman Italic", u"Times New Roman");
    } else {
      entry.family = 24;
      pick(u"Arial Bold", u"Arial Italic", u"Arial");
    }
  }
}

// Searches the database for the font's name, then the installed fonts for the name found there, or
// for the font's own if none was. With neither, a substitute is chosen; an installed font alone
// lends name, charset and pitch; a database hit supplies the whole entry, and only its face name
// is set anew.
bool CPDFFont::matchFontDatabase(const std::vector<InstalledFontTD>& installed,
                                 const std::vector<FontDatabaseEntryTD>& database,
                                 const PdfFontRecordTD& r) {
  const std::string rn = recordName(r);
  // An exact name ends the search; otherwise the contained name closest in length wins, the
  // earlier one on a tie. For "ArialNarrow-Bold", 16 long, "Arial" differs by 11 and "ArialNarrow"
  // by 5, so the latter is taken whatever the order.
  long c = static_cast<long>(rn.size());
  int k = -1;
  for (size_t i = 0; i < database.size(); ++i) {
    const std::string& pn = database[i].pdfName;
    if (pn == rn) {
      k = static_cast<int>(i);
      break;
    }
    const long diff = std::labs(static_cast<long>(rn.size()) - static_cast<long>(pn.size()));
    if (((!pn.empty() && rn.find(pn) != std::string::npos) || ContainsIgnoringSpaces(rn, pn)) && diff < c) {
      k = static_cast<int>(i);
      c = diff;
    }
  }
  const std::u16string e = wideOf(k >= 0 ? database[static_cast<size_t>(k)].pdfName : rn);

  long h = static_cast<long>(e.size());
  int j = -1;
  std::u16string rememberedFace;
  for (size_t i = 0; i < installed.size(); ++i) {
    const InstalledFontTD& f = installed[i];
    if ((!f.furtherName.empty() && f.furtherName == e) || f.faceName == e || f.secondName == e) {
      j = static_cast<int>(i);
      break;
    }
    const std::u16string& probe = f.faceName.empty() ? f.secondName : f.faceName;
    const long diff = std::labs(static_cast<long>(probe.size()) - static_cast<long>(e.size()));
    if (!probe.empty() && (e.find(probe) != std::u16string::npos || ContainsIgnoringSpacesWide(probe, e)) &&
        diff < h) {
      j = static_cast<int>(i);
      if (!f.faceName.empty()) rememberedFace = f.faceName;
      h = diff;
    }
  }

  if (k < 0) {
    if (j < 0) {
      chooseSubstitute(r);
    } else {
      const InstalledFontTD& f = installed[static_cast<size_t>(j)];
      if (record.flags == -1) {
        // Lends the installed font's byte to deriveEntry as flags so that a family can be derived,
        // then restores -1, which other steps read as no flags.
        record.flags = f.pitchAndFamily;
        deriveEntry();
        record.flags = -1;
      }
      entry.charset = f.charset ? f.charset : 128;
      entry.pitch = (f.pitchAndFamily & 1) ? 1 : 2;
      setFace(entry, f.fullName.empty() ? f.secondName : f.fullName);
    }
  } else {
    const FontDatabaseEntryTD& d = database[static_cast<size_t>(k)];
    entry = d.entry;
    databaseIndex = k;
    if (j < 0) {
      setFace(entry, !rememberedFace.empty() ? rememberedFace : wideOf(d.targetName));
    } else {
      const InstalledFontTD& f = installed[static_cast<size_t>(j)];
      setFace(entry, !f.fullName.empty() ? f.fullName : !f.secondName.empty() ? f.secondName : e);
    }
  }
  return true;
}

// The entry must have its face name by now. The retry with the family runs only if the service
// gave no error text for the full name. A failure empties fontInfo, even of a font made earlier,
// and measureText then returns false.
bool CPDFFont::createServiceFont() {
  auto info = std::make_unique<QXFontService_NS::FS_FontInfo>();
  const std::u16string face = entryName();
  info->createFont(icu::UnicodeString(face.data(), static_cast<int32_t>(face.size())), record.weight,
                   italic != 0, nullptr);
  if (!info->isCreatedFont() && info->getError().getMessage().isEmpty()) {
    // The service knows families, not face names: "Arial Bold Italic" is found as the
    // family "Arial" in its bold italic style.
    std::u16string family = face;
    bool bold = false, slanted = false;
    // One pass is not enough: "Arial Bold Italic" loses " Italic" in the first and " Bold" in the
    // second, and the third finds nothing and ends the loop. The size test keeps a name from being
    // stripped to nothing.
    for (bool more = true; more;) {
      more = false;
      for (const std::u16string_view suffix : {u" Bold", u" Italic"}) {
        if (family.size() > suffix.size() && family.ends_with(suffix)) {
          family.resize(family.size() - suffix.size());
          (suffix == u" Bold" ? bold : slanted) = true;
          more = true;
        }
      }
    }
    if (family != face)
      info->createFont(icu::UnicodeString(family.data(), static_cast<int32_t>(family.size())),
                       bold ? 700 : record.weight, slanted || italic != 0, nullptr);
  }
  if (info->isCreatedFont()) {
    fontInfo = std::move(info);
    return true;
  }
  std::string msg;
  info->getError().getMessage().toUTF8String(msg);
  lastError = msg;
  fontInfo.reset();
  return false;
}

bool CPDFFont::measureText(CPDFText& t, const int* cjkUniform) {
  if (!fontInfo || t.text.empty()) return false;
  float sum = 0;
  const CPDFTxtProp& p = t.prop;
  for (int i = 0; i < unitCount(t.text); ++i) {
    char16_t c = unitAt(t.text, i);
    // With a positive cjkUniform, codes from 256 to 65279 are measured as one fixed character and
    // so share a single cache entry.
    if (c >= 256 && c <= 65279 && cjkUniform && *cjkUniform > 0) c = 0x6C49;
    float w;
    auto it = widthCache.find(c);
    if (it != widthCache.end()) {
      w = it->second;
    } else {
      // The font service reads a negative size as the em (a positive one is the cell
      // height), so -1000 gives thousandths of the font size.
      w = fontInfo->getTextWidth(static_cast<int>(c), -1000, false, nullptr);
    }
    if (w > 0) {
      widthCache[c] = w;
      sum += p.hScale / 100 * w;
    }
  }
  if (!(sum > 0)) return false;
  // Size 10 and a sum of 2500 thousandths give 25; a count1 of 4 with a spacing of 0.5 adds 2, so
  // width0 becomes 27.
  const float e = p.size * sum / 1000 + static_cast<float>(t.count1) * p.charSpacing +
                  static_cast<float>(t.count2) * p.wordSpacing;
  t.prop.width0 = e;
  if (t.count1 >= 1) {
    const float f = (p.width - e) / static_cast<float>(t.count1);
    // Spreads a small overshoot over the count1 places: 27 measured against a width of 25 makes f
    // -0.5, and the spacing falls from 0.5 to 0. Text that measures too short, or too long by 3 or
    // more per place, keeps its spacing.
    if (f > -3 && f < 0) t.prop.charSpacing += f;
  }
  return true;
}

}  // namespace LAYOUTSCAN
