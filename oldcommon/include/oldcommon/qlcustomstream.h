// Streams over a caller's callbacks: the same classes as the stream helpers', compiled in.
#pragma once

#include "streamx/qlcustomstream.h"
