// Export marker of the graphic service library.
#pragma once

#define GS_API __attribute__((visibility("default")))
