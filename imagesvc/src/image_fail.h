// How the decoders give up: a GS_Error with the code and, where there is one, a text.
#pragma once

#include "imagesvc/gs_error.h"

namespace QXGraphicService_NS {

[[noreturn]] inline void fail(int code, const char* msg = nullptr) { throw GS_Error(code, msg); }

}  // namespace QXGraphicService_NS
