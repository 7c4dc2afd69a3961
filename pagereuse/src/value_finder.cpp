#include "value_finder.h"

#include <sstream>

#include "dest_file.h"
#include "pdftool_errors.h"
#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

namespace {

const char kFile[] = "..\\..\\Source\\PDFToolPage\\pdftool_findingvalue";

std::string message(const std::string& head, const std::string& errorValue, bool withValue,
                    int line) {
  std::string m = head;
  if (withValue) m += " error value: " + errorValue;
  m += "\nException in file: ";
  m += kFile;
  m += " at line: " + intToText(line);
  return m;
}

bool digit(char c) { return c >= '0' && c <= '9'; }
bool hexDigit(char c) {
  return digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool nameByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (isPdfBlank(u)) return false;
  return !(c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' ||
           c == ']' || c == '{' || c == '}');
}

}  // namespace

size_t matchAt(int32_t kind, std::string_view t, size_t i) {
  const size_t n = t.size();
  auto word = [&](std::string_view w) { return t.substr(i, w.size()) == w ? w.size() : 0; };
  switch (kind) {
    case kValueBoolean: {
      size_t l = word("true");
      return l ? l : word("false");
    }
    case kValueNumber: {
      size_t j = i;
      if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
      const size_t d = j;
      while (j < n && digit(t[j])) ++j;
      if (j == d) return 0;
      if (j < n && t[j] == '.') {
        ++j;
        while (j < n && digit(t[j])) ++j;
      }
      return j - i;
    }
    case kValueString: {
      if (t[i] == '(') {
        if (i > 0 && t[i - 1] == '\\') return 0;
        int depth = 0;
        for (size_t j = i; j < n; ++j) {
          const bool escaped = j > 0 && t[j - 1] == '\\';
          if (t[j] == '(' && !escaped) ++depth;
          else if (t[j] == ')' && !escaped && --depth == 0) return j + 1 - i;
        }
        return 0;
      }
      if (t[i] == '<') {
        size_t j = i + 1;
        while (j < n && hexDigit(t[j])) ++j;
        return j < n && t[j] == '>' ? j + 1 - i : 0;
      }
      return 0;
    }
    case kValueName: {
      if (t[i] != '/') return 0;
      size_t j = i + 1;
      while (j < n && nameByte(t[j])) ++j;
      return j > i + 1 ? j - i : 0;
    }
    case kValueArray: {
      if (t[i] != '[') return 0;
      int depth = 0;
      for (size_t j = i; j < n; ++j) {
        if (t[j] == '[') ++depth;
        else if (t[j] == ']' && --depth == 0) return j + 1 - i;
      }
      return 0;
    }
    case kValueDictionary: {
      if (t.substr(i, 2) != "<<") return 0;
      int depth = 0;
      for (size_t j = i; j + 1 < n; ++j) {
        if (t[j] == '<' && t[j + 1] == '<') {
          ++depth;
          ++j;
        } else if (t[j] == '>' && t[j + 1] == '>') {
          ++j;
          if (--depth == 0) return j + 1 - i;
        }
      }
      return 0;
    }
    case kValueNull:
      return word("null");
    case kValueStream: {
      if (t.substr(i, 2) != ">>") return 0;
      size_t j = i + 2;
      while (j < n && isPdfBlankChar(t[j])) ++j;
      return t.substr(j, 6) == "stream" ? j + 6 - i : 0;
    }
    case kValueReference: {
      size_t j = i;
      auto integer = [&]() {
        if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
        const size_t d = j;
        while (j < n && digit(t[j])) ++j;
        return j > d;
      };
      auto blanks = [&]() {
        const size_t b = j;
        while (j < n && isPdfBlankChar(t[j])) ++j;
        return j > b;
      };
      if (!integer() || !blanks() || !integer() || !blanks()) return 0;
      return j < n && t[j] == 'R' ? j + 1 - i : 0;
    }
  }
  return 0;
}

std::vector<ValueMatch> findMatches(int32_t kind, std::string_view text, bool all) {
  std::vector<ValueMatch> out;
  for (size_t i = 0; i < text.size();) {
    const size_t l = matchAt(kind, text, i);
    if (l == 0) {
      ++i;
      continue;
    }
    out.push_back(ValueMatch{i, i + l});
    if (!all) break;
    i += l;
  }
  return out;
}

int32_t kindOf(std::string_view text, ValueMatch* first) {
  static const int32_t kOrder[] = {1, 2, 3, 4, 5, 6, 8, 7, 9};
  int32_t best = kValueNone;
  ValueMatch bestMatch{text.size() + 1, 0};
  for (int32_t k : kOrder) {
    auto m = findMatches(k, text, false);
    if (!m.empty() && m[0].start <= bestMatch.start) {
      best = k;
      bestMatch = m[0];
    }
  }
  if (first && best != kValueNone) *first = bestMatch;
  return best;
}

int32_t valueKind(std::string_view text) {
  auto s = findMatches(kValueStream, text, false);
  if (!s.empty()) text = text.substr(0, s[0].start + 2);
  return kindOf(text);
}

static std::string streamData(std::string_view text, CSourFile* source) {
  size_t a = text.find("stream");
  size_t b = text.rfind("endstream");
  size_t start = a == std::string_view::npos ? text.size() : a + 6;
  size_t end = b == std::string_view::npos ? 0 : b;
  if (a != std::string_view::npos && b != std::string_view::npos && b + 3 == a) {
    // "stream" was found inside "endstream" only: no data.
    start = text.size();
  }
  while (start < text.size() && (text[start] == '\r' || text[start] == '\n')) ++start;
  // A direct /Length says where the data ends; line ends that belong to the
  // data are kept then.
  int64_t length = -1;
  const size_t dict = a == std::string_view::npos ? text.size() : a;
  for (size_t k = text.find("/Length"); k != std::string_view::npos && k < dict;
       k = text.find("/Length", k + 1)) {
    size_t j = k + 7;
    if (j < text.size() && nameByte(text[j])) continue;  // /Length1 and the like
    while (j < text.size() && isPdfBlankChar(text[j])) ++j;
    if (matchAt(kValueReference, text, j)) break;
    size_t d = j;
    while (d < text.size() && digit(text[d])) ++d;
    if (d > j && d - j < 12) length = std::stoll(std::string(text.substr(j, d - j)));
    break;
  }
  if (length >= 0 && start + static_cast<size_t>(length) <= end) {
    end = start + static_cast<size_t>(length);
  } else {
    while (end > start && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
  }
  std::string data = end > start ? std::string(text.substr(start, end - start)) : std::string();
  const size_t f = text.find("/Filter");
  if (f == std::string_view::npos || f > dict) return data;
  const std::string head(text.substr(0, dict));
  // The parameters count wherever they stand in the dictionary.
  const size_t dp = head.find("/DecodeParms");
  const int64_t decodeParms = dp == std::string::npos ? 0 : static_cast<int64_t>(dp);
  std::istringstream in(head);
  CFilter filter;
  bool ok;
  if (source) {
    CSourFile temp(in, source->main());
    seekTo(temp, static_cast<int64_t>(f + 7));
    ok = filter.parseFilter(temp, decodeParms);
  } else {
    CSourFile temp(in);
    seekTo(temp, static_cast<int64_t>(f + 7));
    ok = filter.parseFilter(temp, decodeParms);
  }
  int32_t len = static_cast<int32_t>(data.size());
  if (!ok || filter.decodeData(data, len) != 0)
    throw BaseException(message("Decomress error", "", false, 283));
  return data;
}

std::string findFirst(int32_t kind, std::string_view text, CSourFile* source) {
  if (kind == kValueStream) return streamData(text, source);
  auto m = findMatches(kind, text, false);
  if (m.empty()) return std::string();
  return std::string(text.substr(m[0].start, m[0].end - m[0].start));
}

bool objectText(CSourFile& source, const ObjId& id, std::string& out) {
  CDestFile dest;
  dest.flags |= CDestFile::kKeepNumbers;
  CObj obj(id.num, id.gen, 0);
  if (!obj.fetchAndCopy(dest, source)) return false;
  out = std::move(dest.outputText);
  return true;
}

static ObjId firstReference(std::string_view text) {
  auto m = findMatches(kValueReference, text, false);
  ObjId id;
  if (m.empty()) return id;
  std::istringstream in(std::string(text.substr(m[0].start, m[0].end - m[0].start)));
  in >> id.num >> id.gen;
  return id;
}

std::string resolveValue(int32_t wanted, CSourFile& source, std::string_view text) {
  std::string current(text);
  for (int depth = 0; valueKind(current) == kValueReference; ++depth) {
    const ObjId id = firstReference(current);
    std::string obj;
    if (depth >= CSourFile::kMaxNesting || !objectText(source, id, obj))
      throw BaseException(message("PDF_TOOL_LocalObjErr", current, true, 434));
    if (wanted != kValueStream) {
      auto s = findMatches(kValueStream, obj, false);
      if (!s.empty()) obj.resize(s[0].start + 2);
    }
    current = std::move(obj);
  }
  return findFirst(wanted, current, &source);
}

std::string trimKey(const std::string& key) {
  size_t a = 0, b = key.size();
  while (a < b && key[a] == ' ') ++a;
  while (b > a && key[b - 1] == ' ') --b;
  return key.substr(a, b - a);
}

void WantedKeys::addWantedKey(const std::string& key, int32_t kind) { keys_[trimKey(key)] = kind; }

bool WantedKeys::isWanted(const std::string& key) const { return keys_.count(trimKey(key)) != 0; }

int32_t WantedKeys::wantedKind(const std::string& key) const {
  auto it = keys_.find(trimKey(key));
  if (it == keys_.end())
    throw BaseException("Not Found. input param is: " + message("", key, true, 477));
  return it->second;
}

void FoundValues::addFoundValue(const std::string& key, const std::string& value) {
  values_.emplace(trimKey(key), value);
}

std::string FoundValues::getFoundValue(const std::string& key) const {
  auto it = values_.find(trimKey(key));
  return it == values_.end() ? std::string() : it->second;
}

int32_t FoundValues::countFoundValues(const std::string& key) const {
  return static_cast<int32_t>(values_.count(trimKey(key)));
}

void FoundValues::dumpFoundValues(std::ostream& out) const {
  for (const auto& [k, v] : values_) out << k << '\n' << v << '\n';
}

void KeyCollector::startAtObject(int32_t num, int32_t gen) { ids_.push_back(ObjId{num, gen, 0}); }

void KeyCollector::startAtCatalog() {
  std::string text;
  if (!objectText(source_, source_.main().catalog.id(), text))
    throw BaseException(message("PDF_TOOL_LocalObjErr", "", false, 525));
  texts_.push_back(std::move(text));
}

void KeyCollector::scan(const std::string& text) {
  auto d = findMatches(kValueDictionary, text, false);
  if (d.empty()) return;
  const std::string_view dict = std::string_view(text).substr(d[0].start, d[0].end - d[0].start);
  for (const ValueMatch& nm : findMatches(kValueName, dict, true)) {
    const std::string key(dict.substr(nm.start, nm.end - nm.start));
    if (!wanted_.isWanted(key)) continue;
    const int32_t K = wanted_.wantedKind(key);
    const std::string_view rest = dict.substr(nm.end);
    ValueMatch vm;
    if (kindOf(rest, &vm) == kValueNone) continue;
    const std::string V(rest.substr(vm.start, vm.end - vm.start));
    const int32_t M = valueKind(V);
    if (M == K) {
      std::string v = V;
      if (K == kValueString) {
        size_t a = 0, b = v.size();
        while (a < b && v[a] == '(') ++a;
        while (b > a && v[b - 1] == ')') --b;
        v = v.substr(a, b - a);
      }
      found_.addFoundValue(key, v);
    } else if (K != 0) {
      for (const ValueMatch& r : findMatches(kValueReference, V, true))
        found_.addFoundValue(key, resolveValue(K, source_, std::string_view(V).substr(r.start, r.end - r.start)));
    } else {
      for (const ValueMatch& r : findMatches(kValueReference, V, true))
        ids_.push_back(firstReference(std::string_view(V).substr(r.start, r.end - r.start)));
    }
  }
}

void KeyCollector::run(bool all) {
  do {
    if (!ids_.empty()) {
      const ObjId id = ids_.back();
      ids_.pop_back();
      if (visited_.insert(id).second) {
        std::string text;
        if (!objectText(source_, id, text))
          throw BaseException(message("PDF_TOOL_LocalObjErr", "", false, 646));
        texts_.push_back(std::move(text));
      }
    }
    if (!texts_.empty()) {
      const std::string text = std::move(texts_.back());
      texts_.pop_back();
      scan(text);
    }
  } while (all && (!ids_.empty() || !texts_.empty()));
}

}  // namespace PDF_TOOL
