/*
 * Walks a range of sheets over a printer context and calls the caller's steps around them. The
 * order is beginPrinting, main window disabled, StartDoc, the sheets, EndDoc, main window enabled,
 * endPrinting. Once beginPrinting has run, finish closes the job on each way out, even when
 * StartDoc refuses; only a null printer returns before any step.
 */
#include "pageview/print_loop.h"

#include <algorithm>
#include <string>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_print.h"

icu::UnicodeString PrintJobName(const icu::UnicodeString& title) {
  icu::UnicodeString name(title);
  // Counted in code points, so the cut at 31 does not split a surrogate pair.
  if (name.countChar32() > 31) name.truncate(name.moveIndex32(0, 31));
  return name;
}

CPWPrintResult RunPrintLoop(HDC printer, const icu::UnicodeString& title, const CPWPrintRange& range,
                            const std::vector<int32_t>& pageList, const CPWPrintLoopSteps& steps,
                            const icu::UnicodeString& outputFile) {
  if (!printer) return CPWPrintResult::kNotStarted;
  if (steps.beginPrinting) steps.beginPrinting(printer);
  if (steps.enableMainWindow) steps.enableMainWindow(false);
  auto finish = [&](CPWPrintResult result) {
    if (steps.enableMainWindow) steps.enableMainWindow(true);
    if (steps.endPrinting) steps.endPrinting(printer);
    return result;
  };

  icu::UnicodeString name = PrintJobName(title);
  icu::UnicodeString output(outputFile);
  DOCINFOW info{sizeof(DOCINFOW), name.getTerminatedBuffer(),
                output.isEmpty() ? nullptr : output.getTerminatedBuffer(), nullptr, 0};
  if (StartDoc(printer, &info) <= 0) return finish(CPWPrintResult::kNotStarted);

  const int32_t lo = std::min(range.minPage, range.maxPage), hi = std::max(range.minPage, range.maxPage);
  // Both ends are clamped before the direction is chosen, so the walk surely meets its end: in
  // 1..5 a request from 5 to 1 goes 5, 4, 3, 2, 1.
  const int32_t from = std::clamp(range.fromPage, lo, hi);
  const int32_t to = range.toPage == 0xFFFF ? hi : std::clamp(range.toPage, lo, hi);
  const int32_t step = from <= to ? 1 : -1;
  bool stopped = false;
  for (int32_t sheet = from;; sheet += step) {
    const bool goOn = !steps.prepareDC || steps.prepareDC(printer, sheet);
    const bool listed = pageList.empty() || std::find(pageList.begin(), pageList.end(), sheet) != pageList.end();
    if (listed && !goOn) {
      stopped = true;
      break;
    }
    if (listed) {
      // The page rectangle: the printer's dots in logical units.
      POINT corner[2] = {{0, 0}, {GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES)}};
      DPtoLP(printer, corner, 2);
      const RECT page{corner[0].x, corner[0].y, corner[1].x, corner[1].y};
      if (StartPage(printer) < 0) {
        AbortDoc(printer);
        return finish(CPWPrintResult::kFailed);
      }
      // The earlier call answered whether to go on and set the mapping for DPtoLP; this one
      // prepares the context again inside the started page.
      if (steps.prepareDC) steps.prepareDC(printer, sheet);
      if (steps.print) steps.print(printer, sheet, page);
      if (EndPage(printer) < 0) {
        AbortDoc(printer);
        return finish(CPWPrintResult::kFailed);
      }
    }
    if (sheet == to) break;
  }
  if (EndDoc(printer) <= 0) return finish(CPWPrintResult::kFailed);
  return finish(stopped ? CPWPrintResult::kStopped : CPWPrintResult::kPrinted);
}
