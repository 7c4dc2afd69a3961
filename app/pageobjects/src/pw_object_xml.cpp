// The base attributes of an object element and the base record of the
// legacy archive.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/utf8_text.h"
#include "corelib/qxxml.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/object_document.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"

using fpcore::Utf8;

using namespace QXCommonNS;

namespace {

// The index is the type id, and slot 0 is unused. These names are written to files, so changing
// one would leave saved objects of that type unrecognised.
const char* const kTypeNames[] = {
    nullptr,        "text-box", "rectangle",   "correction-tape", "ellipse", "line",
    "bezier-curve", "image",    "check-mark",  "seal",            "field-box", "field-table",
    "cell",         "group",    "polyline",    "ink-tool",        "connector",
};

struct ReadOnlyName {
  const char* name;
  int32_t type;
};
// Accepted when reading but not written by SaveToXml. Results from 22 up are check-mark variants,
// which LoadFromXml folds into PWOBJ_CHECK.
const ReadOnlyName kOlderNames[] = {
    {"round-rect", 2},  {"cross", 22},    {"triangle", 23},  {"triangle2", 23},
    {"triangle3", 23},  {"triangle4", 23}, {"diamond", 23},  {"dcircle", 24},
};

const char* const kSpcNames[] = {"", "spc-highlight", "spc-underline", "spc-strikeout"};

// A creation time: the decimal text of any 64-bit value; other texts through
// the common library's parser as 32 bits, sign-extended.
int64_t readTime(const QXValue& v) {
  // An ASCII text short enough for a number's digits is read where it is; any other through its
  // UTF-8 form (the same answer either way).
  const icu::UnicodeString* stored = v.peekText();
  // Holds the text only when the value has none stored; it must live as long as the reference
  // below, which may be bound to it.
  const icu::UnicodeString copy = stored ? icu::UnicodeString() : v.getStringValue();
  const icu::UnicodeString& text = stored ? *stored : copy;
  char ascii[32];
  std::string wide;
  const char* t = ascii;
  size_t n = static_cast<size_t>(text.length());
  bool narrow = n <= sizeof ascii;
  for (size_t i = 0; narrow && i < n; ++i) {
    const char16_t c = text.charAt(static_cast<int32_t>(i));
    narrow = c < 0x80;
    ascii[i] = static_cast<char>(c);
  }
  // Longer or non-ASCII text switches both the pointer and the length to the UTF-8 bytes, since
  // the count of UTF-16 units no longer fits.
  if (!narrow) {
    wide = Utf8(text);
    t = wide.data();
    n = wide.size();
  }
  const std::string_view s(t, n);
  const size_t b = s.find_first_not_of(" \t\r\n");
  const size_t e = s.find_last_not_of(" \t\r\n");
  if (b != std::string_view::npos) {
    int64_t out = 0;
    auto [ptr, ec] = std::from_chars(t + b, t + e + 1, out);
    // The number must fill the whole trimmed text: "1700000000" is taken here, while
    // "1700000000.5" stops at the point and goes to the fallback.
    if (ec == std::errc() && ptr == t + e + 1) return out;
  }
  return static_cast<int64_t>(pwxml::ToInt(v));
}

}  // namespace

// Null for ids outside 1 to 16, the check-mark variants from 22 up included; SaveToXml takes that
// as a refusal.
const char* CPWObject::GetTypeName(int32_t type) {
  return type >= 1 && type <= 16 ? kTypeNames[type] : nullptr;
}

// Gives 0 for an absent or unknown name. The result may be 22 or more for an older name, so
// callers have to fold it themselves.
int32_t CPWObject::GetTypeFromName(QXElement* element) {
  const QXValue& v = pwxml::Attr(element, pwxml::name<"type">());
  if (pwxml::IsAbsent(v)) return 0;
  const icu::UnicodeString* text = v.peekText();
  const icu::UnicodeString name = text ? icu::UnicodeString() : v.getStringValue();
  const icu::UnicodeString& t = text ? *text : name;
  for (int32_t k = 1; k <= 16; ++k)
    if (pwxml::Spells(t, kTypeNames[k])) return k;
  for (const ReadOnlyName& n : kOlderNames)
    if (pwxml::Spells(t, n.name)) return n.type;
  return 0;
}

int32_t CPWObject::GetSpcKindFromName(QXElement* element) {
  const QXValue& v = pwxml::Attr(element, pwxml::name<"type-spc">());
  if (pwxml::IsAbsent(v)) return 0;
  const icu::UnicodeString* text = v.peekText();
  const icu::UnicodeString name = text ? icu::UnicodeString() : v.getStringValue();
  for (int32_t k = 1; k <= 3; ++k)
    if (pwxml::Spells(text ? *text : name, kSpcNames[k])) return k;
  return 0;
}

bool CPWObject::SaveToXml(QXXmlSerializer* s) {
  const char* typeName = GetTypeName(m_type);
  // Refused before anything is written, so a failed call leaves no partial set of attributes.
  if (!typeName || !s) return false;
  using namespace pwxml;
  Write(s, "type", icu::UnicodeString(typeName, -1, US_INV));
  Write(s, "type-spc", icu::UnicodeString(m_spcKind >= 1 && m_spcKind <= 3 ? kSpcNames[m_spcKind] : "", -1, US_INV));
  WriteSwitch(s, "select", m_bSelect);
  WriteColor(s, "line-color", m_lineColor);
  WriteInt(s, "line-width", m_lineWidth);
  WriteInt(s, "line-style", m_lineStyle);
  WriteColor(s, "fill-color", m_fillColor);
  // Despite its name the attribute carries transparency in percent: 30 means 30 % see-through, as
  // DrawFrame reads it.
  WriteInt(s, "fill-opacity", m_fillTransparency);
  WriteInt(s, "id", m_id);
  WriteSwitch(s, "output-allpages", m_bOutputAllPages);
  WriteInt(s, "output-pagetype", m_outputPageType);
  Write(s, "output-pagearea", m_outputPageArea);
  WriteSwitch(s, "output", m_bOutput);
  WriteSwitch(s, "lock", m_bLock);
  WriteSwitch(s, "belong-to-group", m_bBelongToGroup);
  WriteInt(s, "group-id", m_groupId);
  WriteInt(s, "pos-rect-arrange", m_posRectArrange);
  WriteSwitch(s, "draw", m_bDraw);
  Write(s, "custom-line-width", m_customLineWidth.GetValue().toString());
  Write(s, "creator", m_creator);
  // The whole 64-bit time: a 32-bit value turns negative in 2038.
  WriteInt(s, "create-time", m_createTime);
  WriteInt(s, "layerno", m_layerNo);
  return true;
}

// Version 6 has its own attributes for output, opacity and border, translated here into the
// current fields; other versions read those fields by their present names. What follows the branch
// is common to both.
bool CPWObject::LoadFromXml(int32_t version, QXElement* e, CPWObjectDocument* doc) {
  using namespace pwxml;
  StateChanged();
  m_type = GetTypeFromName(e);
  if (m_type >= 22) m_type = PWOBJ_CHECK;
  m_spcKind = GetSpcKindFromName(e);
  // Whether a custom width is present also decides how line-width is counted further down.
  const bool hasCustom = !IsAbsent(Attr(e, name<"custom-line-width">()));
  m_bSelect = ToSwitch(Attr(e, name<"select">()));

  if (version == 6) {
    const QXValue& flags = Attr(e, name<"flags">());
    // Absent flags count as 4, so the object is output; either of the two bits tested next is
    // enough.
    int32_t f = IsAbsent(flags) ? 4 : ToInt(flags);
    m_bOutput = (f & 0x4) || (f & 0x10000);
    int32_t pt = ToInt(Attr(e, name<"output-pagetype">()));
    m_outputPageType = (pt == 1 || pt == 2) ? pt : 0;
    const QXValue& op = Attr(e, name<"fill-opacity2">());
    if (!IsAbsent(op)) {
      // An opacity that is no number leaves the default; others are kept to 0..100 %.
      const double opacity = QXParser::parse(op.getStringValue()).getRealValue();
      if (std::isfinite(opacity))
        m_fillTransparency = static_cast<int32_t>(std::clamp((1.0 - opacity) * 100.0, 0.0, 100.0));
    }
    m_lineColor = ToColor(Attr(e, name<"bs-color">()));
    const QXValue& bs = Attr(e, name<"bs-style">());
    if (!IsAbsent(bs)) {
      int32_t st = ToInt(bs);
      // Styles above 1 all become 2, while 0 and below leave the style as it was.
      if (st == 1)
        m_lineStyle = 1;
      else if (st > 1)
        m_lineStyle = 2;
    }
    const QXValue& bw = Attr(e, name<"bs-width">());
    double twips = IsAbsent(bw) ? 0.0 : QXParser::parse(bw.getStringValue()).getRealValue();
    // Index 5 selects the custom width, so the width read from the file is the one drawn.
    m_lineWidth = 5;
    // A width the drawing cannot take is read as the default (in floats it would be infinite or NaN).
    m_customLineWidth =
        IsUsableLineWidth(twips) ? CUXValue(static_cast<float>(twips), QXUnitTwip) : DefaultCustomLineWidth();
  } else {
    ReadInt(e, name<"output-pagetype">(), m_outputPageType);
    m_bOutput = ToSwitch(Attr(e, name<"output">()));
    ReadInt(e, name<"fill-opacity">(), m_fillTransparency);
    m_lineColor = ToColor(Attr(e, name<"line-color">()));
    ReadInt(e, name<"line-width">(), m_lineWidth);
    // Files without a custom width count their widths from 0 one lower.
    if (!hasCustom) m_lineWidth = m_lineWidth > 5 ? 6 : m_lineWidth + 1;
    if (hasCustom) {
      const CUXValue width(QXParser::parse(Attr(e, name<"custom-line-width">()).getStringValue()));
      m_customLineWidth =
          IsUsableLineWidth(width.GetValue().getRealValue(QXUnitTwip)) ? width : DefaultCustomLineWidth();
    }
    // Must come after the shift above, so that it catches shifted values as well as stored ones
    // beyond the last index.
    if (m_lineWidth > 5) m_lineWidth = 1;
    ReadInt(e, name<"line-style">(), m_lineStyle);
  }

  m_fillColor = ToColor(Attr(e, name<"fill-color">()));
  ReadInt(e, name<"id">(), m_id);
  m_bOutputAllPages = ToSwitch(Attr(e, name<"output-allpages">()));
  m_outputPageArea = Text(e, name<"output-pagearea">());
  m_bLock = ToSwitch(Attr(e, name<"lock">()));
  m_bBelongToGroup = ToSwitch(Attr(e, name<"belong-to-group">()));
  ReadInt(e, name<"group-id">(), m_groupId);
  ReadInt(e, name<"pos-rect-arrange">(), m_posRectArrange);
  const QXValue& draw = Attr(e, name<"draw">());
  // Objects without the attribute are drawn.
  m_bDraw = IsAbsent(draw) ? true : ToSwitch(draw);
  m_creator = Text(e, name<"creator">());
  const QXValue& ct = Attr(e, name<"create-time">());
  // Without a stored time the object takes the opening file's time, from the given document if
  // there is one, otherwise from the active one.
  if (IsAbsent(ct))
    m_createTime = doc ? doc->OpenFileTime() : GetOpeningFileTime();
  else
    m_createTime = readTime(ct);
  const QXValue& layer = Attr(e, name<"layerno">());
  m_layerNo = IsAbsent(layer) ? 1 : ToInt(layer);
  return true;
}

// The record is a run of 16-bit tags, each followed by its value, closed by an end marker. The tag
// fixes the width of the value, so the type written and the type read for a tag must stay in step.
void CPWObject::Serialize(CUXArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteShort(1).WriteInt(m_type);
    ar.WriteShort(3).WriteByte(m_bSelect ? 1 : 0);
    ar.WriteShort(4).WriteInt(m_lineColor);
    ar.WriteShort(5).WriteInt(m_lineWidth);
    ar.WriteShort(6).WriteInt(m_lineStyle);
    ar.WriteShort(7).WriteInt(m_fillColor);
    ar.WriteShort(8).WriteInt(m_id);
    ar.WriteShort(9).WriteByte(m_bOutputAllPages ? 1 : 0);
    ar.WriteShort(10).WriteInt(m_outputPageType);
    ar.WriteShort(11).WriteString(m_outputPageArea);
    ar.WriteShort(12).WriteByte(m_bOutput ? 1 : 0);
    ar.WriteShort(13).WriteByte(m_bLock ? 1 : 0);
    ar.WriteShort(14).WriteByte(m_bBelongToGroup ? 1 : 0);
    ar.WriteShort(15).WriteInt(m_fillTransparency);
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  StateChanged();
  // The tags read here include neither rotation nor creation time, so both are set before the
  // loop.
  m_rotation = -1;
  m_createTime = GetOpeningFileTime();
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    uint8_t b = 0;
    switch (tag) {
      case 1: ar.ReadInt(m_type); break;
      case 3: ar.ReadByte(b); m_bSelect = b != 0; break;
      case 4:
        ar.ReadInt(m_lineColor);
        // Relies on the type having been read already, which holds because the storing branch
        // writes tag 1 first.
        if (m_type == PWOBJ_IMAGE) m_lineColor = -1;
        break;
      case 5: ar.ReadInt(m_lineWidth); break;
      case 6: ar.ReadInt(m_lineStyle); break;
      case 7: ar.ReadInt(m_fillColor); break;
      case 8: ar.ReadInt(m_id); break;
      case 9:
        ar.ReadByte(b);
        m_bOutputAllPages = b != 0;
        // Only a preset: tag 10, which the storing branch writes after this one, replaces it with
        // the stored page type.
        if (m_bOutputAllPages) m_outputPageType = 1;
        break;
      case 10: ar.ReadInt(m_outputPageType); break;
      case 11: ar.ReadString(m_outputPageArea); break;
      case 12: ar.ReadByte(b); m_bOutput = b != 0; break;
      case 13: ar.ReadByte(b); m_bLock = b != 0; break;
      case 14: ar.ReadByte(b); m_bBelongToGroup = b != 0; break;
      case 15: ar.ReadInt(m_fillTransparency); break;
      case 16: ar.ReadInt(m_posRectArrange); break;
      // A tag not known here is passed over with its value, so that reading goes on at the next
      // tag.
      default: ar.SkipValue(); break;
    }
  }
}
