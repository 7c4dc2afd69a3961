// The plain-text device: collects the text areas of each page, sorts them into
// lines and columns by position, and writes them in the encoding and with the
// end-of-line marker of the formatter's text settings.
#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "drawout/render_device.h"

namespace charconv {
struct Converter;
}
namespace fpbase {
class AtomicFile;
}

namespace QelRender {

class DRAWOUT_API RenderText : public RenderDevice {
public:
  struct TextPoint {
    float x, y, height, width, spaceWidth;
    bool operator<(const TextPoint& o) const;
  };

  explicit RenderText(Formatter* formatter);
  ~RenderText() override;
  RenderText(const RenderText&) = delete;
  RenderText& operator=(const RenderText&) = delete;

  // Raise 16393 when the file cannot be opened, 16395 when the encoding cannot.
  void open(const UnicodeString& path);
  // A UTF-8 path.
  void open(const char* path);
  void open(std::ostream& out);
  // The file takes its place (an older file at the path is replaced only now).
  void finish();
  // Nothing is left at the path but what was there before.
  void abort();

  void startPage(const Area* page) override;
  void endPage(const Area* page) override;
  void drawEvaluation(const Area*, bool) override {}
  void drawTextArea(const Area* area) override;
  void offsetWorldOrg(QXLength dx, QXLength dy) override;
  void saveDevice(bool) override;
  void restoreDevice(bool) override;
  bool rotateWorld(int, const QXRectT&) override { return false; }
  QXLength getAdjustLength() override { return QXLength(0.0f); }
  void drawBorder(const BorderPoints&, const BorderInfo&) override {}
  void excludeClipBorder(const QXRectT&, const QXRectT&, const QXSizeT&, const QXSizeT&, const QLBorder*) override {}
  void drawShadow(const QXRectT&, const QXSizeT&, QXLength, QXLength, const QXColor&, const QLBorder*) override {}
  void clipBorderPath(const QXRectT&, const QXRectT&, const QLBorder*, float) override {}
  using RenderDevice::startPage;
  using RenderDevice::endPage;

  // Whether a piece at y lies on the line of the given piece.
  static bool isInSameLine(float y, const TextPoint& piece);

private:
  void init();
  void write(const UnicodeString& text);
  void setColumn(UnicodeString& line, float& columnX, const TextPoint& piece) const;

  QXCommonNS::QXPointT<float> m_origin;
  bool m_offsetting = false;
  std::vector<QXCommonNS::QXPointT<float>> m_origins;
  std::multimap<TextPoint, UnicodeString> m_text;
  UnicodeString m_encoding;
  std::string m_canonical;
  UnicodeString m_eol;
  std::unique_ptr<fpbase::AtomicFile> m_file;
  std::ostream* m_out = nullptr;
  charconv::Converter* m_converter = nullptr;
  bool m_begun = false;
};

}  // namespace QelRender
