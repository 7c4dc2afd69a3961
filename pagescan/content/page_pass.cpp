// The page pass: Pdf_PageBegin reads a page's resources and contents and interprets
// them, Pdf_GetContent hands out the items, Pdf_PageEnd releases the lists. Also the
// XObject resources and the expansion of form XObjects.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "content.h"
#include "forms.h"
#include "fonts.h"
#include "image.h"

namespace {

// Pages hand over at most this many joined bytes before interpretation starts; the
// remaining streams are loaded as the interpreter reaches the end.
constexpr int32_t kPpJoinLimit = 65536;
// Nodes above a page followed for inherited resources.
constexpr int kPpMaxAncestors = 256;

// Fills names from an XObject table, given in place or by reference. Entries that are not
// references to an object numbered 1 or higher are left out, and a name met again replaces the
// earlier one.
int ppReadXObjectNames(PdfDocTD* doc, std::map<std::string, PdfRefTD>& names) {
  return Pdf_ResolveAndCall(doc, [&](PdfDocTD* d) {
    return Pdf_ScanDictionary(d, [&](const std::string& key) -> int {
      PdfRefTD ref = {0, 0};
      Pdf_ReadReference(d->stream, ref);
      if (ref.objectNumber < 1) return kPdfSkipValue;
      names[key] = ref;
      return 0;
    });
  });
}

// References of a /Contents value: one stream, or an array (direct or by reference).
int ppReadContentRefs(PdfDocTD* doc, std::vector<PdfRefTD>& refs) {
  std::istream* s = doc->stream;
  const int64_t at = Pdf_TellStream(s);
  PdfRefTD ref = {0, 0};
  Pdf_ReadReference(s, ref);
  if (ref.objectNumber > 0) {
    // A stream, or an array object holding the references.
    const int64_t after = Pdf_TellStream(s);
    // Visiting the referenced object moves both the stream and the current object, so both are
    // remembered here and put back before the page's dictionary is read further.
    const PdfRefTD saved = doc->currentObject;
    bool array = false;
    if (Pdf_SeekObject(doc, ref.objectNumber, ref.generation) == 0) {
      std::string t;
      if (Pdf_ReadToken(doc->stream, t) == 0 && t == "[") {
        array = true;
        // Bounded at 1 << 20 rounds, so damaged input cannot keep the loop going without end.
        for (int guard = 0; guard < 1 << 20; ++guard) {
          PdfRefTD r = {0, 0};
          Pdf_ReadReference(doc->stream, r);
          if (r.objectNumber > 0) {
            refs.push_back(r);
            continue;
          }
          // Whatever is not a reference is read as one token and dropped. The array ends at its
          // bracket, or at endobj when the bracket is missing.
          if (Pdf_ReadToken(doc->stream, t) || t.empty() || t == "]" || t == "endobj") break;
        }
      }
      // Goes back to just behind the reference, not behind the array object, because the caller is
      // still in the middle of the page's dictionary.
      Pdf_EndObjectRead(doc, after);
    } else {
      Pdf_SeekStream(doc->stream, after, 0);
    }
    doc->currentObject = saved;
    // Anything that did not open as an array is taken for a single stream, even when its object
    // could not be found. ppInterpretContents later treats an unreadable stream as empty.
    if (!array) refs.push_back(ref);
    return 0;
  }
  // The attempt to read a reference may have moved the stream, so the value is read again from its
  // first token.
  Pdf_SeekStream(s, at, 0);
  std::string t;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (t != "[") return Pdf_SkipValue(doc);
  for (int guard = 0; guard < 1 << 20; ++guard) {
    PdfRefTD r = {0, 0};
    Pdf_ReadReference(s, r);
    if (r.objectNumber > 0) {
      refs.push_back(r);
      continue;
    }
    if (int rc = Pdf_ReadToken(s, t)) return rc;
    if (t.empty() || t == "]" || t == "endobj") break;
  }
  return 0;
}

// What the scan of one page tree node found. Pdf_PageBegin uses one instance for the whole climb:
// hasResources ends it and parent names the next node to visit.
struct PpPageDict {
  bool hasResources = false;
  bool hasContents = false;
  PdfRefTD parent = {0, 0};
};

// Reads one node of the page tree. With resourcesOnly set, as for the nodes above a page,
// /Contents is skipped, so only the page itself adds to doc->contentRefs.
int ppScanPageObject(PdfDocTD* doc, const PdfRefTD& ref, PdfPageContentTD& page, PpPageDict& out,
                     bool resourcesOnly) {
  std::istream* s0 = doc->stream;
  const int64_t back = Pdf_TellStream(s0);
  const PdfRefTD saved = doc->currentObject;
  if (int rc = Pdf_SeekObject(doc, ref.objectNumber, ref.generation)) return rc;
  const int rc = Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
    if (key == "Resources") {
      out.hasResources = true;
      // Inherited resources go into the same front scope as the page's own. Forms push their
      // scopes behind it, so the front one is the last to be searched.
      return Pdf_ReadResources(doc, page.xobjects.front(), &page.resources.front());
    }
    if (!resourcesOnly && key == "Contents") {
      out.hasContents = true;
      return ppReadContentRefs(doc, doc->contentRefs);
    }
    if (key == "Parent") {
      Pdf_ReadReference(doc->stream, out.parent);
      return out.parent.objectNumber > 0 ? 0 : kPdfSkipValue;
    }
    return kPdfSkipValue;
  });
  Pdf_EndObjectRead(doc, back);
  doc->currentObject = saved;
  return rc;
}

// The page information with its boxes as read (y up), for the coordinate mapping.
void ppPageInfo(PdfDocTD* doc, int32_t number) {
  // Works on a local copy and stores it only at the end, so doc->pageInfo stays as it was when the
  // paper information cannot be read.
  PdfPageInfoTD info{};
  if (Pdf_GetPaperInfo(doc, number, &info) != 0) return;
  for (float* b : {info.mediaBox, info.cropBox, info.bleedBox, info.trimBox, info.artBox}) std::swap(b[1], b[3]);
  const float* c = info.cropBox;
  // A box may name its corners in either order. A crop box of 600, 800, 0, 0 becomes 0, 0, 600,
  // 800, which ppTextOnPage needs to get a positive width and height.
  info.visibleBox[0] = std::min(c[0], c[2]);
  info.visibleBox[1] = std::min(c[1], c[3]);
  info.visibleBox[2] = std::max(c[0], c[2]);
  info.visibleBox[3] = std::max(c[1], c[3]);
  doc->pageInfo = info;
}

// Joins the content streams up to the limit and interprets them as one. The limit is tested before
// each stream, so the last one may go beyond it: with three streams of 40000 bytes the first
// leaves 40001 bytes, the second 80002, and the third waits with nextContent at 2.
int ppInterpretContents(PdfDocTD* doc) {
  PdfBufferTD joined{};
  int rc = 0;
  doc->contentSeparators.clear();
  // Points at a local buffer, so it has to be cleared before this function returns. That is why
  // errors in the loop break out instead of returning.
  doc->separatorBuffer = &joined;
  while (doc->nextContent < static_cast<int32_t>(doc->contentRefs.size()) && joined.length < kPpJoinLimit) {
    // nextContent moves on before the stream is read, so an unreadable stream is not tried again.
    const PdfRefTD ref = doc->contentRefs[static_cast<size_t>(doc->nextContent++)];
    PdfBufferTD one{};
    // An unreadable stream reads as empty.
    if (Pdf_ReadStreamObject(doc, ref.objectNumber, ref.generation, &one) == 0 && one.length > 0)
      rc = Pdf_BufferAppend(&joined, one.data, one.length);
    Pdf_FreeBuffer(&one);
    if (!rc) {
      // The offset noted is that of the "\r" appended next: after a first stream of 10 bytes it is
      // 10 and the joined length becomes 11. The "\r" keeps the last token of one stream from
      // running into the first token of the next. An empty stream gets its separator too.
      doc->contentSeparators.push_back(joined.length);
      rc = Pdf_BufferAppend(&joined, "\r", 1);
    }
    if (rc) break;
  }
  if (!rc) rc = Pdf_InterpretContent(doc, &joined);
  Pdf_FreeBuffer(&joined);
  doc->contentSeparators.clear();
  doc->separatorBuffer = nullptr;
  return rc;
}

// Packs a colour into the item's words: 0 is the number, 1 the component count, and 2 to 5 hold
// the bits of the four float values. They are copied as bytes, not converted, so a reader has to
// copy them back into floats.
void ppColour(const PdfColorStateTD& in, PdfColorTD& out) {
  out.red = in.red, out.green = in.green, out.blue = in.blue;
  out.space = in.kind;
  out.words[0] = in.number;
  out.words[1] = in.components;
  for (int i = 0; i < 4; ++i) std::memcpy(&out.words[2 + i], &in.values[i], sizeof(float));
}

// Converts the points in place, so the conversion must happen once only. onPage guards this, since
// a path can be reached both as an item of its own and as the clip of texts and images.
void ppToPage(PdfDocTD* doc, PdfPathRecordTD& rec) {
  if (rec.onPage) return;
  rec.onPage = true;
  if (Pdf_PageContent(doc).transformMode) return;  // geometry stays untransformed
  for (PdfPathSegmentTD& s : rec.segments) {
    // Here flags is the number of points the segment uses, 0 to 3, and only those are converted.
    if (s.flags >= 1) Pdf_ToPageCoordinates(doc, s.x1, s.y1);
    if (s.flags >= 2) Pdf_ToPageCoordinates(doc, s.x2, s.y2);
    if (s.flags >= 3) Pdf_ToPageCoordinates(doc, s.x3, s.y3);
  }
}

// Fills an item from a path record. The segment and clip pointers lead into the record's own
// vectors, so they hold only as long as the record lives and those vectors are not changed.
// Filling the same record again rebuilds clipRefs.
void ppFillPath(PdfDocTD* doc, PdfPageContentTD& page, PdfPathRecordTD& rec, PdfItemTD& item) {
  ppToPage(doc, rec);
  PdfGraphicTD& g = item.body.path;
  g = PdfGraphicTD{};
  g.segmentCount = static_cast<int32_t>(rec.segments.size());
  int32_t points = 0;
  // Segments with flags 1, 1 and 3 make 5 points, so the point count usually differs from the
  // segment count.
  for (const auto& s : rec.segments) points += s.flags;
  g.pointCount = points;
  g.segments = rec.segments.empty() ? nullptr : rec.segments.data();
  PdfPathStateTD& st = g.state;
  st.lineWidth = rec.lineWidth;
  st.dashCount = rec.dashCount;
  st.dashPhase = rec.dashPhase;
  std::copy(rec.dash, rec.dash + 6, st.dashLengths);
  st.lineCap = rec.lineCap;
  st.lineJoin = rec.lineJoin;
  st.miterLimit = rec.miterLimit;
  // words: fill rule, flatness, stroke alpha, fill alpha, shading.
  st.words[0] = rec.fillRule;
  std::memcpy(&st.words[1], &rec.flatness, sizeof(float));
  std::memcpy(&st.words[2], &rec.strokeAlpha, sizeof(float));
  std::memcpy(&st.words[3], &rec.fillAlpha, sizeof(float));
  st.words[4] = rec.shading;
  // The soft mask, the blend modes (count, first code), alpha is shape, text knockout.
  st.words[5] = rec.softMask;
  st.words[6] = rec.blendModeCount;
  st.words[7] = rec.blendMode;
  st.words[8] = rec.alphaIsShape;
  st.words[9] = rec.textKnockout;
  ppColour(rec.stroke, st.stroke);
  ppColour(rec.fill, st.fill);
  rec.clipRefs.clear();
  // Records refer to clips by their place in page.graphics, while the caller gets order numbers.
  // An index outside the list is dropped, so clipCount can be smaller than the number of indices.
  for (int32_t c : rec.clipIndices)
    if (c >= 0 && static_cast<size_t>(c) < page.graphics.size())
      rec.clipRefs.push_back(page.graphics[static_cast<size_t>(c)].orderNumber);
  g.clipCount = static_cast<int32_t>(rec.clipRefs.size());
  g.clipRefs = rec.clipRefs.empty() ? nullptr : rec.clipRefs.data();
  g.itemNumber = rec.orderNumber;
  // g was zeroed above and at most size - 1 bytes are copied, so a long name is cut but still ends
  // in a zero byte.
  std::strncpy(g.name, rec.name.c_str(), sizeof g.name - 1);
  g.paintOp = rec.paintCode;
  item.segmentCount = 0;
  item.pointCount = 0;
  item.segments = nullptr;
  item.fillRule = 0;
  // Paint codes 11 and 12 are clipping paths, with fill rules 1 and 2. Their geometry is repeated
  // in the item's header fields, where texts and images carry their clip as well.
  if (rec.paintCode == 11 || rec.paintCode == 12) {
    item.kind = PDF_ITEM_CLIP;
    item.fillRule = rec.paintCode == 11 ? 1 : 2;
    item.segmentCount = g.segmentCount;
    item.pointCount = g.pointCount;
    item.segments = g.segments;
  } else {
    item.kind = PDF_ITEM_PATH;
  }
}

// A PDF name (#xx escapes decoded, UTF-8) as UTF-16 units.
std::u16string ppNameUnits(const std::string& name) {
  std::string bytes;
  for (size_t i = 0; i < name.size(); ++i) {
    // An escape needs two hex digits after the mark: "A#20B" becomes "A B", while a "#" near the
    // end or before other characters stays as it is.
    if (name[i] == '#' && i + 2 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
      bytes.push_back(static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      bytes.push_back(name[i]);
    }
  }
  std::u16string out;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    uint32_t cp = c;
    size_t n = 1;
    // The lead byte gives the sequence length and the top bits. E2 82 AC starts with 2, becomes
    // 0x82 after the second byte and 0x20AC after the third.
    if (c >= 0xF0) n = 4, cp = c & 0x07;
    else if (c >= 0xE0) n = 3, cp = c & 0x0F;
    else if (c >= 0xC0) n = 2, cp = c & 0x1F;
    if (n > 1 && i + n <= bytes.size()) {
      for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    } else {
      n = 1, cp = c;  // not UTF-8: the byte itself
    }
    i += n;
    if (cp >= 0x10000) {
      // Code points beyond 16 bits become a surrogate pair. 0x1F600 less 0x10000 is 0xF600, whose
      // upper part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// A text string's bytes as UTF-16 units: UTF-16BE after its mark, else one unit a byte.
std::u16string ppTextUnits(const std::string& text) {
  std::u16string out;
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFE && static_cast<unsigned char>(text[1]) == 0xFF) {
    // The two bytes of the mark are skipped, and a single byte left over at the end is dropped.
    for (size_t i = 2; i + 1 < text.size(); i += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i]) << 8 | static_cast<unsigned char>(text[i + 1])));
  } else {
    for (unsigned char c : text) out.push_back(c);
  }
  return out;
}

// Whether a form's /PieceInfo marks it with the excluded application, key and value.
int ppReadPieceInfo(PdfDocTD* doc, const std::array<std::u16string, 3>& exclusion, bool& excluded) {
  // The walk goes through application, Private and key down to a string, and each level may be a
  // reference. The object that was current on entry is kept and passed to every string read,
  // wherever the walk has led by then.
  const PdfRefTD holder = doc->currentObject;
  return Pdf_ResolveAndCall(doc, [&](PdfDocTD* d) {
    return Pdf_ScanDictionary(d, [&](const std::string& app) -> int {
      // Only noted here and tested at the innermost level, so the entries of other applications
      // are walked through as well. excluded is only ever set to true, so one match is enough and
      // later entries do not undo it.
      const bool appMatches = ppNameUnits(app) == exclusion[0];
      return Pdf_ResolveAndCall(d, [&](PdfDocTD* d2) {
        return Pdf_ScanDictionary(d2, [&](const std::string& key) -> int {
          if (key != "Private") return kPdfSkipValue;
          return Pdf_ResolveAndCall(d2, [&](PdfDocTD* d3) {
            return Pdf_ScanDictionary(d3, [&](const std::string& privateKey) -> int {
              std::istream* s = d3->stream;
              const int64_t at = Pdf_TellStream(s);
              std::string first;
              if (int rc = Pdf_ReadToken(s, first)) return rc;
              // The first token was read only to see whether the value is a string. The stream
              // goes back so that the string reader, or the skipping of the value, starts at its
              // beginning.
              Pdf_SeekStream(s, at, 0);
              if (first != "(" && first != "<") return kPdfSkipValue;
              std::string raw;
              if (int rc = Pdf_ReadStringValue(d3, &holder, nullptr, raw, false, 4096)) return rc;
              if (appMatches && ppNameUnits(privateKey) == exclusion[1] && ppTextUnits(raw) == exclusion[2])
                excluded = true;
              return 0;
            });
          });
        });
      });
    });
  });
}

// Copies the record first and then replaces its data and clip pointers with ones into the image's
// own vectors. The item owns none of these bytes; they last as long as the image entry does.
void ppFillImage(PdfPageContentTD& page, PdfImageItemTD& im, PdfItemTD& item) {
  item.kind = PDF_ITEM_IMAGE;
  PdfImageTD& r = item.body.image;
  r = im.record;
  r.data = PdfBufferTD{static_cast<int32_t>(im.bytes.size()), 0, static_cast<int32_t>(im.bytes.size()),
                       im.bytes.empty() ? nullptr : im.bytes.data()};
  im.clipRefs.clear();
  for (int32_t c : im.clipIndices)
    if (c >= 0 && static_cast<size_t>(c) < page.graphics.size())
      im.clipRefs.push_back(page.graphics[static_cast<size_t>(c)].orderNumber);
  r.clipCount = static_cast<int32_t>(im.clipRefs.size());
  r.clipRefs = im.clipRefs.empty() ? nullptr : im.clipRefs.data();
  item.itemNumber = r.itemNumber;
}

// The header's clip fields from the clipping path at graphics index `clip`, its points
// in page coordinates; nothing for an index outside the list.
void ppSetHeaderClip(PdfDocTD* doc, PdfPageContentTD& page, int32_t clip, PdfItemTD& item) {
  if (clip < 0 || static_cast<size_t>(clip) >= page.graphics.size()) return;
  PdfPathRecordTD& path = page.graphics[static_cast<size_t>(clip)];
  // In the plain order paths are handed out before texts and images, so the points are often
  // converted already. ppToPage then leaves them alone.
  ppToPage(doc, path);
  item.fillRule = path.paintCode == 11 ? 1 : 2;
  item.segmentCount = static_cast<int32_t>(path.segments.size());
  int32_t points = 0;
  for (const auto& sg : path.segments) points += sg.flags;
  item.pointCount = points;
  item.segments = path.segments.empty() ? nullptr : path.segments.data();
}

// Whether a text item's start lies on the visible page.
bool ppTextOnPage(const PdfDocTD* doc, const PdfTextStateTD& st) {
  const float* v = doc->pageInfo.visibleBox;
  float w = v[2] - v[0], h = v[3] - v[1];
  // Brings any rotation into 0 to 359, negative ones included: -90 becomes 270. A quarter turn
  // either way swaps the page's width and height.
  const int32_t r = ((doc->pageInfo.rotation % 360) + 360) % 360;
  if (r == 90 || r == 270) std::swap(w, h);
  // To the left, the looser of two margins counts: 0.4 of the font size or 5 units. At size 20 a
  // start down to -8 is kept, at size 5 down to -5. The top has a margin of 5; the right and
  // bottom edges have none.
  return (st.x > -0.4f * st.fontSize || st.x > -5) && st.y > -5 && st.x < w && st.y < h;
}

// Text a form shows with its start more than 5 units outside the form's box shows
// nothing: the box is grown by 5 and the start taken back into form space.
void ppClipFormText(PdfPageContentTD& page, size_t firstRun, const float box[4], const float m[6]) {
  const float det = m[0] * m[3] - m[1] * m[2];
  // A matrix with almost no area cannot be inverted, so all the text is kept.
  if (std::fabs(det) < 1e-12f) return;
  const float x0 = std::min(box[0], box[2]) - 5, x1 = std::max(box[0], box[2]) + 5;
  const float y0 = std::min(box[1], box[3]) - 5, y1 = std::max(box[1], box[3]) + 5;
  for (size_t i = firstRun; i < page.textRuns.size(); ++i) {
    PdfTextRunRecTD& run = page.textRuns[i];
    const float px = run.state.x - m[4], py = run.state.y - m[5];
    // Inverts the form's matrix. With 2 0 0 2 10 20 a run at 30, 60 gives px 20, py 40 and a
    // determinant of 4, hence u 10 and v 20 in form space.
    const float u = (px * m[3] - py * m[2]) / det, v = (py * m[0] - px * m[1]) / det;
    if (u >= x0 && u <= x1 && v >= y0 && v <= y1) continue;
    // The run is emptied rather than erased, because drawing-order entries refer to runs by index
    // and would otherwise point at the wrong one. In the plain order Pdf_GetContent passes over
    // runs without codes and text.
    run.codes.clear();
    run.text.clear();
    run.positions.clear();
    run.glyphCount = 0;
    run.spaceCount = 0;
  }
}

// One entry of a drawing-order map as an item. Glyph items stay in glyph space.
void ppOrderItem(PdfDocTD* doc, PdfPageContentTD& content, const PdfOrderEntryTD& e, PdfItemTD& item, bool glyph) {
  const size_t at = static_cast<size_t>(e.index);
  if (e.kind == PDF_ITEM_PATH) {
    PdfPathRecordTD& rec = content.graphics.at(at);
    // Marking the record as converted makes ppToPage return at once, which is what keeps the
    // glyph's points in glyph space.
    if (glyph) rec.onPage = true;
    ppFillPath(doc, content, rec, item);
  } else if (e.kind == PDF_ITEM_TEXT && at < content.textRuns.size()) {
    item.kind = PDF_ITEM_TEXT;
    item.body.text = PdfTextRunTD{};
    Pdf_MakeTextItem(doc, item.body.text, content.textRuns[at]);
  } else if (e.kind == PDF_ITEM_IMAGE) {
    // ppFillImage writes the image's own number into the item. In drawing order the item carries
    // its place in the list instead, so the caller's number is put back.
    const int32_t number = item.itemNumber;
    ppFillImage(content, content.images.at(at), item);
    item.itemNumber = number;
  } else {
    item.kind = e.kind;
    if (e.kind == 21) std::copy(content.transforms.at(at).m, content.transforms.at(at).m + 6, item.body.matrix);
  }
}

// A run's font size in page space, as a text item gives it.
float ppPageSpaceSize(const PdfTextRunRecTD& run) {
  // Picks the matrix entry that carries the height. Upright text uses m[3]; for text turned by 90
  // degrees the diagonal is zero and m[2] counts. Size 1 with 0 12 -12 0 compares 144 with 0 and
  // gives 12.
  const float* m = run.state.textMatrix;
  return std::fabs(m[1] * m[2]) < std::fabs(m[0] * m[3]) ? std::fabs(run.state.fontSize * m[3])
                                                         : std::fabs(run.state.fontSize * m[2]);
}

bool ppIsType3Run(PdfDocTD* doc, const PdfTextRunRecTD& run) {
  const PdfFontEntryTD* f = run.state.fontIndex > 0 ? Pdf_FontAt(doc, run.state.fontIndex) : nullptr;
  return f && f->kind == 3;
}

// A Type 3 run drawn tiny (glyphs scaled up inside their procedures) takes the size of
// the nearest run in another font: forwards, or backwards from the last run.
void ppType3Size(PdfDocTD* doc, const PdfPageContentTD& page, size_t at, PdfTextStateTD& st) {
  // st is the state in the item being handed out, not the one in the run. The run keeps its small
  // size, so a later call finds the same values to search through.
  if (!ppIsType3Run(doc, page.textRuns[at]) || st.fontSize >= 1.5f) return;
  const size_t n = page.textRuns.size();
  // The direction is fixed once: any run but the last looks only forwards, and does not turn back
  // when nothing is found there. In that case the size stays as it is.
  const bool forwards = at + 1 < n;
  for (size_t k = at; forwards ? k + 1 < n : k > 0;) {
    k = forwards ? k + 1 : k - 1;
    const PdfTextRunRecTD& other = page.textRuns[k];
    if (other.codes.empty() && other.text.empty()) continue;
    if (other.state.fontIndex < 0 || !Pdf_FontAt(doc, other.state.fontIndex) || ppIsType3Run(doc, other)) continue;
    const float size = ppPageSpaceSize(other);
    // The width grows by the same factor as the size: width 3 at size 1 becomes 36 beside a run of
    // size 12. A size of 0 gives no factor, so the width is left alone.
    if (st.fontSize > 0) st.width *= size / st.fontSize;
    st.fontSize = size;
    return;
  }
}

// Whether an image lies wholly left of or above the page: its drawn square mapped to
// page coordinates.
bool ppImageOffPage(PdfDocTD* doc, const PdfImageTD& r) {
  const float* m = r.matrix;
  // The start values lie far below any coordinate, so the first corner replaces them. Only the
  // largest x and y are kept: an image that reaches the page with one corner counts as on it, and
  // images to the right of or below the page are not tested.
  float right = -1e30f, bottom = -1e30f;
  for (const auto& [u, v] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}}) {
    float x = m[0] * u + m[2] * v + m[4], y = m[1] * u + m[3] * v + m[5];
    Pdf_ToPageCoordinates(doc, x, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
  return right < 0 || bottom < 0;
}

int32_t ppEndKind(const PdfDocTD* doc) {
  return doc->currentPage == doc->pageCount ? PDF_ITEM_LAST_END : PDF_ITEM_PAGE_END;
}

}  // namespace

// Reads one /Resources value, in place or by reference. XObject names go into names; the other
// tables go into scope, and with a null scope they are skipped.
int Pdf_ReadResources(PdfDocTD* doc, std::map<std::string, PdfRefTD>& names, PdfResourceScopeTD* scope) {
  return Pdf_ResolveAndCall(doc, [&](PdfDocTD* d) {
    return Pdf_ScanDictionary(d, [&](const std::string& key) -> int {
      if (key == "XObject") return ppReadXObjectNames(d, names);
      std::map<std::string, PdfValueTD>* into = nullptr;
      // Page flag 0x100 keeps colours in their device form: no colour space or pattern
      // is read.
      const bool colours = !(Pdf_PageContent(d).pageFlags & 0x100);
      if (scope) {
        if (key == "ColorSpace") into = colours ? &scope->colourSpaces : nullptr;
        else if (key == "Pattern") into = colours ? &scope->patterns : nullptr;
        else if (key == "Shading") into = &scope->shadings;
        else if (key == "ExtGState") into = &scope->extGStates;
      }
      if (key == "Font" && scope) {
        // Fonts are filed under the page content's resourceOwner, so that has to be set before
        // resources are read. Pdf_PageBegin and Pdf_ExpandFormXObject both do so ahead of their
        // dictionary scans.
        Pdf_ReadFontResources(d, scope->fonts, Pdf_PageContent(d).resourceOwner);
        return 0;
      }
      if (!into) return kPdfSkipValue;
      PdfValueTD v, dict;
      if (int rc = Pdf_ReadValueTree(d, v)) return rc;
      PdfRefTD where = {0, 0};
      // An unreadable table leaves the names out; the page goes on.
      if (Pdf_ResolveValue(d, v, dict, &where) == 0 && dict.kind == PdfValueTD::kDict) {
        // Entries are merged into what the scope already holds; a name that occurs again takes the
        // new value.
        for (auto& e : dict.entries) (*into)[e.first] = std::move(e.second);
        // ExtGStates written in place stand in the table's object.
        if (into == &scope->extGStates) scope->holder = where.objectNumber > 0 ? where : d->currentObject;
        // Each pattern object is read the first time it is met.
        if (into == &scope->patterns)
          for (const auto& e : scope->patterns)
            if (e.second.kind == PdfValueTD::kRef && e.second.ref.objectNumber > 0) Pdf_ReadPattern(d, e.second.ref);
      }
      return 0;
    });
  });
}

// Finds a colour space by name, from the innermost form's resources outwards to the page's. The
// result is null when no scope has the name or when its definition cannot be read.
std::shared_ptr<const PdfColourSpaceTD> Pdf_LookupColourSpace(PdfDocTD* doc, PdfPageContentTD& page,
                                                              const std::string& name) {
  const int32_t kind = Pdf_ColourSpaceKind(name);
  // These kinds are settled by name alone, before any resource table is searched.
  if (kind == PDF_CS_GRAY || kind == PDF_CS_RGB || kind == PDF_CS_CMYK || kind == PDF_CS_PATTERN)
    return Pdf_DeviceColourSpace(kind);
  for (auto it = page.resources.rbegin(); it != page.resources.rend(); ++it) {
    auto found = it->colourSpaces.find(name);
    if (found == it->colourSpaces.end()) continue;
    auto read = it->spacesRead.find(name);
    if (read != it->spacesRead.end()) return read->second;
    std::shared_ptr<const PdfColourSpaceTD> cs;
    const int64_t back = Pdf_TellStream(doc->stream);
    // A failed read is stored as null too, so a broken definition is parsed once per scope and not
    // at every use. Parsing moves the document's stream, which is why the position is put back
    // afterwards.
    if (Pdf_ReadColourSpace(doc, found->second, cs) != 0) cs = nullptr;
    Pdf_SeekStream(doc->stream, back, 0);
    it->spacesRead[name] = cs;
    return cs;
  }
  return nullptr;
}

// Gives the object number of a pattern, or 0 when the name is unknown or the pattern is not a
// reference. The innermost scope that has the name decides, even if it yields 0 and an outer scope
// holds a reference.
int32_t Pdf_LookupPatternNumber(PdfPageContentTD& page, const std::string& name) {
  for (auto it = page.resources.rbegin(); it != page.resources.rend(); ++it) {
    auto found = it->patterns.find(name);
    if (found != it->patterns.end()) return found->second.kind == PdfValueTD::kRef ? found->second.ref.objectNumber : 0;
  }
  return 0;
}

// Interprets a form in place: its dictionary is scanned, its stream read, the page's state stack
// exchanged for a fresh one, the content run and everything put back. Nested forms come through
// here again by way of Pdf_InterpretContent. The result is 5 when the name is unknown or the
// object is not a form.
int Pdf_ExpandFormXObject(PdfDocTD* doc, const std::string& name) {
  PdfPageContentTD& page = Pdf_PageContent(doc);
  PdfRefTD ref = {0, 0};
  for (auto it = page.xobjects.rbegin(); it != page.xobjects.rend() && ref.objectNumber < 1; ++it) {
    auto f = it->find(name);
    if (f != it->end()) ref = f->second;
  }
  if (ref.objectNumber < 1) return 5;
  // A form on its own path (directly or through others), or nested too deep, draws
  // nothing more.
  if (std::find(page.formPath.begin(), page.formPath.end(), ref.objectNumber) != page.formPath.end() ||
      page.formPath.size() >= kPdfMaxFormDepth)
    return 0;

  std::istream* s0 = doc->stream;
  const int64_t back = Pdf_TellStream(s0);
  const PdfRefTD saved = doc->currentObject;
  if (int rc = Pdf_SeekObject(doc, ref.objectNumber, ref.generation)) return rc;
  bool form = false, badType = false, excluded = false;
  float matrix[9] = {};
  int32_t matrixCount = 0;
  float box[4] = {};
  bool hasBox = false;
  std::map<std::string, PdfRefTD> names;
  PdfResourceScopeTD scope;
  scope.owner = ref.objectNumber + 65536;
  const int32_t outerOwner = page.resourceOwner;
  // Set before the scan because reading /Resources files fonts under this owner. The offset of
  // 65536 sets forms apart from pages, which use their plain number: object 12 becomes 65548.
  page.resourceOwner = ref.objectNumber + 65536;
  const int rc = Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
    std::string t;
    if (key == "Subtype") {
      if (int r = Pdf_ReadToken(doc->stream, t)) return r;
      form = t == "Form";
      return 0;
    }
    if (key == "Type") {
      if (int r = Pdf_ReadToken(doc->stream, t)) return r;
      badType = t != "XObject";
      return 0;
    }
    if (key == "Matrix") {
      float values[9];
      // NaN marks the slots the array did not fill. The leading numbers can then be counted, and a
      // zero that was really read is not mistaken for a missing one.
      std::fill(values, values + 9, std::nanf(""));
      Pdf_ReadNumberArray(doc, values, 9);
      matrixCount = 0;
      while (matrixCount < 9 && !std::isnan(values[matrixCount])) ++matrixCount;
      std::copy(values, values + 9, matrix);
      return 0;
    }
    if (key == "BBox") {
      float values[4];
      std::fill(values, values + 4, std::nanf(""));
      Pdf_ReadNumberArray(doc, values, 4);
      // A box counts only when its fourth number was read; a shorter array leaves the form without
      // a box, so its text is not clipped.
      hasBox = !std::isnan(values[3]);
      if (hasBox) std::copy(values, values + 4, box);
      return 0;
    }
    if (key == "Resources") return Pdf_ReadResources(doc, names, &scope);
    if (key == "PieceInfo" && !page.formExclusion[0].empty() && !page.formExclusion[1].empty())
      return ppReadPieceInfo(doc, page.formExclusion, excluded);
    return kPdfSkipValue;
  });
  Pdf_EndObjectRead(doc, back);
  doc->currentObject = saved;
  // Put back before the results are looked at, so that each return below leaves the outer owner in
  // place.
  page.resourceOwner = outerOwner;
  if (rc) return rc;
  if (!form) return 5;
  if (badType) return 1000;
  if (excluded) return 0;
  if (std::find_if(page.forms.begin(), page.forms.end(), [&](const PdfRefTD& r) { return Pdf_RefEquals(r, ref); }) ==
      page.forms.end())
    page.forms.push_back(ref);

  PdfBufferTD data{};
  if (int r = Pdf_ReadStreamObject(doc, ref.objectNumber, ref.generation, &data)) {
    Pdf_FreeBuffer(&data);
    return r;
  }
  // The form's own state stack: a copy of the current state, its clips left behind,
  // with the form's matrix.
  PdfGStateTD start = page.state();
  start.clipIndices.clear();
  // The last six numbers of /Matrix; fewer than six end the expansion.
  if (matrixCount > 0 && matrixCount < 6) {
    Pdf_FreeBuffer(&data);
    return 6000;
  }
  if (matrixCount >= 6) {
    // With six numbers the offset is 0; with nine it is 3, so the first three are ignored.
    const float* m = matrix + (matrixCount - 6);
    const float mm[6] = {m[0], m[1], m[2], m[3], m[4], m[5]};
    Pdf_MatrixMultiply(start.ctm, mm, start.ctm);
  }
  std::vector<PdfGStateTD> outer;
  // Takes the whole stack away from the page, so a surplus Q inside the form cannot pop the
  // caller's states. start was copied beforehand because page.state() reads from that stack.
  outer.swap(page.stack);
  const int32_t outerIndex = page.current;
  page.formAlphas.push_back({start.strokeAlpha, start.fillAlpha});
  float formMatrix[6];
  // Kept apart because start is moved away below and the content may change the matrix while it
  // runs. ppClipFormText needs the matrix as it was when the form began.
  std::copy(start.ctm, start.ctm + 6, formMatrix);
  const size_t firstRun = page.textRuns.size();
  page.stack.push_back(std::move(start));
  page.current = 0;
  // Pushed at the end, where lookups start, so the form's names hide equal names of the page while
  // the page's others can still be found.
  page.xobjects.push_back(std::move(names));
  page.resources.push_back(std::move(scope));
  page.formPath.push_back(ref.objectNumber);
  doc->formDepth += 2;
  if (page.transformMode) Pdf_RecordListMark(page, 31, static_cast<int32_t>(page.forms.size()) - 1);
  int result = Pdf_InterpretContent(doc, &data);
  if (page.transformMode) Pdf_RecordListMark(page, 32, static_cast<int32_t>(page.forms.size()) - 1);
  // All of this is undone whatever the interpreter returned, so an error inside a form does not
  // leave its names, path or states behind for the content that follows.
  doc->formDepth -= 2;
  page.formPath.pop_back();
  page.formAlphas.pop_back();
  page.xobjects.pop_back();
  page.resources.pop_back();
  page.stack.swap(outer);
  page.current = outerIndex;
  page.hasPending = false;
  Pdf_FreeBuffer(&data);
  if (hasBox && !page.transformMode) ppClipFormText(page, firstRun, box, formMatrix);
  // An unbalanced Q ends only the form.
  if (result == 7000) result = 0;
  return result;
}

extern "C" {

// Prepares a page for Pdf_GetContent. The order matters: the state is reset first, then flags and
// owner are set because reading resources depends on them, then come resources, contents, the
// finishing of texts and images, and last the annotations.
PDF_API int32_t Pdf_PageBegin(PdfDocTD* doc, int32_t* pageNumber, int32_t flags) {
  if (!doc || !pageNumber) return PDF_ERR_ARGUMENT;
  const int32_t number = *pageNumber;
  if (number > doc->pageCount) return PDF_ERR_PAGE;
  try {
    PdfPageContentTD& page = Pdf_PageContent(doc);
    Pdf_ResetPageState(doc);
    page.pageFlags = flags;
    page.transformMode = (doc->options.flags & 0xF0000000u) != 0;
    doc->currentPage = number;
    page.resourceOwner = number;
    page.resources.front().owner = number;
    auto it = doc->pageTable.find(number);
    // The page table is built at the first page that is not in it. A page still missing afterwards
    // returns 0 with no contents read.
    if (it == doc->pageTable.end()) {
      Pdf_BuildPageTable(doc);
      it = doc->pageTable.find(number);
      if (it == doc->pageTable.end()) return 0;
    }
    const PdfRefTD ref = it->second;
    ppPageInfo(doc, number);
    PpPageDict dict;
    if (int rc = ppScanPageObject(doc, ref, page, dict, false)) return rc;
    // Resources inherited from the nodes above.
    std::vector<int32_t> seen = {ref.objectNumber};
    // Climbs only while no resources were found, so the nearest node that has them wins. The list
    // of visited objects stops a chain of parents that leads back to itself.
    for (int n = 0; !dict.hasResources && dict.parent.objectNumber > 0 && n < kPpMaxAncestors; ++n) {
      if (std::find(seen.begin(), seen.end(), dict.parent.objectNumber) != seen.end()) break;
      seen.push_back(dict.parent.objectNumber);
      const PdfRefTD parent = dict.parent;
      // Cleared so that a node without /Parent ends the climb; otherwise the old reference would
      // stay in place.
      dict.parent = {0, 0};
      // An unreadable ancestor ends the search without failing the page, which is then interpreted
      // without inherited resources.
      if (ppScanPageObject(doc, parent, page, dict, true)) break;
    }
    // The result is held back rather than returned, so that what was read before an error is still
    // finished and can be fetched. An error from the later steps takes its place.
    const int rc = ppInterpretContents(doc);
    Pdf_FinishTextRuns(doc);
    // Scans stored as thin strips are handed out as one image (the display list keeps
    // every drawing).
    if (!page.transformMode && !page.images.empty())
      if (int joined = Pdf_JoinImageStrips(doc, page)) return joined;
    // Annotations and form fields follow the page's own items.
    if (flags & 0x70)
      if (int forms = Pdf_ReadPageForms(doc, flags)) return forms;
    return rc;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

// Hands out one item per call, with *index as the cursor: start at 0 and pass it back unchanged.
// In the plain order paths come first, then texts, images and form items. With 3 paths, 2 texts
// and 1 image these begin at 0, 3, 5 and 6. Pointers in an item lead into the page's lists and are
// not the caller's to free.
PDF_API int32_t Pdf_GetContent(PdfDocTD* doc, PdfItemTD* item, int32_t* index) {
  if (!doc || !item || !index) return PDF_ERR_ARGUMENT;
  try {
    PdfPageContentTD& page = Pdf_PageContent(doc);
    const int32_t i = *index;
    // A selected Type 3 glyph: its items from the font's glyph context, then kind 9 with
    // the caller's index back.
    auto& sel = page.glyphSelection;
    if (sel.font > 0) {
      PdfFontEntryTD* f = Pdf_FontAt(doc, sel.font);
      const PdfType3GlyphTD* g = f && f->glyphContext && sel.glyph >= 0 &&
                                         static_cast<size_t>(sel.glyph) < f->glyphs.size()
                                     ? &f->glyphs[static_cast<size_t>(sel.glyph)]
                                     : nullptr;
      if (g && !sel.finished && i >= g->firstItem && i < g->endItem) {
        PdfPageContentTD& glyphs = *f->glyphContext->content;
        if (static_cast<size_t>(i) < glyphs.order.size()) {
          item->fillRule = 0;
          item->segmentCount = 0;
          item->pointCount = 0;
          item->segments = nullptr;
          item->itemNumber = i;
          ppOrderItem(doc, glyphs, glyphs.order[static_cast<size_t>(i)], *item, true);
          ++*index;
          return 0;
        }
      }
      item->kind = 9;
      // The saved index is given back only at the first end of the selection. finished then makes
      // further calls answer kind 9 and leave the index alone.
      if (g && !sel.finished) *index = sel.savedIndex;
      sel.finished = true;
      return 0;
    }
    // Filled for index 0 only, so later calls count on the caller passing the same item again.
    if (i == 0) Pdf_FillItemPageInfo(doc, item->pageInfo);
    item->fillRule = 0;
    item->segmentCount = 0;
    item->pointCount = 0;
    item->segments = nullptr;
    // A selected pattern moves through its own range, patternFirstItem up to patternEndItem, and
    // leaves the caller's index untouched.
    if (page.transformMode && page.patternSelected) {
      // The selected pattern's items, then kind 33.
      if (page.patternFirstItem < page.patternEndItem &&
          static_cast<size_t>(page.patternFirstItem) < page.order.size()) {
        item->itemNumber = page.patternFirstItem;
        ppOrderItem(doc, page, page.order[static_cast<size_t>(page.patternFirstItem++)], *item, false);
      } else {
        item->kind = 33;
      }
      return 0;
    }
    if (page.transformMode) {
      // Drawing order: paths, clips and the marks of matrices and forms.
      if (i < 0 || static_cast<size_t>(i) >= page.order.size()) {
        if (i >= 0 && Pdf_FillFormItem(doc, i - static_cast<int32_t>(page.order.size()), *item)) {
          item->itemNumber = i;
          ++*index;
          return 0;
        }
        item->kind = ppEndKind(doc);
        return 0;
      }
      const PdfOrderEntryTD e = page.order[static_cast<size_t>(i)];
      ++*index;
      item->itemNumber = i;
      ppOrderItem(doc, page, e, *item, false);
      return 0;
    }
    const int32_t graphics = static_cast<int32_t>(page.graphics.size());
    if (i >= 0 && i < graphics) {
      ppFillPath(doc, page, page.graphics[static_cast<size_t>(i)], *item);
      item->itemNumber = page.graphics[static_cast<size_t>(i)].orderNumber;
      // Marks the last path. 1800 is five full turns, so the angle can still be recovered: 90
      // becomes 1890, and 1890 modulo 360 is 90.
      if (i == graphics - 1) item->pageInfo.rotation += 1800;
      ++*index;
      return 0;
    }
    // Text runs: those lying on the page.
    const int32_t texts = static_cast<int32_t>(page.textRuns.size());
    if (i >= graphics && i < graphics + texts) {
      int32_t j = i - graphics;
      // Empty runs and runs off the page are passed over within this one call, so the index can
      // advance by more than one.
      for (; j < texts; ++j) {
        PdfTextRunRecTD& run = page.textRuns[static_cast<size_t>(j)];
        if (run.codes.empty() && run.text.empty()) continue;
        item->body.text = PdfTextRunTD{};
        Pdf_MakeTextItem(doc, item->body.text, run);
        if (ppTextOnPage(doc, item->body.text.state)) break;
      }
      *index = graphics + j + 1;
      // No run was left to show. The index now stands behind the texts, so the next call goes on
      // with the images.
      if (j >= texts) {
        item->kind = 0;
        item->pageInfo.rotation += 1800;
        return 0;
      }
      item->kind = PDF_ITEM_TEXT;
      item->itemNumber = page.textRuns[static_cast<size_t>(j)].orderNumber;
      PdfTextRunRecTD& run = page.textRuns[static_cast<size_t>(j)];
      // Has to follow Pdf_MakeTextItem, because it corrects the size and width which that call put
      // into the item.
      ppType3Size(doc, page, static_cast<size_t>(j), item->body.text.state);
      ppSetHeaderClip(doc, page, run.clipIndex, *item);
      bool last = true;
      for (int32_t k = j + 1; k < texts && last; ++k) last = page.textRuns[static_cast<size_t>(k)].codes.empty();
      if (last) item->pageInfo.rotation += 1800;
      return 0;
    }
    // Images after the texts; annotations and widgets follow here with their layers.
    const int32_t images = static_cast<int32_t>(page.images.size());
    if (i >= graphics + texts && i < graphics + texts + images) {
      // Images wholly off the page are passed over; none left ends the list.
      int32_t k = i - graphics - texts;
      while (k < images && ppImageOffPage(doc, page.images[static_cast<size_t>(k)].record)) ++k;
      *index = graphics + texts + k + 1;
      if (k >= images) {
        item->kind = 0;
        // Clears the buffer so that the item does not go on pointing at the bytes of an image
        // handed out earlier.
        item->body.image.data = PdfBufferTD{};
        return 0;
      }
      PdfImageItemTD& im = page.images[static_cast<size_t>(k)];
      ppFillImage(page, im, *item);
      // The last clipping path the image lies under is the header's clip.
      if (!im.clipIndices.empty()) ppSetHeaderClip(doc, page, im.clipIndices.back(), *item);
      return 0;
    }
    if (i >= graphics + texts + images && Pdf_FillFormItem(doc, i - graphics - texts - images, *item)) {
      item->itemNumber = i;
      ++*index;
      return 0;
    }
    item->kind = ppEndKind(doc);
    ++*index;
    return 0;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

// Sets the application, key and value by which ppReadPieceInfo leaves out forms. A null argument
// counts as empty and longer ones are cut to 255 units. With an empty application or key the check
// is not made. The strings are read while forms are expanded, so items already listed do not
// change.
PDF_API int32_t Pdf_SetFormXObjectExclusion(PdfDocTD* doc, const char16_t* application, const char16_t* key,
                                            const char16_t* value) {
  if (!doc) return PDF_ERR_ARGUMENT;
  try {
    PdfPageContentTD& page = Pdf_PageContent(doc);
    const char16_t* in[3] = {application, key, value};
    for (int i = 0; i < 3; ++i) {
      std::u16string t = in[i] ? std::u16string(in[i]) : std::u16string();
      if (t.size() > 255) t.resize(255);
      page.formExclusion[static_cast<size_t>(i)] = std::move(t);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

// Ends the page: annotations are freed first, then the page's lists. Pointers in items from
// Pdf_GetContent must not be used after this call.
PDF_API int32_t Pdf_PageEnd(PdfDocTD* doc) {
  if (!doc) return PDF_ERR_ARGUMENT;
  Pdf_FreeAnnots(doc);
  return Pdf_ReleasePage(doc);
}

}  // extern "C"
