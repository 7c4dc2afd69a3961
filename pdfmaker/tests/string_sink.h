// An output sink that keeps what the writer writes, for tests that drive the context directly.
#pragma once
#include <cstdint>
#include <string>

#include "pdf_context.h"

class StringSink : public OutputSink {
public:
  bool write(const char* data, size_t n) override {
    bytes.append(data, n);
    return true;
  }
  int64_t position() const override { return static_cast<int64_t>(bytes.size()); }
  bool flush() override { return true; }
  std::string bytes;
};
