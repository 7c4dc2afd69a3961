// The intermediate record file: writer and reader.
#include "sheet2csv/interfile.h"

#include "sheet2csv/stores.h"

#include <miscfuncs/callbacks.h>
#include <miscfuncs/dos.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace sheet2csv {

namespace {

constexpr size_t kMaxData = 8224;
// The sheet and cell stores spill to their files in pieces this large: every
// spill is a seek and a write, so small pieces cost a workbook of many cells
// dearly.
constexpr size_t kCellStoreBuffer = size_t(64) << 10;

enum : uint16_t {
  rBof = 265, rEof = 10, rDocInfo = 92, rPalette = 146, rCodePage = 66, rCountry = 140, rExternCount = 22,
  rExternSheet = 23, rExternName = 35, rXct = 89, rCrn = 90, rName = 24, rExtFormat = 224, rFont = 49,
  rFormat = 30, rCharMap = 147, rBoundSheet = 133, rCalc = 13, rHeader = 20, rFooter = 21, rVBreaks = 26,
  rHBreaks = 27, rLeft = 38, rRight = 39, rTop = 40, rBottom = 41, rPrintHeaders = 42, rPrintGrid = 43,
  rHCenter = 131, rVCenter = 132, rWsBool = 129, rDimensions = 512, rStdWidth = 153, rColInfo = 125,
  rDefRow = 37, rRow = 8, rMerged = 83, rSetup = 161, rContinue = 60,
};

const uint8_t kGlobalsBof[8] = {0x00, 0x01, 0x05, 0x00, 0, 0, 0, 0};
const uint8_t kSheetBof[8] = {0x00, 0x01, 0x10, 0x00, 0, 0, 0, 0};

struct Bytes {
  std::vector<uint8_t> d;
  Bytes() { d.reserve(64); }
  void u8(uint8_t v) { d.push_back(v); }
  void u16(uint16_t v) {
    d.push_back(static_cast<uint8_t>(v));
    d.push_back(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void f64(double v) {
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    raw(b, 8);
  }
  void raw(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    d.insert(d.end(), b, b + n);
  }
  void text(const std::string& s, size_t n) {
    raw(s.data(), std::min(n, s.size()));
    for (size_t i = s.size(); i < n; ++i) d.push_back(0);
  }
};

// One record, cut into CONTINUE pieces of at most 8224 bytes.
void frame(std::vector<uint8_t>& out, uint16_t number, const std::vector<uint8_t>& data) {
  size_t at = 0;
  do {
    size_t n = std::min(kMaxData, data.size() - at);
    uint16_t num = at == 0 ? number : static_cast<uint16_t>(rContinue);
    out.push_back(static_cast<uint8_t>(num));
    out.push_back(static_cast<uint8_t>(num >> 8));
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < data.size());
}

void padded(Bytes& b, const char* field, size_t width) {
  size_t n = strnlen(field, width);
  b.raw(field, n);
  for (size_t i = n; i < width; ++i) b.u8(' ');
}

// Writes record fields: the layouts below list each record's fields once for the writer
// (Put) and the reader (Take, further down).
struct Put {
  Bytes& b;
  void u8(uint8_t v) { b.u8(v); }
  void u16(uint16_t v) { b.u16(v); }
  void u32(uint32_t v) { b.u32(v); }
  void f64(double v) { b.f64(v); }
  void fixed(const char* field, size_t width) { padded(b, field, width); }
};

template <class IO, class Xf>
void xfFields(IO& io, Xf& x) {
  io.u16(x.font);
  io.u16(x.format);
  io.u8(x.attributes);
  io.u8(x.flags);
  io.u16(x.alignment);
  for (auto* v : {&x.orientation, &x.patternColour, &x.patternBackground, &x.pattern, &x.bottomStyle, &x.bottomColour,
                  &x.topStyle, &x.leftStyle, &x.rightStyle, &x.topColour, &x.leftColour, &x.rightColour})
    io.u8(*v);
}

// A font record up to its name.
template <class IO, class Font>
void fontFields(IO& io, Font& f) {
  io.u16(f.height);
  io.u16(f.attributes);
  io.u16(f.colour);
  io.u16(f.weight);
  io.u16(f.escapement);
  io.u8(f.underline);
  io.u8(f.family);
  io.u8(f.charset);
  io.u8(f.colourGiven);
  for (auto& r : f.reserved) io.u16(r);
  io.u16(f.position);
}

// The file's dates and names, without the reserved tail.
template <class IO, class Book>
void docInfoFields(IO& io, Book& k) {
  io.fixed(k.fileDate, 8);
  io.fixed(k.fileTime, 6);
  io.fixed(k.userName20, 20);
  io.fixed(k.convertDate, 8);
  io.fixed(k.convertTime, 6);
  io.fixed(k.converterName, 20);
  io.fixed(k.applicationName, 10);
  io.fixed(k.formatName, 10);
  io.fixed(k.userName32, 32);
}

// The calculation settings, without the reserved tail.
template <class IO, class Sheet>
void calcFields(IO& io, Sheet& s) {
  io.u16(s.calcCount);
  io.u16(s.calcMode);
  io.u16(s.precision);
  io.u16(s.refMode);
  io.f64(s.delta);
  io.u16(s.iteration);
  io.u16(s.saveRecalc);
}

template <class IO, class Sheet>
void dimensionFields(IO& io, Sheet& s) {
  io.u32(s.firstRow);
  io.u32(s.lastRowPlus1);
  io.u16(s.firstColumn);
  io.u16(s.lastColumnPlus1);
}

template <class IO, class Row>
void rowFields(IO& io, Row& r) {
  io.u16(r.row);
  io.u16(r.firstColumn);
  io.u16(r.lastColumnPlus1);
  io.u16(r.height);
  io.u16(r.options);
  io.u16(r.defaultXf);
}

template <class IO, class Column>
void columnFields(IO& io, Column& c) {
  io.u16(c.firstColumn);
  io.u16(c.lastColumn);
  io.u16(c.width);
  io.u16(c.xf);
  io.u16(c.options);
}

template <class IO, class Sheet>
void setupFields(IO& io, Sheet& s) {
  io.u16(s.paperSize);
  io.u16(s.scale);
  io.u16(s.firstPage);
  io.u16(s.fitWidth);
  io.u16(s.fitHeight);
  io.u16(s.setupOptions);
  io.u16(s.resolution);
  io.u16(s.verticalResolution);
  io.f64(s.headerMargin);
  io.f64(s.footerMargin);
  io.u16(s.copies);
}

struct Position {
  uint32_t row = 0, column = 0;
  bool before(const Position& o) const { return row < o.row || (row == o.row && column < o.column); }
};

struct DirEntry {
  uint32_t offset = 0;
  uint16_t flags = 0;
  std::string name;
};

struct Layer {
  int lastError = 0;
  // writer
  ByteFile* out = nullptr;
  std::string outPath;
  RecordStore* sheetStore = nullptr;
  RecordStore* cellStore = nullptr;
  uint16_t sheetsBegun = 0;
  uint16_t state = 0;
  bool writing = false;
  uint32_t sheetOffset = 0;
  uint32_t boundTotal = 0;
  Position lastAppended, lastPut;
  // both
  std::vector<DirEntry> dirs;
  std::vector<XfEntry> xfs;
  std::vector<FontEntry> fonts;
  std::vector<FormatEntry> formats;
  // Writer entries of the source's extended formats, for the tables they were read
  // from: each with the font and format fields it was made from.
  struct XfMemo {
    bool known = false;
    uint16_t font = 0, format = 0, index = 0;
  };
  std::vector<XfMemo> xfMemo;
  std::vector<uint32_t> fontMemo;  // writer font + 1 of each source font, 0 when not yet made
  TableRefs memoTables;
  int32_t progress = 0, progressTotal = 0;
  // reader
  ByteFile* in = nullptr;
  bool reading = false;
  uint16_t sheetsRead = 0;
  uint32_t consumed = 0;
  bool pending = false;
  uint16_t pendingNumber = 0;
  std::vector<uint8_t> pendingData;
  bool atEnd = false;
  BookInfo* book = nullptr;
  CellValue value;
  std::vector<uint32_t> charMap;
};

Layer& L() {
  static Layer* l = new Layer;
  return *l;
}

int fail(int code) {
  if (!L().lastError) L().lastError = code;
  return L().lastError;
}

void xfBytes(Bytes& b, const XfEntry& x) {
  Put p{b};
  xfFields(p, x);
}

void fontHead(Bytes& b, const FontEntry& f) {
  Put p{b};
  fontFields(p, f);
}

uint16_t writerFont(const FontEntry& f) {
  Layer& l = L();
  Bytes a;
  fontHead(a, f);
  for (size_t i = 0; i < l.fonts.size(); ++i) {
    Bytes b;
    fontHead(b, l.fonts[i]);
    if (a.d == b.d && l.fonts[i].name == f.name) return static_cast<uint16_t>(i);
  }
  l.fonts.push_back(f);
  l.fonts.back().nameLength = static_cast<uint8_t>(std::min<size_t>(f.name.size(), 255));
  l.fonts.back().name.resize(l.fonts.back().nameLength);
  return static_cast<uint16_t>(l.fonts.size() - 1);
}

uint16_t writerFormat(const FormatEntry& f) {
  Layer& l = L();
  std::string code = f.text.substr(0, 255);
  for (size_t i = 0; i < l.formats.size(); ++i)
    if (l.formats[i].text == code) return static_cast<uint16_t>(i);
  FormatEntry e;
  e.index = static_cast<uint16_t>(l.formats.size());
  e.length = static_cast<uint8_t>(code.size());
  e.text = code;
  l.formats.push_back(e);
  return e.index;
}

// The memo belongs to the tables it was made for.
void checkMemo(const TableRefs& t) {
  Layer& l = L();
  const TableRefs& m = l.memoTables;
  if (m.xf != t.xf || m.fonts != t.fonts || m.formats != t.formats || m.xfCount != t.xfCount ||
      m.fontCount != t.fontCount || m.formatCount != t.formatCount) {
    l.xfMemo.assign(t.xfCount, Layer::XfMemo());
    l.fontMemo.assign(t.fontCount, 0);
    l.memoTables = t;
  }
}

uint16_t remapFont(uint16_t font, const TableRefs& t) {
  if (!t.fonts) return font;
  if (font >= t.fontCount) return 0;
  checkMemo(t);
  uint32_t& memo = L().fontMemo[font];
  if (!memo) memo = writerFont(t.fonts[font]) + 1u;
  return static_cast<uint16_t>(memo - 1);
}

uint16_t remapXfEntry(XfEntry x, const TableRefs& t);

uint16_t remapXf(uint16_t xf, const TableRefs& t) {
  if (!t.xf || xf >= t.xfCount) return 0;
  Layer& l = L();
  checkMemo(t);
  Layer::XfMemo& memo = l.xfMemo[xf];
  if (memo.known && memo.font == t.xf[xf].font && memo.format == t.xf[xf].format) return memo.index;
  memo = {true, t.xf[xf].font, t.xf[xf].format, 0};
  memo.index = remapXfEntry(t.xf[xf], t);
  return memo.index;
}

uint16_t remapXfEntry(XfEntry x, const TableRefs& t) {
  if (t.fonts) x.font = x.font < t.fontCount ? writerFont(t.fonts[x.font]) : 0;
  if (t.formats) x.format = x.format < t.formatCount ? writerFormat(t.formats[x.format]) : 0;
  Layer& l = L();
  Bytes a;
  xfBytes(a, x);
  for (size_t i = 0; i < l.xfs.size(); ++i) {
    Bytes b;
    xfBytes(b, l.xfs[i]);
    if (a.d == b.d) return static_cast<uint16_t>(i);
  }
  l.xfs.push_back(x);
  return static_cast<uint16_t>(l.xfs.size() - 1);
}

void externalRecords(std::vector<uint8_t>& out, const std::vector<ExternalSheet>& list) {
  if (list.empty()) return;
  Bytes c;
  c.u16(static_cast<uint16_t>(list.size()));
  frame(out, rExternCount, c.d);
  for (const ExternalSheet& e : list) {
    Bytes s;
    uint8_t len = static_cast<uint8_t>(std::min<size_t>(e.text.size(), 255));
    s.u8(len);
    s.u8(e.recordLength);
    s.raw(e.text.data(), len);
    frame(out, rExternSheet, s.d);
    if (!e.names.empty()) {
      for (const ExternalName& n : e.names) {
        Bytes b;
        uint8_t nl = static_cast<uint8_t>(std::min<size_t>(n.name.size(), 255));
        size_t fl = std::min<size_t>(n.formula.size(), kMaxData - 11 - nl);
        b.u32(n.extra);
        b.u16(n.options);
        b.u8(nl);
        b.u16(static_cast<uint16_t>(std::min<size_t>(n.formulaLength, fl)));
        b.u16(static_cast<uint16_t>(fl - std::min<size_t>(n.formulaLength, fl)));
        b.raw(n.name.data(), nl);
        b.raw(n.formula.data(), fl);
        frame(out, rExternName, b.d);
      }
    } else if (!e.values.empty()) {
      Bytes x;
      x.u16(static_cast<uint16_t>(e.values.size()));
      frame(out, rXct, x.d);
      for (const CachedValue& v : e.values) {
        Bytes b;
        b.u16(v.lastColumn);
        b.u16(v.firstColumn);
        b.u16(v.row);
        b.raw(v.values.data(), std::min<size_t>(v.values.size(), kMaxData - 6));
        frame(out, rCrn, b.d);
      }
    }
  }
}

// The options, the two token lengths and the tokens of a formula record; token and extra lengths
// together are cut to the room left in the record.
void formulaTail(Bytes& b, CellValue* v, size_t room) {
  if (static_cast<size_t>(v->tokenLength) + v->extraLength > room) {
    v->tokenLength = static_cast<uint16_t>(room);
    v->extraLength = 0;
  }
  size_t n = std::min<size_t>(v->tokens.size(), static_cast<size_t>(v->tokenLength) + v->extraLength);
  b.u16(v->options);
  b.u16(static_cast<uint16_t>(std::min<size_t>(v->tokenLength, n)));
  b.u16(static_cast<uint16_t>(n - std::min<size_t>(v->tokenLength, n)));
  b.raw(v->tokens.data(), n);
}

// The record of a cell item, with its CONTINUE pieces; false for kinds that are no cells.
bool cellRecord(CellItem* item, std::vector<uint8_t>& out, Position& pos, bool& positioned) {
  CellValue* v = item->value;
  if (!v) return false;
  const TableRefs& t = item->tables;
  Bytes b;
  positioned = true;
  pos = {v->row, v->column};
  auto head = [&] {
    b.u16(v->row);
    b.u16(v->column);
    b.u16(remapXf(v->xf, t));
  };
  switch (item->kind) {
    case kBlank:
      head();
      break;
    case kNumber:
      head();
      b.f64(v->number);
      break;
    case kInteger:
      head();
      b.u32(static_cast<uint32_t>(v->integer));
      break;
    case kBoolErr:
      head();
      b.u8(v->boolValue);
      b.u8(v->isError);
      break;
    case kLabel:
      head();
      b.u16(static_cast<uint16_t>(v->text.size()));
      b.raw(v->text.data(), v->text.size());
      break;
    case kRichLabel:
      head();
      b.u16(static_cast<uint16_t>(v->text.size()));
      b.raw(v->text.data(), v->text.size());
      b.u16(static_cast<uint16_t>(v->runs.size()));
      for (const RichRun& r : v->runs) {
        b.u16(r.offset);
        b.u16(remapFont(r.font, t));
      }
      break;
    case kBlankRun: {
      b.u16(v->row);
      b.u16(v->column);
      size_t k = v->xfList.size();
      if (2 * k + 6 > kMaxData) {
        k = 4109;
        v->xfList.resize(k);
        v->lastColumn = static_cast<uint16_t>(v->column + 4108);
      }
      for (uint16_t x : v->xfList) b.u16(remapXf(x, t));
      b.u16(static_cast<uint16_t>(v->column + (k ? k - 1 : 0)));
      break;
    }
    case kFormula: {
      head();
      b.raw(v->result, 8);
      formulaTail(b, v, 8204);
      break;
    }
    case kArrayFormula: {
      pos = {v->row, v->column};
      b.u16(v->row);
      b.u16(v->lastRow);
      b.u16(v->column);
      b.u16(v->lastColumn);
      formulaTail(b, v, 8210);
      break;
    }
    case kStringResult:
      positioned = false;
      b.u16(static_cast<uint16_t>(v->text.size()));
      b.raw(v->text.data(), v->text.size());
      break;
    case kContinue:
      positioned = false;
      b.raw(v->text.data(), std::min(v->text.size(), kMaxData));
      break;
    default:
      return false;
  }
  frame(out, item->kind, b.d);
  return true;
}

// Copies the next whole record of a store into rec; false at the end.
bool storeRecord(RecordStore* s, std::vector<uint8_t>& rec) {
  uint8_t h[4];
  if (store_read(s, h, 4) != 0) return false;
  size_t n = h[2] | (h[3] << 8);
  rec.assign(h, h + 4);
  rec.resize(4 + n);
  return n == 0 || store_read(s, rec.data() + 4, n) == 0;
}

// Puts a group of cell records (a record and its pieces) into row-major place.
int placeCells(const std::vector<uint8_t>& group, Position pos) {
  Layer& l = L();
  if (!pos.before(l.lastAppended)) {
    if (store_seek(l.cellStore, store_size(l.cellStore)) != 0 || store_write(l.cellStore, group.data(), group.size()))
      return 23;
    l.lastAppended = pos;
    return 0;
  }
  RecordStore* fresh = store_create("/T", kCellStoreBuffer);
  if (!fresh) return 22;
  if (store_rewind(l.cellStore) != 0) {
    store_free(fresh);
    return 22;
  }
  std::vector<uint8_t> rec;
  Position at;
  bool placed = false;
  uint32_t size = store_size(l.cellStore), read = 0;
  while (read < size && storeRecord(l.cellStore, rec)) {
    read += static_cast<uint32_t>(rec.size());
    uint16_t num = rec[0] | (rec[1] << 8);
    if (num != kStringResult && num != kArrayFormula && num != rContinue && rec.size() >= 8)
      at = {static_cast<uint32_t>(rec[4] | (rec[5] << 8)), static_cast<uint32_t>(rec[6] | (rec[7] << 8))};
    if (!placed && pos.before(at)) {
      if (store_write(fresh, group.data(), group.size())) {
        store_free(fresh);
        return 23;
      }
      placed = true;
    }
    if (store_write(fresh, rec.data(), rec.size())) {
      store_free(fresh);
      return 23;
    }
  }
  if (!placed && store_write(fresh, group.data(), group.size())) {
    store_free(fresh);
    return 23;
  }
  store_free(l.cellStore);
  l.cellStore = fresh;
  return 0;
}

int beginSheet() {
  Layer& l = L();
  if (l.state != kBetweenSheets) return kSheetState;
  ++l.sheetsBegun;
  l.lastAppended = l.lastPut = Position();
  if (!l.sheetStore) l.sheetStore = store_create("/T", kCellStoreBuffer);
  if (!l.cellStore) l.cellStore = store_create("/T", kCellStoreBuffer);
  if (!l.sheetStore || !l.cellStore) return fail(22);
  l.state = kInsideSheet;
  return 0;
}

int putCell(CellItem* item) {
  Layer& l = L();
  if (l.state != kInsideSheet) return kBetweenSheets;
  std::vector<uint8_t> rec;
  Position pos;
  bool positioned = false;
  if (!item || !cellRecord(item, rec, pos, positioned)) return l.lastError;
  if (l.lastError) return l.lastError;
  if (positioned)
    l.lastPut = pos;
  else
    pos = l.lastPut;
  int code = placeCells(rec, pos);
  return code ? fail(code) : 0;
}

int endSheet(const SheetInfo* s) {
  Layer& l = L();
  if (l.state != kInsideSheet) return kInsideSheet;
  DirEntry d;
  d.offset = l.sheetOffset;
  d.flags = s->entry.options;
  d.name = s->entry.name.substr(0, 255);
  l.boundTotal += static_cast<uint32_t>(11 + d.name.size());
  l.dirs.push_back(d);
  std::vector<uint8_t> out;
  auto put = [&](uint16_t num, const Bytes& b) { frame(out, num, b.d); };
  Bytes b;
  b.raw(kSheetBof, 8);
  put(rBof, b);
  b = Bytes();
  Put fields{b};
  calcFields(fields, *s);
  b.u16(0);
  put(rCalc, b);
  for (auto [num, text] : {std::pair{rHeader, &s->header}, std::pair{rFooter, &s->footer}}) {
    b = Bytes();
    uint8_t n = static_cast<uint8_t>(std::min<size_t>(text->size(), 255));
    b.u8(n);
    b.raw(text->data(), n);
    put(num, b);
  }
  for (auto [num, list] : {std::pair{rVBreaks, &s->verticalBreaks}, std::pair{rHBreaks, &s->horizontalBreaks}}) {
    b = Bytes();
    size_t n = std::min<size_t>(list->size(), (kMaxData - 2) / 2);
    b.u16(static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) b.u16((*list)[i]);
    put(num, b);
  }
  for (auto [num, m] : {std::pair{rLeft, s->leftMargin}, std::pair{rRight, s->rightMargin},
                        std::pair{rTop, s->topMargin}, std::pair{rBottom, s->bottomMargin}}) {
    b = Bytes();
    b.f64(m);
    put(num, b);
  }
  for (auto [num, w] : {std::pair{rPrintHeaders, s->printHeaders}, std::pair{rPrintGrid, s->printGridlines},
                        std::pair{rHCenter, s->hCenter}, std::pair{rVCenter, s->vCenter},
                        std::pair{rWsBool, s->wsBool}}) {
    b = Bytes();
    b.u16(w);
    put(num, b);
  }
  b = Bytes();
  dimensionFields(fields, *s);
  put(rDimensions, b);
  b = Bytes();
  b.u16(s->defaultColumnWidth);
  put(rStdWidth, b);
  for (const ColumnEntry& c : s->columns) {
    b = Bytes();
    ColumnEntry written = c;
    written.xf = remapXf(c.xf, c.tables);
    columnFields(fields, written);
    put(rColInfo, b);
  }
  b = Bytes();
  b.u16(s->defaultRowOptions);
  b.u16(s->defaultRowHeight);
  put(rDefRow, b);
  for (const RowEntry& r : s->rows) {
    b = Bytes();
    RowEntry written = r;
    written.defaultXf = remapXf(r.defaultXf, r.tables);
    rowFields(fields, written);
    put(rRow, b);
  }
  externalRecords(out, s->externals);
  b = Bytes();
  b.u16(static_cast<uint16_t>(s->merged.size()));
  for (const MergedRange& m : s->merged) {
    b.u16(m.firstRow);
    b.u16(m.lastRow);
    b.u16(m.firstColumn);
    b.u16(m.lastColumn);
  }
  put(rMerged, b);
  b = Bytes();
  setupFields(fields, *s);
  put(rSetup, b);
  if (store_seek(l.sheetStore, store_size(l.sheetStore)) != 0 || store_write(l.sheetStore, out.data(), out.size()))
    return fail(22);
  l.sheetOffset += static_cast<uint32_t>(out.size());
  if (store_rewind(l.cellStore) != 0) return fail(22);
  uint32_t size = store_size(l.cellStore);
  std::vector<uint8_t> chunk(16384);
  for (uint32_t done = 0; done < size;) {
    size_t n = std::min<size_t>(chunk.size(), size - done);
    if (store_read(l.cellStore, chunk.data(), n) != 0 || store_write(l.sheetStore, chunk.data(), n)) return fail(22);
    done += static_cast<uint32_t>(n);
  }
  std::vector<uint8_t> eof;
  frame(eof, rEof, {});
  if (store_write(l.sheetStore, eof.data(), eof.size())) return fail(22);
  l.sheetOffset += size + 4;
  if (store_reset(l.cellStore) != 0) return fail(22);
  l.state = kBetweenSheets;
  return 0;
}

void freeWriter() {
  Layer& l = L();
  if (l.cellStore) store_free(l.cellStore);
  if (l.sheetStore) store_free(l.sheetStore);
  l.cellStore = l.sheetStore = nullptr;
  if (l.out) bf_close(l.out);
  l.out = nullptr;
  l.dirs.clear();
  l.xfs.clear();
  l.fonts.clear();
  l.formats.clear();
  l.xfMemo.clear();
  l.fontMemo.clear();
  l.memoTables = TableRefs();
  l.writing = false;
  l.state = 0;
}

std::vector<uint8_t> globals(const BookInfo* k, uint32_t& boundAt) {
  Layer& l = L();
  std::vector<uint8_t> out;
  auto put = [&](uint16_t num, const Bytes& b) { frame(out, num, b.d); };
  BookInfo empty;
  if (!k) k = &empty;
  Bytes b;
  b.raw(kGlobalsBof, 8);
  put(rBof, b);
  b = Bytes();
  Put fields{b};
  docInfoFields(fields, *k);
  padded(b, "", 30);
  put(rDocInfo, b);
  if (!k->palette.empty()) {
    b = Bytes();
    size_t c = std::min<size_t>(k->palette.size() / 4, (kMaxData - 2) / 4);
    b.u16(static_cast<uint16_t>(c));
    b.raw(k->palette.data(), 4 * c);
    put(rPalette, b);
  }
  b = Bytes();
  b.u16(k->codePage);
  put(rCodePage, b);
  b = Bytes();
  b.u16(k->defaultCountry);
  b.u16(k->systemCountry);
  put(rCountry, b);
  externalRecords(out, k->externals);
  for (const DefinedName& n : k->names) {
    b = Bytes();
    uint8_t nl = static_cast<uint8_t>(std::min<size_t>(n.name.size(), 255));
    uint8_t tl = static_cast<uint8_t>(std::min<size_t>(n.description.size(), 255));
    size_t room = kMaxData - 10 - nl - tl;
    size_t all = std::min(n.formula.size(), room);
    uint16_t d = static_cast<uint16_t>(std::min<size_t>(n.formulaLength, all));
    b.u16(n.options);
    b.u8(nl);
    b.u16(d);
    b.u16(n.sheet);
    b.u8(tl);
    b.u16(static_cast<uint16_t>(all - d));
    b.raw(n.name.data(), nl);
    b.raw(n.formula.data(), d);
    b.raw(n.description.data(), tl);
    b.raw(n.formula.data() + d, all - d);
    put(rName, b);
  }
  for (const XfEntry& x : l.xfs) {
    b = Bytes();
    xfBytes(b, x);
    put(rExtFormat, b);
  }
  std::vector<const FontEntry*> fonts{&k->font0};
  for (const FontEntry& f : l.fonts) fonts.push_back(&f);
  for (const FontEntry* f : fonts) {
    b = Bytes();
    fontHead(b, *f);
    uint8_t nl = static_cast<uint8_t>(std::min<size_t>(f->name.size(), 255));
    b.u8(nl);
    b.raw(f->name.data(), nl);
    put(rFont, b);
  }
  for (const FormatEntry& f : l.formats) {
    b = Bytes();
    b.u16(f.index);
    b.u8(f.length);
    b.raw(f.text.data(), f.length);
    put(rFormat, b);
  }
  b = Bytes();
  b.u16(0);
  put(rCharMap, b);
  boundAt = static_cast<uint32_t>(out.size());
  return out;
}

// Reading: one record into number and data; false at the end, with 12 for a bad one.
bool readRecord(uint16_t& number, std::vector<uint8_t>& data) {
  Layer& l = L();
  if (l.pending) {
    l.pending = false;
    number = l.pendingNumber;
    data.swap(l.pendingData);
    return true;
  }
  if (l.atEnd || !l.in) return false;
  l.progress = static_cast<int32_t>(l.consumed / 3 * 2);
  uint8_t h[4];
  size_t got = bf_read(l.in, h, 4);
  if (got != 4) {
    l.atEnd = true;
    if (got) fail(12);
    return false;
  }
  number = static_cast<uint16_t>(h[0] | (h[1] << 8));
  size_t n = h[2] | (h[3] << 8);
  if (n > kMaxData) {
    l.atEnd = true;
    fail(12);
    return false;
  }
  data.resize(n);
  if (n && bf_read(l.in, data.data(), n) != n) {
    l.atEnd = true;
    fail(12);
    return false;
  }
  l.consumed += static_cast<uint32_t>(4 + n);
  return true;
}

struct FileCursor {
  const std::vector<uint8_t>& d;
  size_t at = 0;
  uint8_t u8() { return at < d.size() ? d[at++] : (at++, 0); }
  uint16_t u16() {
    uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
  }
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  double f64() {
    uint8_t b[8];
    for (uint8_t& x : b) x = u8();
    double v;
    std::memcpy(&v, b, 8);
    return v;
  }
  std::string text(size_t n) {
    size_t from = std::min(at, d.size());
    size_t k = std::min(n, d.size() - from);
    at += n;
    return std::string(reinterpret_cast<const char*>(d.data()) + from, k);
  }
  std::vector<uint8_t> bytes(size_t n) {
    std::string s = text(n);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  size_t left() const { return at < d.size() ? d.size() - at : 0; }
};

// Gives a record read ahead back to the next readRecord.
void putBack(uint16_t number, std::vector<uint8_t>& data) {
  Layer& l = L();
  l.pending = true;
  l.pendingNumber = number;
  l.pendingData.swap(data);
}

// The rest of a record joined with the CONTINUE records after it until `want` bytes are there; the
// first other record is put back.
std::vector<uint8_t> joinContinues(FileCursor& c, size_t want) {
  std::vector<uint8_t> all = c.bytes(c.left());
  uint16_t more;
  std::vector<uint8_t> piece;
  while (all.size() < want && readRecord(more, piece)) {
    if (more != rContinue) {
      putBack(more, piece);
      break;
    }
    all.insert(all.end(), piece.begin(), piece.end());
  }
  return all;
}

// The options, token lengths and tokens that end a formula record.
void readFormulaTail(FileCursor& c, CellValue& v) {
  v.options = c.u16();
  v.tokenLength = c.u16();
  c.u16();
  v.extraLength = static_cast<uint16_t>(c.left() > v.tokenLength ? c.left() - v.tokenLength : 0);
  v.tokens = c.bytes(static_cast<size_t>(v.tokenLength) + v.extraLength);
}

// External sheet records into a list; false (12) when names and cached values mix.
bool readExternal(uint16_t num, const std::vector<uint8_t>& data, std::vector<ExternalSheet>& list) {
  FileCursor c{data};
  if (num == rExternSheet) {
    ExternalSheet e;
    e.textLength = c.u8();
    e.recordLength = c.u8();
    e.text = c.text(e.textLength);
    list.push_back(std::move(e));
    return true;
  }
  if (num == rExternName) {
    if (list.empty() || !list.back().values.empty()) return false;
    ExternalName n;
    n.extra = c.u32();
    n.options = c.u16();
    n.nameLength = c.u8();
    n.formulaLength = c.u16();
    n.extraLength = c.u16();
    n.name = c.text(n.nameLength);
    n.formula = c.bytes(static_cast<size_t>(n.formulaLength) + n.extraLength);
    list.back().subKind = rExternName;
    list.back().names.push_back(std::move(n));
    return true;
  }
  if (num == rCrn) {
    if (list.empty() || !list.back().names.empty()) return false;
    CachedValue v;
    v.lastColumn = c.u16();
    v.firstColumn = c.u16();
    v.row = c.u16();
    v.values = c.bytes(c.left());
    list.back().subKind = rCrn;
    list.back().values.push_back(std::move(v));
    return true;
  }
  return true;
}

TableRefs readerTables() {
  Layer& l = L();
  TableRefs t;
  t.xf = l.xfs.empty() ? nullptr : l.xfs.data();
  t.fonts = l.fonts.empty() ? nullptr : l.fonts.data();
  t.formats = l.formats.empty() ? nullptr : l.formats.data();
  t.xfCount = static_cast<uint16_t>(l.xfs.size());
  t.fontCount = static_cast<uint16_t>(l.fonts.size());
  t.formatCount = static_cast<uint16_t>(l.formats.size());
  return t;
}

void fixed(char* field, FileCursor& c, size_t width) {
  std::string s = c.text(width);
  std::memcpy(field, s.data(), s.size());
  field[s.size()] = 0;
}

// Reads record fields through the layouts above.
struct Take {
  FileCursor& c;
  template <class T>
  void u8(T& v) {
    v = static_cast<T>(c.u8());
  }
  template <class T>
  void u16(T& v) {
    v = static_cast<T>(c.u16());
  }
  template <class T>
  void u32(T& v) {
    v = static_cast<T>(c.u32());
  }
  void f64(double& v) { v = c.f64(); }
  void fixed(char* field, size_t width) { sheet2csv::fixed(field, c, width); }
};

int readGlobals(BookInfo* k) {
  Layer& l = L();
  uint16_t num;
  std::vector<uint8_t> data;
  if (!readRecord(num, data) || num != rBof || data.size() != 8 || std::memcmp(data.data(), kGlobalsBof, 8))
    return 12;
  bool firstFont = true;
  while (readRecord(num, data)) {
    FileCursor c{data};
    Take fields{c};
    switch (num) {
      case rEof:
        l.sheetsRead = 0;
        l.state = kBetweenSheets;
        return 0;
      case rDocInfo:
        docInfoFields(fields, *k);
        break;
      case rCodePage:
        k->codePage = c.u16();
        break;
      case rCountry:
        k->defaultCountry = c.u16();
        k->systemCountry = c.u16();
        break;
      case rPalette:
        k->paletteCount = c.u16();
        k->palette = c.bytes(4u * k->paletteCount);
        break;
      case rExternSheet:
      case rExternName:
      case rCrn:
        if (!readExternal(num, data, k->externals)) return 12;
        k->externalCount = static_cast<uint16_t>(k->externals.size());
        break;
      case rName: {
        DefinedName n;
        n.options = c.u16();
        n.nameLength = c.u8();
        n.formulaLength = c.u16();
        n.sheet = c.u16();
        n.descriptionLength = c.u8();
        c.u16();
        n.name = c.text(n.nameLength);
        n.formula = c.bytes(n.formulaLength);
        n.description = c.text(n.descriptionLength);
        std::vector<uint8_t> extra = c.bytes(c.left());
        n.extraLength = static_cast<uint16_t>(extra.size());
        n.formula.insert(n.formula.end(), extra.begin(), extra.end());
        k->names.push_back(std::move(n));
        k->nameCount = static_cast<uint16_t>(k->names.size());
        break;
      }
      case rExtFormat: {
        XfEntry x;
        xfFields(fields, x);
        if (l.xfs.size() < 0xFFFF) l.xfs.push_back(x);
        break;
      }
      case rFont: {
        FontEntry f;
        fontFields(fields, f);
        f.nameLength = c.u8();
        f.name = c.text(f.nameLength);
        if (firstFont) {
          k->font0 = f;
          k->hasFont0 = true;
          firstFont = false;
        } else if (l.fonts.size() < 0xFFFF) {
          l.fonts.push_back(f);
        }
        break;
      }
      case rFormat: {
        FormatEntry f;
        f.index = c.u16();
        f.length = c.u8();
        f.text = c.text(f.length);
        if (l.formats.size() < 0xFFFF) l.formats.push_back(f);
        break;
      }
      case rCharMap: {
        uint16_t count = c.u16();
        l.charMap.clear();
        std::vector<uint8_t> all = joinContinues(c, 4u * count);
        for (size_t i = 0; i + 4 <= all.size() && l.charMap.size() < count; i += 4)
          l.charMap.push_back(all[i] | (all[i + 1] << 8) | (all[i + 2] << 16) | (static_cast<uint32_t>(all[i + 3]) << 24));
        break;
      }
      case rBoundSheet: {
        DirEntry d;
        d.offset = c.u32();
        d.flags = c.u16();
        uint8_t n = c.u8();
        d.name = c.text(n);
        l.dirs.push_back(std::move(d));
        break;
      }
      default:
        break;
    }
  }
  return 12;
}

void releaseBook(BookInfo* k) {
  if (k) *k = BookInfo();
}
void releaseSheet(SheetInfo* s) {
  if (s) *s = SheetInfo();
}

}  // namespace

int if_last_error() { return L().lastError; }
void if_set_last_error(int code) { L().lastError = code; }

void if_progress(int32_t& position, int32_t& total) {
  position = L().progress;
  total = L().progressTotal;
}

void if_set_progress(int32_t position, int32_t total) {
  L().progress = position;
  L().progressTotal = total;
}

int if_open_write(const char* path) {
  Layer& l = L();
  freeWriter();
  l.lastError = 0;
  l.sheetsBegun = 0;
  l.sheetOffset = l.boundTotal = 0;
  l.lastAppended = l.lastPut = Position();
  l.out = bf_open(path, 'w');
  if (!l.out) {
    l.lastError = 21;
    return 21;
  }
  l.outPath = path;
  l.writing = true;
  l.state = kBetweenSheets;
  return 0;
}

int if_put(int kind, const SheetInfo* sheet, CellItem* item) {
  Layer& l = L();
  if (!l.writing) return fail(21);
  int32_t p, t;
  if_progress(p, t);
  if (Ci_CheckAbortPanel(p, t) == 0) return 3;
  if (l.lastError) return l.lastError;
  switch (kind) {
    case 2:
      return beginSheet();
    case 4:
      return putCell(item);
    case 1:
      return sheet ? endSheet(sheet) : kInsideSheet;
    default:
      return 0;
  }
}

int if_close_write(const BookInfo* book) {
  Layer& l = L();
  if (!l.writing) return l.lastError ? l.lastError : 21;
  if (l.lastError) {
    int e = l.lastError;
    freeWriter();
    return e;
  }
  if (l.state == kInsideSheet) {
    freeWriter();
    return kSheetState;
  }
  l.progress = 133;
  l.progressTotal = 200;
  uint32_t boundAt = 0;
  std::vector<uint8_t> g = globals(book, boundAt);
  uint32_t base = boundAt + l.boundTotal + 4;
  for (const DirEntry& d : l.dirs) {
    Bytes b;
    b.u32(d.offset + base);
    b.u16(d.flags);
    b.u8(static_cast<uint8_t>(d.name.size()));
    b.raw(d.name.data(), d.name.size());
    frame(g, rBoundSheet, b.d);
  }
  frame(g, rEof, {});
  // A stop asked for by the user is no write failure: it is told apart (3).
  if (Ci_CheckAbortPanel(l.progress, l.progressTotal) == 0) {
    freeWriter();
    return fail(3);
  }
  if (bf_write(l.out, g.data(), g.size())) {
    freeWriter();
    return fail(23);
  }
  l.progress = 155;
  if (l.sheetStore) {
    if (store_rewind(l.sheetStore) != 0) {
      freeWriter();
      return fail(22);
    }
    uint32_t size = store_size(l.sheetStore);
    std::vector<uint8_t> chunk(16384);
    for (uint32_t done = 0; done < size;) {
      size_t n = std::min<size_t>(chunk.size(), size - done);
      if (Ci_CheckAbortPanel(l.progress, l.progressTotal) == 0) {
        freeWriter();
        return fail(3);
      }
      if (store_read(l.sheetStore, chunk.data(), n) != 0 || bf_write(l.out, chunk.data(), n)) {
        freeWriter();
        return fail(22);
      }
      done += static_cast<uint32_t>(n);
      l.progress = std::min(200, l.progress + 2);
    }
  }
  l.progress = 200;
  int closed = bf_close(l.out);
  l.out = nullptr;
  freeWriter();
  return closed ? fail(23) : 0;
}

int if_open_read(const char* path, BookInfo* book, SheetInfo* sheet, CellItem* item) {
  Layer& l = L();
  if_close_read();
  l.lastError = 0;
  if (book) *book = BookInfo();
  if (sheet) *sheet = SheetInfo();
  if (item) *item = CellItem();
  l.in = bf_open(path, 'r');
  if (!l.in) {
    l.lastError = 13;
    return 21;
  }
  l.reading = true;
  l.progressTotal = static_cast<int32_t>(l.in->size);
  l.book = book;
  BookInfo scratch;
  int code = readGlobals(book ? book : &scratch);
  if (code) {
    l.lastError = code;
    return 21;
  }
  return 0;
}

int if_next_sheet(SheetInfo* s) {
  Layer& l = L();
  if (l.lastError) return l.lastError;
  if (!l.reading) return kNoSheetLeft;
  if (l.state != kBetweenSheets) return kSheetState;
  if (l.sheetsRead >= l.dirs.size()) return kNoSheetLeft;
  uint16_t num;
  std::vector<uint8_t> data;
  l.pending = false;
  for (;;) {
    if (!readRecord(num, data)) return l.lastError ? l.lastError : kNoSheetLeft;
    if (num == rBof && data.size() == 8 && !std::memcmp(data.data(), kSheetBof, 8)) break;
  }
  const DirEntry& d = l.dirs[l.sheetsRead++];
  *s = SheetInfo();
  s->entry.bofOffset = d.offset;
  s->entry.options = d.flags;
  s->entry.name = d.name;
  s->entry.nameLength = static_cast<uint8_t>(d.name.size());
  l.state = kInsideSheet;
  TableRefs t = readerTables();
  while (readRecord(num, data)) {
    FileCursor c{data};
    Take fields{c};
    switch (num) {
      case rRow: {
        RowEntry r;
        rowFields(fields, r);
        r.tables = t;
        s->rows.push_back(r);
        s->rowCount = static_cast<uint32_t>(s->rows.size());
        break;
      }
      case rColInfo: {
        ColumnEntry e;
        columnFields(fields, e);
        e.tables = t;
        s->columns.push_back(e);
        s->columnCount = static_cast<uint16_t>(s->columns.size());
        break;
      }
      case rCalc:
        calcFields(fields, *s);
        break;
      case rLeft: s->leftMargin = c.f64(); break;
      case rRight: s->rightMargin = c.f64(); break;
      case rTop: s->topMargin = c.f64(); break;
      case rBottom: s->bottomMargin = c.f64(); break;
      case rPrintHeaders: s->printHeaders = c.u16(); break;
      case rPrintGrid: s->printGridlines = c.u16(); break;
      case rHCenter: s->hCenter = c.u16(); break;
      case rVCenter: s->vCenter = c.u16(); break;
      case rWsBool: s->wsBool = c.u16(); break;
      case rStdWidth: s->defaultColumnWidth = c.u16(); break;
      case rDimensions:
        dimensionFields(fields, *s);
        break;
      case rDefRow:
        s->defaultRowOptions = c.u16();
        s->defaultRowHeight = c.u16();
        break;
      case rHeader:
        s->headerLength = c.u8();
        s->header = c.text(s->headerLength);
        break;
      case rFooter:
        s->footerLength = c.u8();
        s->footer = c.text(s->footerLength);
        break;
      case rVBreaks:
      case rHBreaks: {
        uint16_t n = c.u16();
        std::vector<uint16_t>& list = num == rVBreaks ? s->verticalBreaks : s->horizontalBreaks;
        for (uint16_t i = 0; i < n && c.left() >= 2; ++i) list.push_back(c.u16());
        (num == rVBreaks ? s->verticalBreakCount : s->horizontalBreakCount) = static_cast<uint16_t>(list.size());
        break;
      }
      case rExternSheet:
      case rExternName:
      case rCrn:
        if (!readExternal(num, data, s->externals)) return fail(12);
        s->externalCount = static_cast<uint16_t>(s->externals.size());
        break;
      case rMerged: {
        uint16_t n = c.u16();
        std::vector<uint8_t> all = joinContinues(c, 8u * n);
        FileCursor m{all};
        for (uint16_t i = 0; i < n && m.left() >= 8; ++i) {
          MergedRange r;
          r.firstRow = m.u16();
          r.lastRow = m.u16();
          r.firstColumn = m.u16();
          r.lastColumn = m.u16();
          s->merged.push_back(r);
        }
        s->mergedCount = n;
        s->mergedStored = static_cast<uint16_t>(s->merged.size());
        break;
      }
      case rSetup:
        setupFields(fields, *s);
        l.pending = false;
        return 0;
      case rEof:
        l.state = kBetweenSheets;
        return kBetweenSheets;
      default:
        break;
    }
  }
  return l.lastError ? l.lastError : kNoSheetLeft;
}

int if_next_cell(CellItem* item) {
  Layer& l = L();
  if (l.lastError) return l.lastError;
  if (l.state != kInsideSheet) return kBetweenSheets;
  *item = CellItem();
  CellValue& v = l.value;
  v = CellValue();
  uint16_t num;
  std::vector<uint8_t> data;
  for (;;) {
    if (!readRecord(num, data)) return l.lastError ? l.lastError : kNoSheetLeft;
    if (num == rEof) {
      l.state = kBetweenSheets;
      return kEndOfCells;
    }
    if (num == kBlank || num == kNumber || num == kInteger || num == kBoolErr || num == kLabel ||
        num == kRichLabel || num == kBlankRun || num == kFormula || num == kArrayFormula ||
        num == kStringResult || num == rContinue)
      break;
  }
  item->kind = num;
  item->value = &v;
  if (num != kStringResult && num != kArrayFormula) item->tables = readerTables();
  FileCursor c{data};
  std::vector<uint8_t> rich;
  switch (num) {
    case kStringResult:
      v.length = c.u16();
      v.text = c.text(v.length);
      break;
    case rContinue:
      v.text = c.text(c.left());
      v.length = static_cast<uint16_t>(v.text.size());
      break;
    case kArrayFormula:
      v.row = c.u16();
      v.lastRow = c.u16();
      v.column = c.u16();
      v.lastColumn = c.u16();
      readFormulaTail(c, v);
      break;
    default:
      v.row = c.u16();
      v.column = c.u16();
      if (num == kBlankRun) {
        size_t k = data.size() >= 6 ? (data.size() - 6) / 2 : 0;
        for (size_t i = 0; i < k; ++i) v.xfList.push_back(c.u16());
        v.lastColumn = c.u16();
        break;
      }
      v.xf = c.u16();
      if (num == kNumber) v.number = c.f64();
      if (num == kInteger) v.integer = static_cast<int32_t>(c.u32());
      if (num == kBoolErr) {
        v.boolValue = c.u8();
        v.isError = c.u8();
      }
      if (num == kLabel) {
        v.length = c.u16();
        v.text = c.text(v.length);
      }
      if (num == kRichLabel) rich.assign(data.begin(), data.end());
      if (num == kFormula) {
        for (uint8_t& r : v.result) r = c.u8();
        readFormulaTail(c, v);
      }
      break;
  }
  // Read ahead: CONTINUE records join the text before them.
  while (readRecord(num, data)) {
    if (num != rContinue) {
      putBack(num, data);
      break;
    }
    item->joined = 1;
    if (item->kind == kLabel || item->kind == kStringResult) {
      size_t want = v.length > v.text.size() ? v.length - v.text.size() : 0;
      v.text.append(reinterpret_cast<const char*>(data.data()), std::min(want, data.size()));
    } else if (item->kind == kRichLabel) {
      rich.insert(rich.end(), data.begin(), data.end());
    }
  }
  if (item->kind == kRichLabel) {
    FileCursor r{rich};
    r.at = 6;
    v.length = r.u16();
    v.text = r.text(v.length);
    uint16_t runs = r.u16();
    for (uint16_t i = 0; i < runs && r.left() >= 4; ++i) {
      RichRun run;
      run.offset = r.u16();
      run.font = r.u16();
      v.runs.push_back(run);
    }
  }
  if ((item->kind == kLabel || item->kind == kStringResult) && v.text.size() < v.length)
    v.length = static_cast<uint16_t>(v.text.size());
  return l.lastError;
}

int if_skip_sheet() {
  Layer& l = L();
  l.pending = false;
  if (l.state == kBetweenSheets) return l.sheetsRead >= l.dirs.size() ? kNoSheetLeft : 0;
  l.state = kBetweenSheets;
  uint16_t num;
  std::vector<uint8_t> data;
  while (readRecord(num, data))
    if (num == rEof) return 0;
  return kNoSheetLeft;
}

int if_close_read() {
  Layer& l = L();
  if (l.in) bf_close(l.in);
  l.in = nullptr;
  l.reading = false;
  l.pending = false;
  l.atEnd = false;
  l.consumed = 0;
  l.dirs.clear();
  l.xfs.clear();
  l.fonts.clear();
  l.formats.clear();
  l.charMap.clear();
  l.value = CellValue();
  l.book = nullptr;
  l.state = 0;
  return l.lastError;
}

void if_release(int part, BookInfo* book, SheetInfo* sheet, CellItem* item) {
  if (part == 16) releaseBook(book);
  if (part == 32) releaseSheet(sheet);
  if (part == 48 && item && item->kind && item->value) {
    if (item->value == &L().value)
      L().value = CellValue();
    else
      wb_release_item(item);
    *item = CellItem();
  }
}

uint16_t if_map_private(uint16_t code) {
  const Layer& l = L();
  if (code >= 0xF000 && code - 0xF000u < l.charMap.size()) return Cb_CodeconvQXtoWP(l.charMap[code - 0xF000u]);
  return 0x81AC;
}

}  // namespace sheet2csv
