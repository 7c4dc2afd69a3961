// The small dictionaries and arrays of a font resource: /Encoding, CIDSystemInfo, /W and /W2,
// the font descriptor with its font file streams and CIDSet, and width layouts.
#include <charconv>

#include "font_output.h"
#include "font_setup.h"

namespace {

// Kind of the stream objects hanging from fonts (never packed into object streams).
constexpr int kFontStreamKind = 7;

void appendInt(std::string& out, int32_t v) {
  char buf[16];
  out.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

void appendWidthValue(std::string& out, int32_t w, int32_t origin, bool vertical) {
  if (vertical) {
    out += " -1000 ";
    appendInt(out, w / 2);
    out += ' ';
    appendInt(out, origin);
  } else {
    out += ' ';
    appendInt(out, w);
  }
}

}  // namespace

void pdfw_buildWidths(const CodeEntryMap& codes, std::vector<int32_t>& widths, uint8_t* firstChar,
                      uint8_t* lastChar) {
  if (codes.empty()) return;
  widths.clear();
  bool first = true;
  unsigned last = 0;
  for (const auto& [code, e] : codes) {
    const unsigned c = code > 255 ? 255u : code;
    if (first) {
      first = false;
      if (code <= 255) {
        *firstChar = static_cast<uint8_t>(c);
        last = c;
        widths.push_back(e.width);
        if (c == 255) break;
        continue;
      }
      // A first code beyond one byte: codes 0 to 254 get width 0 and it takes 255.
      *firstChar = 0;
      widths.assign(255, 0);
      last = 254;
    }
    while (last + 1 < c) {
      widths.push_back(0);
      ++last;
    }
    widths.push_back(e.width);
    last = c;
    if (c == 255) break;
  }
  *lastChar = static_cast<uint8_t>(last);
}

void pdfw_groupCIDWidths(const CodeEntryMap& codes, std::vector<CIDWidthEntry>& out,
                         bool vertical) {
  enum { kFresh, kList, kRange } state = kFresh;
  CIDWidthEntry cur;
  bool have = false;
  uint32_t prevCode = 0;
  int32_t prevWidth = 0;
  const auto start = [&](const CodeEntry& e, uint16_t code) {
    cur = CIDWidthEntry{};
    cur.first = code;
    cur.widths.push_back(e.width);
    if (vertical) cur.origins.push_back(e.verticalOrigin);
    state = kFresh;
    have = true;
  };
  for (const auto& [code, e] : codes) {
    if (!have) {
      start(e, code);
    } else if (code != prevCode + 1) {
      out.push_back(std::move(cur));
      start(e, code);
    } else if (e.width != prevWidth) {
      if (state == kRange) {
        out.push_back(std::move(cur));
        start(e, code);
      } else {
        state = kList;
        cur.widths.push_back(e.width);
        if (vertical) cur.origins.push_back(e.verticalOrigin);
      }
    } else if (state == kList) {
      out.push_back(std::move(cur));
      start(e, code);
    } else {
      state = kRange;
      cur.last = code;
    }
    prevCode = code;
    prevWidth = e.width;
  }
  if (have) out.push_back(std::move(cur));
}

std::string pdfw_buildCIDSet(const CodeToUnicodeMap& codes) {
  std::string bytes;
  if (codes.empty()) return bytes;
  bytes.assign(static_cast<size_t>(codes.rbegin()->first / 8) + 1, '\0');
  for (const auto& [c, u] : codes)
    bytes[c / 8] = static_cast<char>(static_cast<uint8_t>(bytes[c / 8]) | (0x80u >> (c % 8)));
  return bytes;
}

int32_t C_Pdf::writeEncodingEntry(const std::string& name, const std::string& base,
                                  const std::string& differences) {
  if (!base.empty() || !differences.empty()) {
    if (int32_t e = putRaw("/Encoding <<\n")) return e;
    if (int32_t e = putToken("/Type")) return e;
    if (int32_t e = putToken(("/" + name).c_str(), 'r')) return e;
    if (!base.empty()) {
      if (int32_t e = putToken("/BaseEncoding")) return e;
      if (int32_t e = putToken(("/" + base).c_str(), 'r')) return e;
    }
    if (!differences.empty()) {
      if (int32_t e = putToken("/Differences")) return e;
      if (int32_t e = putToken(differences.c_str(), 'r')) return e;
    }
    return putToken(">>", 'r');
  }
  if (name.empty()) return 0;
  if (int32_t e = putToken("/Encoding")) return e;
  return putToken(("/" + name).c_str(), 'r');
}

int32_t C_Pdf::writeCIDWidthArray(const std::vector<CIDWidthEntry>& entries, bool vertical) {
  // Formatted in one buffer: the arrays of large CJK fonts have thousands of entries.
  std::string text = "[";
  for (const CIDWidthEntry& w : entries) {
    if (text.size() > 1) text += '\n';
    appendInt(text, w.first);
    if (w.last != 0) {
      text += ' ';
      appendInt(text, w.last);
      appendWidthValue(text, w.widths.empty() ? 0 : w.widths[0],
                       w.origins.empty() ? 0 : w.origins[0], vertical);
    } else {
      text += " [";
      for (size_t i = 0; i < w.widths.size(); ++i)
        appendWidthValue(text, w.widths[i], i < w.origins.size() ? w.origins[i] : 0, vertical);
      text += " ]";
    }
  }
  text += "]\n";
  if (int32_t e = putSeparator()) return e;
  return putRaw(text.data(), text.size());
}

int32_t C_Pdf::writeCIDSystemInfo(const CidSystemInfo& info) {
  if (int32_t e = putToken("<<")) return e;
  if (int32_t e = putToken("/Ordering")) return e;
  if (int32_t e = putString(info.ordering)) return e;
  if (int32_t e = putNewLine()) return e;
  if (int32_t e = putToken("/Registry")) return e;
  if (int32_t e = putString(info.registry)) return e;
  if (int32_t e = putNewLine()) return e;
  if (int32_t e = putToken("/Supplement")) return e;
  if (int32_t e = putInt(info.supplement)) return e;
  if (int32_t e = putNewLine()) return e;
  return putToken(">>", 'r');
}

int32_t C_Pdf::writeFontStream(const FontStreamRecord& s) {
  if (int32_t e = putToken("<<")) return e;
  if (!s.subtype.empty()) {
    if (int32_t e = putToken("/Subtype")) return e;
    if (int32_t e = putToken(("/" + s.subtype).c_str(), 'r')) return e;
  }
  const std::pair<const char*, int32_t> lengths[] = {
      {"/Length1", s.length1}, {"/Length2", s.length2}, {"/Length3", s.length3}};
  for (const auto& [key, v] : lengths) {
    if (v <= 0) continue;
    if (int32_t e = putToken(key)) return e;
    if (int32_t e = putInt(v)) return e;
    if (int32_t e = putNewLine()) return e;
  }
  return writeStreamData(s.data, documentFilters());
}

int32_t C_Pdf::writeFontStreamObject(const char* key, const FontStreamRecord& s) {
  const int32_t number = newObjectNumber();
  if (int32_t e = putToken(key)) return e;
  if (int32_t e = putRef(number, 0)) return e;
  if (int32_t e = putNewLine()) return e;
  ObjectScope obj(*this, kFontStreamKind, number);
  if (int32_t e = writeFontStream(s)) return e;
  return obj.end();
}

int32_t C_Pdf::writeFontDescriptor(const FontDescriptorValues& d, DescriptorParts& parts) {
  if (int32_t e = putToken("<<")) return e;
  if (int32_t e = putToken("/Type")) return e;
  if (int32_t e = putToken(("/" + (d.type.empty() ? std::string("FontDescriptor") : d.type)).c_str(),
                           'r'))
    return e;
  const std::pair<const char*, int32_t> head[] = {{"/Ascent", d.ascent},
                                                  {"/CapHeight", d.capHeight},
                                                  {"/Descent", d.descent},
                                                  {"/Flags", static_cast<int32_t>(d.flags)}};
  for (const auto& [key, v] : head) {
    if (int32_t e = putToken(key)) return e;
    if (int32_t e = putInt(v)) return e;
    if (int32_t e = putNewLine()) return e;
  }
  if (int32_t e = putToken("/FontBBox")) return e;
  if (int32_t e = putToken("[")) return e;
  for (int i = 0; i < 4; ++i)
    if (int32_t e = putInt(d.fontBBox[i])) return e;
  if (int32_t e = putToken("]", 'r')) return e;
  const std::string name = pdfw_withoutAt(d.fontName);
  if (int32_t e = putToken("/FontName")) return e;
  if (int32_t e = putToken(("/" + name).c_str(), 'r')) return e;
  if (int32_t e = putToken("/ItalicAngle")) return e;
  if (int32_t e = putInt(d.italicAngle)) return e;
  if (int32_t e = putNewLine()) return e;
  if (int32_t e = putToken("/StemV")) return e;
  if (int32_t e = putInt(d.stemV)) return e;
  if (int32_t e = putNewLine()) return e;
  if (d.avgWidth != 0) {
    if (int32_t e = putToken("/AvgWidth")) return e;
    if (int32_t e = putInt(d.avgWidth)) return e;
    if (int32_t e = putNewLine()) return e;
  }
  const std::pair<const char*, const FontStreamRecord*> files[] = {
      {"/FontFile", &parts.fontFile}, {"/FontFile2", &parts.fontFile2},
      {"/FontFile3", &parts.fontFile3}};
  for (const auto& [key, s] : files)
    if (!s->data.empty())
      if (int32_t e = writeFontStreamObject(key, *s)) return e;
  if (!parts.charSet.empty()) {
    std::string set;
    for (const auto& [code, glyph] : parts.charSet) set += "/" + glyph;
    if (int32_t e = putToken("/CharSet")) return e;
    if (int32_t e = putString(set)) return e;
    if (int32_t e = putNewLine()) return e;
  }
  if (!parts.cidSet.empty()) {
    FontStreamRecord s;
    s.data = parts.cidSet;
    if (int32_t e = writeFontStreamObject("/CIDSet", s)) return e;
  }
  if (d.maxWidth != 0) {
    if (int32_t e = putToken("/MaxWidth")) return e;
    if (int32_t e = putInt(d.maxWidth)) return e;
    if (int32_t e = putNewLine()) return e;
  }
  return putToken(">>", 'r');
}

void C_Pdf::findSharedDescendant(const std::string& key, ObjRef* descendant,
                                 ObjRef* toUnicode) const {
  auto it = sharedDescendants.find(key);
  *descendant = it == sharedDescendants.end() ? ObjRef{} : it->second.first;
  *toUnicode = it == sharedDescendants.end() ? ObjRef{} : it->second.second;
}

void C_Pdf::registerSharedDescendant(const std::string& key, const ObjRef& descendant,
                                     const ObjRef& toUnicode) {
  sharedDescendants.emplace(key, std::make_pair(descendant, toUnicode));
}
