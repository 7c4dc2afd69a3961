/*
 * Finds the headers and footers that repeat from page to page, and the limits that part them from
 * the body. One pass per page collects small texts, graphics and images from the outer tenths of
 * the page into the shared `bands` member and trims them to a header and a footer limit. Once
 * every page is collected, the limits are evened out over the document and the joined texts of
 * neighbouring pages compared, which needs both steps done in that order. Heights grow down the
 * page, and a limit of -1 stands for no band.
 */
#include "band_scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analyser.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

// The walk down a band's lines: keys closer than half a size are one line, closer than
// two sizes the next line; the last line's key, or -1 when the band has more than two.
float bandLineEnd(const LineOrderMap& keys, float size) {
  // The keys must not be empty. A line's first key stays its reference, and a gap of two sizes or
  // more ends the band. With size 10 and keys 20, 23, 36, 80: 23 belongs to the first line, 36
  // opens the second, 80 ends the walk, and 36 is returned.
  float j = keys[0].lineKey;
  int lines = 1;
  for (const LineOrderEntry& k : keys) {
    if (k.lineKey - j < 0.5f * size) continue;
    if (k.lineKey - j < 2 * size) {
      j = k.lineKey;
      ++lines;
      continue;
    }
    break;
  }
  return lines > 2 ? -1.0f : j;
}

// The rule nearest to limit on the given side (the first on a tie), or none.
bool nearestRule(const std::vector<float>& rules, float limit, bool below, float& distance) {
  bool found = false;
  for (float r : rules) {
    // A rule exactly on the limit or on its other side has a distance of 0 or less and is passed
    // over. `distance` stays unset when no rule is found, so callers test the result first.
    const float d = below ? r - limit : limit - r;
    if (d <= 0) continue;
    if (!found || d < distance) {
      distance = d;
      found = true;
    }
  }
  return found;
}

// The units that may differ between two pages' texts without making them different: ASCII and
// full-width digits, full stops, the bullet and the Chinese numerals one to ten. Only ASCII digits
// have a value in bandNumberAt; the others read as 0 there.
bool bandNumberingUnit(char16_t u) {
  if ((u >= u'0' && u <= u'9') || (u >= 0xFF10 && u <= 0xFF19)) return true;
  switch (u) {
    case 0x002E: case 0xFF0E: case 0x2022: case 0x4E00: case 0x4E8C: case 0x4E09: case 0x56DB:
    case 0x4E94: case 0x516D: case 0x4E03: case 0x516B: case 0x4E5D: case 0x5341:
      return true;
    default:
      return false;
  }
}

// The ASCII decimal number at unit i of a UTF-16LE text (0 when none), and the bytes
// the comparison skips for it.
long long bandNumberAt(const std::string& t, size_t byte, size_t& skip) {
  long long v = 0;
  for (size_t i = byte; i + 1 < t.size(); i += 2) {
    const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(t[i]) | (static_cast<unsigned char>(t[i + 1]) << 8));
    if (u < u'0' || u > u'9') break;
    v = v * 10 + (u - u'0');
    // Stops long digit strings well before the 64-bit value could overflow.
    if (v > 1000000000LL) break;
  }
  // The skip follows from the value: 12 has two digits and skips 4 bytes. Without a digit the
  // value is 0 and the skip 2 bytes, so the caller still moves on by one unit.
  size_t digits = 1;
  for (long long w = v; w >= 10; w /= 10) ++digits;
  skip = 2 * digits;
  return v;
}

}  // namespace

// Reads one page straight from the engine in three steps: gather what lies in the outer tenths,
// work out the header limit J and the footer limit U from the gathered lines and rules, then drop
// what lies beyond them. Once the page is begun, each way out also ends the engine's page.
int32_t CLayoutscan::collectBandCandidates(int32_t page) {
  if (page > pageCount_ || page < 1) return 2000;
  if (heldPage_ > 0) clearPage();
  page_.setPageNumber(page);
  int32_t flags = (options & 0x4) ? 0x100 : 0;
  if ((options & 0x2) && (options & 0x20)) flags |= 0x200;
  int32_t number = page;
  int32_t rc = engine_.pageBegin(doc_, &number, flags);
  if (rc != 0) return rc;
  int32_t index = 0;
  item_ = PdfItemTD{};
  if ((rc = engine_.getContent(doc_, &item_, &index)) != 0) {
    engine_.pageEnd(doc_);
    return rc;
  }
  // The first item fetched carries the page's box and rotation, which the tests below depend on.
  // The absolute differences allow the box's corners to come in either order.
  const float* box = item_.pageInfo.visibleBox;
  const int32_t pw = truncToInt(std::fabs(static_cast<double>(box[2]) - box[0]));
  const int32_t ph = truncToInt(std::fabs(static_cast<double>(box[3]) - box[1]));
  page_.rotation = item_.pageInfo.rotation;
  // On a page 842 high, the header zone ends at 84.2 and the footer zone starts at 757.8.
  const float top = 0.1f * static_cast<float>(ph), bottom = 0.9f * static_cast<float>(ph);
  // The smallest text sizes start at 10, so larger band texts never raise the line spacing used
  // below above that. A body top under 1 counts as not yet set.
  float minHeader = 10, minFooter = 10, bodyTop = 0, bodyBottom = 0;
  int64_t balance = 0;
  std::vector<float> headerRules, footerRules;
  std::map<int32_t, std::string> imageFiles;
  const float noBox[4] = {};

  while (item_.kind != PDF_ITEM_PAGE_END && item_.kind != PDF_ITEM_LAST_END) {
    if (item_.kind == PDF_ITEM_TEXT) {
      const PdfTextRunTD& run = item_.body.text;
      const bool vertical = (run.state.vertical & 1) != 0;
      const float J = finiteOr0(vertical ? run.state.x : run.state.y);
      const float L = finiteOr0(vertical ? run.state.y : run.state.x);
      const float S = finiteOr0(run.state.fontSize);
      // Weighs horizontal against vertical characters; a page where the vertical ones prevail gets
      // no band record at the end.
      balance += vertical ? -run.charCount : run.charCount;
      if (bodyTop < 1) bodyTop = J - S;
      if (bodyTop > J - S) bodyTop = J - S;
      else if (bodyBottom < J) bodyBottom = J;
      if (run.state.fontIndex >= 0) bindItemFont(item_);
      const bool hasText = run.text.data && run.text.length >= 2;
      const char16_t first = hasText ? static_cast<char16_t>(run.text.data[0] | (run.text.data[1] << 8)) : 0;
      const bool loneSpace = run.charCount <= 1 && hasText && isSpaceUnit(first);
      // A text's upper edge is taken as 1.2 sizes above its position. On a page 842 high, a run of
      // size 10 at 800 reaches up to 788, past 757.8, and is a footer candidate. A lone space is
      // left out, so it cannot form a line of its own.
      if (S < 12.5f && (J < top || J - 1.2f * S > bottom) && !loneSpace) {
        int32_t off = 0;
        auto t = std::make_unique<CPDFText>(0, item_, off, run.text.length, noBox);
        const bool footer = bottom < (J - 1.2f * S) + kNear;
        BandTextEntry& e = footer ? bands.footerTexts[page] : bands.headerTexts[page];
        float& least = footer ? minFooter : minHeader;
        least = std::min(least, S);
        const int32_t at = static_cast<int32_t>(e.texts.size());
        // Footer keys are distances from the page's bottom edge, so that bandLineEnd walks inwards
        // from the edge for both bands.
        e.positions.insert(LineOrderEntry{footer ? static_cast<float>(ph) - J : J, L, 0, at});
        e.texts.push_back(std::move(t));
      }
    } else if (item_.kind == PDF_ITEM_PATH) {
      auto g = std::make_unique<CPDFGraphic>(item_.body.path, nullptr);
      g->computeBounds();
      const RectTD& r = g->rect;
      if (r.y2 < top || r.y1 > bottom) {
        const bool footer = bottom < r.y1 + kNear;
        // A flat path between 70% and 90% of the page's width counts as a separating rule: on a
        // page 595 wide, from 416.5 to 535.5. It may later widen the band, and is still kept as a
        // graphic.
        const float w = std::fabs(r.x2 - r.x1);
        if (std::fabs(r.y2 - r.y1) < kNear && 0.7f * static_cast<float>(pw) < w && w < 0.9f * static_cast<float>(pw))
          (footer ? footerRules : headerRules).push_back(footer ? r.y1 : r.y2);
        (footer ? bands.footerGraphics : bands.headerGraphics)[page].push_back(std::move(g));
      }
    } else if (item_.kind == PDF_ITEM_IMAGE) {
      const PdfImageTD& im = item_.body.image;
      const RectTD ib = imageRect(im);
      const float Y = finiteOr0(im.y), H = ib.y2 - ib.y1, W = ib.x2 - ib.x1;
      if (Y < top || Y - H > bottom) {
        const bool footer = bottom < (Y - H) + kNear;
        if (H < 3 && 0.7f * static_cast<float>(pw) < W && W < 0.9f * static_cast<float>(pw))
          (footer ? footerRules : headerRules).push_back(footer ? Y - H : Y + H);
        // An inline image has no number to be met again by: each one is a file.
        const int32_t objectNumber = im.decoder[0];
        auto seen = objectNumber > 0 ? imageFiles.find(objectNumber) : imageFiles.end();
        std::unique_ptr<CPDFImage> image;
        if (seen == imageFiles.end()) {
          // Only an image not met before on this page uses up a number of the image counter; a
          // repeated one takes over the first one's file name.
          image = std::make_unique<CPDFImage>(im, page_.imagePrefix, page_.imageCounter++);
          if (objectNumber > 0) imageFiles[objectNumber] = image->fileName;
        } else {
          image = std::make_unique<CPDFImage>(im);
          image->fileName = seen->second;
        }
        // The record only: its data and clip list belong to the engine's page.
        image->record = im;
        image->record.data = PdfBufferTD{};
        image->record.clipRefs = nullptr;
        image->record.clipCount = 0;
        (footer ? bands.footerImages : bands.headerImages)[page].push_back(std::move(image));
      }
    }
    item_ = PdfItemTD{};
    if ((rc = engine_.getContent(doc_, &item_, &index)) != 0) {
      engine_.pageEnd(doc_);
      return rc;
    }
  }
  engine_.pageEnd(doc_);

  // J stays -1 without header texts or with more than two lines of them; otherwise it lies one
  // size below the last line.
  float J = -1;
  auto hi = bands.headerTexts.find(page);
  if (hi != bands.headerTexts.end() && !hi->second.positions.empty()) {
    hi->second.fontSize = minHeader;
    J = bandLineEnd(hi->second.positions, minHeader);
    if (J >= 0) J += minHeader;
  }
  float U = -1;
  auto fi = bands.footerTexts.find(page);
  if (fi != bands.footerTexts.end() && !fi->second.positions.empty()) {
    fi->second.fontSize = minFooter;
    U = bandLineEnd(fi->second.positions, minFooter);
    if (U >= 0) U += 2 * minFooter;
  }
  // Turns the distance from the bottom edge into a height. A last footer line at 800 on a page 842
  // high, size 10, gives 42 + 20 = 62 and so 780. Without a footer U is -1 and becomes 843, below
  // the page, so the filters drop every footer candidate.
  U = static_cast<float>(ph) - U;
  float d = 0;
  // A rule less than two sizes beyond the limit is taken into the band with 5 to spare: with J at
  // 50 and a rule at 58, J becomes 63. A rule close to the page's edge sets a limit even without
  // texts: J -1 and a rule at 10 give 15.
  if (nearestRule(headerRules, J, true, d) && d > 0 && d < 2 * minHeader) J += d + 5;
  if (nearestRule(footerRules, U, false, d) && d > 0 && d < 2 * minFooter) U -= d + 5;

  // Candidates beyond the limits go; the kept texts make the band's keys and text.
  auto keepTexts = [&](std::map<int32_t, BandTextEntry>& m, bool header) {
    auto it = m.find(page);
    if (it == m.end()) return;
    BandTextEntry& e = it->second;
    std::vector<std::unique_ptr<CPDFText>> kept;
    for (auto& t : e.texts) {
      const float y = t->prop.y;
      if (header ? (J < 0 || y > J - kNear) : (y < U + kNear)) continue;
      kept.push_back(std::move(t));
    }
    e.texts = std::move(kept);
    // The keys are rebuilt because the indexes of the kept texts have changed. They are now
    // heights from the page's top in both bands, and the joined text follows the order in which
    // the runs were taken, not their positions.
    e.positions.clear();
    e.joined.clear();
    for (size_t i = 0; i < e.texts.size(); ++i) {
      e.positions.insert(LineOrderEntry{e.texts[i]->prop.y, e.texts[i]->prop.x, 0, static_cast<int32_t>(i)});
      e.joined += e.texts[i]->text;
    }
  };
  keepTexts(bands.headerTexts, true);
  keepTexts(bands.footerTexts, false);
  if (auto it = bands.headerGraphics.find(page); it != bands.headerGraphics.end()) {
    auto& v = it->second;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& g) { return J < 0 || g->rect.y2 > J - kNear; }), v.end());
  }
  if (auto it = bands.footerGraphics.find(page); it != bands.footerGraphics.end()) {
    auto& v = it->second;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& g) { return g->rect.y1 < U + kNear; }), v.end());
  }
  if (auto it = bands.headerImages.find(page); it != bands.headerImages.end()) {
    auto& v = it->second;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const auto& im) { return J < 0 || im->property.top > J - kNear; }),
            v.end());
  }
  if (auto it = bands.footerImages.find(page); it != bands.footerImages.end()) {
    auto& v = it->second;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const auto& im) {
                             const RectTD r = imageRect(im->record);
                             return im->property.top + (r.y2 - r.y1) < U + kNear;
                           }),
            v.end());
  }

  // Brings the "no footer" value back: 843 on a page 842 high becomes -1.
  if (static_cast<float>(ph) - 2 < U) U = -1;
  // The body starts at 90 or higher up and ends at most 90 above the page's bottom edge, however
  // little text the page has.
  bodyTop = std::min(bodyTop, 90.0f);
  if (static_cast<float>(ph) - bodyBottom > 90) bodyBottom = static_cast<float>(ph) - 90;
  if (balance >= 0) bands.pageBands.emplace(page, PageBand{bodyTop, J, bodyBottom, U});
  // The scan leaves no page in the model: a query then reads its page afresh.
  page_.deleteObjects();
  page_.reset();
  return 0;
}

// The first page that fails ends the scan, before any evening or matching.
void CLayoutscan::detectHeadersFooters() {
  for (int32_t p = 1; p <= pageCount_; ++p)
    if (collectBandCandidates(p) != 0) return;
  // Evens one limit over all pages, so that pages with nearly the same band get the same margin.
  // Only values above 1 count towards the smallest value and the average; -1 means no band.
  auto even = [&](float PageBand::*field) {
    float largest = 0, smallest = 0, sum = 0;
    int count = 0;
    bool haveSmallest = false;
    for (auto& [n, b] : bands.pageBands) {
      const float v = b.*field;
      largest = std::max(largest, v);
      if (v > 1) {
        if (!haveSmallest || v < smallest) smallest = v;
        haveSmallest = true;
        sum += v;
        ++count;
      }
    }
    // Fewer than a third of the pages with a band means none for the document: with 10 pages, 3
    // give -1 everywhere, while 4 are enough.
    const float average = 3 * count < pageCount_ || count == 0 ? -1.0f : sum / static_cast<float>(count);
    for (auto& [n, b] : bands.pageBands) {
      float& v = b.*field;
      // Values spread over less than 15 rise to the largest unless they lie 5 or more below the
      // middle of the range: 62 and 70 both become 70. Otherwise a value less than 10 from the
      // average takes the average, and outliers stay as they are.
      if (average < 0) v = -1;
      else if (largest - smallest < 15 && v > 0.5f && smallest + largest - 2 * v < 10) v = largest;
      else if (std::fabs(v - average) < 10 && v > 0.5f) v = average;
    }
  };
  even(&PageBand::headerBottom);
  even(&PageBand::footerTop);
  matchBandTexts();
  if (bands.firstPageNumber <= 0) bands.firstPageNumber = 1;
}

void CLayoutscan::matchBandTexts() {
  for (int32_t c = 1; c <= pageCount_; ++c) {
    auto band = bands.pageBands.find(c);
    for (bool header : {true, false}) {
      auto& texts = header ? bands.headerTexts : bands.footerTexts;
      auto a = texts.find(c), b = texts.find(c + 1);
      if (a == texts.end() || b == texts.end() || band == bands.pageBands.end()) continue;
      if ((header ? band->second.headerBottom : band->second.footerTop) <= 1) continue;
      // When neighbouring pages differ, the page after next is tried, which catches headers that
      // alternate between left and right pages.
      if (compareBandTexts(a->second, b->second, c, header, false) == 0) {
        auto skip = texts.find(c + 2);
        if (skip != texts.end()) compareBandTexts(a->second, skip->second, c, header, true);
      }
    }
  }
  const size_t pages = static_cast<size_t>(std::max(pageCount_, 0));
  // As many separate texts as pages means that no text is shared between pages, so they are no
  // running band. Documents of one or two pages are exempt.
  if (bands.footerTextPages.size() == pages && pageCount_ > 2) bands.footerTextPages.clear();
  if (bands.headerTextPages.size() == pages && pageCount_ > 2) bands.headerTextPages.clear();
  // Without a repeated text on either side the limits mean nothing and go altogether; with one
  // side only, the other side's limit is switched off below.
  if (bands.footerTextPages.empty() && bands.headerTextPages.empty()) bands.pageBands.clear();
  for (auto& [n, b] : bands.pageBands) {
    if (bands.headerTextPages.empty()) b.headerBottom = -1;
    if (bands.footerTextPages.empty()) b.footerTop = -1;
  }
}

int32_t CLayoutscan::compareBandTexts(BandTextEntry& a, BandTextEntry& b, int32_t page, bool isHeader, bool skipped) {
  const std::string& A = a.joined;
  const std::string& B = b.joined;
  const size_t n = std::min(A.size(), B.size());
  long long candidate = -1;
  int32_t result = 0;
  // Texts also count as the same when the shorter one begins the longer one and at most two units
  // (4 bytes) follow.
  if (std::memcmp(A.data(), B.data(), n) == 0 && A.size() <= n + 4 && B.size() <= n + 4) {
    result = 1;
  } else if (A.size() > B.size() + 4 || B.size() > A.size() + 4 || n == 0) {
    return 0;
  } else {
    // Walks both texts with separate positions, since numbers may differ in length. "Page 9" and
    // "Page 10" agree up to the digits; 9 against 10 is one increase, and the positions move on by
    // 2 and 4 bytes.
    int increases = 0;
    size_t i = 0, j = 0;
    for (size_t step = 0; step < n / 2 && i + 1 < A.size() && j + 1 < B.size(); ++step) {
      const char16_t ua = unitAt(A, static_cast<int>(i / 2)), ub = unitAt(B, static_cast<int>(j / 2));
      if (ua == ub) {
        i += 2;
        j += 2;
        continue;
      }
      if (!bandNumberingUnit(ua) || !bandNumberingUnit(ub)) break;
      size_t skipA = 2, skipB = 2;
      const long long na = bandNumberAt(A, i, skipA), nb = bandNumberAt(B, j, skipB);
      if (nb > na) ++increases;
      if (candidate < 0) {
        candidate = na;
        if (bands.firstPageNumber < 0) a.hasPageNumber = 1;
      }
      i += skipA;
      j += skipB;
    }
    // Exactly one grown number makes a page number; texts in which two numbers grew, such as "3-1"
    // and "4-2", stay different.
    if (increases == 1) {
      result = 2;
      auto& pages = isHeader ? bands.headerTextPages : bands.footerTextPages;
      // Only the first match of a band marks page number texts, at most one in each of the two
      // entries. This has to come before the pages are added below, which ends the empty state.
      if (pages.empty()) {
        for (BandTextEntry* e : {&a, &b})
          for (auto& t : e->texts)
            if (t->charCount() > 0 && t->markPageNumber()) break;
      }
    }
  }
  if (result != 0) {
    auto& pages = isHeader ? bands.headerTextPages : bands.footerTextPages;
    if (pages.empty()) addBandTextPage(a, pages, page, 0);
    addBandTextPage(b, pages, page + 1 + (skipped ? 1 : 0), result);
  }
  // Set once: the first candidate above 0 stays, and later pairs leave it alone.
  if (candidate > 0 && bands.firstPageNumber < 0) bands.firstPageNumber = static_cast<int32_t>(candidate);
  return result;
}

void CLayoutscan::addBandTextPage(const BandTextEntry& e, std::map<std::string, std::vector<int32_t>>& pages,
                                  int32_t page, int32_t mode) {
  if (mode == 0) {
    pages[e.joined].push_back(page);
    return;
  }
  // A group is keyed by the text of its first page and grows by following pages: "Page 1" holds 1,
  // then 1 and 2, then 1, 2 and 3, although the later texts differ. A page whose predecessor is in
  // no group starts one under its own text.
  for (auto& [text, list] : pages) {
    if (std::find(list.begin(), list.end(), page - 1) != list.end()) {
      list.push_back(page);
      return;
    }
  }
  pages.emplace(e.joined, std::vector<int32_t>{page});
}

}  // namespace LAYOUTSCAN
