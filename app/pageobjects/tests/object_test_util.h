// What the page objects' tests and those of the layers above share: a white
// screen to draw on, a canvas that records its calls, temporary folders and
// running outside tools.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <cairo.h>

#include "fptest/run_command.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_canvas.h"

namespace doctest {

// A white image surface and a device context over it at twipsPerPixel
// twips a pixel (15: 96 dpi at 100 %).
struct WhiteScreen {
  cairo_surface_t* surface;
  HDC dc;
  // The surface is painted white through a short-lived cairo context before the device context
  // exists, so a pixel nothing draws on reads back as 0xFFFFFF.
  WhiteScreen(int width, int height, int twipsPerPixel)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc = gdi::createContextForSurface(surface, 96);
    SetMapMode(dc, MM_ANISOTROPIC);
    // Window extent over viewport extent sets the scale: with twipsPerPixel 15, logical x 1500
    // lands on pixel 100.
    SetWindowExtEx(dc, twipsPerPixel, twipsPerPixel, nullptr);
    SetViewportExtEx(dc, 1, 1, nullptr);
  }
  ~WhiteScreen() {
    // The context goes before the surface it draws on; after finish() it is already null and is
    // not deleted a second time.
    if (dc) DeleteDC(dc);
    cairo_surface_destroy(surface);
  }
  // A copy would delete the same context and destroy the same surface again.
  WhiteScreen(const WhiteScreen&) = delete;
  WhiteScreen& operator=(const WhiteScreen&) = delete;
  // Done drawing: the context goes, the pixels are readable.
  void finish() {
    if (dc) DeleteDC(dc);
    dc = nullptr;
    cairo_surface_flush(surface);
  }
  // Call finish() first, and keep x and y inside the surface, as nothing checks them. The stride
  // counts bytes, so it is applied before the cast to 32-bit pixels. The mask drops alpha and
  // leaves 0xRRGGBB.
  uint32_t pixel(int x, int y) const {
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                        y * cairo_image_surface_get_stride(surface));
    return row[x] & 0xFFFFFF;
  }
};

// Turns each overridden call into one line of text in calls, in call order, and draws nothing
// itself, so a test can compare whole sequences. Pen, brush and saved states also go to the base
// class, because FillStrokePath reads its flags from there.
class RecordingCanvas : public CPWCanvas {
public:
  std::vector<std::string> calls;
  bool IsPdf() const override { return false; }
  void SetPen(int style, float width, int32_t color, uint32_t flags) override {
    CPWCanvas::SetPen(style, width, color, flags);
    char b[96];
    // %g writes a whole width without decimals and the flags are in hex: SetPen(0, 15, 0, 0x2000)
    // gives "SetPen(0,15,0,0x2000)".
    std::snprintf(b, sizeof b, "SetPen(%d,%g,%d,0x%x)", style, width, color, flags);
    calls.push_back(b);
  }
  void SetBrush(int32_t color) override {
    CPWCanvas::SetBrush(color);
    calls.push_back("SetBrush(" + std::to_string(color) + ")");
  }
  void MoveTo(int x, int y) override { calls.push_back(pt("MoveTo", x, y)); }
  void LineTo(int x, int y) override { calls.push_back(pt("LineTo", x, y)); }
  void Rectangle(const RECT& r) override { calls.push_back(rc("Rectangle", r)); }
  void Ellipse(const RECT& r) override { calls.push_back(rc("Ellipse", r)); }
  // For point lists only the count is kept, so a triangle reads "Polygon(3)" wherever it lies.
  void Polyline(const POINT*, int n) override { calls.push_back("Polyline(" + std::to_string(n) + ")"); }
  void Polygon(const POINT*, int n) override { calls.push_back("Polygon(" + std::to_string(n) + ")"); }
  void PolyBezier(const POINT*, int n) override { calls.push_back("PolyBezier(" + std::to_string(n) + ")"); }
  void DrawText(EbFormatter&, const RECT& r) override { calls.push_back(rc("DrawText", r)); }
  void DrawImage(CPWImageHolder&, const RECT& r, const RECT*) override { calls.push_back(rc("DrawImage", r)); }
  void ResetClipRegion() override { calls.push_back("ResetClipRegion"); }
  void SelectClipRegion() override { calls.push_back("SelectClipRegion"); }
  void AddClipPolygon(const POINT*, int n) override { calls.push_back("AddClipPolygon(" + std::to_string(n) + ")"); }
  void FillStrokePath(float opacity, const RECT* bounds) override {
    char b[128];
    // The string made by rc() lives until the end of this full expression, so its c_str() is valid
    // during the call. Without bounds an opaque fill reads
    // "FillStrokePath(1,null,fill=1,stroke=0)".
    std::snprintf(b, sizeof b, "FillStrokePath(%g,%s,fill=%d,stroke=%d)", opacity,
                  bounds ? rc("", *bounds).c_str() : "null", (TopState() & kFill) ? 1 : 0,
                  (TopState() & kStroke) ? 1 : 0);
    calls.push_back(b);
  }
  void SaveState() override {
    CPWCanvas::SaveState();
    calls.push_back("SaveState");
  }
  void RestoreState() override {
    CPWCanvas::RestoreState();
    calls.push_back("RestoreState");
  }
  void BeginPath() override { calls.push_back("BeginPath"); }
  void EndPath() override { calls.push_back("EndPath"); }
  void CloseFigure() override { calls.push_back("CloseFigure"); }
  void MultiplyTransform(const XFORM&) override { calls.push_back("MultiplyTransform"); }

private:
  static std::string pt(const char* n, int x, int y) {
    return std::string(n) + "(" + std::to_string(x) + "," + std::to_string(y) + ")";
  }
  static std::string rc(const char* n, const RECT& r) {
    return std::string(n) + "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
  }
};

// A folder of its own under the temporary folder, removed afterwards.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp replaces the six X in place, so the template has to be a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "fpdoc-XXXXXX").string();
    char* p = mkdtemp(tmpl.data());
    path = p ? p : tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    // With an error code a failed removal is reported there instead of thrown, which inside a
    // destructor would end the program.
    std::filesystem::remove_all(path, ec);
  }
  // Only builds the name; nothing is created.
  std::string file(const std::string& name) const { return (path / name).string(); }
};

// The exit code stays -1 until a run fills it in.
struct ToolResult {
  int exitCode = -1;
  std::string output;
};

// Error output is merged into the returned text. The redirection is appended at the end, so in a
// chain such as "a && b" it covers only the last command. Callers quote their paths themselves.
inline ToolResult RunTool(const std::string& command) {
  fptest::CommandOutput ran = fptest::RunCommand(command + " 2>&1");
  ToolResult r;
  r.output = std::move(ran.text);
  r.exitCode = ran.status;
  return r;
}

// Looks the name up through the shell without starting the tool; a name not found gives a non-zero
// status.
inline bool HaveTool(const char* name) { return RunTool(std::string("command -v ") + name).exitCode == 0; }

}  // namespace doctest
