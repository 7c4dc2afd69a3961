// The program's adapter to the ink kit: the process-wide binding of the kit
// (loaded when a document is made, freed at exit) and one tool per page view
// that forwards pen settings and input while the kit is loaded and the tool
// is open, and saves the strokes as an image file and an ink data file.
#pragma once
#include <cstdint>
#include <string>

#include "gdi/gdi_types.h"
#include "inkkit/ink_kit_api.h"
#include "pageobjects/pw_inktool_object.h"

class CInkDrawTool {
public:
  explicit CInkDrawTool(HWND window = nullptr);
  virtual ~CInkDrawTool() = default;

  // Loads the kit once, by absolute path from the program's own library
  // folder; a kit lacking an entry point the program calls is not loaded.
  static bool Init();
  static void Term();
  static bool IsLoaded();
  // The folder the kit is loaded from: "../lib/formpen" beside the program.
  // Tests may name another one; a relative folder is refused (false).
  static bool SetKitFolder(const std::string& absoluteFolder);
  static std::string GetKitPath();

  bool Open(int32_t left, int32_t top, int32_t right, int32_t bottom, float scale);
  // Ends drawing: closes the tablet context and clears the open and tablet flags.
  void Close();
  // Closes the tablet context only: the strokes can still be saved.
  void TabletClose();
  bool GetMouseData(uint32_t flags, int32_t x, int32_t y);
  bool GetUseMouse() const;
  void SetUseMouse(bool on);
  int32_t GetPenType() const;
  void SetPenType(int32_t type);
  void SetPenWidth(int32_t width);
  void SetPenColor(COLORREF color);
  void SetPenAlphaPercent(int32_t percent);
  void SetUsePressure(bool on);
  // Writes the strokes as an image file (and the ink data when a path is
  // given) and gives their bounds in twips at the screen's resolution (and in
  // client pixels when asked); the strokes are then cleared.
  bool SaveStrokes(const std::string& imagePath, const std::string* inkDataPath, RECT& boundsTwips,
                   RECT* boundsPixels = nullptr);

  // What the page view also hands the kit directly while drawing.
  bool GetPacket(uintptr_t kind, intptr_t packet);
  bool DrawInk(HDC dc);
  bool SetMemHDC(HDC dc);
  bool TabletOverlap();
  bool Undo();
  bool Redo();
  int32_t GetStrokeCount() const;

  bool IsOpen() const { return m_bOpen; }
  bool IsTablet() const { return m_bTablet; }
  HWND GetWindow() const { return m_hWnd; }
  void SetWindow(HWND window) { m_hWnd = window; }
  const RECT& GetDrawRect() const { return m_rcDraw; }
  int32_t GetImageDpi() const { return m_nImageDpi; }
  void SetImageDpi(int32_t dpi) { m_nImageDpi = dpi; }

private:
  bool Ready() const;

  HWND m_hWnd = nullptr;
  RECT m_rcDraw{0, 0, 0, 0};
  bool m_bOpen = false;
  bool m_bTablet = false;
  int32_t m_nImageDpi = 200;
};

// pixels x 1440 / the context's horizontal pixels per inch, toward zero.
int32_t PixelsToTwips(HDC dc, int32_t pixels);

// The pen input of ink objects over a page view's tool (the view installs it
// while it is active; the null input stays for batch runs and tests).
class CPWInkToolPenInput : public CPWInkPenInput {
public:
  explicit CPWInkToolPenInput(CInkDrawTool& tool) : m_tool(tool) {}
  bool IsActive() const override { return CInkDrawTool::IsLoaded() && m_tool.IsOpen(); }
  void SetPenType(int kind) override { m_tool.SetPenType(kind); }
  void SetPenWidth(int level) override { m_tool.SetPenWidth(level); }
  void SetPenColor(int color) override { m_tool.SetPenColor(COLORREF(color)); }
  void SetUsePressure(int on) override { m_tool.SetUsePressure(on != 0); }
  void SetImageDpi(int dpi) override { m_tool.SetImageDpi(dpi); }

private:
  CInkDrawTool& m_tool;
};
