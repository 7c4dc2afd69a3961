/*
 * Keeps a stack of state words that note whether a stroke and a fill are switched on. SaveState
 * pushes an empty word and RestoreState drops it, so marks do not pass from one bracket to
 * another.
 */
#include "pageobjects/pw_canvas.h"

#include "pageobjects/pw_object.h"
#include "textpane/eb_formatter.h"

void CPWCanvas::SetStateBit(uint32_t bit, bool on) {
  if (m_states.empty()) return;  // outside a SaveState bracket: nothing to mark
  if (on)
    m_states.back() |= bit;
  else
    m_states.back() &= ~bit;
}

// Colour -1 clears the stroke mark.
void CPWCanvas::SetPen(int, float, int32_t color, uint32_t) { SetStateBit(kStroke, color != -1); }

double CPWCanvas::DrawnPenWidth(float width) {
  return IsUsableLineWidth(width) ? width : UsableLineWidthTwips(DefaultCustomLineWidth());
}

void CPWCanvas::SetBrush(int32_t color) { SetStateBit(kFill, color != -1); }

void CPWCanvas::DrawTextRecorded(EbFormatter& formatter, const RECT& rect, EbDrawPlan& record) {
  record = EbDrawPlan{};
  DrawText(formatter, rect);
}

void CPWCanvas::SaveState() { m_states.push_back(0); }

void CPWCanvas::RestoreState() {
  if (!m_states.empty()) m_states.pop_back();
}
