// Metafile output: each page is recorded into an enhanced metafile through
// platform/gdi's metafile context and handed out as one file per page, as
// bytes on a stream or COM stream, or kept for copyEnhMetaFile. Pages larger
// than the screen are recorded scaled down and their header scaled back.
#pragma once
#include <ostream>
#include <string>

#include "gdi/gdi_emf.h"
#include "screenview/render_win.h"
#include "win32/com_stream.h"

namespace QelGdiCtl {

class SCREENVIEW_API RenderEMF : public RenderWIN {
public:
  explicit RenderEMF(Formatter* formatter);
  // One owner for the metafile context and the last page's metafile: not copied.
  RenderEMF(const RenderEMF&) = delete;
  RenderEMF& operator=(const RenderEMF&) = delete;
  ~RenderEMF() override;

  void setOutputStream(std::ostream* out) { m_outputStream = out; }
  // A COM stream: referenced while set; the previous one is released.
  void setOutputStream(IStream* out);
  void setOutputFile(const UnicodeString& path, const UnicodeString& numberFormat, bool numberEveryFile);
  void setClipAutoShape(bool on) { m_clipAutoShape = on; }
  virtual bool isClipAutoShape() const { return m_clipAutoShape; }
  void setFrameSize(bool on) { m_frameSize = on; }
  void setDrawPaper(bool on) { m_drawPaper = on; }

  // A copy of the last finished page's metafile, owned by the caller; null before the first.
  HENHMETAFILE copyEnhMetaFile() const;
  // Removes the file written for the current page, when this device wrote one.
  void abort();

  using RenderWIN::startPage;
  using RenderWIN::endPage;
  void startPage(const Area* page) override;
  void endPage(const Area* page) override;

  // What tests and hosts read.
  const std::string& getLastFileName() const { return m_lastFileName; }
  UnicodeString makeOutputFileName(int page) const;

private:
  void createContext();
  void write(const BYTE* data, size_t size);

  std::ostream* m_outputStream = nullptr;
  IStream* m_outputIStream = nullptr;
  UnicodeString m_outputFileName;
  UnicodeString m_pageNumberFormat;
  bool m_numberEveryFile = false;
  std::string m_lastFileName;
  bool m_clipAutoShape = true;
  bool m_frameSize = false;
  bool m_drawPaper = true;
  HENHMETAFILE m_lastMetafile = nullptr;
};

// Reports constant and per-pixel alpha blending, so transparent images record blends.
class SCREENVIEW_API RenderEMFExt : public RenderEMF {
public:
  explicit RenderEMFExt(Formatter* formatter) : RenderEMF(formatter) {}
  int getBlendCaps() const override { return 3; }
};

// Allows the anti-aliasing library on the metafile context; without it the
// records are plain GDI.
class SCREENVIEW_API RenderEMFPlus : public RenderEMF {
public:
  explicit RenderEMFPlus(Formatter* formatter) : RenderEMF(formatter) {}

protected:
  bool canUseGdiPlus() const override { return true; }
};

}  // namespace QelGdiCtl
