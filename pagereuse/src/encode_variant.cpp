// The re-encoding variant: 8-bit data of copied filtered streams becomes
// ASCII85 on top of the filters it has.
#include <cctype>
#include <cstring>
#include <sstream>

#include "filters/filters.h"
#include "pagereuse/pdftool_page.h"
#include "token_reader.h"
#include "value_finder.h"

namespace PDF_TOOL {

namespace {


bool nameChar(char c) {
  return !isPdfBlankChar(c) && !std::strchr("%()/<>[]{}", c) && c != 0;
}

// The /Filter entry and its value (a reference, a name or an array): the
// match's bounds, or false.
bool filterEntry(const std::string& t, size_t& start, size_t& end) {
  for (size_t at = t.find("/Filter"); at != std::string::npos; at = t.find("/Filter", at + 1)) {
    size_t j = at + 7;
    if (j < t.size() && nameChar(t[j])) continue;
    while (j < t.size() && isPdfBlankChar(t[j])) ++j;
    if (j >= t.size()) return false;
    if (matchAt(kValueReference, t, j)) return false;  // left as it is
    size_t e = j;
    if (t[j] == '/') {
      ++e;
      while (e < t.size() && nameChar(t[e])) ++e;
      if (e == j + 1) return false;
    } else if (t[j] == '[') {
      int depth = 0;
      for (; e < t.size(); ++e) {
        if (t[e] == '[') ++depth;
        else if (t[e] == ']' && --depth == 0) break;
      }
      if (e >= t.size()) return false;
      ++e;
    } else {
      return false;
    }
    start = at;
    end = e;
    return true;
  }
  return false;
}

// The names of a /Filter match: "/Filter" first, then the filters.
std::vector<std::string> namesOf(const std::string& m) {
  std::vector<std::string> out;
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i] != '/') continue;
    size_t e = i + 1;
    while (e < m.size() && std::isalnum(static_cast<unsigned char>(m[e]))) ++e;
    out.push_back(m.substr(i, e - i));
    i = e - 1;
  }
  return out;
}

}  // namespace

CPDFToolPage_Encode::CPDFToolPage_Encode(const char* path, const std::string& password)
    : CPDFToolPage(path, password) {
  encodeParams.kind = 4;
}

CPDFToolPage_Encode::CPDFToolPage_Encode(std::istream& in, const std::string& password)
    : CPDFToolPage(in, password) {
  encodeParams.kind = 4;
}

CPDFToolPage_Encode::~CPDFToolPage_Encode() = default;

int CPDFToolPage_Encode::setStartObjNo(int32_t first) {
  const int rc = CPDFToolPage::setStartObjNo(first);
  reencodeCopiedStreams();
  return rc;
}

int CPDFToolPage_Encode::reencodeCopiedStreams() {
  for (auto& [key, text] : copiedObjects) reencode(text);
  return 0;
}

bool CPDFToolPage_Encode::reencode(std::string& text) {
  const size_t streamAt = text.find("stream");
  if (streamAt == std::string::npos) return false;
  size_t fStart, fEnd;
  if (!filterEntry(text.substr(0, streamAt), fStart, fEnd)) return false;
  const std::vector<std::string> names = namesOf(text.substr(fStart, fEnd - fStart));
  if (names.size() < 2 || names[1].find("/ASCII85Decode") != std::string::npos) return false;
  // /Length: a direct integer here, or the text of the copied object it names.
  std::string* lengthText = &text;
  size_t digitsAt = std::string::npos, digitsEnd = 0;
  for (size_t at = text.find("/Length"); at != std::string::npos && at < streamAt;
       at = text.find("/Length", at + 1)) {
    size_t j = at + 7;
    if (j < text.size() && nameChar(text[j])) continue;
    while (j < text.size() && isPdfBlankChar(text[j])) ++j;
    if (size_t r = matchAt(kValueReference, text, j)) {
      std::istringstream in(text.substr(j, r));
      int32_t n = 0, g = 0;
      in >> n >> g;
      auto it = copiedObjects.find({n, g});
      if (it == copiedObjects.end()) return false;
      lengthText = &it->second;
      size_t k = 0;
      while (k < lengthText->size() && isPdfBlankChar((*lengthText)[k])) ++k;
      j = k;
    }
    size_t e = j;
    while (e < lengthText->size() && (*lengthText)[e] >= '0' && (*lengthText)[e] <= '9') ++e;
    if (e > j && e - j < 10) digitsAt = j, digitsEnd = e;
    break;
  }
  if (digitsAt == std::string::npos) return false;
  const size_t length = std::stoul(lengthText->substr(digitsAt, digitsEnd - digitsAt));
  size_t dataAt = streamAt + 6;
  if (text.compare(dataAt, 2, "\r\n") == 0) dataAt += 2;
  else if (dataAt < text.size() && text[dataAt] == '\n') dataAt += 1;
  if (dataAt + length > text.size()) return false;
  bool high = false;
  for (size_t i = dataAt; i < dataAt + length && !high; ++i)
    high = static_cast<unsigned char>(text[i]) >= 128;
  if (!high) return false;

  FtCMemBlockTD in, out;
  in.capacity = in.length = static_cast<int32_t>(length);
  in.position = 0;
  in.data = reinterpret_cast<unsigned char*>(text.data() + dataAt);
  MemInit(&out);
  FilterPropTD params = encodeParams;
  if (DeflateStream(&in, &out, params, FT_BUF_LAST) != 0) {
    MemClear(&out);
    return false;
  }
  const std::string encoded(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
  MemClear(&out);

  // Work from the end of the text to its start, so that positions stay valid.
  text.replace(dataAt, length, encoded);
  const std::string newLength = std::to_string(encoded.size());
  // /DecodeParms pairs with the filters by position: a null comes first for
  // the added filter.
  std::string filter = names[0] + "  [/ASCII85Decode";
  for (size_t i = 1; i < names.size(); ++i) filter += names[i] + " ";
  filter += "]";
  if (lengthText == &text) {
    text.replace(digitsAt, digitsEnd - digitsAt, newLength);
  } else {
    lengthText->replace(digitsAt, digitsEnd - digitsAt, newLength);
  }
  // Recompute the filter position: the /Length edit may come before it.
  size_t s2, e2;
  if (!filterEntry(text.substr(0, text.find("stream")), s2, e2)) return true;
  text.replace(s2, e2 - s2, filter);
  const size_t dictEnd = text.find("stream");
  for (size_t at = text.find("/DecodeParms"); at != std::string::npos && at < dictEnd;
       at = text.find("/DecodeParms", at + 1)) {
    size_t j = at + 12;
    if (j < text.size() && nameChar(text[j])) continue;
    while (j < text.size() && isPdfBlankChar(text[j])) ++j;
    size_t e = j;
    if (text.compare(j, 2, "<<") == 0) {
      auto m = findMatches(kValueDictionary, std::string_view(text).substr(j), false);
      if (m.empty()) break;
      e = j + m[0].end;
      text.replace(j, e - j, "[null " + text.substr(j, e - j) + "]");
    } else if (text[j] == '[') {
      text.insert(j + 1, "null ");
    } else if (size_t r = matchAt(kValueReference, text, j)) {
      text.replace(j, r, "[null " + text.substr(j, r) + "]");
    }
    break;
  }
  return true;
}

}  // namespace PDF_TOOL
