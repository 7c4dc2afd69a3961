#include "analyser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "fpbase/module_folder.h"
#include "glyphsvc/font_info.h"
#include "graphic.h"
#include "hint_file.h"
#include "path_split.h"
#include "rule_grid.h"

namespace LAYOUTSCAN {

namespace fs = std::filesystem;

namespace {

constexpr size_t kFieldMax = 63;
constexpr size_t kLineMax = 1023;

std::u16string wideField(const char16_t* s, size_t max) {
  std::u16string out;
  for (size_t i = 0; i < max && s[i]; ++i) out.push_back(s[i]);
  return out;
}

// Widths of the analysis come from the font service; the queries need none, so a
// service that cannot start leaves the analyser usable.
void openFontService() {
  try {
    QXFontService_NS::FontServiceOpen(nullptr);
  } catch (...) {
  }
}

int32_t trampolineFonts(void* doc, PdfFontTableTD* table) {
  return engineCalls().makeFontTable(static_cast<PdfDocTD*>(doc), table);
}

std::string tempRoot() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return "/tmp";
}

}  // namespace

std::vector<FontDbTD> readFontDatabase(std::istream& in) {
  std::vector<FontDbTD> out;
  std::string line;
  while (true) {
    line.clear();
    char c;
    bool ended = false;
    while (in.get(c)) {
      if (c == '\n') {
        ended = true;
        break;
      }
      if (line.size() < kLineMax) line.push_back(c);
    }
    if (!ended) break;  // the last line counts only with its line end
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::vector<std::string> fields;
    size_t at = eq + 1;
    for (int i = 0; i < 4; ++i) {
      const size_t comma = line.find(',', at);
      if (comma == std::string::npos) break;
      fields.push_back(line.substr(at, comma - at));
      at = comma + 1;
    }
    if (fields.size() < 4) continue;
    FontDbTD rec;
    rec.name = line.substr(0, std::min(eq, kFieldMax));
    for (int i = 0; i < 3; ++i) rec.values[i] = std::atoi(fields[static_cast<size_t>(i)].c_str());
    rec.substitute = line.substr(at, kFieldMax);
    rec.index = static_cast<int32_t>(out.size());
    out.push_back(std::move(rec));
  }
  return out;
}

std::string CLayoutscan::fontDatabasePath() {
  if (const char* d = std::getenv("FORMPEN_DATA_DIR"); d && *d) return std::string(d) + "/MIDF2.FDB";
  return fpbase::ProgramLibraryFolder() + "MIDF2.FDB";
}

CLayoutscan::CLayoutscan(std::istream* pdf, int32_t* needPassword, int32_t fontCount,
                         const UserFontEntryTD* fontTable, int32_t options_, const char* settingsPath)
    : engine_(engineCalls()) {
  item_.body.image.scaleX = item_.body.image.scaleY = 1.0f;
  page_.owner = this;
  options = options_ >= 0 ? static_cast<uint32_t>(options_) : 0;
  makeFontTable = trampolineFonts;

  result_ = makeWorkFiles();
  if (result_ != 0) return;

  if (fontCount > 0 && fontTable) {
    try {
      for (int32_t i = 0; i < fontCount; ++i) {
        const UserFontEntryTD& e = fontTable[i];
        UserFontTD u;
        u.flag = static_cast<uint8_t>(e.flag & 0xFF);
        u.name = wideField(e.name, 31);
        u.secondName = wideField(e.secondName, 31);
        u.charset = static_cast<uint8_t>(e.charset & 0xFF);
        u.third = wideField(e.third, 256);
        u.fourth = wideField(e.fourth, 256);
        userFonts_.push_back(std::move(u));
      }
    } catch (const std::bad_alloc&) {
      result_ = 5000;
      return;
    }
  }

  if (std::ifstream db(fontDatabasePath(), std::ios::binary); db) fontDb_ = readFontDatabase(db);
  // The fonts the binding matches against: the client's installed fonts and the
  // database's entries (its three numbers are the entry's family, character set and pitch).
  for (const UserFontTD& u : userFonts_)
    installedFonts.push_back({u.name, u.secondName, u.charset, u.flag, u.third, u.fourth});
  for (const FontDbTD& d : fontDb_) {
    FontDatabaseEntryTD e;
    e.entry.index = d.index;
    e.entry.family = d.values[0];
    e.entry.charset = d.values[1];
    e.entry.pitch = d.values[2];
    e.entry.finalWord = d.word;
    e.targetName = d.substitute;
    e.pdfName = d.name;
    fontDatabase.push_back(std::move(e));
  }

  PdfOpenOptTD opt;
  std::memset(&opt, 0, sizeof opt);
  opt.flags = 0x40000;
  std::strcpy(opt.codeSetName, "UTF-16");
  std::strcpy(opt.languageName, "Japanese");
  opt.byteOrder = 0;
  opt.convertFlags = 0x40000001;
  opt.convertMode = 1;
  opt.convertChar = 44;
  int32_t flag = 0;
  int32_t rc = engine_.fileOpen(pdf, &doc_, &opt, &flag);
  engine = doc_;
  if (needPassword) *needPassword = flag == 1 ? 1 : 0;
  documentFlag_ = flag;
  if (rc >= 3100 && rc <= 3199) {
    if ((rc - 3100) & 0x10) copyProtected_ = true;
    rc = 0;
  }
  if (rc != 0) {
    result_ = rc;
    return;
  }
  if (flag == 1) return;  // unbegun until a password comes
  result_ = beginDocument("");
  page_.hasHeader = page_.hasFooter = 0;
  if (settingsPath && *settingsPath) readSettings(settingsPath);
  openFontService();
}

CLayoutscan::~CLayoutscan() {
  if (doc_) {
    engine_.fileEnd(doc_);
    engine_.fileClose(doc_);
    doc_ = nullptr;
  }
  page_.deleteObjects();
  page_.reset();
  for (std::ofstream* f : {&drawFile_, &shapeFile_, &textFile_})
    if (f->is_open()) f->close();
  std::error_code ec;
  for (const std::string* p : {&drawPath_, &shapePath_, &textPath_})
    if (!p->empty()) fs::remove(*p, ec);
  if (!folder_.empty()) {
    // Only what this analyser made: its files carry the stem.
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.compare(0, stem_.size(), stem_) == 0) fs::remove(entry.path(), ec);
    }
    fs::remove(folder_, ec);
  }
  FreeExtFileTable(extFiles_);
  QXFontService_NS::FontServiceClose();
}

int32_t CLayoutscan::makeWorkFiles() {
  std::string pattern = tempRoot() + "/lyscnXXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return 1005;  // mkdtemp makes it 0700
  folder_ = std::string(buf.data()) + "/";
  stem_ = "lyscn";
  drawPath_ = folder_ + stem_ + "_grc.dat";
  shapePath_ = folder_ + stem_ + "_shp.dat";
  textPath_ = folder_ + stem_ + "_txt.dat";
  drawFile_.open(drawPath_, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!drawFile_) throw LAYOUTSCAN_Error{1005, "lyscn_pagescan", 324};
  shapeFile_.open(shapePath_, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!shapeFile_) return 1005;
  textFile_.open(textPath_, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!textFile_) return 1005;
  page_.setImagePrefix(folder_ + stem_ + "_img");
  return 0;
}

int32_t CLayoutscan::beginDocument(const char* password) {
  int32_t rc = engine_.fileBegin(doc_, password);
  if (rc != 0) return rc;
  rc = engine_.makeFontTable(doc_, &engineFonts);
  // An engine without its font table yet leaves the table empty; items refresh it.
  if (rc == kEngineCallMissing) rc = 0;
  const float black[3] = {0, 0, 0};
  colourIndexOf(black);
  lists.reserve(10);
  listOverrides.reserve(10);
  begun_ = rc == 0;
  if (begun_ && !page_.hasHeader && !page_.hasFooter && !(options & kOptKeepNumbering) &&
      (options & kOptHeaderFooter)) {
    int32_t n = 0;
    if (engine_.getPageCount(doc_, &n) == 0 && n > 0) pageCount_ = n;
    bands.firstPageNumber = -1;
    detectHeadersFooters();
  }
  return rc;
}

void CLayoutscan::readSettings(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  if (!readHintHeader(in, hints_)) return;
  page_.hasHeader = hints_.headerFlag;
  page_.hasFooter = hints_.footerFlag;
  readHintRecords(in, hints_);
}

int32_t CLayoutscan::getPassword(int32_t mode, const char* password) {
  if (!doc_) return 5001;
  if (begun_) return 0;
  if (mode != 1 || !password || !*password) return 0;  // nothing to begin it with
  // The engine's begin reads the catalog whatever the password; its check decides.
  const int32_t check = engine_.setSourcePassword(doc_, password);
  if (check != 2 && check != 3 && check != 4 && check != 7) return PDF_ERR_PASSWORD;
  const int32_t rc = beginDocument(password);
  if (rc == 0) openFontService();
  return rc;
}

int32_t CLayoutscan::getPageCount() {
  if (!doc_ || !begun_) return -1;
  int32_t n = 0;
  if (engine_.getPageCount(doc_, &n) != 0 || n < 0) return -1;
  pageCount_ = n;
  return n;
}

bool CLayoutscan::isOwnerPassword(const char* password) {
  if (!doc_) return false;
  const int32_t r = engine_.setSourcePassword(doc_, password ? password : "");
  return r == 2 || r == 3;
}

int32_t CLayoutscan::checkPage(int32_t page) const {
  if (!begun_ && doc_) return LAYOUTSCAN_NEED_PASSWORD;
  if (!doc_) return 5001;
  if (page < 1 || page > pageCount_) return 2000;
  return 0;
}

void CLayoutscan::clearPage() {
  page_.deleteObjects();
  page_.reset();
  page_.boxList.clear();
  heldPage_ = -1;
}

void CLayoutscan::takeItem(PdfItemTD& item) {
  if (page_.pageHeight == 0) {
    const float* box = item.pageInfo.visibleBox;
    page_.pageWidth = static_cast<int32_t>(std::fabs(box[2] - box[0]) * 20);
    page_.pageHeight = static_cast<int32_t>(std::fabs(box[3] - box[1]) * 20);
  }
  switch (item.kind) {
    case PDF_ITEM_CLIP:
      addClip(page_.pageNumber(), item);
      return;
    case PDF_ITEM_PATH:
      pathsSinceLookup_ = true;
      break;
    case PDF_ITEM_TEXT:
      if (item.body.text.state.fontIndex >= 0) bindItemFont(item);
      break;
    default:
      break;
  }
  page_.addItem(item);
}

template <class Lookup>
int32_t CLayoutscan::readPage(int32_t page, Lookup lookup, bool eachItem) {
  if (heldPage_ > 0) clearPage();
  options |= kOptQueried;
  heldPage_ = page;
  page_.setPageNumber(page);
  int32_t flags = 0x100;
  if ((options & kOptNoDrawing) && (options & kOptNoRefresh)) flags |= 0x200;
  int32_t number = page;
  int32_t rc = engine_.pageBegin(doc_, &number, flags);
  if (rc != 0) {
    clearPage();
    return rc;
  }
  int32_t index = 0;
  pathsSinceLookup_ = true;
  // An engine failure ends the page and leaves no page held.
  auto fail = [&](int32_t code) {
    engine_.pageEnd(doc_);
    clearPage();
    return code;
  };
  item_ = PdfItemTD{};
  if ((rc = engine_.getContent(doc_, &item_, &index)) != 0) return fail(rc);
  while (item_.kind != PDF_ITEM_PAGE_END && item_.kind != PDF_ITEM_LAST_END) {
    takeItem(item_);
    item_ = PdfItemTD{};
    if ((rc = engine_.getContent(doc_, &item_, &index)) != 0) return fail(rc);
    if (item_.kind == PDF_ITEM_PATH || item_.kind == PDF_ITEM_CLIP) continue;
    if (item_.pageInfo.rotation >= 1440) item_.pageInfo.rotation -= 1800;
    // The boxes change only with paths, so a lookup between two text items repeats
    // the previous answer, which the dedupe removes again.
    if (pathsSinceLookup_) {
      if (!(options & kOptNoRefresh)) collectRuledBoxes(page_);
      if (eachItem) lookup();
      pathsSinceLookup_ = false;
    }
  }
  if (pathsSinceLookup_ && !(options & kOptNoRefresh)) collectRuledBoxes(page_);
  if (pathsSinceLookup_ || !eachItem) lookup();
  rc = engine_.pageEnd(doc_);
  if (rc != 0) clearPage();
  return rc;
}

int32_t CLayoutscan::queryRectsAtPoints(int32_t page, const PointList& points, RectArray& out) {
  if (const int32_t rc = checkPage(page)) return rc;
  const int start = out.size();
  auto lookup = [&] { innermostRectangles(page_, points, out); };
  int32_t rc = 0;
  if (page == heldPage_) lookup();
  else rc = readPage(page, lookup, true);
  if (rc != 0) return rc;
  settlePointAnswer(out, start, static_cast<int>(points.size()));
  dropEnclosingRects(out);
  return 0;
}

int32_t CLayoutscan::queryRectsInRect(int32_t page, const float* from, const float* to, int32_t& count,
                                      RectArray& out) {
  if (const int32_t rc = checkPage(page)) return rc;
  if (!from || !to) return 5001;
  // The box list only grows while the page is read, so the boxes inside after the last
  // item are those that any earlier lookup would have found: one lookup at the end.
  auto lookup = [&] { rectsInside(page_, from, to, out); };
  int32_t rc = 0;
  if (page == heldPage_) lookup();
  else rc = readPage(page, lookup, false);
  count = out.size();
  if (rc != 0) return rc;
  dropEnclosingRects(out);
  count = out.size();
  return 0;
}

const ColorTD* CLayoutscan::colorTable() {
  colours_.clear();
  for (const auto& c : buildColorTable()) colours_.push_back(ColorTD{c[0], c[1], c[2]});
  return colours_.empty() ? nullptr : colours_.data();
}

static_assert(sizeof(FontTableEntryTD) == 148, "the converters read 148-byte font entries");
static_assert(sizeof(ListTblTD) == 4984, "the converters read 4984-byte list entries");

const FontTableRecordTD* CLayoutscan::fontTableRecord() {
  const FontTableTD& t = buildFontTable();
  fontTableRecord_ = {t.count, t.built, t.capacity, t.entries.empty() ? nullptr : t.entries.data()};
  return &fontTableRecord_;
}

const ExtFileRecordTD* CLayoutscan::extFileTable() {
  FreeExtFileTable(extFiles_);
  extFiles_ = buildExtFileTable();
  return extFiles_;
}

const ClipPathTableTD* CLayoutscan::clipPathTable() {
  clipRecords_.clear();
  for (const ClipEntryTD& c : clips) {
    const int32_t n = static_cast<int32_t>(c.segments.size());
    clipRecords_.push_back({c.position, c.fillRule, n, n, c.segments.empty() ? nullptr : c.segments.data()});
  }
  clipTable_ = {static_cast<int32_t>(clipRecords_.size()), static_cast<int32_t>(clipRecords_.capacity()),
                clipRecords_.empty() ? nullptr : clipRecords_.data()};
  return &clipTable_;
}

const ListTableTD* CLayoutscan::listTable() {
  auto copy = [](const std::u16string& from, char16_t* to, size_t room) {
    const size_t n = std::min(from.size(), room - 1);
    std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(n), to);
    to[n] = 0;
  };
  listRecords_.assign(lists.size(), ListTblTD{});
  for (size_t i = 0; i < lists.size(); ++i) {
    const ListEntryTD& e = lists[i];
    ListTblTD& r = listRecords_[i];
    r.style = e.style;
    r.levelCount = static_cast<int32_t>(std::min<size_t>(e.levels.size(), std::size(r.levels)));
    for (int32_t k = 0; k < r.levelCount; ++k) {
      r.levels[k].start = e.levels[static_cast<size_t>(k)].start;
      copy(e.levels[static_cast<size_t>(k)].text, r.levels[k].text, std::size(r.levels[k].text));
    }
    r.lastValue = e.lastValue;
    copy(e.lastMark, r.lastMark, std::size(r.lastMark));
  }
  listTable_ = {static_cast<int32_t>(listRecords_.size()), static_cast<int32_t>(listRecords_.capacity()),
                listRecords_.empty() ? nullptr : listRecords_.data()};
  return &listTable_;
}

const ListOverrideTableTD* CLayoutscan::listOverrideTable() {
  overrideRecords_.clear();
  for (const auto& [o, l] : listOverrides) overrideRecords_.push_back({o, l});
  overrideTable_ = {static_cast<int32_t>(overrideRecords_.size()), static_cast<int32_t>(overrideRecords_.capacity()),
                    overrideRecords_.empty() ? nullptr : overrideRecords_.data()};
  return &overrideTable_;
}

int32_t CLayoutscan::finish() {
  std::error_code ec;
  auto close = [&](std::ofstream& f, std::string& path) {
    std::streamoff pos = -1;
    if (f.is_open()) {
      pos = static_cast<std::streamoff>(f.tellp());
      f.close();
    }
    if (pos <= 0 && !path.empty()) {
      fs::remove(path, ec);
      path.clear();
    }
  };
  close(textFile_, textPath_);
  close(drawFile_, drawPath_);
  close(shapeFile_, shapePath_);
  return 0;
}

}  // namespace LAYOUTSCAN
