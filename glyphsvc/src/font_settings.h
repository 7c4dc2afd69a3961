// The font manager's settings that the font classes read while they answer.
// The manager sets them from the configuration when it is built; the values
// here are the defaults of a configuration that says nothing.
#pragma once
#include <atomic>

namespace QXFontService_NS {

struct FS_FontSettings {
  // "otf-metrics-mode" is "windows" (else typographic).
  std::atomic<bool> otfMetricsWindows{false};
  // "use-preferred-family": a face's typographic family names it too.
  std::atomic<bool> usePreferredFamily{true};
};

FS_FontSettings& FS_GetFontSettings();

}  // namespace QXFontService_NS
