// Drives a callback stream with a controller and a sequence of stream
// operations taken from the input, and checks the bytes that come through.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "streamx/qlcustomstream.h"

namespace {

class Controller : public QelCommon::QLCustomStreamController {
 public:
  Controller(const uint8_t* script, size_t size) : script_(script), size_(size) {}

  std::string delivered;  // every byte handed to the stream, in order
  std::string received;   // every byte taken from the stream

  int readBytes(char* dest, int max) override {
    const int step = next();
    if (step == 255) return -1;
    if (step == 254) return max + 1;  // claims more than asked
    int n = step * 37 % (max + 1);
    for (int i = 0; i < n; ++i) dest[i] = static_cast<char>('a' + (delivered.size() + i) % 26);
    delivered.append(dest, static_cast<size_t>(n));
    return n;
  }
  int writeBytes(const char* src, int count) override {
    const int step = next();
    int taken = step == 255 ? count / 2 : count;
    received.append(src, static_cast<size_t>(taken));
    return taken;
  }
  int next() { return pos_ < size_ ? script_[pos_++] : 0; }

 private:
  const uint8_t* script_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t half = size / 2;
  Controller c(data + half, size - half);
  const bool reading = data[0] & 1;
  std::string got, sent;  // read from the stream; handed to write
  {
    QelCommon::QLCustomStream s(&c);
    char buf[9000];
    for (size_t i = 1; i < half; ++i) {
      const uint8_t op = data[i];
      if (reading) {
        switch (op % 4) {
          case 0: {
            int ch = s.get();
            if (ch != EOF) got.push_back(static_cast<char>(ch));
            break;
          }
          case 1:
            s.read(buf, (op * 71) % sizeof buf);
            got.append(buf, static_cast<size_t>(s.gcount()));
            break;
          case 2:
            if (s.unget() && !got.empty()) got.pop_back();
            break;
          default:
            s.peek();
            break;
        }
        s.clear();
      } else {
        std::string chunk(static_cast<size_t>(op) * 97 % 9000, static_cast<char>(op));
        s.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        sent += chunk;
        if (op % 5 == 0) (void)s.tellp();
      }
    }
  }
  if (reading) {
    // What the stream gave is always a prefix of what the controller delivered.
    if (got.size() > c.delivered.size() || c.delivered.compare(0, got.size(), got) != 0) abort();
  } else {
    // The controller sees each written byte at most once, in order.
    if (c.received.size() > sent.size() || sent.compare(0, c.received.size(), c.received) != 0) abort();
  }
  return 0;
}
