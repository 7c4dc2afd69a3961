// Symbols the renderer library exports.
#pragma once
#define DRAWOUT_API __attribute__((visibility("default")))
