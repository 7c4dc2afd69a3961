#include "document/header_footer.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "corelib/qxvalue.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "uicommon/qxm_trace.h"

using namespace QXCommonNS;

namespace {

struct Seams {
  std::mutex lock;
  std::shared_ptr<CPWHeaderFooterTextMaker> maker;
  std::function<SIZE(CPenwickDoc&, int32_t)> pageSize;
};

Seams& seams() {
  static Seams s;
  return s;
}

int32_t twips(const CUXValue& v) {
  QXValue q = v.GetValue();
  // An unset offset counts as 0.
  if (q.isNull()) return 0;
  return static_cast<int32_t>(q.getRealValue(QXUnitTwip));
}

}  // namespace

void SetHeaderFooterTextMaker(std::shared_ptr<CPWHeaderFooterTextMaker> maker) {
  std::lock_guard<std::mutex> g(seams().lock);
  seams().maker = std::move(maker);
}

void SetPageSizeProvider(std::function<SIZE(CPenwickDoc&, int32_t)> provider) {
  std::lock_guard<std::mutex> g(seams().lock);
  seams().pageSize = std::move(provider);
}

SIZE GetDisplayPageSize(CPenwickDoc& doc, int32_t page) {
  std::function<SIZE(CPenwickDoc&, int32_t)> p;
  {
    std::lock_guard<std::mutex> g(seams().lock);
    // Copied under the lock and called outside it, so a provider may itself use these functions
    // without a deadlock.
    p = seams().pageSize;
  }
  return p ? p(doc, page) : SIZE{0, 0};
}

// For page width 12000 and text width 2000, a centre offset of 100 gives 6000 - 1000 + 100 = 5100,
// and a right offset of 300 gives 9700.
int32_t HeaderFooterPartX(int32_t index, int32_t pageWidth, int32_t width, int32_t left, int32_t centre,
                          int32_t right) {
  switch (index) {
    case 0:
      return left;
    case 1:
      return pageWidth / 2 - width / 2 + centre;
    case 2:
      return pageWidth - width - right;
    default:
      return 0;
  }
}

void MakeHeaderFooterObjects(CPenwickDoc& doc, int32_t line, int32_t page) {
  if (line < 0 || line > 1 || page < 0 || static_cast<size_t>(page) >= doc.m_hfObjects[line].size())
    throw std::out_of_range("header and footer: no such page");
  std::shared_ptr<CPWHeaderFooterTextMaker> maker;
  {
    std::lock_guard<std::mutex> g(seams().lock);
    maker = seams().maker;
  }
  const CPWHeaderFooterSettings& hf = doc.m_hfSettings;
  const SIZE pageSize = GetDisplayPageSize(doc, page);
  const int32_t left = twips(hf.m_posXL[line]), centre = twips(hf.m_posXC[line]), right = twips(hf.m_posXR[line]),
                vertical = twips(hf.m_posY[line]);
  std::string size;
  hf.m_fontSize[line].toUTF8String(size);
  // Points to twips: "10.5" gives 210, and text that is no number gives 0.
  const int32_t fontSize = static_cast<int32_t>(std::strtod(size.c_str(), nullptr) * 20);

  std::vector<icu::UnicodeString> parts;
  SplitByBar(hf.m_text[line], parts);
  CPWObjectArray& out = *doc.m_hfObjects[line][page];
  for (size_t i = 0; i < parts.size(); ++i) {
    // Skipped without closing the gap, so a lone third part still goes to the right.
    if (parts[i].isEmpty()) continue;
    if (!maker) {
      QXMFCCommon::qxm_DebugTrace(QXMFCCommon::kTraceDebugger, "header and footer: no text object maker");
      return;
    }
    CPWHeaderFooterPart part;
    part.text = hf.ExpandText(parts[i], &doc);
    part.align = static_cast<int32_t>(i < 3 ? i : 0);
    part.fontName = hf.m_fontName[line];
    part.fontSize = fontSize;
    part.color = hf.m_color[line];
    part.rotation = doc.GetCurrentPageRotation();
    SIZE extent{0, 0};
    CPWObject* obj = maker->MakeText(doc, part, extent);
    if (!obj) continue;
    out.push_back(obj);
    const int32_t x = HeaderFooterPartX(static_cast<int32_t>(i), pageSize.cx, extent.cx, left, centre, right);
    // The footer is measured up from the bottom edge, so it needs the extent that MakeText
    // returned.
    const int32_t y = line == 0 ? vertical : pageSize.cy - extent.cy - vertical;
    obj->SetRect(RECT{x, y, x + extent.cx, y + extent.cy}, false);
  }
}

// Appends one array per page on each call, so the old ones must be deleted before a rebuild for
// indexes to match pages. A line switched off still gets its empty arrays.
void BuildHeaderFooterObjects(CPenwickDoc& doc) {
  for (int32_t line = 0; line < 2; ++line) {
    const size_t first = doc.m_hfObjects[line].size();
    for (int32_t p = 0; p < doc.GetPageCount(); ++p) doc.m_hfObjects[line].push_back(new CPWObjectArray());
    if (doc.m_hfSettings.m_output[line] == 0) continue;
    for (size_t p = first; p < doc.m_hfObjects[line].size(); ++p)
      MakeHeaderFooterObjects(doc, line, static_cast<int32_t>(p));
  }
}

void DeleteHeaderFooterObjects(CPenwickDoc& doc) {
  for (auto& line : doc.m_hfObjects) {
    for (CPWObjectArray* page : line) {
      for (CPWObject* obj : *page) delete obj;
      delete page;
    }
    line.clear();
  }
}
