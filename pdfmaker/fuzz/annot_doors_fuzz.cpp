// Plays a sequence of annotation, link, action, outline and destination calls taken from the
// bytes, in any order, and checks the closed file: every reference names a written object and
// no object is written twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "pdfmaker/pl_annot.h"
#include "pdfmaker/pl_api.h"

namespace {

// A cursor over the fuzzer's input. Once it runs dry next returns 0, so a step that has begun can
// still fill its arguments.
struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  // Gives -20 for byte 0 and 745 for byte 255 in steps of 3, so coordinates can be negative or lie
  // outside the 595 wide page.
  float real() { return static_cast<float>(next()) * 3.0f - 20.0f; }
};

// Uses six bytes, or seven when value3 is read too. If the deciding byte is a multiple of 4,
// value3 is the largest float instead. The page runs from -1 to 5, so it can name pages that do
// not exist.
PL_DestTD dest(Bytes& b) {
  PL_DestTD d{};
  d.fitType = b.next() % 10;
  d.value1 = b.real(), d.value2 = b.real(), d.value3 = b.next() % 4 ? b.real() : 3.4028235e38f;
  d.value4 = b.real();
  d.page = static_cast<int32_t>(b.next() % 7) - 1;
  return d;
}

// The choices include an empty name and a null pointer. The strings are static, so a returned
// pointer stays valid after the call.
const char16_t* name16(Bytes& b) {
  static const char16_t* const kNames[] = {u"A", u"B", u"\u7b2c\u4e00", u"", nullptr};
  return kNames[b.next() % 5];
}
const char* name8(Bytes& b) {
  static const char* const kNames[] = {"A", "B", "\xe7\xac\xac", "", nullptr};
  return kNames[b.next() % 5];
}

// Numbers of "n g obj" at line starts and of "n g R" outside stream data.
bool sound(const std::string& pdf) {
  // heads collects the numbers of written objects and refs the numbers referred to. They are
  // compared only at the end, since a reference may come before its object.
  std::set<long> heads, refs;
  size_t i = 0;
  while (i < pdf.size()) {
    // Stream data may hold any bytes, including some that look like objects, so it is skipped up
    // to endstream. Resuming nine characters later also passes the "stream" inside that word. A
    // stream without an end fails the check.
    if (pdf.compare(i, 7, "stream\n") == 0 || pdf.compare(i, 8, "stream\r\n") == 0) {
      size_t end = pdf.find("endstream", i);
      if (end == std::string::npos) return false;
      i = end + 9;
      continue;
    }
    // A number counts only after a line break, a space, [ or <, which keeps out digits in the
    // middle of a name or after a decimal point.
    if (pdf[i] >= '0' && pdf[i] <= '9' && (i == 0 || pdf[i - 1] == '\n' || pdf[i - 1] == ' ' ||
                                           pdf[i - 1] == '[' || pdf[i - 1] == '\r' ||
                                           pdf[i - 1] == '<')) {
      char* after = nullptr;
      long number = std::strtol(pdf.c_str() + i, &after, 10);
      size_t j = static_cast<size_t>(after - pdf.c_str());
      if (j < pdf.size() && pdf[j] == ' ') {
        char* g = nullptr;
        std::strtol(pdf.c_str() + j + 1, &g, 10);
        size_t k = static_cast<size_t>(g - pdf.c_str());
        // For "12 0 obj", j is the space after 12 and k the space after 0. If no second number
        // follows, strtol returns its starting point, k equals j + 1, and the match is dropped.
        if (k > j + 1 && k < pdf.size() && pdf[k] == ' ') {
          if (pdf.compare(k + 1, 3, "obj") == 0 && (i == 0 || pdf[i - 1] == '\n')) {
            // insert reports false for a number already present, which means that the object was
            // written twice.
            if (!heads.insert(number).second) return false;
          } else if (k + 1 < pdf.size() && pdf[k + 1] == 'R' &&
                     (k + 2 >= pdf.size() || std::string(" \n\r]>/").find(pdf[k + 2]) !=
                                                 std::string::npos)) {
            refs.insert(number);
          }
        }
      }
      // Goes on from the end of the first number, not the second. In "[3 4 0 R]" the scan tries 3
      // 4 first, and must then start again at 4 to find the reference 4 0 R.
      i = j;
      continue;
    }
    ++i;
  }
  for (long r : refs)
    if (!heads.count(r)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes b{data, size};
  C_Pdf* pdf = nullptr;
  if (pl_Initial(&pdf, 5) != 0) return 0;
  // The first byte picks a version argument from 3 to 5 and the second the coordinate system,
  // before any step is chosen.
  pl_SetPdfVersion(pdf, 3 + b.next() % 3);
  std::ostringstream out;
  pl_OpenPdf_Stream(pdf, &out, b.next() % 2 ? PL_COORD_TOPLEFT : PL_COORD_PDF, 595, 842);
  int steps = 0;
  // Eight floats are the four corners of one quad, matching the count of 1 passed in cases 14 and
  // 15.
  const float quad[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const PL_PointTD pts[3] = {{1, 1}, {5, 9}, {9, 1}};
  // The second stroke has no points and a null pointer, so an ink count of 2 covers an empty
  // stroke as well.
  const PL_InkStrokeTD strokes[2] = {{3, pts}, {0, nullptr}};
  // Each step uses at least one byte, so the loop ends with the input; the cap of 400 bounds the
  // time spent on long inputs.
  while (b.n && steps++ < 400) {
    switch (b.next() % 32) {
      case 0: pl_CreatePage(pdf); break;
      case 1: pl_ClosePage(pdf, b.next() % 2, false); break;
      // The type runs from -1 to 20, so it goes below zero. Nothing here requires an open page or
      // a closed earlier annotation.
      case 2: pl_Annot_Bgn(pdf, static_cast<int32_t>(b.next() % 22) - 1, b.next() % 4); break;
      case 3: pl_Annot_End(pdf); break;
      case 4: {
        PL_CommDataTD c{};
        c.flags = b.next() % 4;
        c.x1 = b.real(), c.y1 = b.real(), c.x2 = b.real(), c.y2 = b.real();
        c.color = {-100, {0.5f, 0, 1, 0}};
        c.borderStyle = b.next() % 6;
        c.borderWidth = b.next() % 4;
        // The struct holds only a pointer to this array, which is static and so outlives the step.
        // The count before it is 0 to 2 and never passes the two elements.
        static float dash[2] = {2, 1};
        c.dash = {b.next() % 3, dash, 0};
        c.contents = name16(b);
        c.flagsF = b.next() % 8;
        c.highlight = b.next() % 5;
        pl_Annot_SetCommData(pdf, &c);
        break;
      }
      case 5: {
        PL_AtTextTD t{name8(b)};
        pl_Annot_SetText(pdf, &t, nullptr);
        break;
      }
      case 6: {
        PL_AtRStampTD s{name8(b)};
        // The popup takes its four bytes whether or not it is used. One later byte decides if the
        // markup data points to it, and another if the markup data is passed at all.
        PL_AtPopUpTD pop{b.real(), b.real(), b.real(), b.real(), true};
        PL_MarkupDataTD m{1, b.next() % 2 ? &pop : nullptr, 0.5f, name16(b), name16(b)};
        pl_Annot_SetStamp(pdf, &s, b.next() % 2 ? &m : nullptr);
        break;
      }
      case 7: {
        PL_AtLineTD l{};
        l.startEnding = b.next() % 10, l.endEnding = b.next() % 10;
        l.interior = {static_cast<int32_t>(b.next() % 2) ? -100 : 0, {0.5f, 0.5f, 0.5f, 0}};
        pl_Annot_SetLine(pdf, &l, nullptr);
        break;
      }
      case 8:
      case 9: {
        // Both case numbers share this body; a further byte chooses the square or the circle call,
        // which take the same struct.
        PL_AtSquareTD s{};
        s.effectStyle = b.next() % 2;
        s.left = b.real();
        (b.next() % 2 ? pl_Annot_SetSquare : pl_Annot_SetCirle)(pdf, &s, nullptr);
        break;
      }
      case 10: {
        PL_AtPolylineTD pl{};
        // The count is 0 to 3, and pts has three points, so the call gets short and empty lists
        // but never more than the array holds.
        pl.count = b.next() % 4, pl.vertices = pts;
        pl_Annot_SetPolyLine(pdf, &pl, nullptr);
        break;
      }
      case 11: {
        PL_AtPolygonTD pg{};
        pg.count = b.next() % 4, pg.vertices = pts;
        pl_Annot_SetPolygon(pdf, &pg, nullptr);
        break;
      }
      case 12: {
        PL_AtCaretTD c{b.real(), 0, 0, 0, b.next() % 3};
        pl_Annot_SetCaret(pdf, &c, nullptr);
        break;
      }
      case 13: {
        PL_AtInkTD ink{b.next() % 3, strokes};
        pl_Annot_SetInk(pdf, &ink, nullptr);
        break;
      }
      case 14:
      case 15: {
        PL_AtHighLTD q{1, quad};
        (b.next() % 2 ? pl_Annot_SetHighlight : pl_Annot_SetSquiggly)(pdf, &q, nullptr);
        break;
      }
      case 16: {
        PL_AtMovieTD m{};
        m.path = "m.mov";
        m.activationDict = b.next() % 2;
        m.rotation = b.next() % 2 ? 90 : 0;
        pl_Annot_SetMovie(pdf, &m);
        break;
      }
      case 17: {
        PL_AtPopUpTD pop{b.real(), b.real(), b.real(), b.real(), b.next() % 2 != 0};
        PL_PopUpContentTD c{name16(b)};
        pl_Annot_SetPopUp(pdf, &pop, &c);
        break;
      }
      case 18: pl_Annot_SetLinkSrc(pdf, name16(b)); break;
      case 19: {
        PL_AtLinkDestTD d{name16(b), dest(b)};
        pl_Annot_SetLinkDest(pdf, &d);
        break;
      }
      case 20: {
        // Handles are drawn as small numbers and not taken from earlier results, so a link may
        // name an action that exists or one that was never created.
        const uint32_t h = b.next() % 8;
        pl_Annot_SetLinkByActHandle(pdf, h);
        break;
      }
      case 21: {
        PL_DestTD d = dest(b);
        // The destination is read in either case, so the bytes it uses do not depend on whether it
        // is passed or replaced by null.
        pl_Annot_SetLocalLink(pdf, name8(b), b.next() % 2 ? &d : nullptr);
        break;
      }
      case 22: {
        PL_DestTD d = dest(b);
        pl_Annot_SetRemoteLink(pdf, name16(b), name8(b), b.next() % 2 ? &d : nullptr, b.next() % 4);
        break;
      }
      case 23: pl_Annot_SetLinkOther(pdf, name16(b), b.next() % 4, b.next() % 4); break;
      case 24: {
        // The new handle is dropped when the step ends. Later steps can reach the action only by
        // drawing the same number.
        uint32_t h = 0;
        switch (b.next() % 3) {
          case 0: pl_Action_CreateUri(pdf, PL_ActionUriTD{name16(b), false}, h); break;
          case 1: pl_Action_CreateGoto(pdf, PL_ActionGotoTD{name16(b), dest(b)}, h); break;
          default: pl_Action_CreateJavaScript(pdf, PL_ActionJspTD{name16(b)}, h); break;
        }
        break;
      }
      case 25: pl_Action_AddAction(pdf, b.next() % 8, b.next() % 8, b.next() % 8); break;
      case 26: pl_PutOpenActionByHandle(pdf, b.next() % 8); break;
      case 27: {
        PL_DestTD d = dest(b);
        const PL_DestTD* dp = b.next() % 2 ? &d : nullptr;
        PL_OLTitleTD t{name16(b), {-100, {0.2f, 0.4f, 0.6f, 0}}, b.next() % 4};
        // Levels may be closed without having been opened, or left open when the file is closed.
        // The plain calls use only the title text of t, while the local and remote ones take the
        // whole struct.
        switch (b.next() % 7) {
          case 0: pl_AddOutlineLevel(pdf, dp, t.title, b.next() % 2); break;
          case 1: pl_AddOutline(pdf, dp, t.title, b.next() % 2); break;
          case 2: pl_CloseOutlineLevel(pdf); break;
          case 3: pl_AddOutlineLevel_Local(pdf, t, name8(b), dp, b.next() % 2); break;
          case 4: pl_AddOutline_Local(pdf, t, name8(b), dp, b.next() % 2); break;
          case 5:
            pl_AddOutlineLevel_Remote(pdf, t, b.next() % 4, name16(b), name8(b), dp, true, 2);
            break;
          default: pl_AddOutline_Remote(pdf, t, b.next() % 4, name16(b), name8(b), dp, false, 1);
        }
        break;
      }
      case 28: {
        PL_DestTD d = dest(b);
        pl_SetNames(pdf, name8(b), &d);
        break;
      }
      case 29: {
        const uint8_t samples[4] = {1, 2, 3, 4};
        PL_AtSoundTD s{};
        // The count matches the four sample bytes, while the channel number runs from 0 to 2 and
        // so includes zero.
        s.rate = 8000, s.channels = b.next() % 3, s.samples = samples, s.sampleCount = 4;
        pl_Annot_SetSound(pdf, &s, nullptr);
        break;
      }
      case 30:
        pl_Annot_SetLinkDestByActHandle(pdf, PL_AtLinkDestActionTD{name16(b), b.next() % 8u});
        break;
      // Selector 31 lands here. Clearing the error partway lets some runs go on with an earlier
      // error still set and others without one.
      default: pl_ClearErrCode(pdf); break;
    }
  }
  pl_ClearErrCode(pdf);
  // The steps may have left a page, an annotation or an outline level open, so closing is tried
  // from those states too.
  const PL_ERROR closed = pl_ClosePdf(pdf);
  pl_Finish(&pdf);
  // The output is checked only when closing returned 0; a refused close makes no promise about the
  // bytes. The trap stops the process, so the fuzzer records the input. out was declared outside
  // the library's handle and can still be read after pl_Finish.
  if (closed == 0 && !sound(out.str())) __builtin_trap();
  return 0;
}
