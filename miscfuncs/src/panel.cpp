// The progress and abort panel.
#include "miscfuncs/panel.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "miscfuncs/convinfo.h"
#include "miscfuncs/messages.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"

namespace miscfuncs {
namespace {

// Bits of Panel::flags. kTiming means that a run has begun, kCheckPending that the message queue
// was already asked since the last pump, and kPaused makes LwCheckAbortPanel return 1 at once.
enum : uint32_t {
  kTiming = 0x0001, kSysModal = 0x0002, kAbortWanted = 0x0004, kCheckPending = 0x1000, kPaused = 0x2000,
  kSavedPos = 0x4000, kAborted = 0x8000
};

// State of the one panel, alive from LwMakeAbortDlgBox to LwEndAbortDlgBox. It can exist without
// being visible: window stays false while the delay runs, after a stop and after an abort.
struct Panel {
  bool window = false;
  uint32_t delayStart = 0;
  uint32_t delay = 0;
  uint32_t flags = 0;
  bool recreate = false;
  std::optional<std::string> title, status, document, freeSpace;
  int32_t docTotal = 0, docCounter = 0;
  int32_t threshold = 0;
  int32_t total = 0, lastPos = 0, startPos = 0;
  uint32_t startTick = 0;
  int bar = -1;  // shown percentage word, -1 hidden
  uint32_t lastPump = 0;
  int32_t partIndex = 0, partCountMinus1 = 0;
  bool waitMode = false;
};

std::unique_ptr<Panel> g_panel;
PanelHost g_panelHost;

std::string counterText(const Panel& p) {
  // A total of 0 gives no counter, a negative one only the current number, and a positive one
  // both, as in "3 / 12".
  if (p.docTotal == 0) return {};
  char b[40];
  if (p.docTotal < 0) std::snprintf(b, sizeof b, "%u", static_cast<unsigned>(p.docCounter));
  else std::snprintf(b, sizeof b, "%u / %u", static_cast<unsigned>(p.docCounter), static_cast<unsigned>(p.docTotal));
  return b;
}

// Sends the host a complete view each time, so any change to the panel only needs a call here.
// Without a panel or a show callback it does nothing.
void redraw() {
  if (!g_panel || !g_panelHost.show) return;
  const Panel& p = *g_panel;
  PanelView v;
  v.shown = p.window;
  v.systemModal = p.flags & kSysModal;
  v.abortButton = p.flags & kAbortWanted;
  v.waitAnimation = p.waitMode;
  v.title = p.title.value_or("");
  v.status = p.status.value_or("");
  v.document = p.document.value_or("");
  v.counter = counterText(p);
  v.freeSpace = p.freeSpace.value_or("");
  v.bar = p.window ? p.bar : -1;
  g_panelHost.show(v);
}

void statusLine() {
  Panel& p = *g_panel;
  if (!p.status) return;
  std::string s = *p.status;
  if (p.docTotal != 0 && p.docCounter != 0) s += "  " + counterText(p);
  LwSetStatusMessage(s.c_str(), 0);
}

// The bar's rule: past the end hides it; in wait mode only that counts.
void sendBar(int value) {
  Panel& p = *g_panel;
  if (value > 10000) p.bar = -1;
  else if (!p.waitMode && !(p.bar >= 0 && value < 10000 && value == p.bar)) p.bar = value;
}

void createWindow() {
  Panel& p = *g_panel;
  p.window = true;
  p.recreate = false;
  p.bar = -1;  // 0xFFFF hides it until the first position
  redraw();
}

// Hundredths of a percent, whole percents only; 10001 past the end.
int percentOf(const Panel& p, int32_t position, int32_t total) {
  if (total == 0) return 0;
  int64_t cur = position, tot = total;
  if (p.partCountMinus1 > 0) {
    // Spreads the position over all parts. With index 1 of 4 parts, total 200 and position 50,
    // this is 250 of 800, which gives 3125 and, rounded down below, 3100.
    cur = static_cast<int64_t>(total) * p.partIndex + position;
    tot = static_cast<int64_t>(total) * (p.partCountMinus1 + 1);
  }
  if (cur > tot) return 10001;
  if (tot >= 65536 && cur > 65536) cur /= 1000, tot /= 1000;
  if (tot <= 0) return 0;
  int v = static_cast<int>(cur * 10000 / tot);  // 64-bit: large totals cannot overflow
  return v / 100 * 100;
}

}  // namespace

void setPanelHost(PanelHost host) { g_panelHost = std::move(host); }

// Only records the abort and hides the panel. The running job learns of it from the 0 that
// LwCheckAbortPanel returns.
void pressPanelAbort() {
  if (!g_panel || !g_panel->window) return;
  g_panel->flags |= kAborted;
  g_panel->window = false;  // closing the panel
  redraw();
}

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

void LwMakeAbortDlgBox(const char* title, const char* status, int32_t documentTotal, int32_t systemModal,
                       int32_t abortButton, int32_t delayMs, int32_t thresholdPercent) {
  // One panel at a time: a second call leaves the first untouched.
  if (!LwGetAppWnd() || g_panel) return;
  g_panel = std::make_unique<Panel>();
  Panel& p = *g_panel;
  if (title) p.title = title;
  if (status) p.status = status;
  p.docTotal = documentTotal;
  if (systemModal) p.flags |= kSysModal;
  if (abortButton) p.flags |= kAbortWanted;
  p.threshold = thresholdPercent;
  p.delayStart = tickCount();
  p.lastPump = p.delayStart;
  // Negative delays become 0, and only the low 16 bits count, so 70000 turns into 4464. Values
  // from 1 to 999 are raised to 1000, while 0 shows the panel at once.
  uint32_t d = static_cast<uint32_t>(delayMs < 0 ? 0 : delayMs) & 0xFFFF;
  p.delay = d > 0 && d < 1000 ? 1000 : d;
  if (p.delay == 0) createWindow();
  statusLine();
}

// Returns 0 after an abort, otherwise 1, also when there is no panel. The flag is read and the
// hidden view sent before the panel is destroyed, since redraw needs it.
int32_t LwEndAbortDlgBox(void) {
  if (!g_panel) return 1;
  bool aborted = g_panel->flags & kAborted;
  g_panel->window = false;
  redraw();
  g_panel.reset();
  LwSetStatusMessage(nullptr, 0);
  return aborted ? 0 : 1;
}

int32_t LwCheckAbortPanel(int32_t position, int32_t total) {
  uint32_t now = tickCount();
  if (!g_panel) return 1;
  Panel& p = *g_panel;
  if (p.flags & kPaused) return 1;
  if (position < 0) position = 0;
  auto startTiming = [&] {
    p.flags |= kTiming;
    p.startTick = now;
    p.startPos = position;
  };
  if (!(p.flags & kTiming)) {
    startTiming();
    // A run that begins at position 0 shows no progress on its first check, whatever total was
    // passed.
    if (position == 0) total = 0;
  } else if (position == 0 && total != 0 && p.total != 0 && p.lastPos != 0) {
    startTiming();
  }
  p.total = total;
  int percent = percentOf(p, position, total);
  // The first comparison covers a tick count that has wrapped round. Until a window is created,
  // delay stays set and this is tested again on every check.
  if (p.delay && total != 1 && (now < p.delayStart || now - p.delayStart >= p.delay)) {
    // Work already past the threshold gets no panel: with 50, one opens at 30 percent but not at
    // 60. recreate overrides this after a restart.
    if (p.recreate || percent > 10000 || percent / 100 < p.threshold) {
      createWindow();
      p.delay = 0;
    }
  }
  if (!(p.flags & kAborted) && p.window) {
    if (position != p.lastPos || p.bar < 0) sendBar(percent);
    p.lastPos = position;
    redraw();
  }
  uint32_t dt = now - p.lastPump;
  bool active = g_panelHost.active ? g_panelHost.active() : false;
  // An inactive application pumps on every check. An active one does not within the first second,
  // asks once for waiting messages in the second one, and pumps regardless from two seconds on.
  bool pump = now < p.lastPump || dt >= 2000 || !active;
  if (active && dt < 1000) pump = false;
  if (active && dt >= 1000 && dt < 2000) {
    if (p.flags & kCheckPending) {
      pump = false;
    } else {
      p.flags |= kCheckPending;
      pump = g_panelHost.messageWaiting && g_panelHost.messageWaiting();
    }
  }
  if (pump) {
    if (g_panelHost.pump && p.window) g_panelHost.pump();
    // The pump can run code that ends the panel, which would leave p dangling.
    if (!g_panel) return 1;  // ended while messages were delivered
    p.lastPump = now;
    p.flags &= ~kCheckPending;
  }
  // Tested after the pump, so an abort pressed during it takes effect in this same call.
  if (p.flags & kAborted) {
    if (LwConvInfo* c = LwGetConvInfo()) c->state = LW_STATE_ABORTED;
    return 0;
  }
  return 1;
}

void LwSetDocumentName(const char* name, int32_t keepCounter) {
  if (!g_panel) return;
  if (name) g_panel->document = name;
  else g_panel->document.reset();
  // Zero means that a new document has started; a nonzero value only renames the current one.
  if (keepCounter == 0) ++g_panel->docCounter;
  redraw();
  statusLine();
}

void LwSetTotalDoc(int32_t total) {
  if (!g_panel) return;
  g_panel->docTotal = total;
  redraw();
}

void LwSetDiskFree(const char* text) {
  if (!g_panel) return;
  if (text) g_panel->freeSpace = text;
  else g_panel->freeSpace.reset();
  redraw();
}

void LwSetPathCount(int32_t index, int32_t count) {
  if (!g_panel) return;
  g_panel->partIndex = index;
  // Stored less one, so that counts of 0 and 1 both make percentOf skip the scaling.
  g_panel->partCountMinus1 = count > 0 ? count - 1 : 0;
}

void LwPauseAbortPanel(void) {
  if (g_panel) g_panel->flags |= kPaused;
}
void LwRestartAbortPanel(void) {
  if (g_panel) g_panel->flags &= ~kPaused;
}

void LwStopAbortPanel(void) {
  if (!g_panel) return;
  g_panel->flags |= kPaused | kSavedPos;
  g_panel->window = false;
  redraw();
}

void LwStartAbortPanel(void) {
  if (!g_panel) return;
  // Clears an earlier abort too. The delay of 1 is measured from the old delayStart, so it has
  // normally passed by the next check.
  g_panel->flags &= ~(kPaused | kAborted);
  g_panel->delay = 1;  // the next check brings the panel back where it was
  g_panel->recreate = true;
}

void LwWaitAbortDlg(int32_t mode) {
  if (!g_panel) return;
  g_panel->waitMode = mode >= 0;
  // The bar is hidden here and sendBar keeps it so until a negative mode ends the waiting.
  if (g_panel->waitMode) g_panel->bar = -1;
  redraw();
}

int32_t LwIsSysModal(void) { return g_panel && (g_panel->flags & kSysModal) ? 1 : 0; }

}  // extern "C"
