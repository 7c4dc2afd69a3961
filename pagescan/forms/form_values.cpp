// Values of annotation and field dictionaries: strings, rectangles, borders, colours,
// default appearances, format scripts, choice options, /Differences and action
// descriptions. Dictionaries are read whole (nesting kept) before these look at them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "content.h"
#include "fonts.h"
#include "forms.h"

namespace {

bool fvIsNumberText(const std::string& t) {
  if (t.empty()) return false;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  bool digit = false;
  for (; i < t.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(t[i]))) digit = true;
    else if (t[i] != '.') return false;
  }
  return digit;
}

bool fvWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Content tokens of a /DA string: names keep their slash, strings are passed over whole.
std::vector<std::string> fvContentTokens(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (fvWhite(c)) {
      ++i;
      continue;
    }
    if (c == '(') {
      int depth = 0;
      size_t j = i;
      for (; j < s.size(); ++j) {
        if (s[j] == '\\') {
          ++j;
          continue;
        }
        if (s[j] == '(') ++depth;
        else if (s[j] == ')' && --depth == 0) break;
      }
      out.push_back("()");
      i = j + 1;
      continue;
    }
    if (c == '[' || c == ']' || c == '{' || c == '}') {
      out.emplace_back(1, static_cast<char>(c));
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < s.size() && !fvWhite(static_cast<unsigned char>(s[j])) && !std::strchr("()[]{}/<>%", s[j])) ++j;
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

void fvCmykToRgb(const float* v, float& r, float& g, float& b) {
  const float k = v[3];
  r = 1 - std::min(1.0f, v[0] * (1 - k) + k);
  g = 1 - std::min(1.0f, v[1] * (1 - k) + k);
  b = 1 - std::min(1.0f, v[2] * (1 - k) + k);
}

std::string fvTrim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Arguments of a script call: split on commas outside quotes, blanks trimmed, quotes
// removed from string arguments.
std::vector<std::string> fvCallArguments(const std::string& script, size_t open) {
  std::vector<std::string> args;
  std::string cur;
  char quote = 0;
  bool any = false;
  for (size_t i = open + 1; i < script.size(); ++i) {
    const char c = script[i];
    if (quote) {
      if (c == '\\' && i + 1 < script.size()) {
        cur.push_back(script[++i]);
      } else if (c == quote) {
        quote = 0;
      } else {
        cur.push_back(c);
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      if (!any) cur.clear();
      any = true;
    } else if (c == ',' || c == ')') {
      args.push_back(any ? cur : fvTrim(cur));
      cur.clear();
      any = false;
      if (c == ')') return args;
    } else {
      cur.push_back(c);
    }
  }
  args.push_back(any ? cur : fvTrim(cur));
  return args;
}

bool fvArgInt(const std::vector<std::string>& args, size_t i, int32_t& out) {
  if (i >= args.size() || !fvIsNumberText(args[i])) return false;
  out = static_cast<int32_t>(std::strtol(args[i].c_str(), nullptr, 10));
  return true;
}

bool fvHasScheme(const std::string& uri) {
  // scheme ":" with the scheme's own letters before it
  size_t i = 0;
  if (uri.empty() || !std::isalpha(static_cast<unsigned char>(uri[0]))) return false;
  while (i < uri.size() && (std::isalnum(static_cast<unsigned char>(uri[i])) || uri[i] == '+' || uri[i] == '-' ||
                            uri[i] == '.'))
    ++i;
  return i < uri.size() && uri[i] == ':';
}

// The file name of a filespec: a string, or /UF, /F of a dictionary.
void fvFileSpecName(PdfDocTD* doc, const PdfValueTD& spec, std::string& out) {
  PdfValueTD d;
  if (Pdf_ResolveValue(doc, spec, d)) return;
  if (d.kind == PdfValueTD::kString) {
    out += d.text;
    return;
  }
  if (d.kind != PdfValueTD::kDict) return;
  for (const char* key : {"UF", "F", "Unix", "DOS"}) {
    const PdfValueTD* f = d.find(key);
    PdfValueTD fv;
    if (f && Pdf_ResolveValue(doc, *f, fv) == 0 && fv.kind == PdfValueTD::kString) {
      out += fv.text;
      return;
    }
  }
}

// A script of /JS: a string, or a stream.
std::string fvScriptText(PdfDocTD* doc, const PdfValueTD& js) {
  if (js.kind == PdfValueTD::kString) return js.text;
  if (js.kind != PdfValueTD::kRef) return {};
  PdfValueTD v;
  if (Pdf_ReadObjectTree(doc, js.ref, v)) return {};
  if (v.kind == PdfValueTD::kString) return v.text;
  if (!v.isStream) return {};
  PdfBufferTD data{};
  std::string out;
  if (Pdf_ReadStreamObject(doc, js.ref.objectNumber, js.ref.generation, &data) == 0 && data.length > 0)
    out.assign(reinterpret_cast<const char*>(data.data), static_cast<size_t>(data.length));
  Pdf_FreeBuffer(&data);
  return out;
}

struct FvActionWalk {
  PdfDocTD* doc;
  std::vector<PdfActionDescTD>& out;
  std::set<std::pair<int32_t, int32_t>> visited;
  int depth = 0;

  void add(std::string text, int32_t flags, int32_t continued) {
    PdfActionDescTD d;
    d.text = std::move(text);
    d.flags = flags;
    d.continued = continued;
    out.push_back(std::move(d));
  }

  int describe(const PdfValueTD& value) {
    if (++depth > kPdfMaxActionChain) return 0;
    PdfValueTD a;
    PdfRefTD at = {0, 0};
    if (value.kind == PdfValueTD::kRef) {
      if (!visited.insert({value.ref.objectNumber, value.ref.generation}).second) return 0;
    }
    if (int rc = Pdf_ResolveValue(doc, value, a, &at)) return rc;
    if (at.objectNumber > 0 && !visited.insert({at.objectNumber, at.generation}).second && value.kind != PdfValueTD::kRef)
      return 0;
    if (a.kind == PdfValueTD::kArray) {
      // /Next may list several actions.
      for (const auto& e : a.items)
        if (int rc = describe(e)) return rc;
      return 0;
    }
    if (a.kind != PdfValueTD::kDict) return 0;
    const PdfValueTD* s = a.find("S");
    const PdfValueTD* next = a.find("Next");
    const int32_t continued = next ? 1 : 0;
    int32_t flags = 0;
    if (const PdfValueTD* f = a.find("Flags")) flags = f->toInt(0);
    const std::string type = s && s->kind == PdfValueTD::kName ? s->text : std::string();
    PdfValueTD v;
    auto get = [&](const char* key, PdfValueTD& into) -> bool {
      const PdfValueTD* p = a.find(key);
      return p && Pdf_ResolveValue(doc, *p, into) == 0;
    };
    if (type == "Launch") {
      const PdfValueTD* f = a.find("F");
      PdfValueTD spec;
      if (f && Pdf_ResolveValue(doc, *f, spec) == 0 && spec.kind == PdfValueTD::kDict) {
        const PdfValueTD* t = spec.find("Type");
        if (t && !t->isName("Filespec") && !t->isName("F")) return kPdfBadValue;
        std::string name;
        fvFileSpecName(doc, spec, name);
        add("open file:" + name, flags, continued);
      }
    } else if (type == "ResetForm") {
      add("reset form:", flags, continued);
      if (get("Fields", v) && v.kind == PdfValueTD::kArray && !v.items.empty()) {
        std::string last;
        for (const auto& e : v.items)
          if (e.kind == PdfValueTD::kString) last = e.text;
        if (!last.empty()) add("(" + last.substr(0, 1024) + ")", flags, continued);
      }
    } else if (type == "SubmitForm") {
      std::string text = "submit form:";
      PdfValueTD f;
      if (get("F", f)) {
        if (f.kind == PdfValueTD::kDict) {
          if (const PdfValueTD* fs = f.find("FS"); fs && fs->kind == PdfValueTD::kName) text += fs->text;
        }
        fvFileSpecName(doc, f, text);
      }
      if (get("Fields", v) && v.kind == PdfValueTD::kArray) {
        for (size_t i = 0; i < v.items.size(); ++i) {
          PdfValueTD e;
          if (Pdf_ResolveValue(doc, v.items[i], e)) continue;
          if (text.size() > 12) text += " ";
          if (e.kind == PdfValueTD::kString) text += e.text;
          else if (e.kind == PdfValueTD::kDict) {
            if (const PdfValueTD* t = e.find("T"); t && t->kind == PdfValueTD::kString) text += t->text;
          }
        }
      }
      add(text, flags, continued);
    } else if (type == "JavaScript") {
      const PdfValueTD* js = a.find("JS");
      if (!js) return kPdfBadValue;
      std::string script = fvScriptText(doc, *js);
      const size_t semi = script.find(';');
      if (semi != std::string::npos) script.resize(semi);
      if (script.size() > 1024) script.resize(1024);
      add("javascript:" + script, flags, continued);
    } else if (type == "Movie") {
      add("movie:", flags, continued);
    } else if (type == "Sound") {
      if (get("Volume", v) && v.isNumber()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v.number);
        add(std::string("sound:Volume ") + buf, flags, continued);
      }
    } else if (type == "Named") {
      std::string text = "execute menu item:";
      if (get("N", v) && v.kind == PdfValueTD::kName) text += v.text.substr(0, 1024);
      add(text, flags, continued);
    } else if (type == "Thread") {
      add("read article:", flags, continued);
    } else if (type == "Hide") {
      std::string text = "show/hide:";
      if (get("T", v)) {
        if (v.kind == PdfValueTD::kString) text += v.text;
        else if (v.kind == PdfValueTD::kArray)
          for (size_t i = 0; i < v.items.size(); ++i)
            if (v.items[i].kind == PdfValueTD::kString) text += (i ? " " : "") + v.items[i].text;
      }
      PdfValueTD h;
      const bool show = get("H", h) && h.kind == PdfValueTD::kBool && h.number == 0;
      text += show ? " show" : " hide";
      add(text, flags, continued);
    } else if (type == "URI") {
      std::string text;
      if (get("URI", v) && v.kind == PdfValueTD::kString) text = v.text;
      add((fvHasScheme(text) ? std::string() : std::string("http://")) + text, flags, continued);
    } else if (type == "ImportData") {
      add("import data:", flags, continued);
    }
    if (next) return describe(*next);
    return 0;
  }
};

}  // namespace

bool Pdf_ValueBytes(const PdfValueTD& v, std::string& out) {
  if (v.kind == PdfValueTD::kString || v.kind == PdfValueTD::kName) {
    out = v.text;
    return true;
  }
  return false;
}

int Pdf_ConvertedText(PdfDocTD* doc, const PdfValueTD& v, std::string& out) {
  out.clear();
  if (v.kind != PdfValueTD::kString && v.kind != PdfValueTD::kName) return 0;
  out = v.text;
  return Pdf_ConvertTextString(doc, out, "");
}

std::string Pdf_HexBytesForFont(const std::string& digits, bool doubleBackslash) {
  std::string out;
  int hi = -1;
  for (unsigned char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else continue;
    if (hi < 0) {
      hi = d;
      continue;
    }
    const char b = static_cast<char>(hi * 16 + d);
    out.push_back(b);
    if (doubleBackslash && b == '\\') out.push_back(b);
    hi = -1;
  }
  return out;
}

int Pdf_RectFromValue(const PdfValueTD& v, float* out, int count) {
  const PdfValueTD* a = &v;
  // [[x1 y1 x2 y2]]: the inner array.
  if (a->kind == PdfValueTD::kArray && a->items.size() == 1 && a->items[0].kind == PdfValueTD::kArray) a = &a->items[0];
  if (a->kind != PdfValueTD::kArray) return kPdfBadValue;
  if (static_cast<int>(a->items.size()) < count) return kPdfBadValue;
  for (int i = 0; i < count; ++i)
    if (!a->items[static_cast<size_t>(i)].isNumber()) return kPdfBadValue;
  for (int i = 0; i < count; ++i) out[i] = a->items[static_cast<size_t>(i)].toFloat();
  return 0;
}

int32_t Pdf_BorderStyleCode(const std::string& name) {
  if (name == "D") return 1;
  if (name == "B") return 2;
  if (name == "I") return 3;
  if (name == "U") return 4;
  return 0;
}

int Pdf_BorderFromArray(const PdfValueTD& v, PdfBorderTD& border) {
  if (v.kind != PdfValueTD::kArray || v.items.size() < 3) return kPdfBadValue;
  for (int i = 0; i < 3; ++i)
    if (!v.items[static_cast<size_t>(i)].isNumber()) return kPdfBadValue;
  border.hRadius = v.items[0].toFloat();
  border.vRadius = v.items[1].toFloat();
  border.width = v.items[2].toFloat();
  if (v.items.size() > 3 && v.items[3].kind == PdfValueTD::kArray) {
    border.dashCount = 0;
    for (const auto& d : v.items[3].items)
      if (d.isNumber() && border.dashCount < 6) border.dashes[border.dashCount++] = d.toFloat();
  }
  return 0;
}

int Pdf_BorderFromStyle(const PdfValueTD& v, PdfBorderTD& border) {
  if (v.kind != PdfValueTD::kDict) return kPdfBadValue;
  if (const PdfValueTD* s = v.find("S"); s && s->kind == PdfValueTD::kName) border.style = Pdf_BorderStyleCode(s->text);
  if (const PdfValueTD* w = v.find("W"); w && w->isNumber()) border.width = w->toFloat();
  if (const PdfValueTD* d = v.find("D"); d && d->kind == PdfValueTD::kArray) {
    border.dashCount = 0;
    for (const auto& e : d->items)
      if (e.isNumber() && border.dashCount < 6) border.dashes[border.dashCount++] = e.toFloat();
  }
  return 0;
}

int Pdf_ColourFromArray(const PdfValueTD& v, PdfColorTD& colour) {
  if (v.kind != PdfValueTD::kArray) return kPdfBadValue;
  const std::vector<float> n = Pdf_ValueNumbers(v);
  if (n.size() != v.items.size()) return kPdfBadValue;
  if (n.size() == 1) {
    colour.red = colour.green = colour.blue = n[0];
  } else if (n.size() == 3) {
    colour.red = n[0];
    colour.green = n[1];
    colour.blue = n[2];
  } else if (n.size() == 4) {
    fvCmykToRgb(n.data(), colour.red, colour.green, colour.blue);
  } else {
    return kPdfBadValue;
  }
  return 0;
}

int Pdf_ParseDefaultAppearance(const std::string& da, PdfDefaultAppearanceTD& out) {
  std::vector<float> ops;
  std::string lastName;
  for (const std::string& t : fvContentTokens(da)) {
    if (fvIsNumberText(t)) {
      if (ops.size() >= 32) return kPdfBadValue;
      ops.push_back(static_cast<float>(std::strtod(t.c_str(), nullptr)));
      continue;
    }
    if (t[0] == '/') {
      lastName = t.substr(1);
      Pdf_UnescapeName(lastName);
      ops.clear();
      continue;
    }
    if (t == "Tf") {
      if (!lastName.empty()) out.fontName = lastName;
      if (!ops.empty()) out.fontSize = ops.back() == 0 ? 12 : ops.back();
    } else if ((t == "g" || t == "G") && !ops.empty()) {
      out.red = out.green = out.blue = ops.back();
    } else if ((t == "rg" || t == "RG") && ops.size() >= 3) {
      const size_t b = ops.size() - 3;
      out.red = ops[b];
      out.green = ops[b + 1];
      out.blue = ops[b + 2];
    } else if ((t == "k" || t == "K") && ops.size() >= 4) {
      fvCmykToRgb(&ops[ops.size() - 4], out.red, out.green, out.blue);
    }
    ops.clear();
  }
  return 0;
}

int Pdf_ParseTextStyle(PdfDocTD* doc, const std::string& da, PdfTextStyleTD& out) {
  std::vector<float> ops;
  std::string lastName;
  bool inArray = false;
  for (const std::string& t : fvContentTokens(da)) {
    if (fvIsNumberText(t)) {
      if (ops.size() >= 32 || (inArray && ops.size() >= 5)) return kPdfBadValue;
      ops.push_back(static_cast<float>(std::strtod(t.c_str(), nullptr)));
      continue;
    }
    if (t == "[") {
      inArray = true;
      continue;
    }
    if (t == "]") {
      inArray = false;
      continue;
    }
    if (t[0] == '/') {
      lastName = t.substr(1);
      Pdf_UnescapeName(lastName);
      ops.clear();
      continue;
    }
    const int32_t first = ops.empty() ? 0 : static_cast<int32_t>(std::trunc(ops.front()));
    if (t == "Tf") {
      if (!lastName.empty()) {
        out.fontName = lastName;
        out.fontIndex = Pdf_FindFont(doc, lastName);
      }
      if (!ops.empty()) out.fontSize = ops.back() == 0 ? 12 : ops.back();
    } else if ((t == "g" || t == "G") && !ops.empty()) {
      out.red = out.green = out.blue = ops.back();
      out.colourGiven = 1;
    } else if ((t == "rg" || t == "RG") && ops.size() >= 3) {
      const size_t b = ops.size() - 3;
      out.red = ops[b];
      out.green = ops[b + 1];
      out.blue = ops[b + 2];
      out.colourGiven = 1;
    } else if ((t == "k" || t == "K") && ops.size() >= 4) {
      fvCmykToRgb(&ops[ops.size() - 4], out.red, out.green, out.blue);
      out.colourGiven = 1;
    } else if (t == "Tc") out.charSpacing = first;
    else if (t == "Tw") out.wordSpacing = first;
    else if (t == "Tz") out.hScale = first;
    else if (t == "TL") out.leading = first;
    else if (t == "Ts") out.rise = first;
    else if (t == "Tr") out.renderMode = first;
    ops.clear();
  }
  return 0;
}

void Pdf_ParseFormatScript(const std::string& script, PdfFieldFormatTD& format) {
  struct Call {
    const char* name;
    int kind;
  };
  static const Call calls[] = {{"AFNumber_Format", 1}, {"AFPercent_Format", 2}, {"AFDate_FormatEx", 3},
                               {"AFDate_Format", 3},   {"AFTime_Format", 4},    {"AFSpecial_Format", 4}};
  const std::string text = fvTrim(script);
  for (const Call& c : calls) {
    const size_t at = text.find(c.name);
    if (at == std::string::npos) continue;
    size_t open = at + std::strlen(c.name);
    while (open < text.size() && std::isspace(static_cast<unsigned char>(text[open]))) ++open;
    if (open >= text.size() || text[open] != '(') continue;
    const std::vector<std::string> args = fvCallArguments(text, open);
    switch (c.kind) {
      case 1:
        fvArgInt(args, 0, format.decimals);
        fvArgInt(args, 1, format.separatorStyle);
        fvArgInt(args, 2, format.negativeStyle);
        fvArgInt(args, 3, format.currencyStyle);
        if (args.size() > 4) format.currency = args[4];
        if (args.size() > 5) format.currencyPrepend = fvTrim(args[5]) == "true";
        break;
      case 2:
        fvArgInt(args, 0, format.decimals);
        fvArgInt(args, 1, format.negativeStyle);
        break;
      case 3:
        if (!args.empty()) format.dateFormat = args[0];
        break;
      default:
        fvArgInt(args, 0, format.timeOrSpecial);
        break;
    }
    return;
  }
  // The first word of any other script.
  size_t b = 0;
  while (b < text.size() && !std::isspace(static_cast<unsigned char>(text[b])) && text[b] != '(' && text[b] != ';') ++b;
  format.script = text.substr(0, b);
}

int Pdf_ReadChoiceOptions(PdfDocTD* doc, const PdfValueTD& v, std::vector<PdfChoiceOptionTD>& out) {
  PdfValueTD a;
  if (int rc = Pdf_ResolveValue(doc, v, a)) return rc;
  if (a.kind != PdfValueTD::kArray) return kPdfBadValue;
  for (const auto& e0 : a.items) {
    PdfValueTD e;
    if (Pdf_ResolveValue(doc, e0, e)) continue;
    PdfChoiceOptionTD o;
    if (e.kind == PdfValueTD::kString) {
      o.text = e.text;
    } else if (e.kind == PdfValueTD::kArray && e.items.size() >= 2 && e.items[0].kind == PdfValueTD::kString &&
               e.items[1].kind == PdfValueTD::kString) {
      o.exportValue = e.items[0].text;
      o.text = e.items[1].text;
    } else if (e.kind == PdfValueTD::kArray && e.items.size() == 1 && e.items[0].kind == PdfValueTD::kString) {
      o.text = e.items[0].text;
    } else {
      continue;
    }
    out.push_back(std::move(o));
  }
  return 0;
}

void Pdf_ApplyDifferences(const PdfValueTD& differences, unsigned char table[256]) {
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  int32_t code = -1;
  for (const auto& e : differences.items) {
    if (e.isNumber()) {
      code = e.toInt(-1);
      continue;
    }
    if (e.kind != PdfValueTD::kName || code < 0) continue;
    const int32_t g = Pdf_GlyphNameCode(e.text);
    if (code <= 255 && g >= 0 && g <= 255) table[code] = static_cast<unsigned char>(g);
    if (code < 256) ++code;
  }
}

int Pdf_DescribeAction(PdfDocTD* doc, const PdfValueTD& action, std::vector<PdfActionDescTD>& out) {
  FvActionWalk walk{doc, out, {}, 0};
  return walk.describe(action);
}

int Pdf_ReadDictValue(PdfDocTD* doc, const PdfValueTD& in, PdfValueTD& out, PdfRefTD* ref) {
  if (int rc = Pdf_ResolveValue(doc, in, out, ref)) return rc;
  return out.kind == PdfValueTD::kDict ? 0 : kPdfBadValue;
}
