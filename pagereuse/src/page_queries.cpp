// Page selection, page geometry and the document queries of the page tool.
#include <cmath>

#include "dest_file.h"
#include "page.h"
#include "pdftool_errors.h"
#include "source_file.h"
#include "token_reader.h"
#include "tool_internal.h"

namespace PDF_TOOL {

namespace {

constexpr float kTiny = 0.00001f;

void visibleBox(const PageRecord& r, float out[4]) {
  const float* crop = r.boxes[1];
  const bool useCrop = crop[2] - crop[0] > kTiny && crop[3] - crop[1] > kTiny;
  const float* b = useCrop ? crop : r.boxes[0];
  for (int i = 0; i < 4; ++i) out[i] = b[i];
}

void clippedBox(const PageRecord& r, float out[4]) {
  visibleBox(r, out);
  const float* m = r.boxes[0];
  out[0] = std::max(out[0], m[0]);
  out[1] = std::max(out[1], m[1]);
  out[2] = std::min(out[2], m[2]);
  out[3] = std::min(out[3], m[3]);
}

// A box as it applies: a missing crop box is the media box, a missing bleed, trim or art box
// the crop box.
void effectiveBox(const PageRecord& r, int kind, float out[4]) {
  auto given = [&](int k) { return r.boxes[k][2] - r.boxes[k][0] > kTiny && r.boxes[k][3] - r.boxes[k][1] > kTiny; };
  int k = kind;
  if (k >= 2 && !given(k)) k = 1;
  if (k == 1 && !given(k)) k = 0;
  for (int i = 0; i < 4; ++i) out[i] = r.boxes[k][i];
}

bool oddRotation(int32_t r) { return (r / 90) % 2 != 0; }

}  // namespace

std::string CPDFToolPage::pageObjectText(int32_t O) {
  if (!source || curPageNo < 1 || curPageNo > static_cast<int32_t>(source->pageList.size()))
    return std::string();
  ObjId node = source->pageList[static_cast<size_t>(curPageNo - 1)];
  IdSet seen;
  std::string text;
  while (true) {
    CDestFile dest;
    dest.addSource(0, source.get());
    putPageNumbering(dest);
    dest.map(node, node.num, node.gen);
    if (O != 0) {
      fillOutputSecurity(dest.fileInfo.encryption);
      dest.currentObject = ObjId{O, 0, 0};
    }
    CObj obj(node.num, node.gen, 0);
    obj.fetchAndCopy(dest, *source);
    text = dest.outputText;
    if (O == 0 || text.find("/Resources") != std::string::npos) break;
    // Resources inherited: the text of the nearest ancestor that has them.
    seen.insert(node);
    const auto range = source->parentLinks.equal_range(node);
    auto it = range.first;
    while (it != range.second && (it->second.roles & ERole::Annotation)) ++it;
    if (it == range.second || seen.count(it->second)) break;
    node = it->second;
    node.roles = 0;
  }
  return text;
}

int CPDFToolPage::setPageNo(int32_t n) {
  if (n == curPageNo) return 0;
  copiedObjects.clear();
  curPageNo = n;
  if (source) source->currentPage = n;
  if (!source || n < 1 || n > getPageCount()) {
    curPageNo = 0;
    return 8000;
  }
  try {
    CPage page(source->pageList[static_cast<size_t>(n - 1)]);
    page.load(*source);
    source->clear();
    if (!page.parsed) {
      // The page or an object it needs cannot be read.
      curPageNo = 0;
      return 6000;
    }
    pageGroup = page.groupText;
    return 0;
  } catch (int code) {
    source->clear();
    curPageNo = 0;
    return code;
  } catch (const std::exception&) {
    source->clear();
    curPageNo = 0;
    return 6000;
  }
}

int CPDFToolPage::getPageCount() {
  return source ? static_cast<int>(source->pageList.size()) : 0;
}

PL_Version CPDFToolPage::getVersion() {
  static const char* const kVersions[] = {"PDF-1.0", "PDF-1.1", "PDF-1.2", "PDF-1.3",
                                          "PDF-1.4", "PDF-1.5", "PDF-1.6"};
  for (int i = 0; i < 7; ++i)
    if (headerVersion.find(kVersions[i]) != std::string::npos) return i;
  return 7;
}

bool CPDFToolPage::isMarked() { return source && source->catalog.markInfo.marked; }

int CPDFToolPage::getPageSize(int32_t page, float& w, float& h, EBox box) {
  w = h = 0;
  const int count = getPageCount();
  if (count == 0) return 0;
  if (page < 1 || page > count) return 8000;
  auto it = source->pageRecords.find(source->pageList[static_cast<size_t>(page - 1)]);
  if (it == source->pageRecords.end()) return 0;
  float b[4];
  if (box == VisibleBox) clippedBox(it->second, b);
  else visibleBox(it->second, b);
  w = b[2] - b[0];
  h = b[3] - b[1];
  if (oddRotation(it->second.rotation)) std::swap(w, h);
  return std::fabs(w) < kTiny && std::fabs(h) < kTiny ? 8000 : 0;
}

int CPDFToolPage::getPageSize(float& w, float& h) {
  if (getPageCount() == 0) return 0;
  if (curPageNo < 1) {
    w = h = 0;
    return 8000;
  }
  return getPageSize(curPageNo, w, h, boxOption);
}

int CPDFToolPage::getPageSizeEx(float& x, float& y, float& w, float& h) {
  if (getPageCount() == 0) return 0;
  if (curPageNo < 1) return 8000;
  auto it = source->pageRecords.find(source->pageList[static_cast<size_t>(curPageNo - 1)]);
  if (it == source->pageRecords.end()) return 8000;
  float b[4];
  if (boxOption == VisibleBox) clippedBox(it->second, b);
  else visibleBox(it->second, b);
  x = b[0];
  y = b[1];
  w = b[2] - b[0];
  h = b[3] - b[1];
  return std::fabs(w) < kTiny && std::fabs(h) < kTiny ? 8000 : 0;
}

int CPDFToolPage::getPageRotate(int32_t& r) {
  if (getPageCount() == 0) return 0;
  if (curPageNo < 1) return 8000;
  auto it = source->pageRecords.find(source->pageList[static_cast<size_t>(curPageNo - 1)]);
  if (it == source->pageRecords.end()) return 8000;
  r = it->second.rotation;
  return 0;
}

int CPDFToolPage::getPageRotate(int32_t page, int32_t& r) {
  r = 0;
  const int count = getPageCount();
  if (count == 0) return 0;
  if (page < 1 || page > count) return 8000;
  auto it = source->pageRecords.find(source->pageList[static_cast<size_t>(page - 1)]);
  if (it == source->pageRecords.end()) return 8000;
  r = it->second.rotation;
  return 0;
}

int CPDFToolPage::getPageBox(int32_t page, EBox box, float& x1, float& y1, float& x2, float& y2) {
  const int count = getPageCount();
  if (count == 0) return 0;
  x1 = y1 = x2 = y2 = 0;
  if (page < 1 || page > count) return 8000;
  auto it = source->pageRecords.find(source->pageList[static_cast<size_t>(page - 1)]);
  if (it == source->pageRecords.end()) return 8000;
  if (box < MediaBox || box > ArtBox) return 1006;
  float b[4];
  effectiveBox(it->second, box, b);
  x1 = b[0], y1 = b[1], x2 = b[2], y2 = b[3];
  return 0;
}

int CPDFToolPage::getPageBox(EBox box, float& x1, float& y1, float& x2, float& y2) {
  if (getPageCount() == 0) return 0;
  if (box < MediaBox || box > VisibleBox) return 0;
  if (curPageNo < 1) return 8000;
  auto it = source->pageRecords.find(source->pageList[static_cast<size_t>(curPageNo - 1)]);
  if (it == source->pageRecords.end()) return 8000;
  const PageRecord& rec = it->second;
  if (box == VisibleBox) {
    float b[4];
    clippedBox(rec, b);
    x1 = b[0], y1 = b[1], x2 = b[2], y2 = b[3];
    return 0;
  }
  // The page record holds the boxes as the page tree gives them, inherited ones and the
  // defaults of the missing ones included.
  float b[4];
  effectiveBox(rec, box, b);
  x1 = b[0], y1 = b[1], x2 = b[2], y2 = b[3];
  return 0;
}

int CPDFToolPage::setBoxOption(EBox box) {
  boxOption = box;
  return 0;
}

// ---- Output intents -----------------------------------------------------------------------------

void CPDFToolPage::readOutputIntents() {
  outputIntents.clear();
  outputIntentCount = 0;
  if (!source) return;
  // Without the file key the intents cannot be read yet; a password that
  // opens the file reads them again.
  const CEncrypt& enc = source->fileInfo.encryption;
  if (enc.securityState > 0 && !enc.keyFound) return;
  WantedKeys top;
  top.addWantedKey("/OutputIntents", kValueArray);
  FoundValues found;
  {
    KeyCollector c(top, found, *source);
    c.startAtCatalog();
    c.run(true);
  }
  const std::string V = found.getFoundValue("/OutputIntents");
  if (V.empty()) return;
  WantedKeys keys;
  keys.addWantedKey("/Info", kValueString);
  keys.addWantedKey("/DestOutputProfile", kValueStream);
  keys.addWantedKey("/OutputConditionIdentifier", kValueString);
  keys.addWantedKey("/RegistryName", kValueString);
  keys.addWantedKey("/OutputCondition", kValueString);
  keys.addWantedKey("/S", kValueName);
  const auto dicts = findMatches(kValueDictionary, V, true);
  if (!dicts.empty()) {
    for (const ValueMatch& m : dicts) {
      auto rec = std::make_unique<OutputIntentRecord>();
      KeyCollector c(keys, rec->found, *source);
      c.startAtText(V.substr(m.start, m.end - m.start));
      c.run(true);
      outputIntents.push_back(std::move(rec));
    }
  } else {
    WantedKeys follow = keys;
    follow.addWantedKey("/OutputIntents", 0);
    for (const ValueMatch& m : findMatches(kValueReference, V, true)) {
      std::istringstream in(V.substr(m.start, m.end - m.start));
      int32_t n = 0, g = 0;
      in >> n >> g;
      auto rec = std::make_unique<OutputIntentRecord>();
      KeyCollector c(follow, rec->found, *source);
      c.startAtObject(n, g);
      c.run(true);
      outputIntents.push_back(std::move(rec));
    }
  }
  outputIntentCount = static_cast<uint16_t>(std::min<size_t>(outputIntents.size(), 65535));
}

uint16_t CPDFToolPage::getOutputIntentsCount() { return outputIntentCount; }

std::string CPDFToolPage::intentValue(uint16_t index, const char* key) {
  if (index >= outputIntents.size()) return std::string();
  return outputIntents[index]->found.getFoundValue(key);
}

std::string CPDFToolPage::getOPIS(uint16_t i) { return intentValue(i, "/S"); }
std::string CPDFToolPage::getOPIOutputConditionIdentifier(uint16_t i) {
  return intentValue(i, "/OutputConditionIdentifier");
}
std::string CPDFToolPage::getOPIRegistryName(uint16_t i) { return intentValue(i, "/RegistryName"); }
std::string CPDFToolPage::getOPIDestOutputProfile(uint16_t i) {
  return intentValue(i, "/DestOutputProfile");
}

void CPDFToolPage::getOPIInfo(uint16_t i, icu::UnicodeString& out) {
  out.remove();
  if (i < outputIntents.size()) textToUtf16(intentValue(i, "/Info"), out);
}

void CPDFToolPage::getOPIOutputCondition(uint16_t i, icu::UnicodeString& out) {
  out.remove();
  if (i < outputIntents.size()) textToUtf16(intentValue(i, "/OutputCondition"), out);
}

void CPDFToolPage::textToUtf16(const std::string& v, icu::UnicodeString& out) {
  out.remove();
  auto digits = [&](size_t at, int count) {
    int value = 0;
    for (int k = 0; k < count && at + static_cast<size_t>(k) < v.size(); ++k) {
      const char c = v[at + static_cast<size_t>(k)];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else break;
      value = value << 4 | d;
    }
    return value;
  };
  if (!v.empty() && v[0] == '<') {
    const int H = digits(1, 4);
    if (H == 0xFEFF || H == 0xFFFE) {
      const size_t n = v.size() >= 6 ? (v.size() - 6) / 4 : 0;
      for (size_t k = 0; k < n; ++k) {
        int u = digits(5 + 4 * k, 4);
        if (H == 0xFFFE) u = (u >> 8 & 0xff) | (u & 0xff) << 8;
        out.append(static_cast<char16_t>(u));
      }
    } else {
      const size_t n = v.size() >= 2 ? (v.size() - 2) / 2 : 0;
      for (size_t k = 0; k < n; ++k) out.append(static_cast<char16_t>(digits(1 + 2 * k, 2)));
    }
    return;
  }
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(v[k]); };
  if (v.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
    for (size_t k = 2; k + 1 < v.size(); k += 2) out.append(static_cast<char16_t>(byte(k) << 8 | byte(k + 1)));
    return;
  }
  if (v.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    for (size_t k = 2; k + 1 < v.size(); k += 2) out.append(static_cast<char16_t>(byte(k) | byte(k + 1) << 8));
    return;
  }
  out = icu::UnicodeString(v.data(), static_cast<int32_t>(v.size()), static_cast<const char*>(nullptr));
}

}  // namespace PDF_TOOL
