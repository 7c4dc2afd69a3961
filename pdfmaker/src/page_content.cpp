// Content targets, the operator state machine, the page content stream and resources.
#include "pdf_context.h"

void C_Pdf::pushContentTarget(ContentTarget* t) {
  targetStack.push_back(t);
  currentTarget = t;
}

void C_Pdf::popContentTarget() {
  if (!targetStack.empty()) targetStack.pop_back();
  currentTarget = targetStack.empty() ? nullptr : targetStack.back();
}

void C_Pdf::openContentState(ContentTarget& t) {
  if (!t.states.empty()) return;
  // Room for a few levels of q, so that a page's first saves do not move the states.
  t.states.reserve(4);
  t.savedText.reserve(4);
  t.states.emplace_back();
}

int32_t C_Pdf::enterOperatorState(int k) {
  if (!currentTarget || !currentState()) return 0;
  // Buffered text and queued matrices come before any operator that is not a text operator.
  if (k != 2)
    if (int32_t e = flushTextAndMatrices()) return e;
  for (;;) {
    switch (currentTarget->textState) {
      case 0:
        if (k == 2) {
          if (int32_t e = beginTextObject()) return e;
        } else if (k == 4) {
          currentTarget->textState = 2;
        } else if (k == 7) {
          if (int32_t e = putToken("BI", 'r')) return e;
          currentTarget->textState = 3;
        }
        return 0;
      case 1:
        if (k == 1 || k == 2) return 0;
        if (int32_t e = putToken("ET", 'r')) return e;
        currentTarget->textState = 0;
        break;
      case 2:
        if (k == 4 || k == 6) return 0;
        if (k == 5) {
          currentTarget->textState = 0;
          return 0;
        }
        return fail(kErrPathState, 4, 0, 1, UNICODE_STRING_SIMPLE("InsState"));
      case 3:
        if (k == 7) return 0;
        if (int32_t e = putToken("EI", 'r')) return e;
        currentTarget->textState = 0;
        break;
      default:
        currentTarget->textState = 0;
        return 0;
    }
  }
}

int32_t C_Pdf::saveGraphicsState() {
  if (!currentState()) return 0;
  const char* text;
  if (int32_t e = beginOperator(PL_OP_q, &text)) return e;
  if (int32_t e = writeOperatorToken(text)) return e;
  GraphicsState copy = *currentState();
  currentTarget->states.push_back(std::move(copy));
  const ResourceRecord::TextTracking& t = currentTarget->resources.text;
  currentTarget->savedText.push_back(
      ContentTarget::SavedText{t.started, t.known, t.Tc, t.Tw, t.Tz, t.TL, t.Ts, t.Tr, t.font, t.size});
  return 0;
}

int32_t C_Pdf::restoreGraphicsState() {
  // The base level stays: more restores than saves write nothing.
  if (!currentTarget || currentTarget->states.size() <= 1) return 0;
  const char* text;
  if (int32_t e = beginOperator(PL_OP_Q, &text)) return e;
  if (int32_t e = writeOperatorToken(text)) return e;
  currentTarget->states.pop_back();
  if (!currentTarget->savedText.empty()) {
    // Q restores the text state parameters and the font, not the text matrix.
    ResourceRecord::TextTracking& t = currentTarget->resources.text;
    const ContentTarget::SavedText& s = currentTarget->savedText.back();
    t.started = s.started;
    t.known = s.known;
    t.Tc = s.Tc, t.Tw = s.Tw, t.Tz = s.Tz, t.TL = s.TL, t.Ts = s.Ts, t.Tr = s.Tr;
    t.font = s.font, t.size = s.size;
    currentTarget->savedText.pop_back();
  }
  return 0;
}

void C_Pdf::beginPageContent() {
  page.contentNumber = newObjectNumber();
  current.column = 0;
  pending.push_back(PendingObject{page.contentNumber, std::string()});
}

int32_t C_Pdf::endPageContent() {
  if (currentTarget && currentState()) {
    const int32_t e = flushTextAndMatrices();
    // The runs belong to this page, whether they could be written or not.
    resetTextBatch();
    if (e) return e;
  }
  if (pending.empty() || pending.back().number != page.contentNumber) return 0;
  if (pending.back().body.empty()) return 0;
  if (currentTarget) {
    if (currentTarget->textState == 1) {
      if (int32_t e = putToken("ET", 'r')) return e;
    } else if (currentTarget->textState == 3) {
      if (int32_t e = putToken("EI", 'r')) return e;
    }
    currentTarget->textState = 0;
  }
  page.contents.push_back(ObjRef{page.contentNumber, 0});
  return 0;
}

int32_t C_Pdf::writeResourceDict(const ResourceRecord& r) {
  if (int32_t e = putToken("<<")) return e;
  if (r.procSet) {
    if (int32_t e = putRaw("/ProcSet [")) return e;
    static const char* const kNames[] = {"/PDF", "/Text", "/ImageB", "/ImageC", "/ImageI"};
    for (int i = 0; i < 5; ++i)
      if (r.procSet & (1 << i))
        if (int32_t e = putRaw(kNames[i])) return e;
    if (int32_t e = putRaw("]\n")) return e;
  }
  if (int32_t e = writeFontResources(r)) return e;  // [embed]
  if (!r.extGStates.empty()) {
    if (int32_t e = writeExtGStateObjects(r)) return e;
    if (int32_t e = putRaw("/ExtGState <<")) return e;
    for (size_t i = 0; i < r.extGStates.size(); ++i) {
      if (int32_t e = putName("GS" + std::to_string(i + 1))) return e;
      if (int32_t e = putRef(r.extGStates[i].ref)) return e;
    }
    if (int32_t e = putToken(">>", 'r')) return e;
  }
  // [colour]
  if (int32_t e = writeColourResources(r)) return e;
  // [/colour]
  // [xobject]
  if (!r.xobjects.empty()) {
    if (int32_t e = putRaw("/XObject <<")) return e;
    for (const auto& [name, ref] : r.xobjects) {
      if (int32_t e = putName(name)) return e;
      if (int32_t e = putRef(ref)) return e;
    }
    if (int32_t e = putToken(">>", 'r')) return e;
  }
  // [/xobject]
  // [text]
  // [/text]
  return putToken(">>", 'r');
}
