/*
 * Fills, compares, dates, stores and reloads one seal record. A new record starts from SetDefaults
 * or Copy, and the XML and archive readers then write over the values already there, so several
 * fields keep their old value when the input has no entry for them. The text lines live in five
 * parallel arrays that RemoveAllLines clears and AddLine extends; the defaults, the copy and both
 * readers go through this pair. A date is worked out when GetLineText is asked for a date type,
 * which stores it through SetLineText. The working word follows Copy but is in neither the
 * comparison nor the stored forms.
 */
#include "seals/seal_data.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "corelib/qxcolor.h"
#include "corelib/qxxml.h"
#include "pageobjects/object_context.h"
#include "pageobjects/object_settings.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"
#include "foundation/resource_strings.h"
#include "textformat/text_formatter.h"
#include "uicommon/qxm_resource.h"

using namespace QXCommonNS;

namespace {

// Tags of the legacy record.
enum : uint16_t {
  // These numbers stand in the archive in front of the values, so changing one makes existing
  // records unreadable. A new field needs a number not yet taken.
  kTagSealType = 1,
  kTagShapeKind = 2,
  // Tags 3 to 5 are read but not written; Serialize stores the line width and the size under 15
  // and 16 instead.
  kTagOldLineWidth = 3,
  kTagOldWidth = 4,
  kTagOldHeight = 5,
  kTagOpacity = 6,
  kTagColor = 7,
  kTagFileName = 8,
  kTagTextAlign = 9,
  kTagTextDir = 10,
  kTagImageScale = 11,
  kTagTextPitch = 12,
  kTagBold = 13,
  kTagItalic = 14,
  kTagLineWidth = 15,
  kTagSize = 16,
  kTagLines = 20,
};

CUXValue Millimetres(double mm) { return CUXValue(QXValue(mm, QXUnitMm)); }

// A length in the settings' unit: 0 millimetres, 1 inches, else no unit.
CUXValue SettingsLength(double v) {
  const CPWObjectSettings* settings = GetObjectContext().ObjectSettings();
  // Without settings the unit counts as 1, so the length is in inches.
  const int32_t unit = settings ? settings->m_unitType : 1;
  return CUXValue(QXValue(v, unit == 0 ? QXUnitMm : unit == 1 ? QXUnitIn : QXUnitNumber));
}

// Every line feed not already after a carriage return gets one.
icu::UnicodeString WithCrLf(const icu::UnicodeString& text) {
  icu::UnicodeString out;
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t c = text.charAt(i);
    // "A\nB" becomes "A\r\nB", while "A\r\nB" passes unchanged and a lone carriage return is kept.
    // XML parsing reduces line ends to a bare line feed, so the pairs have to be rebuilt on
    // loading. The test for i == 0 comes first because there is no character before the first one.
    if (c == u'\n' && (i == 0 || text.charAt(i - 1) != u'\r')) out.append(u'\r');
    out.append(c);
  }
  return out;
}

QXValue ParsedAttr(QXElement* e, const char* name) {
  const QXValue v = pwxml::Attr(e, name);
  // An absent attribute yields a null value, which lets callers tell it from a parsed one and
  // leave their field alone.
  if (pwxml::IsAbsent(v)) return QXValue();
  return QXParser::parse(v.getStringValue());
}

void ReadLength(QXElement* e, const char* name, CUXValue& out) {
  const QXValue v = ParsedAttr(e, name);
  if (!v.isNull()) out = CUXValue(v);
}

icu::UnicodeString LengthText(const CUXValue& v) { return v.GetValue().toString(); }

}  // namespace

// The language alone is compared, so a regional locale such as ja_JP counts too.
bool SealLocaleIsJapanese() { return icu::Locale::getDefault().getLanguage() == std::string("ja"); }

CSealData::CSealData(int32_t sealType) { SetDefaults(sealType); }

CSealData::CSealData(const CSealData& source) { Copy(source); }

CSealData& CSealData::operator=(const CSealData& source) {
  if (this != &source) Copy(source);
  return *this;
}

void CSealData::RemoveAllLines() {
  // All five arrays must keep the same length: GetLineCount looks at the types alone, and the
  // loops index the other four by that count.
  m_LineTypes.clear();
  m_LineTexts.clear();
  m_LineDates.clear();
  m_LineFontNames.clear();
  m_LineFontSizes.clear();
}

void CSealData::AddLine(uint16_t type, const icu::UnicodeString& text, const icu::UnicodeString& date,
                        const icu::UnicodeString& fontName, const icu::UnicodeString& fontSize) {
  m_LineTypes.push_back(type);
  m_LineTexts.push_back(text);
  m_LineDates.push_back(date);
  m_LineFontNames.push_back(fontName);
  m_LineFontSizes.push_back(fontSize);
}

void CSealData::Copy(const CSealData& s) {
  m_nSealType = s.m_nSealType;
  m_nShapeKind = s.m_nShapeKind;
  m_LineWidth = s.m_LineWidth;
  m_Size = s.m_Size;
  m_nTextPitch = s.m_nTextPitch;
  m_nOpacity = s.m_nOpacity;
  m_crColor = s.m_crColor;
  m_strFileName = s.m_strFileName;
  m_nTextAlign = s.m_nTextAlign;
  m_nTextDir = s.m_nTextDir;
  m_bBold = s.m_bBold;
  m_bItalic = s.m_bItalic;
  m_fImageScale = s.m_fImageScale;
  m_nWork = s.m_nWork;
  // The lines of this record go before those of the source are read, so the source must be another
  // object; operator= checks for that before calling.
  RemoveAllLines();
  for (size_t i = 0; i < s.GetLineCount(); ++i)
    AddLine(s.m_LineTypes[i], s.m_LineTexts[i], s.m_LineDates[i], s.m_LineFontNames[i], s.m_LineFontSizes[i]);
}

bool CSealData::IsEqual(const CSealData& o) const {
  if (m_nSealType != o.m_nSealType || m_nShapeKind != o.m_nShapeKind) return false;
  if (!(m_LineWidth.GetValue() == o.m_LineWidth.GetValue()) ||
      !(m_Size.width.GetValue() == o.m_Size.width.GetValue()) ||
      !(m_Size.height.GetValue() == o.m_Size.height.GetValue()))
    return false;
  if (m_nTextPitch != o.m_nTextPitch || m_nOpacity != o.m_nOpacity || m_crColor != o.m_crColor) return false;
  if (m_strFileName != o.m_strFileName || m_nTextAlign != o.m_nTextAlign || m_nTextDir != o.m_nTextDir) return false;
  if (m_bBold != o.m_bBold || m_bItalic != o.m_bItalic) return false;
  // Written as a negated "<=" so that a NaN scale on either side counts as different. The
  // tolerance is so small that scales such as 1.0 and 1.1 never pass as equal.
  if (!(std::fabs(static_cast<double>(m_fImageScale) - static_cast<double>(o.m_fImageScale)) <= 2.220446e-16))
    return false;
  // The loop runs over this record's lines, so the result depends on which side is asked: two
  // lines against three with the same first two are equal, three against two are not. Dates are
  // left out, so a date renewed by GetLineText does not make two records differ.
  for (size_t i = 0; i < GetLineCount(); ++i) {
    if (i >= o.GetLineCount()) return false;
    if (m_LineTypes[i] != o.m_LineTypes[i] || m_LineTexts[i] != o.m_LineTexts[i] ||
        m_LineFontNames[i] != o.m_LineFontNames[i] || m_LineFontSizes[i] != o.m_LineFontSizes[i])
      return false;
  }
  return true;
}

icu::UnicodeString CSealData::GetDateFormat(int32_t lineType) {
  // Line type, label and date format, as the designer lists them.
  struct LineKind {
    int32_t type;
    unsigned label;
    unsigned format;
  };
  static const LineKind kKinds[] = {{0, 23810, 0}, {1, 23811, 23801}, {2, 23812, 23802}, {3, 23813, 23803},
                                    {4, 23814, 23804}};
  // Type 0 has format 0 and so falls through to the empty string, as do types not in the table.
  for (const LineKind& k : kKinds)
    if (k.type == lineType && k.format) return FormpenLoadString(k.format);
  return icu::UnicodeString();
}

void CSealData::SetLineText(const icu::UnicodeString& text, size_t index, int32_t lineType) {
  if (index >= GetLineCount()) throw std::invalid_argument("seal line index");
  if (lineType == 0) {
    m_LineTexts[index] = text;
    return;
  }
  // Today's serial date straight into the pattern: as text, a serial number
  // would be read like typed input, which takes "46086.000000" for a date.
  CTextFormatter formatter;
  icu::UnicodeString date;
  // For a date type the text argument is not used, and neither the line's text nor its stored type
  // changes. A failed format clears the result, so an older date is not left in the line.
  if (!formatter.GetDateText(GetDateFormat(lineType), date, formatter.GetStoUDate(formatter.GetSerialNowDate())))
    date.remove();
  m_LineDates[index] = date;
}

icu::UnicodeString CSealData::GetLineText(size_t index, int32_t lineType) {
  if (lineType == 0) {
    if (index >= GetLineCount()) throw std::invalid_argument("seal line index");
    return m_LineTexts[index];
  }
  if (lineType < 1 || lineType > 4) return icu::UnicodeString();
  // Reading a date type writes to the record: the line's date is replaced by today's before it is
  // returned, which is why this method is not const.
  SetLineText(icu::UnicodeString(), index, lineType);
  return m_LineDates[index];
}

void CSealData::SetDefaults(int32_t sealType) {
  m_nSealType = sealType;
  m_nShapeKind = 0;
  m_LineWidth = Millimetres(0);
  m_Size = CUXSize(Millimetres(0), Millimetres(0));
  m_nTextPitch = 0;
  m_nOpacity = 0;
  m_crColor = 0;
  m_strFileName.remove();
  m_fImageScale = 1.0f;
  m_nTextAlign = 0;
  m_nTextDir = 0;
  m_bBold = m_bItalic = false;
  RemoveAllLines();
  // Three blank lines exist for every seal type, including the image seal; the cases below index
  // into them and would run past the arrays without this step.
  for (int i = 0; i < 3; ++i) AddLine(0, {}, {}, {}, {});
  const bool japanese = SealLocaleIsJapanese();
  const icu::UnicodeString mincho = FormpenLoadString(23442);
  switch (sealType) {
    case kDateSeal: {
      m_LineWidth = Millimetres(0.1);
      m_Size = CUXSize(Millimetres(20), Millimetres(20));
      m_crColor = 255;
      const unsigned texts[3] = {23421, 23422, 23423};
      for (int i = 0; i < 3; ++i) {
        m_LineTexts[i] = FormpenLoadString(texts[i]);
        m_LineFontNames[i] = mincho;
        m_LineFontSizes[i] = icu::UnicodeString(u"10.5");
      }
      // The middle line becomes a date line, of type 1 under a Japanese locale and type 2
      // otherwise. Its date stays empty until GetLineText or SetLineText fills it.
      m_LineTypes[1] = japanese ? 1 : 2;
      break;
    }
    case kApprovalSeal:
      m_LineWidth = Millimetres(0.2);
      m_Size = CUXSize(Millimetres(12), Millimetres(12));
      m_crColor = 255;
      m_LineTexts[0] = FormpenLoadString(23424);
      m_LineFontNames[0] = mincho;
      if (japanese) {
        m_LineFontSizes[0] = icu::UnicodeString(u"16");
        m_nTextDir = 1;
      } else {
        m_LineFontSizes[0] = icu::UnicodeString(u"10");
        m_bBold = m_bItalic = true;
      }
      break;
    case kImageSeal:
      // The lengths are zero here too, but they carry the unit from the settings instead of
      // millimetres.
      m_LineWidth = SettingsLength(0);
      m_Size = CUXSize(SettingsLength(0), SettingsLength(0));
      m_crColor = 0x33FF;
      m_nOpacity = 50;
      break;
    default:
      break;
  }
}

void CSealData::SaveToXml(QXXmlSerializer* s) const {
  using namespace pwxml;
  // The attributes must all be written before the first child starts, since they belong to the
  // element that is still open. The names, "text-aline" included, must match those in LoadFromXml.
  WriteInt(s, "seal-type", m_nSealType);
  WriteInt(s, "shape-kind", m_nShapeKind);
  Write(s, "shape-line-width", LengthText(m_LineWidth));
  Write(s, "shape-size-width", LengthText(m_Size.width));
  Write(s, "shape-size-height", LengthText(m_Size.height));
  WriteInt(s, "text-pitch", m_nTextPitch);
  WriteInt(s, "shape-opacity", m_nOpacity);
  WriteColor(s, "shape-color", m_crColor);
  Write(s, "file-name", m_strFileName);
  WriteInt(s, "text-aline", m_nTextAlign);
  WriteInt(s, "text-dir", m_nTextDir);
  Write(s, "image-scale", QXValue(m_fImageScale).toString());
  WriteSwitch(s, "text-bold", m_bBold);
  WriteSwitch(s, "text-italic", m_bItalic);
  const QXName prefix(GetObjectContext().GetXmlPrefix());
  const QXName format("format");
  for (size_t i = 0; i < GetLineCount(); ++i) {
    s->startTag(QXName(), prefix, format);
    WriteInt(s, "type", m_LineTypes[i]);
    Write(s, "date", m_LineDates[i]);
    Write(s, "font-name", m_LineFontNames[i]);
    Write(s, "font-size", m_LineFontSizes[i]);
    // The text is the element's content, so it follows the attributes; an empty one is not written
    // and the element stays without content.
    if (!m_LineTexts[i].isEmpty()) s->text(m_LineTexts[i]);
    s->endTag(QXName(), format);
  }
}

void CSealData::LoadFromXml(QXElement* e) {
  using namespace pwxml;
  if (!e) return;
  ReadInt(e, "seal-type", m_nSealType);
  ReadInt(e, "shape-kind", m_nShapeKind);
  ReadInt(e, "text-pitch", m_nTextPitch);
  ReadInt(e, "shape-opacity", m_nOpacity);
  ReadInt(e, "text-aline", m_nTextAlign);
  ReadInt(e, "text-dir", m_nTextDir);
  ReadLength(e, "shape-line-width", m_LineWidth);
  ReadLength(e, "shape-size-width", m_Size.width);
  ReadLength(e, "shape-size-height", m_Size.height);
  m_crColor = ToColor(Attr(e, "shape-color"));
  m_strFileName = Text(e, "file-name");
  const QXValue scale = ParsedAttr(e, "image-scale");
  if (!scale.isNull()) {
    const double v = scale.getRealValue();
    // Infinity and NaN leave the scale as it was. The clamp comes before the cast because a double
    // outside the float range cannot be converted with a defined result: 1e300 becomes 3e38, just
    // below the float maximum.
    if (std::isfinite(v)) m_fImageScale = static_cast<float>(std::clamp(v, -3.0e38, 3.0e38));
  }
  m_bBold = ToSwitch(Attr(e, "text-bold"));
  m_bItalic = ToSwitch(Attr(e, "text-italic"));
  // The old lines go even when the element has no "format" child, so the record can end up with no
  // lines at all.
  RemoveAllLines();
  for (auto child = QXMFCCommon::qxm_GetNextElement(e->getFirstChild()); child;
       child = QXMFCCommon::qxm_GetNextElement(child->getNextSibling())) {
    // The local name is compared, so the namespace prefix does not matter; other child elements
    // are passed over.
    if (child->getLocalName().toString() != icu::UnicodeString(u"format")) continue;
    // Reset for each child, so a line without a "type" attribute becomes type 0 and does not
    // inherit the previous line's type.
    int32_t type = 0;
    ReadInt(child.get(), "type", type);
    AddLine(static_cast<uint16_t>(type), WithCrLf(QXMFCCommon::qxm_GetElementText(child.get())),
            Text(child.get(), "date"), Text(child.get(), "font-name"), Text(child.get(), "font-size"));
  }
}

void CSealData::Serialize(CUXArchive& ar) {
  auto tag = [&ar](uint16_t t) -> CUXArchive& { return ar.WriteShort(static_cast<int16_t>(t)); };
  if (ar.IsStoring()) {
    tag(kTagSealType).WriteInt(m_nSealType);
    tag(kTagShapeKind).WriteInt(m_nShapeKind);
    tag(kTagTextPitch).WriteInt(m_nTextPitch);
    tag(kTagOpacity).WriteInt(m_nOpacity);
    tag(kTagColor).WriteInt(m_crColor);
    tag(kTagFileName).WriteString(m_strFileName);
    tag(kTagTextAlign).WriteInt(m_nTextAlign);
    tag(kTagTextDir).WriteInt(m_nTextDir);
    tag(kTagImageScale).WriteFloat(m_fImageScale);
    tag(kTagBold).WriteInt(m_bBold ? 1 : 0);
    tag(kTagItalic).WriteInt(m_bItalic ? 1 : 0);
    // CUXValue and CUXSize write themselves after their tag, and the reader calls the same
    // Serialize on them, so both directions must stay in step.
    tag(kTagLineWidth);
    m_LineWidth.Serialize(ar);
    tag(kTagSize);
    m_Size.Serialize(ar);
    tag(kTagLines).WriteInt(static_cast<int32_t>(GetLineCount()));
    for (size_t i = 0; i < GetLineCount(); ++i) {
      ar.WriteShort(static_cast<int16_t>(m_LineTypes[i]));
      ar.WriteString(m_LineTexts[i]).WriteString(m_LineDates[i]);
      ar.WriteString(m_LineFontNames[i]).WriteString(m_LineFontSizes[i]);
    }
    // The reader's loop ends at this marker, so it has to follow the last field.
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  auto tenths = [&ar]() {
    uint32_t v = 0;
    ar.ReadInt(v);
    // The old tags hold whole tenths of a millimetre: a stored 125 becomes 12.5 mm.
    return Millimetres(v / 10.0);
  };
  // Fields are recognised by tag, so their order is free, a repeated tag overrides the earlier
  // one, and a missing tag leaves the present value.
  for (;;) {
    uint16_t t = 0;
    ar.ReadShort(t);
    if (t == CUXArchive::kEndMarker) break;
    switch (t) {
      case kTagSealType: ar.ReadInt(m_nSealType); break;
      case kTagShapeKind: ar.ReadInt(m_nShapeKind); break;
      case kTagOldLineWidth: m_LineWidth = tenths(); break;
      case kTagOldWidth: m_Size.width = tenths(); break;
      case kTagOldHeight: m_Size.height = tenths(); break;
      case kTagOpacity: ar.ReadInt(m_nOpacity); break;
      case kTagColor: ar.ReadInt(m_crColor); break;
      case kTagFileName: ar.ReadString(m_strFileName); break;
      case kTagTextAlign: ar.ReadInt(m_nTextAlign); break;
      case kTagTextDir: ar.ReadInt(m_nTextDir); break;
      case kTagImageScale: ar.ReadFloat(m_fImageScale); break;
      case kTagTextPitch: ar.ReadInt(m_nTextPitch); break;
      case kTagBold: {
        int32_t b = 0;
        ar.ReadInt(b);
        m_bBold = b != 0;
        break;
      }
      case kTagItalic: {
        int32_t b = 0;
        ar.ReadInt(b);
        m_bItalic = b != 0;
        break;
      }
      case kTagLineWidth: m_LineWidth.Serialize(ar); break;
      case kTagSize: m_Size.Serialize(ar); break;
      case kTagLines: {
        int32_t count = 0;
        ar.ReadInt(count);
        // Clears the three default lines first, so the stored ones replace them; a count of zero
        // or less leaves none.
        RemoveAllLines();
        // Each line takes bytes of the archive, which ends the loop when they run out.
        for (int32_t i = 0; i < count; ++i) {
          uint16_t type = 0;
          icu::UnicodeString text, date, font, size;
          ar.ReadShort(type).ReadString(text).ReadString(date).ReadString(font).ReadString(size);
          AddLine(type, text, date, font, size);
        }
        break;
      }
      // An unknown tag has its value skipped, which keeps the reader lined up with the next tag.
      default: ar.SkipValue(); break;
    }
  }
}
