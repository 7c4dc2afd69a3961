// Errors of the bitmap devices: render error 16401 with its detail.
#pragma once
#include <unicode/unistr.h>

#include "drawout/render_error.h"

namespace QelGdiCtl {

inline constexpr int kRasterError = QelRender::RENDER_RASTERIZATION;

[[noreturn]] inline void rasterFail(const icu::UnicodeString& detail) { QelRender::issueError(kRasterError, detail); }

}  // namespace QelGdiCtl
