// Leaves a function out of a fuzzer's coverage tracing, and nothing else: the address and
// undefined-behaviour checks stay. For loops over every pixel or sample whose branches say
// nothing about the input: traced, each comparison costs a call that outweighs the loop.
#pragma once

#if defined(__clang__)
#define FPBASE_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define FPBASE_NO_COVERAGE
#endif
