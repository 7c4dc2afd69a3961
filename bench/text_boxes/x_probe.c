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
//   (-1 for a step that never showed)
//   x_probe START_EPOCH_SECONDS [PID]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static Display* dpy;
static Window root;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static void pause_ms(int ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

// The pixels of a screen rectangle, 0x00RRGGBB, or NULL.
static unsigned* grab(int x, int y, int w, int h) {
  XImage* im = XGetImage(dpy, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  if (!im) return NULL;
  unsigned* px = malloc(sizeof(unsigned) * (size_t)w * (size_t)h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) px[j * w + i] = (unsigned)XGetPixel(im, i, j) & 0xFFFFFF;
  XDestroyImage(im);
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

// The process's resident memory in MB (-1 when it cannot be read).
static double resident_mb(int pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/status", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  double kb = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmRSS: %lf", &kb) == 1) break;
  fclose(f);
  return kb < 0 ? -1 : kb / 1024;
}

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

// Waits until neither the screen nor the process's work has changed for `quiet` seconds, at most
// `limit`; the time of the last change seen. Work is a sample (every 50 ms and the screen's read)
// in which the window took more than 30 % of a core: a caret's blink or a timer's tick of a few
// milliseconds is not.
static double last_activity(int pid, double quiet, double limit) {
  const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
  const double start = now();
  unsigned* last = grab(0, 0, sw, sh);
  double at = now(), cpu = cpu_seconds(pid), since = at;
  while (now() - start < limit && now() - since < quiet) {
    pause_ms(50);
    unsigned* px = grab(0, 0, sw, sh);
    const double t = now(), c = cpu_seconds(pid);
    if (!px || !last || !same(px, last, sw * sh) || c - cpu > 0.3 * (t - at)) since = t;
    free(last);
    last = px;
    at = t, cpu = c;
  }
  free(last);
  return since;
}

// Seconds from `act` until the rectangle changes; the screen left to settle after.
typedef void (*action)(void);
static double timed(action act, int x, int y, int w, int h) {
  unsigned* before = grab(x, y, w, h);
  const double t = now();
  act();
  const double d = until_changed(before, x, y, w, h, t, 120);
  free(before);
  return d;
}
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

int main(int argc, char** argv) {
  const double start = argc > 1 ? atof(argv[1]) : now();
  dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  root = DefaultRootWindow(dpy);
  const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
  const int pid = argc > 2 ? atoi(argv[2]) : 0;
  double first = -1, early = -1, click = -1, drag = -1, wheel = -1, keyed = -1, zoom = -1;
  double every = -1, removed = -1, undone = -1, redone = -1, mem_before = -1, mem_after = -1;
  double cpu_edit = -1, cpu_all = -1, cpu_delete = -1, cpu_undo = -1, idle_open = -1, idle_undo = -1;
  // The first paint: the strip at 350,125 all white.
  while (now() - start < 120) {
    unsigned* px = grab(350, 125, 300, 10);
    int all = px != NULL;
    for (int i = 0; all && i < 3000; ++i) all = white(px[i]);
    free(px);
    if (all) {
      first = now() - start;
      break;
    }
    pause_ms(5);
  }
  if (first < 0) goto done;

  // The page: the white run along the row at 130 and, from there, up to its top edge.
  unsigned* row = grab(0, 130, sw, 1);
  int left = 350, right = 650;
  while (left > 0 && white(row[left - 1])) --left;
  while (right < sw - 1 && white(row[right + 1])) ++right;
  free(row);
  unsigned* col = grab(left + 3, 0, 1, 131);
  int top = 130;
  while (top > 0 && white(col[top - 1])) --top;
  free(col);
  // Twips to screen pixels: the page is A4, 11906 twips wide.
  const double k = (right - left + 1) / 11906.0;
#define BOX_X(c) ((int)(left + (400 + (c) * 280 + 60) * k))
#define BOX_Y(r) ((int)(top + (600 + (r) * 220 + 100) * k))
  const int rw = (int)(1400 * k) + 40, rh = (int)(1000 * k) + 40;
  // A click at once (what the window does after its first paint, the thumbnail say, must not hold
  // it): a box's handles show.
  {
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
  {
    const int gx = left, gy = top + 20, gw = right - left, gh = 300;
    zoom = timed(zoom_in, gx, gy, gw, gh);
    settle(0, 0, sw, sh, 1.0, 120);
  }
  // Every object of the page selected, deleted, brought back and deleted again, seen in the part
  // of the page in sight; the memory before and after the deletion taken back.
  {
    const int gx = left, gy = top + 20, gw = right - left, gh = 300;
    mem_before = resident_mb(pid);
    until_idle(pid, 120);
    const double cpu_start = cpu_seconds(pid);
    every = timed(select_all, gx, gy, gw, gh);
    settle(0, 0, sw, sh, 1.0, 120);
    until_idle(pid, 120);
    const double cpu_selected = cpu_seconds(pid);
    removed = timed(delete_key, gx, gy, gw, gh);
    settle(0, 0, sw, sh, 1.0, 120);
    until_idle(pid, 120);
    const double cpu_deleted = cpu_seconds(pid);
    const double undo_at = now();
    undone = timed(undo_key, gx, gy, gw, gh);
    idle_undo = last_activity(pid, 1.5, 120) - undo_at;
    if (cpu_start >= 0) {
      cpu_edit = cpu_seconds(pid) - cpu_start;
      cpu_all = cpu_selected - cpu_start;
      cpu_delete = cpu_deleted - cpu_selected;
      cpu_undo = cpu_edit - cpu_all - cpu_delete;
    }
    mem_after = resident_mb(pid);
    redone = timed(redo_key, gx, gy, gw, gh);
    settle(0, 0, sw, sh, 1.0, 120);
  }
done:
  printf("first=%.3f early=%.3f click=%.3f drag=%.3f key=%.3f wheel=%.3f zoom=%.3f all=%.3f delete=%.3f undo=%.3f "
         "redo=%.3f mem_before=%.0f mem_after=%.0f cpu_edit=%.2f cpu_all=%.2f cpu_delete=%.2f cpu_undo=%.2f idle_open=%.3f idle_undo=%.3f\n",
         first, early, click, drag, keyed, wheel, zoom, every, removed, undone, redone, mem_before, mem_after, cpu_edit, cpu_all, cpu_delete, cpu_undo, idle_open, idle_undo);
  XCloseDisplay(dpy);
  return 0;
}
