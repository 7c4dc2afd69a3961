// Running outside tools and reading their output in tests, and opening the test images.
#pragma once
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imagesvc/gs_graphic.h"

namespace imagesvc_test {

struct ToolResult {
  int exitCode = -1;
  std::string out;
};

// Runs a command line (arguments already quoted) and collects its standard output.
ToolResult RunTool(const std::string& commandLine);
bool HaveTool(const char* name);
std::string TempPath(const std::string& name);
bool WriteFile(const std::string& path, const void* data, size_t size);
std::vector<unsigned char> ReadFile(const std::string& path);

// A file of the test data folder, whole.
std::string ReadData(const std::string& name);

// Image bytes opened as a graphic at 72 dpi.
struct Decoded {
  std::istringstream stream;
  std::unique_ptr<QXGraphicService_NS::GS_Graphic> graphic;
  explicit Decoded(const std::string& bytes) : stream(bytes) {
    graphic.reset(new QXGraphicService_NS::GS_Graphic(stream, 72));
  }
  QXGraphicService_NS::GS_RasterImage* image() const { return graphic->image; }
};

}  // namespace imagesvc_test
