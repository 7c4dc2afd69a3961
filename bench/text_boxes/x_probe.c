// Times the page view of the text-box grid of make_project.py on an X display, as a person sees it:
// the first paint (the white of the page's top margin where the grey was), a click on a box at once
// after it, then (the screen settled) a click on a box until its selection shows, a drag of a box
// until the box shows at its new place, an arrow key moving a selected box, a wheel step and a zoom
// step (Control and the wheel) until the page has moved, and select all, Delete, undo and redo
// until the page shows them, with the process's resident memory before select all and after undo. Events go through XTest; "shows" is the first read of the screen
// (every 2 ms) that differs around the place. Prints one line:
//   first=SECONDS early=... click=... drag=... key=... wheel=... zoom=... all=... delete=... undo=... redo=...
//   mem_before=MB mem_after=MB cpu_edit=SECONDS (the CPU the window spends from select all until it is idle after the undo)
//   cpu_all=... cpu_delete=... cpu_undo=... (that CPU by step, each until idle)
//   idle_open=SECONDS (from the start until neither the screen nor the CPU changes, the click at
//   the first paint included) idle_undo=SECONDS (the same from the undo's key)
//   zoom_done=... all_done=... undo_done=... redo_done=... (each step until the view's part's last
//   change before a second without one: the picture whole) busy=SECONDS (the pointer moved over
//   the paper once the undo's first change shows, the page still painting, until the status bar's
//   pointer position changes)
//   (-1 for a step that never showed) missing=WHAT,... (the parts of the window it could not find,
//   also said on the standard error; "none")
// The parts are found on the screen, in the window of PID (its _NET_WM_PID): the page as the white
// whose top left corner meets the page view's grey (RGB 171) and the view as that grey around it,
// the thumbnails pane as the longest run of its grey (RGB 128) along a row with that grey down its
// left edge, its scroll bar's thumb as the run of one colour right of it, and the status bar's
// pointer position as what changes below the view when the pointer moves over the paper; so
// whatever the tool bars, the scale or the window's size. The click at the first paint waits
// while the window's start picture is up (a press then only takes it away).
//   x_probe START_EPOCH_SECONDS [PID [MODE PROJECT]]
// MODE "pages" (the 1,000-page project) and "band" (a band-select, copy and paste on the page)
// take the steps told at many_pages and band_paste below and print a line of their own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static Display* dpy;
static Window root;
static int screen_w, screen_h;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static void pause_ms(int ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

// Reads of the screen through shared memory where the server offers it (a read of the whole
// screen every few milliseconds then costs the server a copy, not a socket's worth of it).
static XShmSegmentInfo shm_info;
static XImage* shm_image;
static int shm_ready;

static void shm_open_once(void) {
  if (shm_ready) return;
  shm_ready = -1;
  if (!XShmQueryExtension(dpy)) return;
  const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  shm_image = XShmCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), (unsigned)depth, ZPixmap, NULL, &shm_info,
                              (unsigned)screen_w, (unsigned)screen_h);
  if (!shm_image || shm_image->bits_per_pixel != 32) return;
  shm_info.shmid = shmget(IPC_PRIVATE, (size_t)shm_image->bytes_per_line * (size_t)screen_h, IPC_CREAT | 0600);
  if (shm_info.shmid < 0) return;
  shm_info.shmaddr = shm_image->data = shmat(shm_info.shmid, NULL, 0);
  shm_info.readOnly = False;
  const int attached = shm_info.shmaddr != (char*)-1 && XShmAttach(dpy, &shm_info);
  XSync(dpy, False);
  // Marked for removal at once: it goes when the probe ends, however it ends.
  shmctl(shm_info.shmid, IPC_RMID, NULL);
  if (attached) shm_ready = 1;
}

// The pixels of a screen rectangle, 0x00RRGGBB (black outside the screen), or NULL.
static unsigned* grab(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return NULL;
  unsigned* px = calloc((size_t)w * (size_t)h, sizeof(unsigned));
  if (!px) return NULL;
  const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  const int x1 = x + w > screen_w ? screen_w : x + w, y1 = y + h > screen_h ? screen_h : y + h;
  if (x1 <= x0 || y1 <= y0) return px;
  const int cw = x1 - x0, ch = y1 - y0;
  shm_open_once();
  XImage* im = NULL;
  if (shm_ready > 0) {
    // The segment's image narrowed to the rectangle (the server packs its rows at that width).
    shm_image->width = cw;
    shm_image->height = ch;
    shm_image->bytes_per_line = cw * 4;
    if (XShmGetImage(dpy, root, shm_image, x0, y0, AllPlanes)) im = shm_image;
  }
  if (!im) im = XGetImage(dpy, root, x0, y0, (unsigned)cw, (unsigned)ch, AllPlanes, ZPixmap);
  if (!im) {
    free(px);
    return NULL;
  }
  for (int j = 0; j < ch; ++j) {
    unsigned* out = px + (size_t)(y0 - y + j) * (size_t)w + (x0 - x);
    if (im->bits_per_pixel == 32 && im->byte_order == LSBFirst) {
      const unsigned* in = (const unsigned*)(im->data + (size_t)j * (size_t)im->bytes_per_line);
      for (int i = 0; i < cw; ++i) out[i] = in[i] & 0xFFFFFF;
    } else {
      for (int i = 0; i < cw; ++i) out[i] = (unsigned)XGetPixel(im, i, j) & 0xFFFFFF;
    }
  }
  if (im != shm_image) XDestroyImage(im);
  return px;
}

static int same(const unsigned* a, const unsigned* b, int n) { return memcmp(a, b, sizeof(unsigned) * (size_t)n) == 0; }

// Seconds from now until the rectangle differs from `before` (-1 after `limit` seconds).
static double until_changed(const unsigned* before, int x, int y, int w, int h, double start, double limit) {
  while (now() - start < limit) {
    unsigned* px = grab(x, y, w, h);
    const int changed = px && !same(px, before, w * h);
    free(px);
    if (changed) return now() - start;
    pause_ms(2);
  }
  return -1;
}

// Waits until the rectangle stays the same for `quiet` seconds (at most `limit`).
static void settle(int x, int y, int w, int h, double quiet, double limit) {
  const double start = now();
  unsigned* last = grab(x, y, w, h);
  double since = now();
  while (now() - start < limit) {
    pause_ms(50);
    unsigned* px = grab(x, y, w, h);
    if (!px || !last || !same(px, last, w * h)) since = now();
    free(last);
    last = px;
    if (now() - since >= quiet) break;
  }
  free(last);
}

static void move_to(int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, 0);
  XSync(dpy, False);
}

static void button(unsigned b, int down) {
  XTestFakeButtonEvent(dpy, b, down, 0);
  XSync(dpy, False);
}

static void key(KeySym k) {
  const KeyCode c = XKeysymToKeycode(dpy, k);
  XTestFakeKeyEvent(dpy, c, True, 0);
  XTestFakeKeyEvent(dpy, c, False, 0);
  XSync(dpy, False);
}

static int white(unsigned p) { return p == 0xFFFFFF; }

// A key with Control held.
static void ctrl_key(KeySym k) {
  const KeyCode c = XKeysymToKeycode(dpy, XK_Control_L);
  XTestFakeKeyEvent(dpy, c, True, 0);
  key(k);
  XTestFakeKeyEvent(dpy, c, False, 0);
  XSync(dpy, False);
}

// A memory line of the process's status ("VmRSS" resident, "VmHWM" peak) in MB (-1 when it cannot
// be read).
static double status_mb(int pid, const char* key) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/status", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  const size_t n = strlen(key);
  double kb = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, key, n) == 0 && line[n] == ':') {
      kb = strtod(line + n + 1, NULL);
      break;
    }
  fclose(f);
  return kb < 0 ? -1 : kb / 1024;
}

static double resident_mb(int pid) { return status_mb(pid, "VmRSS"); }

// The process's CPU seconds so far, user and system (-1 when they cannot be read).
static double cpu_seconds(int pid) {
  char path[64], line[1024];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  const int got = fgets(line, sizeof line, f) != NULL;
  fclose(f);
  const char* p = got ? strrchr(line, ')') : NULL;
  unsigned long long user = 0, sys = 0;
  // After the name: state and ten fields, then utime and stime in clock ticks.
  if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &sys) != 2) return -1;
  return (double)(user + sys) / (double)sysconf(_SC_CLK_TCK);
}

// Waits until the process spends under 2 % of a core for a second (at most `limit` seconds).
static void until_idle(int pid, double limit) {
  const double start = now();
  double last = cpu_seconds(pid), since = now();
  while (last >= 0 && now() - start < limit) {
    pause_ms(250);
    const double c = cpu_seconds(pid);
    if (c - last > 0.005) since = now();
    last = c;
    if (now() - since >= 1.0) break;
  }
}

// Whether a rectangle differs between two grabs of the whole screen.
static int box_differs(const unsigned* a, const unsigned* b, int sw, const int* box) {
  for (int y = box[1]; y < box[1] + box[3]; ++y)
    if (!same(a + (size_t)y * sw + box[0], b + (size_t)y * sw + box[0], box[2])) return 1;
  return 0;
}

// Waits until neither the screen nor the process's work has changed for `quiet` seconds, at most
// `limit`; the time of the last change seen. Work is a sample (every 50 ms and the screen's read)
// in which the window took more than 30 % of a core: a caret's blink or a timer's tick of a few
// milliseconds is not. With a rectangle (x, y, w, h), `box_last` is the time its pixels last
// changed meanwhile (-1: not at all).
static double last_activity_in(int pid, double quiet, double limit, const int* box, double* box_last) {
  const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
  const double start = now();
  unsigned* last = grab(0, 0, sw, sh);
  double at = now(), cpu = cpu_seconds(pid), since = at;
  if (box_last) *box_last = -1;
  while (now() - start < limit && now() - since < quiet) {
    pause_ms(50);
    unsigned* px = grab(0, 0, sw, sh);
    const double t = now(), c = cpu_seconds(pid);
    if (!px || !last || !same(px, last, sw * sh) || c - cpu > 0.3 * (t - at)) since = t;
    if (box && box_last && px && last && box_differs(px, last, sw, box)) *box_last = t;
    free(last);
    last = px;
    at = t, cpu = c;
  }
  free(last);
  return since;
}
static double last_activity(int pid, double quiet, double limit) { return last_activity_in(pid, quiet, limit, NULL, NULL); }

static double last_change(int x, int y, int w, int h, double start, double quiet, double limit);

// The bounding box of the pixels that differ between two grabs of the screen's rows y0 to the
// bottom; 0 when none differs.
static int differing_box(const unsigned* a, const unsigned* b, int sw, int sh, int y0, int* box) {
  int l = sw, t = sh, r = -1, btm = -1;
  for (int y = y0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      if (a[y * sw + x] != b[y * sw + x]) {
        if (x < l) l = x;
        if (x > r) r = x;
        if (y < t) t = y;
        if (y > btm) btm = y;
      }
  if (r < 0) return 0;
  box[0] = l, box[1] = t, box[2] = r - l + 1, box[3] = btm - t + 1;
  return 1;
}

// Seconds from `act` until the rectangle changes, and in `whole` (unless null) until its last
// change, once it has then stayed the same for a second (the picture whole).
typedef void (*action)(void);
static double timed_whole(action act, int x, int y, int w, int h, double* whole) {
  unsigned* before = grab(x, y, w, h);
  const double t = now();
  act();
  const double d = until_changed(before, x, y, w, h, t, 120);
  free(before);
  if (whole) *whole = d < 0 ? -1 : last_change(x, y, w, h, t, 1.0, 120);
  return d;
}
static double timed(action act, int x, int y, int w, int h) { return timed_whole(act, x, y, w, h, NULL); }
static void select_all(void) { ctrl_key(XK_a); }
static void delete_key(void) { key(XK_Delete); }
static void undo_key(void) { ctrl_key(XK_z); }
static void redo_key(void) { ctrl_key(XK_y); }
static void right_key(void) { key(XK_Right); }
static void zoom_in(void) {
  const KeyCode c = XKeysymToKeycode(dpy, XK_Control_L);
  XTestFakeKeyEvent(dpy, c, True, 0);
  button(4, True);
  button(4, False);
  XTestFakeKeyEvent(dpy, c, False, 0);
  XSync(dpy, False);
}

// ---- Modes of their own (third argument): "pages", the 1,000-page project of make_project.py
// --per-page 200, and "band", a band-select, copy and paste on the 200,000-box page. Each prints
// one line of its own figures after the first paint, found as above.

// Seconds from `start` until the rectangle last changed, once it has then stayed the same for
// `quiet` seconds (-1 when it still changes after `limit` seconds).
static double last_change(int x, int y, int w, int h, double start, double quiet, double limit) {
  unsigned* last = grab(x, y, w, h);
  double changed = now() - start, since = now();
  while (now() - start < limit) {
    pause_ms(10);
    unsigned* px = grab(x, y, w, h);
    if (!px || !last || !same(px, last, w * h)) {
      since = now();
      changed = since - start;
    }
    free(last);
    last = px;
    if (now() - since >= quiet) {
      free(last);
      return changed;
    }
  }
  free(last);
  return -1;
}

// Seconds from `start` until the process began a second under 2 % of a core (-1 after `limit`):
// the CPU over the whole second, in the kernel's ticks of 10 ms, so that the window's tick or so
// a second at rest (a timer) does not hold the second open as a tick in any tenth of it would.
static double idle_since(int pid, double start, double limit) {
  enum { kSamples = 16 };  // a second and a half of samples a tenth apart
  double at[kSamples], cpu[kSamples];
  int n = 0;
  while (now() - start < limit) {
    const double t = now(), c = cpu_seconds(pid);
    if (c < 0) return -1;
    at[n % kSamples] = t;
    cpu[n % kSamples] = c;
    ++n;
    // The latest sample a second or more before this one opens the second that ends here.
    for (int back = 1; back < kSamples && back < n; ++back) {
      const int i = (n - 1 - back) % kSamples;
      if (t - at[i] < 1.0) continue;
      // Ticks taken apart in doubles: two ticks of 10 ms are 2 %, never under it.
      if (c - cpu[i] < 0.02 - 1e-9) return at[i] - start;
      break;
    }
    pause_ms(100);
  }
  return -1;
}

// The process's peak resident memory in MB.
static double peak_mb(int pid) { return status_mb(pid, "VmHWM"); }

// Answers of one kind of step; one that never showed counts as 999 s.
#define MAX_TIMES 64
struct times {
  double v[MAX_TIMES];
  int n;
};
static void add_time(struct times* t, double d) {
  if (t->n < MAX_TIMES) t->v[t->n++] = d < 0 ? 999 : d;
}
static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}
// The 95th percentile (nearest rank), -1 for none.
static double percentile95(const struct times* t) {
  if (!t->n) return -1;
  double s[MAX_TIMES];
  memcpy(s, t->v, sizeof(double) * (size_t)t->n);
  qsort(s, (size_t)t->n, sizeof(double), by_value);
  return s[(95 * t->n + 99) / 100 - 1];
}
static double worst_time(const struct times* t) {
  double w = -1;
  for (int i = 0; i < t->n; ++i)
    if (t->v[i] > w) w = t->v[i];
  return w;
}

// A rectangle of the screen.
struct rect {
  int x, y, w, h;
};

// What the probe could not find of the window, for its line ("none" when it found everything).
static char missing[256];
static void not_found(const char* what) {
  for (const char* at = missing; (at = strstr(at, what)) != NULL; at += strlen(what))
    if ((at == missing || at[-1] == ',') && (at[strlen(what)] == ',' || !at[strlen(what)])) return;
  if (missing[0]) strncat(missing, ",", sizeof missing - strlen(missing) - 1);
  strncat(missing, what, sizeof missing - strlen(missing) - 1);
  fprintf(stderr, "x_probe: could not find %s\n", what);
}

// A window gone between the listing of the screen's windows and a question about it: not an end.
static int ignore_error(Display* d, XErrorEvent* e) {
  (void)d, (void)e;
  return 0;
}

// The window of the process `pid` (its _NET_WM_PID) on the screen, the largest it has in sight,
// clipped to the screen; 0 while it has none. With `others`, the count of its other windows in
// sight of 32 x 32 pixels or more (the start's picture, which a press while it shows takes away).
static int find_windows(int pid, struct rect* out, int* others) {
  Window parent, back, *children = NULL;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &back, &parent, &children, &n)) return 0;
  const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  long best = 0;
  int shown = 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || a.class != InputOutput) continue;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = NULL;
    long owner = -1;
    if (XGetWindowProperty(dpy, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1 && format == 32)
      owner = *(long*)data;
    if (data) XFree(data);
    if (pid > 0 && owner != pid) continue;
    const int x0 = a.x < 0 ? 0 : a.x, y0 = a.y < 0 ? 0 : a.y;
    const int x1 = a.x + a.width > screen_w ? screen_w : a.x + a.width;
    const int y1 = a.y + a.height > screen_h ? screen_h : a.y + a.height;
    const long area = (long)(x1 - x0) * (y1 - y0);
    if (a.width >= 32 && a.height >= 32) ++shown;
    if (x1 > x0 && y1 > y0 && area > best) {
      best = area;
      *out = (struct rect){x0, y0, x1 - x0, y1 - y0};
    }
  }
  if (children) XFree(children);
  if (others) *others = best > 0 ? shown - 1 : shown;
  return best > 0;
}
static int find_window(int pid, struct rect* out) { return find_windows(pid, out, NULL); }

// Waits while the process shows a window besides its own (at most `limit` seconds).
static void until_alone(int pid, double limit) {
  const double start = now();
  struct rect r;
  int others = 0;
  while (now() - start < limit && find_windows(pid, &r, &others) && others > 0) pause_ms(5);
}

// The page view's grey around the page, and the thumbnails pane's grey behind its pictures.
#define BACKDROP 0xABABABu
#define PANE_GREY 0x808080u

// The page on the screen: its left, right and top edges and twips to pixels; the window, the page
// view (its grey and the page) and the thumbnails pane (w 0 until found).
struct page_view {
  int left, right, top, sw, sh;
  double k;
  struct rect win, view, pane;
};
static int twips_x(const struct page_view* g, int t) { return (int)(g->left + t * g->k + 0.5); }
static int twips_y(const struct page_view* g, int t) { return (int)(g->top + t * g->k + 0.5); }
static int view_bottom(const struct page_view* g) { return g->view.y + g->view.h; }

// The page in a read of the whole screen, within the window: the white whose top left corner
// meets the page view's grey above and left, as wide as a page (100 pixels or more, grey right of
// it) and white down its top margin (600 twips). Sets the page's edges and the view around it.
static int find_page_at(const unsigned* px, int sw, const struct rect* win, struct page_view* g, int y);
static int find_page(const unsigned* px, int sw, const struct rect* win, struct page_view* g) {
  for (int y = win->y + 1; y < win->y + win->h - 1; ++y)
    if (find_page_at(px, sw, win, g, y)) return 1;
  return 0;
}

// The same on the row `y` alone: the page's top edge there.
static int find_page_at(const unsigned* px, int sw, const struct rect* win, struct page_view* g, int y) {
  const int x0 = win->x + 1, x1 = win->x + win->w - 1, y1 = win->y + win->h - 1;
  {
    const unsigned *row = px + (size_t)y * sw, *up = row - sw;
    for (int x = x0; x < x1; ++x) {
      if (!white(row[x]) || row[x - 1] != BACKDROP || up[x] != BACKDROP || up[x - 1] != BACKDROP) continue;
      int r = x;
      while (r + 1 < x1 && white(row[r + 1])) ++r;
      int ok = r - x + 1 >= 100 && row[r + 1] == BACKDROP && up[r] == BACKDROP;
      const double k = (r - x + 1) / 11906.0;
      int m = (int)(600 * k) - 2;
      m = m > 10 ? 10 : m < 2 ? 2 : m;
      ok = ok && y + m < y1;
      for (int j = 1; ok && j <= m; ++j)
        for (int i = x; ok && i <= r; ++i) ok = white(px[(size_t)(y + j) * sw + i]);
      if (!ok) {
        x = r;
        continue;
      }
      g->left = x, g->right = r, g->top = y, g->k = k, g->win = *win;
      // The view: its grey from the page's corner up, left, right and (beside the page) down.
      int vl = x - 1, vr = r + 1, vt = y - 1, vb = y;
      while (vl - 1 >= win->x && row[vl - 1] == BACKDROP) --vl;
      while (vr + 1 < win->x + win->w && row[vr + 1] == BACKDROP) ++vr;
      while (vt - 1 >= win->y && px[(size_t)(vt - 1) * sw + x - 1] == BACKDROP) --vt;
      while (vb + 1 < win->y + win->h && px[(size_t)(vb + 1) * sw + x - 1] == BACKDROP) ++vb;
      g->view = (struct rect){vl, vt, vr - vl + 1, vb - vt + 1};
      return 1;
    }
  }
  return 0;
}

// Whether the window may show the page now: along every fourth of its rows, the view's grey with
// white right of it (the page's left edge), read in place in the shared memory (1 without it): a
// read cheap enough to take every few milliseconds beside the window's start.
static int page_maybe(const struct rect* win) {
  shm_open_once();
  if (shm_ready <= 0) return 1;
  shm_image->width = win->w;
  shm_image->height = win->h;
  shm_image->bytes_per_line = win->w * 4;
  if (!XShmGetImage(dpy, root, shm_image, win->x, win->y, AllPlanes)) return 1;
  for (int y = 1; y < win->h; y += 4) {
    const unsigned* row = (const unsigned*)(shm_image->data + (size_t)y * (size_t)shm_image->bytes_per_line);
    for (int x = 1; x < win->w; ++x)
      if ((row[x] & 0xFFFFFF) == 0xFFFFFF && (row[x - 1] & 0xFFFFFF) == BACKDROP) return 1;
  }
  return 0;
}

// The thumbnails pane in a read of the whole screen, within the window: of the longest runs of
// the pane's grey along each row (a gap between pictures or their margin, which spans the pane),
// the one that with the grey's run down its left edge spans the most (a line of that grey in a
// bar does not).
static int find_pane(const unsigned* px, int sw, struct page_view* g) {
  const struct rect* w = &g->win;
  long best = 0;
  for (int y = w->y; y < w->y + w->h; ++y) {
    const unsigned* row = px + (size_t)y * sw;
    int len = 0, a = 0;
    for (int x = w->x; x < w->x + w->w; ++x) {
      if (row[x] != PANE_GREY) continue;
      int e = x;
      while (e + 1 < w->x + w->w && row[e + 1] == PANE_GREY) ++e;
      if (e - x + 1 > len) len = e - x + 1, a = x;
      x = e;
    }
    if (len < 40) continue;
    int t = y, btm = y;
    while (t - 1 >= w->y && px[(size_t)(t - 1) * sw + a + 1] == PANE_GREY) --t;
    while (btm + 1 < w->y + w->h && px[(size_t)(btm + 1) * sw + a + 1] == PANE_GREY) ++btm;
    if (btm - t < 100 || (long)len * (btm - t + 1) <= best) continue;
    best = (long)len * (btm - t + 1);
    g->pane = (struct rect){a, t, len, btm - t + 1};
  }
  return best > 0;
}

// The page found again where the screen shows it now (the window may still lay itself out after
// its first paint, and a zoom moves the page); 0 when it is not in sight.
static int find_page_again(struct page_view* g, int pid) {
  struct rect win;
  if (!find_window(pid, &win)) return 0;
  unsigned* px = grab(0, 0, g->sw, g->sh);
  struct page_view h = *g;
  const int found = px && find_page(px, g->sw, &win, &h);
  free(px);
  if (!found) return 0;
  if (getenv("X_PROBE_TRACE") && (h.left != g->left || h.top != g->top || h.right != g->right))
    fprintf(stderr, "page moved: %d-%d from %d\n", h.left, h.right, h.top);
  *g = h;
  return 1;
}

// The pane found once the screen shows it (at most `limit` seconds).
static int wait_for_pane(struct page_view* g, double limit) {
  const double start = now();
  while (now() - start < limit) {
    unsigned* px = grab(0, 0, g->sw, g->sh);
    const int found = px && find_pane(px, g->sw, g);
    free(px);
    if (found) return 1;
    pause_ms(100);
  }
  return 0;
}

// The page view shows a page from its top: the page's top edge at its place.
static int page_at_top(const struct page_view* g) {
  unsigned* px = grab(g->left + 3, g->top - 2, 1, 5);
  const int at = px && !white(px[0]) && white(px[4]);
  free(px);
  return at;
}

// The thumbnails in sight in the pane (40 rows of them or more) but the marked one (the current
// page, framed): the white pictures along the column of their left edge; the centres of their
// parts in sight, and the pictures' left and right edges (0 when none was found).
static int find_thumbnails(const struct page_view* g, int* cx, int* cy, int max, int* tl, int* tr) {
  const struct rect* p = &g->pane;
  *tl = *tr = 0;
  if (p->w < 40) return 0;
  unsigned* all = grab(p->x, p->y, p->w, p->h);
  if (!all) return 0;
  // The pictures' left and right edges: the first row across a white run of a quarter of the pane.
  int l = 0, r = -1;
  for (int y = 0; y < p->h && r - l < p->w / 4; ++y) {
    const unsigned* row = all + (size_t)y * p->w;
    for (int x = 0; x < p->w; ++x) {
      if (!white(row[x])) continue;
      int e = x;
      while (e + 1 < p->w && white(row[e + 1])) ++e;
      if (e - x >= p->w / 4 && e - x >= 20) {
        l = x, r = e;
        break;
      }
      x = e;
    }
  }
  int n = 0;
  if (r - l >= 20 && l >= 3) {
    *tl = p->x + l;
    *tr = p->x + r;
    for (int y = 0; y < p->h && n < max;) {
      if (!white(all[(size_t)y * p->w + l + 2])) {
        ++y;
        continue;
      }
      int b = y;
      while (b < p->h && white(all[(size_t)b * p->w + l + 2])) ++b;
      const unsigned beside = all[(size_t)((y + b) / 2) * p->w + l - 2];
      if (b - y >= 40 && (beside == PANE_GREY || white(beside))) {
        cx[n] = p->x + (l + r) / 2;
        cy[n] = p->y + (y + b) / 2;
        ++n;
      }
      y = b;
    }
  }
  free(all);
  return n;
}

// The thumb of a column of the screen over `h` rows: the longest run of one colour other than the
// column's commonest (its track), of 12 pixels or more and under four fifths of the column, with
// the track a fifth of it or more; 0 when there is none.
static int column_thumb(const unsigned* px, int stride, int h, int* top, int* len) {
  unsigned track = 0;
  int track_n = 0;
  for (int y = 0; y < h && track_n * 2 <= h; ++y) {
    const unsigned c = px[(size_t)y * stride];
    int n = 0;
    for (int j = 0; j < h; ++j) n += px[(size_t)j * stride] == c;
    if (n > track_n) track_n = n, track = c;
  }
  int best = 0, at = 0;
  for (int y = 0; y < h;) {
    const unsigned c = px[(size_t)y * stride];
    int e = y;
    while (e + 1 < h && px[(size_t)(e + 1) * stride] == c) ++e;
    if (c != track && e - y + 1 > best) best = e - y + 1, at = y;
    y = e + 1;
  }
  if (best < 12 || best * 5 >= h * 4 || track_n * 5 < h) return 0;
  *top = at, *len = best;
  return 1;
}

// The pane's scroll bar: the columns right of the pane's grey, over the pane's rows, that show a
// thumb; the middle one and the thumb's ends there. 0 when there is none.
static int find_pane_thumb(const struct page_view* g, int* bx, int* top, int* bottom) {
  const struct rect* p = &g->pane;
  const int x0 = p->x + p->w, span = 80;
  unsigned* px = grab(x0, p->y, span, p->h);
  if (!px) return 0;
  int first = -1, last = -1, t = 0, n = 0;
  for (int i = 0; i < span; ++i) {
    if (column_thumb(px + i, span, p->h, &t, &n)) {
      if (first < 0) first = i;
      last = i;
    } else if (first >= 0) {
      break;
    }
  }
  const int found = first >= 0 && column_thumb(px + (first + last) / 2, span, p->h, &t, &n);
  if (found) {
    *bx = x0 + (first + last) / 2;
    *top = p->y + t;
    *bottom = p->y + t + n - 1;
  }
  free(px);
  return found;
}

static void click(void) {
  button(1, True);
  button(1, False);
}
static void release(void) { button(1, False); }
static void page_down(void) { key(XK_Next); }
static void page_up(void) { key(XK_Prior); }
static void save_key(void) { ctrl_key(XK_s); }
static void copy_key(void) { ctrl_key(XK_c); }
static void paste_key(void) { ctrl_key(XK_v); }

// With X_PROBE_TRACE set, each answer on the standard error as it comes.
static double traced(const char* what, double d) {
  if (getenv("X_PROBE_TRACE")) fprintf(stderr, "%s %.3f\n", what, d);
  return d;
}

// An action timed until the page view's upper part shows it; the screen left to settle after.
// The rows of the page view's upper part watched: 400 from just below the page's top edge, or to
// the view's bottom.
static int watched_rows(const struct page_view* g) {
  const int below = view_bottom(g) - (g->top + 10);
  return below < 400 ? below : 400;
}

static double timed_view(action act, const struct page_view* g, const char* what) {
  const double d = timed(act, g->left, g->top + 10, g->right - g->left, watched_rows(g));
  settle(0, 0, g->sw, g->sh, 0.3, 30);
  return traced(what, d);
}

// The same for a step to another page: the pages of the project look alike in the view, so
// the window's top down to the view's upper part is watched (the tool bar's page number, the
// thumbnails' mark), all of it repainted at one flush of the window.
static double timed_turn(action act, const struct page_view* g, const char* what) {
  const double d = timed(act, g->win.x, g->win.y, g->win.w, g->top + 10 + watched_rows(g) - g->win.y);
  settle(0, 0, g->sw, g->sh, 0.3, 30);
  return traced(what, d);
}

static int file_changed(const char* path, const struct stat* before) {
  struct stat st;
  return stat(path, &st) == 0 && (st.st_ino != before->st_ino || st.st_size != before->st_size ||
                                  st.st_mtim.tv_sec != before->st_mtim.tv_sec ||
                                  st.st_mtim.tv_nsec != before->st_mtim.tv_nsec);
}

// The 1,000-page project: the window idle after opening; 30 Page Down and 30 Page Up (those that
// go to another page also apart); 12 clicks on thumbnails in sight; the thumbnails scrolled from first
// to last by their scroll bar's thumb (a 0.2 s drag) until the pane shows the end; a click on the
// last thumbnail then in sight; select all, Delete and undo on that page; a box moved and Save,
// until the project's file is replaced; the resident memory then and the peak.
static void many_pages(struct page_view* g, int pid, const char* project, double start, double first) {
  const int sw = g->sw, sh = g->sh;
  double idle = -1, scroll = -1, far = -1, every = -1, removed = -1, undone = -1, saved = -1, cpu_edit = -1;
  struct times down = {{0}, 0}, down_turn = {{0}, 0}, up = {{0}, 0}, up_turn = {{0}, 0}, thumbs = {{0}, 0};
  settle(0, 0, sw, sh, 1.0, 120);
  idle = traced("idle", idle_since(pid, start, 240));
  find_page_again(g, pid);
  if (!wait_for_pane(g, 30)) not_found("the thumbnails pane");
  // The page view takes the keys: a click on the paper left of the boxes.
  move_to(twips_x(g, 200), twips_y(g, 2500));
  click();
  settle(0, 0, sw, sh, 0.5, 60);
  // The short run (X_PROBE_SHORT) stops each key's presses at the first that goes to another page.
  const int short_run = getenv("X_PROBE_SHORT") != NULL;
  for (int i = 0; i < 30 && !(short_run && down_turn.n); ++i) {
    const double d = timed_turn(page_down, g, "page down");
    add_time(&down, d);
    if (page_at_top(g)) add_time(&down_turn, d);
  }
  for (int i = 0; i < 30 && !(short_run && up_turn.n); ++i) {
    const int turning = page_at_top(g);
    const double d = timed_turn(page_up, g, "page up");
    add_time(&up, d);
    if (turning) add_time(&up_turn, d);
  }
  int cx[16], cy[16], tl = 0, tr = 0;
  for (int i = 0; i < (short_run ? 2 : 12); ++i) {
    const int n = find_thumbnails(g, cx, cy, 16, &tl, &tr);
    if (!n) {
      if (i == 0) not_found("thumbnails");
      break;
    }
    move_to(cx[i % n], cy[i % n]);
    settle(0, 0, sw, sh, 0.3, 30);
    add_time(&thumbs, timed_turn(click, g, "thumbnail"));
  }
  // The pane's scroll bar: its thumb dragged from its middle past the bar's end.
  int bx = 0, thumb_top = 0, thumb_bottom = 0;
  if (!find_pane_thumb(g, &bx, &thumb_top, &thumb_bottom)) {
    not_found("the thumbnails' scroll bar");
  } else {
    const struct rect* p = &g->pane;
    const int py = (thumb_top + thumb_bottom) / 2, end = p->y + p->h + 20;
    if (getenv("X_PROBE_TRACE"))
      fprintf(stderr, "pane thumb at %d, %d-%d\n", bx, thumb_top, thumb_bottom);
    move_to(bx, py);
    settle(0, 0, sw, sh, 0.5, 60);
    const double t = now();
    button(1, True);
    for (int i = 1; i <= 12; ++i) {
      move_to(bx, py + (end - py) * i / 12);
      pause_ms(16);
    }
    button(1, False);
    scroll = traced("scrolled", last_change(p->x, p->y, p->w, p->h, t, 1.0, 60));
    settle(0, 0, sw, sh, 0.5, 60);
    // The thumb lower down: the drag took it (else the pane did not scroll, whatever changed).
    int after_top = 0, after_bottom = 0;
    if (!find_pane_thumb(g, &bx, &after_top, &after_bottom) || after_top <= thumb_top) {
      not_found("the thumbnails' scroll bar's thumb (it did not move)");
      scroll = -1;
    }
    // The last picture in sight then (the last page).
    const int n = find_thumbnails(g, cx, cy, 16, &tl, &tr);
    if (!n) {
      not_found("thumbnails after the scroll");
    } else {
      move_to(cx[n - 1], cy[n - 1]);
      settle(0, 0, sw, sh, 0.3, 30);
      far = timed_turn(click, g, "thumbnail far");
      add_time(&thumbs, far);
      settle(0, 0, sw, sh, 1.0, 60);
    }
  }
  // That page's boxes selected, deleted and brought back, seen in the page view: its top in
  // sight first (a view smaller than a page may show a page's middle), wheel steps up over the
  // view until the screen shows a page's top edge.
  for (int i = 0; i < 40 && !find_page_again(g, pid); ++i) {
    move_to(g->view.x + g->view.w / 2, g->view.y + g->view.h / 2);
    button(4, True);
    button(4, False);
    settle(0, 0, sw, sh, 0.3, 30);
  }
  if (!find_page_again(g, pid)) not_found("a page's top in the view after the thumbnails");
  {
    move_to(twips_x(g, 200), twips_y(g, 2500));
    click();
    settle(0, 0, sw, sh, 0.5, 60);
    until_idle(pid, 120);
    const double cpu_start = cpu_seconds(pid);
    every = timed_view(select_all, g, "select all");
    removed = timed_view(delete_key, g, "delete");
    undone = timed_view(undo_key, g, "undo");
    until_idle(pid, 120);
    if (cpu_start >= 0) cpu_edit = cpu_seconds(pid) - cpu_start;
  }
  // The page's boxes moved (the project changed; a click on a box would open it for typing, and
  // the keys would go to it), then Save: until the project's file is replaced.
  {
    select_all();
    settle(0, 0, sw, sh, 0.5, 60);
    key(XK_Right);
    settle(0, 0, sw, sh, 0.5, 60);
    key(XK_Escape);
    settle(0, 0, sw, sh, 0.5, 60);
    until_idle(pid, 120);
    struct stat before;
    if (project && stat(project, &before) == 0) {
      const double t = now();
      save_key();
      while (now() - t < 120) {
        if (file_changed(project, &before)) {
          saved = traced("saved", now() - t);
          break;
        }
        pause_ms(5);
      }
    }
    until_idle(pid, 120);
  }
  printf("pages first=%.3f idle=%.3f pgdown=%.3f pgdown_max=%.3f pgdown_turn=%.3f pgup=%.3f pgup_max=%.3f "
         "pgup_turn=%.3f turns=%d thumb=%.3f thumb_max=%.3f thumb_far=%.3f scroll=%.3f all=%.3f delete=%.3f "
         "undo=%.3f cpu_edit=%.2f save=%.3f mem=%.0f mem_peak=%.0f missing=%s\n",
         first, idle, percentile95(&down), worst_time(&down), percentile95(&down_turn), percentile95(&up),
         worst_time(&up), percentile95(&up_turn), down_turn.n + up_turn.n, percentile95(&thumbs),
         worst_time(&thumbs), far, scroll, every, removed, undone, cpu_edit, saved, resident_mb(pid),
         peak_mb(pid), missing[0] ? missing : "none");
}

// The 200,000-box page: a band from the paper left of the grid around the 4 x 3 cells of columns
// 0-3 and rows 19-21 (1,000 boxes: 84 stacked in each cell of row 19, 83 below), its corners where
// only those cells lie wholly inside; then Ctrl+C and Ctrl+V twice. Each paste answered (the
// page view changes) and done (the screen's last change before a second without one).
static void band_paste(struct page_view* g, int pid, double start, double first) {
  const int sw = g->sw, sh = g->sh;
  double idle = -1, band = -1, copy = -1, paste = -1, paste_done = -1, paste2 = -1, paste2_done = -1;
  settle(0, 0, sw, sh, 1.0, 120);
  idle = idle_since(pid, start, 240);
  find_page_again(g, pid);
  {
    const int x0 = twips_x(g, 200), y0 = twips_y(g, 4670), x1 = twips_x(g, 1640), y1 = twips_y(g, 5530);
    move_to(x0, y0);
    settle(0, 0, sw, sh, 0.3, 30);
    button(1, True);
    for (int i = 1; i <= 8; ++i) {
      move_to(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
      pause_ms(30);
    }
    settle(0, 0, sw, sh, 0.5, 60);
    band = timed(release, x0 - 10, y0 - 10, x1 - x0 + 20, y1 - y0 + 20);
    settle(0, 0, sw, sh, 1.0, 60);
    until_idle(pid, 120);
  }
  {
    const double t = now();
    copy_key();
    copy = idle_since(pid, t, 120);
  }
  for (int i = 0; i < 2; ++i) {
    const int rows = watched_rows(g);
    unsigned* before = grab(g->left, g->top + 10, g->right - g->left, rows);
    const double t = now();
    paste_key();
    const double a = until_changed(before, g->left, g->top + 10, g->right - g->left, rows, t, 120);
    free(before);
    const double d = last_change(0, 0, sw, sh, t, 1.0, 120);
    if (i == 0) paste = a, paste_done = d;
    else paste2 = a, paste2_done = d;
    until_idle(pid, 120);
  }
  printf("band first=%.3f idle=%.3f band=%.3f copy=%.3f paste=%.3f paste_done=%.3f paste2=%.3f paste2_done=%.3f "
         "missing=%s\n",
         first, idle, band, copy, paste, paste_done, paste2, paste2_done, missing[0] ? missing : "none");
}

int main(int argc, char** argv) {
  const double start = argc > 1 ? atof(argv[1]) : now();
  dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  root = DefaultRootWindow(dpy);
  XSetErrorHandler(ignore_error);
  const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
  const int pid = argc > 2 ? atoi(argv[2]) : 0;
  const char* mode = argc > 3 ? argv[3] : NULL;
  const char* project = argc > 4 ? argv[4] : NULL;
  double first = -1, early = -1, click = -1, drag = -1, wheel = -1, keyed = -1, zoom = -1;
  double every = -1, removed = -1, undone = -1, redone = -1, mem_before = -1, mem_after = -1;
  double cpu_edit = -1, cpu_all = -1, cpu_delete = -1, cpu_undo = -1, idle_open = -1, idle_undo = -1;
  double zoom_done = -1, all_done = -1, undo_done = -1, redo_done = -1, busy = -1;
  screen_w = sw, screen_h = sh;
  // The first paint: the page's top edge and margin white in the page view's grey, in the
  // process's window.
  struct page_view g = {0, 0, 0, sw, sh, 0, {0, 0, sw, sh}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  int window_seen = 0;
  while (now() - start < 120) {
    struct rect win;
    if (find_window(pid, &win)) {
      window_seen = 1;
      unsigned* px = page_maybe(&win) ? grab(0, 0, sw, sh) : NULL;
      const int found = px && find_page(px, sw, &win, &g);
      free(px);
      if (found) {
        first = now() - start;
        break;
      }
    }
    pause_ms(5);
  }
  if (first < 0) not_found(window_seen ? "the page view's page" : "the window");
  if (getenv("X_PROBE_TRACE") && first >= 0)
    fprintf(stderr, "window %d,%d %dx%d, view %d,%d %dx%d, page %d-%d from %d\n", g.win.x, g.win.y, g.win.w,
            g.win.h, g.view.x, g.view.y, g.view.w, g.view.h, g.left, g.right, g.top);
  if (first < 0 && mode) {
    printf("%s first=-1 missing=%s\n", mode, missing);
    XCloseDisplay(dpy);
    return 0;
  }
  if (first < 0) goto done;

  int left = g.left, right = g.right, top = g.top, rw = 0, rh = 0;
  double k = g.k;
  // The page's place taken again from the screen (the window may have laid itself out since).
#define PAGE_AGAIN()                                              \
  do {                                                            \
    find_page_again(&g, pid);                                     \
    left = g.left, right = g.right, top = g.top, k = g.k;         \
    rw = (int)(1400 * k) + 40, rh = (int)(1000 * k) + 40;         \
  } while (0)
#define BOX_X(c) ((int)(left + (400 + (c) * 280 + 60) * k))
#define BOX_Y(r) ((int)(top + (600 + (r) * 220 + 100) * k))
  if (mode) {
    if (strcmp(mode, "pages") == 0) many_pages(&g, pid, project, start, first);
    else band_paste(&g, pid, start, first);
    XCloseDisplay(dpy);
    return 0;
  }
  // A click at once (what the window does after its first paint, the thumbnail say, must not hold
  // it): a box's handles show.
  {
    // Not while the start's picture shows: a press then only takes it away.
    until_alone(pid, 10);
    PAGE_AGAIN();
    const int x = BOX_X(1), y = BOX_Y(1);
    // The boxes there drawn first (the thumbnail beside may still be drawing).
    settle(x - rw / 2, y - rh / 2, rw, rh, 0.2, 10);
    unsigned* before = grab(x - rw / 2, y - rh / 2, rw, rh);
    const double t = now();
    move_to(x, y);
    button(1, True);
    button(1, False);
    early = until_changed(before, x - rw / 2, y - rh / 2, rw, rh, t, 60);
    free(before);
  }
  // Idle after opening: the last change of the screen or the window's CPU.
  idle_open = last_activity(pid, 1.5, 120) - start;
  key(XK_Escape);
  settle(0, 0, sw, sh, 0.5, 60);
  key(XK_Escape);
  settle(0, 0, sw, sh, 1.0, 120);
  PAGE_AGAIN();

  // A click on a box: its handles show.
  {
    const int x = BOX_X(6), y = BOX_Y(8);
    move_to(x, y);
    settle(0, 0, sw, sh, 0.5, 60);
    unsigned* before = grab(x - rw / 2, y - rh / 2, rw, rh);
    const double t = now();
    button(1, True);
    click = until_changed(before, x - rw / 2, y - rh / 2, rw, rh, t, 60);
    free(before);
    button(1, False);
    settle(0, 0, sw, sh, 0.5, 60);
    key(XK_Escape);
    settle(0, 0, sw, sh, 0.5, 60);
    key(XK_Escape);
    settle(0, 0, sw, sh, 0.5, 60);
  }
  // A drag of a box three cells right and one down: the release shows it there.
  {
    const int x = BOX_X(12), y = BOX_Y(14);
    const int dx = (int)(3 * 280 * k), dy = (int)(220 * k);
    move_to(x, y);
    settle(0, 0, sw, sh, 0.5, 60);
    button(1, True);
    settle(0, 0, sw, sh, 0.5, 60);
    for (int i = 1; i <= 8; ++i) {
      move_to(x + dx * i / 8, y + dy * i / 8);
      pause_ms(30);
    }
    settle(0, 0, sw, sh, 0.5, 60);
    const int gx = x - rw / 2, gy = y - rh / 2, gw = rw + dx, gh = rh + dy;
    unsigned* before = grab(gx, gy, gw, gh);
    const double t = now();
    button(1, False);
    drag = until_changed(before, gx, gy, gw, gh, t, 60);
    free(before);
    settle(0, 0, sw, sh, 0.5, 60);
    key(XK_Escape);
    settle(0, 0, sw, sh, 0.5, 60);
  }
  // A click on a box, then an arrow key: the box moves right.
  {
    const int x = BOX_X(24), y = BOX_Y(10);
    move_to(x, y);
    button(1, True);
    button(1, False);
    settle(0, 0, sw, sh, 0.5, 60);
    keyed = timed(right_key, x - rw / 2, y - rh / 2, rw, rh);
    settle(0, 0, sw, sh, 0.5, 60);
    key(XK_Escape);
    settle(0, 0, sw, sh, 0.5, 60);
  }
  // A wheel step down over the page: the page moves.
  {
    const int x = BOX_X(20), y = BOX_Y(20);
    move_to(x, y);
    settle(0, 0, sw, sh, 0.5, 60);
    const int gx = left, gy = y - 100, gw = right - left, gh = 200;
    unsigned* before = grab(gx, gy, gw, gh);
    const double t = now();
    button(5, True);
    button(5, False);
    wheel = until_changed(before, gx, gy, gw, gh, t, 60);
    free(before);
    settle(0, 0, sw, sh, 0.5, 60);
  }
  // A zoom step (Control and the wheel up): the page grows.
  // The part of the page watched: 300 rows from 20 below its top edge, 80 short of the view's
  // bottom at most (the pointer's two points for the status bar lie below it).
  const int gx = left, gy = top + 20, gw = right - left;
  const int gh = view_bottom(&g) - gy - 80 < 300 ? view_bottom(&g) - gy - 80 : 300;
  {
    zoom = timed_whole(zoom_in, gx, gy, gw, gh, &zoom_done);
    settle(0, 0, sw, sh, 1.0, 120);
  }
  // Every object of the page selected, deleted, brought back and deleted again, seen in the part
  // of the page in sight; the memory before and after the deletion taken back.
  {
    // The status bar's pointer position: where the window below the page view differs between
    // the pointer at two points of the paper left of the boxes.
    int status[4] = {0, 0, 0, 0}, found = 0;
    const int px = left + 4, py0 = gy + gh + 20, py1 = gy + gh + 60;
    {
      move_to(px, py0);
      settle(0, 0, sw, sh, 0.5, 60);
      unsigned* a = grab(0, 0, sw, sh);
      move_to(px, py1);
      settle(0, 0, sw, sh, 0.5, 60);
      unsigned* b = grab(0, 0, sw, sh);
      const int below = view_bottom(&g) < g.win.y + g.win.h ? view_bottom(&g) : g.win.y + g.win.h;
      found = a && b && differing_box(a, b, sw, g.win.y + g.win.h, below, status);
      free(a);
      free(b);
      if (!found) not_found("the status bar's pointer position");
      if (getenv("X_PROBE_TRACE") && found)
        fprintf(stderr, "status at %d,%d %dx%d\n", status[0], status[1], status[2], status[3]);
    }
    mem_before = resident_mb(pid);
    until_idle(pid, 120);
    const double cpu_start = cpu_seconds(pid);
    every = timed_whole(select_all, gx, gy, gw, gh, &all_done);
    settle(0, 0, sw, sh, 1.0, 120);
    until_idle(pid, 120);
    const double cpu_selected = cpu_seconds(pid);
    removed = timed(delete_key, gx, gy, gw, gh);
    settle(0, 0, sw, sh, 1.0, 120);
    until_idle(pid, 120);
    const double cpu_deleted = cpu_seconds(pid);
    // The undo, and once its first change shows (the page still painting), the pointer moved: the
    // seconds until the status bar shows where it is.
    unsigned* shown = grab(gx, gy, gw, gh);
    const double undo_at = now();
    undo_key();
    undone = until_changed(shown, gx, gy, gw, gh, undo_at, 120);
    free(shown);
    if (found && undone >= 0) {
      unsigned* text = grab(status[0], status[1], status[2], status[3]);
      const double t = now();
      move_to(px, py0);
      busy = until_changed(text, status[0], status[1], status[2], status[3], t, 10);
      free(text);
    }
    // The view's part last changed: the picture whole (at the first change when it did not change after).
    const int view_box[4] = {gx, gy, gw, gh};
    double view_last = -1;
    idle_undo = last_activity_in(pid, 1.5, 120, view_box, &view_last) - undo_at;
    undo_done = undone < 0 ? -1 : view_last < 0 ? undone : view_last - undo_at;
    if (cpu_start >= 0) {
      cpu_edit = cpu_seconds(pid) - cpu_start;
      cpu_all = cpu_selected - cpu_start;
      cpu_delete = cpu_deleted - cpu_selected;
      cpu_undo = cpu_edit - cpu_all - cpu_delete;
    }
    mem_after = resident_mb(pid);
    redone = timed_whole(redo_key, gx, gy, gw, gh, &redo_done);
    settle(0, 0, sw, sh, 1.0, 120);
  }
done:
  printf("first=%.3f early=%.3f click=%.3f drag=%.3f key=%.3f wheel=%.3f zoom=%.3f all=%.3f delete=%.3f undo=%.3f "
         "redo=%.3f mem_before=%.0f mem_after=%.0f cpu_edit=%.2f cpu_all=%.2f cpu_delete=%.2f cpu_undo=%.2f idle_open=%.3f idle_undo=%.3f "
         "zoom_done=%.3f all_done=%.3f undo_done=%.3f redo_done=%.3f busy=%.3f missing=%s\n",
         first, early, click, drag, keyed, wheel, zoom, every, removed, undone, redone, mem_before, mem_after, cpu_edit, cpu_all, cpu_delete, cpu_undo, idle_open, idle_undo,
         zoom_done, all_done, undo_done, redo_done, busy, missing[0] ? missing : "none");
  XCloseDisplay(dpy);
  return 0;
}
