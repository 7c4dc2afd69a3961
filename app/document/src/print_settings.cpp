/*
 * Holds print settings and header/footer settings and moves them between memory, XML and, for the
 * print settings, a tagged binary archive. Header/footer defaults start from built-in values and
 * are then overridden by an ini file in the user's settings folder, which is looked up once and
 * remembered. The paired arrays use index 0 for the header and 1 for the footer throughout,
 * including the "type" attribute in XML. When text is output, ExpandText replaces the "&"
 * placeholders with values from the document and the application settings.
 */
#include "document/print_settings.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/utf8_text.h"
#include "corelib/qxxml.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "document/pw_settings.h"
#include "fpbase/cache_file.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"
#include "foundation/resource_strings.h"
#include "win32/profile.h"

using fpcore::Utf8;

using namespace QXCommonNS;

namespace {

// GetHeaderFooterPlaceholder hands these out by position, so their order and count matter to its
// callers and to its bound of 7. "&p" and "&P" differ only in case.
const char* const kPlaceholders[] = {"&t", "&f", "&w", "&d", "&m", "&p", "&P"};

icu::UnicodeString u(const char* s) { return icu::UnicodeString::fromUTF8(s); }

std::u16string u16(const char* s) {
  icu::UnicodeString t = u(s);
  return std::u16string(reinterpret_cast<const char16_t*>(t.getBuffer()), static_cast<size_t>(t.length()));
}

// The search resumes after the inserted text, so a value that contains the placeholder itself
// cannot loop forever: replacing "&t" by "a&t" gives "a&t" and goes on from position 3.
void replaceAll(icu::UnicodeString& text, const char* placeholder, const icu::UnicodeString& by) {
  icu::UnicodeString p = u(placeholder);
  int32_t at = 0;
  while ((at = text.indexOf(p, at)) >= 0) {
    text.replace(at, p.length(), by);
    at += by.length();
  }
}

icu::UnicodeString formatTime(const char* pattern, int64_t time) {
  std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  // The time is shown in the local time zone. A time that cannot be converted gives empty text, as
  // does a result that does not fit the buffer, for which strftime returns 0.
  if (!localtime_r(&t, &tm)) return icu::UnicodeString();
  char buf[128];
  size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  return n == 0 ? icu::UnicodeString() : icu::UnicodeString::fromUTF8(std::string(buf, n));
}

icu::UnicodeString intText(int v) { return pwxml::IntText(v); }

// A length as the settings hold it, a 32-bit number in its unit: a value
// written with a double's digits ("0.30000001192092896in") reads as the
// number it stands for and is written again in its short form.
CUXValue storedLength(const QXValue& parsed) {
  // Only absolute real lengths are narrowed to float; other kinds of value are kept as parsed.
  if (parsed.getValueType() != QXValueTypeReal || !parsed.isAbsoluteLength()) return CUXValue(parsed);
  const int32_t unit = parsed.getUnitType();
  return CUXValue(static_cast<float>(parsed.getRealValue(unit)), unit);
}

// A parsed length, or the empty value for an absent attribute.
CUXValue readValue(QXElement* e, const char* name) {
  QXValue v = pwxml::Attr(e, name);
  if (pwxml::IsAbsent(v)) return CUXValue();
  return storedLength(QXParser::parse(v.getStringValue()));
}

}  // namespace

// Unit type 0 means millimetres and 1 inches; any other gives a number without a length unit.
// Inches are also used while there is no settings object.
CUXValue MakeCurrentUnitValue(double number) {
  CPWSettings* s = GetAppContext().settings;
  int unit = s ? s->m_unitType : 1;
  if (unit == 0) return CUXValue(static_cast<float>(number), QXUnitMm);
  if (unit == 1) return CUXValue(static_cast<float>(number), QXUnitIn);
  return CUXValue(QXValue(number, QXUnitNumber));
}

icu::UnicodeString GetHeaderFooterPlaceholder(int index) {
  return index >= 0 && index < 7 ? u(kPlaceholders[index]) : icu::UnicodeString();
}

// Parts are appended and the vector is not cleared first. Empty parts are kept, so n bars give n +
// 1 parts: "a||b" gives "a", "" and "b", and empty text gives one empty part.
void SplitByBar(const icu::UnicodeString& text, std::vector<icu::UnicodeString>& parts) {
  icu::UnicodeString rest = text;
  int32_t bar;
  while ((bar = rest.indexOf(u'|')) >= 0) {
    parts.push_back(icu::UnicodeString(rest, 0, bar));
    rest.remove(0, bar + 1);
  }
  parts.push_back(rest);
}

// Starts with bit 1 of the flags set, bit 0 clear and no size adjustment.
void CPWPrintSettings::SetDefaults() {
  m_printFlags = 2;
  m_adjustSize = CUXSize(CUXValue(0.0f, QXUnitIn), CUXValue(0.0f, QXUnitIn));
}

void CPWPrintSettings::SaveToXml(QXXmlSerializer* s) const {
  pwxml::WriteInt(s, "option-flag", m_printFlags);
  pwxml::Write(s, "adjustsize-x", m_adjustSize.width.GetValue().toString());
  pwxml::Write(s, "adjustsize-y", m_adjustSize.height.GetValue().toString());
}

void CPWPrintSettings::LoadFromXml(QXElement* e, int32_t version) {
  pwxml::ReadInt(e, "option-flag", m_printFlags);
  // An absent size attribute replaces the current value with an empty one rather than leaving it
  // alone.
  m_adjustSize.width = readValue(e, "adjustsize-x");
  m_adjustSize.height = readValue(e, "adjustsize-y");
  // Version 6 kept the scale mode in its own attribute, which is folded into bit 0 here, and used
  // bit 1 the other way round. With option-flag 2 and prn-scalemode 1 the flags become 3 and then,
  // after the flip, 1.
  if (version == 6) {
    QXValue v = pwxml::Attr(e, "prn-scalemode");
    int32_t mode = pwxml::IsAbsent(v) ? 0 : pwxml::ToInt(v);
    if (mode != 0)
      m_printFlags |= 1;
    else
      m_printFlags &= ~1;
    // That format's bit 1 meant the objects alone.
    m_printFlags ^= 2;
  }
}

// Each value is preceded by a short tag and the list ends with kEndMarker, so the reader accepts
// the tags in any order, and a field whose tag is absent keeps its current value. A new field
// needs a tag of its own on both sides.
void CPWPrintSettings::Serialize(CUXArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteShort(1).WriteInt(m_printFlags);
    ar.WriteShort(3);
    m_adjustSize.Serialize(ar);
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    int32_t ignored = 0;
    switch (tag) {
      case 1: ar.ReadInt(m_printFlags); break;
      // Tag 2 is not written here, but its two integers must still be consumed so that the next
      // read lands on a tag.
      case 2: ar.ReadInt(ignored).ReadInt(ignored); break;
      case 3: m_adjustSize.Serialize(ar); break;
      default: ar.SkipValue(); break;
    }
  }
}

// The lookup runs only while m_bIniPending is set; later calls answer from m_iniPath, where empty
// means no usable file. A file created after the first call is therefore not noticed until the
// flag is set again.
bool CPWDefaultSettings::HasIniFile() {
  if (m_bIniPending) {
    const std::string folder = GetAppContext().GetSettingsFolder();
    m_iniPath = folder + "DefaultSettings.ini";
    // Only the user's own file in the user's own folder, as the other settings.
    const int own = folder.empty() ? -1 : fpbase::OpenOwnFile(m_iniPath, folder);
    // Opening the file is only a test, so the descriptor is closed at once and the path is kept
    // for GetIniString.
    if (own < 0) m_iniPath.clear();
    else ::close(own);
    m_bIniPending = 0;
  }
  return !m_iniPath.empty();
}

// Needs HasIniFile to have run first, since that fills m_iniPath. A missing key and an empty value
// both come back as empty text, and a value longer than 255 characters is cut.
icu::UnicodeString CPWDefaultSettings::GetIniString(const char* section, const char* key) {
  if (m_iniPath.empty()) return icu::UnicodeString();
  std::u16string sec = u16(section), k = u16(key), file = u16(m_iniPath.c_str());
  char16_t buf[256] = {0};
  DWORD n = GetPrivateProfileStringW(sec.c_str(), k.c_str(), u"", buf, 256, file.c_str());
  return icu::UnicodeString(buf, static_cast<int32_t>(n));
}

// The ini lookup state of the base class is not copied, so the target keeps its own. A field added
// to this class must be added here by hand.
CPWHeaderFooterSettings& CPWHeaderFooterSettings::operator=(const CPWHeaderFooterSettings& o) {
  if (this == &o) return *this;
  m_title = o.m_title;
  for (int i = 0; i < 2; ++i) {
    m_text[i] = o.m_text[i];
    m_posXL[i] = o.m_posXL[i];
    m_posXC[i] = o.m_posXC[i];
    m_posXR[i] = o.m_posXR[i];
    m_posY[i] = o.m_posY[i];
    m_fontName[i] = o.m_fontName[i];
    m_fontSize[i] = o.m_fontSize[i];
    m_color[i] = o.m_color[i];
    m_output[i] = o.m_output[i];
  }
  return *this;
}

// Every field gets its built-in value first, and only a non-empty ini entry replaces it, so a
// partial ini file is fine.
void CPWHeaderFooterSettings::LoadDefaults() {
  const bool ini = HasIniFile();
  m_title.remove();
  if (ini) {
    icu::UnicodeString t = GetIniString("HeaderFooter", "TitleName");
    if (!t.isEmpty()) m_title = t;
  }
  const char* const sections[2] = {"Header", "Footer"};
  for (int i = 0; i < 2; ++i) {
    m_text[i].remove();
    m_posXL[i] = m_posXC[i] = m_posXR[i] = m_posY[i] = MakeCurrentUnitValue(0);
    m_fontName[i] = FormpenLoadString(23442);
    m_fontSize[i] = u("9");
    m_color[i] = 0;
    m_output[i] = 1;
    if (!ini) continue;
    auto get = [&](const char* key) { return GetIniString(sections[i], key); };
    icu::UnicodeString v;
    if (!(v = get("FontName")).isEmpty()) m_fontName[i] = v;
    if (!(v = get("FontSize")).isEmpty()) m_fontSize[i] = v;
    // The colour is a list "red,green,blue" packed with red in the lowest byte: "255,128,0"
    // becomes 255 + 128 * 256 = 33023. A shorter list repeats its last number, so "10" gives 10
    // for all three parts.
    if (!(v = get("FontColor")).isEmpty()) {
      std::vector<long> parts;
      std::string text = Utf8(v);
      size_t start = 0;
      for (;;) {
        size_t comma = text.find(',', start);
        // Without a further comma the length passed to substr is huge and is cut at the end of the
        // text, which yields the last number.
        parts.push_back(std::strtol(text.substr(start, comma - start).c_str(), nullptr, 10));
        if (comma == std::string::npos || parts.size() == 3) break;
        start = comma + 1;
      }
      while (parts.size() < 3) parts.push_back(parts.back());
      m_color[i] = static_cast<int32_t>((parts[0] & 0xFF) | ((parts[1] & 0xFF) << 8) | ((parts[2] & 0xFF) << 16));
    }
    CUXValue* positions[4] = {&m_posXL[i], &m_posXC[i], &m_posXR[i], &m_posY[i]};
    const char* const keys[4] = {"PosXL", "PosXC", "PosXR", "PosY"};
    for (int k = 0; k < 4; ++k)
      if (!(v = get(keys[k])).isEmpty()) *positions[k] = MakeCurrentUnitValue(std::strtod(Utf8(v).c_str(), nullptr));
    // The entry is read as a number: any non-zero value turns output on, and text that does not
    // start with a number counts as 0.
    if (!(v = get("Output")).isEmpty()) m_output[i] = std::strtol(Utf8(v).c_str(), nullptr, 10) != 0 ? 1 : 0;
  }
}

void CPWHeaderFooterSettings::SaveToXml(QXXmlSerializer* s) const {
  pwxml::Write(s, "title", m_title);
  QXName prefix(GetAppContext().GetXmlPrefix());
  for (int i = 0; i < 2; ++i) {
    s->startTag(QXName(), prefix, QXName("header-footer"));
    pwxml::WriteInt(s, "type", i);
    pwxml::Write(s, "sub-char", m_text[i]);
    pwxml::Write(s, "adjustsize-x1", m_posXL[i].GetValue().toString());
    pwxml::Write(s, "adjustsize-x2", m_posXC[i].GetValue().toString());
    pwxml::Write(s, "adjustsize-x3", m_posXR[i].GetValue().toString());
    pwxml::Write(s, "adjustsize-y", m_posY[i].GetValue().toString());
    pwxml::Write(s, "font-name", m_fontName[i]);
    pwxml::Write(s, "font-size", m_fontSize[i]);
    pwxml::WriteColor(s, "header-footer-color", m_color[i]);
    pwxml::WriteSwitch(s, "header-footer-output", m_output[i] != 0);
    s->endTag(QXName(), QXName("header-footer"));
  }
}

// Entries are matched by their type, not their position, and one without a type of 0 or 1 is
// skipped. If a type occurs twice the later one wins; if it is missing, that half keeps its values
// from before the call.
void CPWHeaderFooterSettings::LoadFromXml(QXElement* element) {
  if (!element) return;
  m_title = pwxml::Text(element, "title");
  const QXName name("header-footer");
  for (QXNode* n = element->getFirstChild(); n; n = n->getNextSibling()) {
    if (!n->isElementNode() || n->getLocalName() != name) continue;
    auto* e = static_cast<QXElement*>(n);
    QXValue type = pwxml::Attr(e, "type");
    if (pwxml::IsAbsent(type)) continue;
    int32_t i = pwxml::ToInt(type);
    if (i != 0 && i != 1) continue;
    m_text[i] = pwxml::Text(e, "sub-char");
    CUXValue* positions[4] = {&m_posXL[i], &m_posXC[i], &m_posXR[i], &m_posY[i]};
    const char* const keys[4] = {"adjustsize-x1", "adjustsize-x2", "adjustsize-x3", "adjustsize-y"};
    for (int k = 0; k < 4; ++k) {
      // An absent position becomes zero in the current unit, where readValue would give an empty
      // value.
      QXValue v = pwxml::Attr(e, keys[k]);
      *positions[k] = pwxml::IsAbsent(v) ? MakeCurrentUnitValue(0) : storedLength(QXParser::parse(v.getStringValue()));
    }
    m_fontName[i] = pwxml::Text(e, "font-name");
    m_fontSize[i] = pwxml::Text(e, "font-size");
    m_color[i] = pwxml::ToColor(pwxml::Attr(e, "header-footer-color"));
    QXValue out = pwxml::Attr(e, "header-footer-output");
    // An absent switch means on. A present one is on only if it parses to the same value as
    // "true".
    m_output[i] = pwxml::IsAbsent(out) ? 1 : (QXParser::parse(out.getStringValue()) == QXParser::parse(u("true")) ? 1 : 0);
  }
}

// Works on a copy of the text. Without a document, given or active, the title is empty and the
// time, page and page count are 0. The replacements run in sequence, so text inserted by one is
// seen by those after it.
icu::UnicodeString CPWHeaderFooterSettings::ExpandText(const icu::UnicodeString& text, CPenwickDoc* doc) const {
  if (!doc) doc = GetActiveDoc();
  icu::UnicodeString out = text;
  replaceAll(out, "&t", m_title);
  icu::UnicodeString title = doc ? doc->GetTitle() : icu::UnicodeString();
  // Every asterisk is dropped from the document title before it is inserted.
  title.findAndReplace(u"*", u"");
  replaceAll(out, "&f", title);
  replaceAll(out, "&w", GetAppContext().settings ? GetAppContext().settings->m_userName : icu::UnicodeString());
  int64_t t = doc ? doc->m_hfTime : 0;
  replaceAll(out, "&d", formatTime("%Y/%m/%d", t));
  replaceAll(out, "&m", formatTime("%H:%M:%S", t));
  // The output page number and count take precedence while they are non-zero; 0 falls back to the
  // current page and the document's own count.
  int32_t page = doc ? (doc->m_outputPageNo != 0 ? doc->m_outputPageNo : doc->m_currentPage) : 0;
  int32_t count = doc ? (doc->m_outputPageCount != 0 ? doc->m_outputPageCount : doc->GetPageCount()) : 0;
  replaceAll(out, "&p", intText(page));
  replaceAll(out, "&P", intText(count));
  return out;
}
