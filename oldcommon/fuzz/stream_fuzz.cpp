// Reads outside bytes as raw deflate data (inflater stream) and as gzip data (gzip stream), and
// checks that what the gzip writer makes of them reads back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "oldcommon/qlgzipstream.h"
#include "oldcommon/qlinflaterstream.h"

namespace {

std::string readAll(std::istream& in) {
  std::string out;
  char block[512];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    out.append(block, static_cast<size_t>(in.gcount()));
    if (out.size() > (8u << 20)) break;  // a small input that inflates without end
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  {
    QelCommon::QLInflaterStream in(bytes, static_cast<uint32_t>(size), size % 2 == 0);
    readAll(in);
    in.reset();
    readAll(in);
  }
  {
    std::istringstream source(std::string(bytes, size));
    QelCommon::QLGzipStream in(source);
    readAll(in);
  }
  std::ostringstream packed;
  {
    QelCommon::QLGzipOStream out(packed);
    out.write(bytes, static_cast<std::streamsize>(size));
  }
  std::istringstream source(packed.str());
  QelCommon::QLGzipStream back(source);
  if (readAll(back) != std::string(bytes, size) || back.bad()) std::abort();
  return 0;
}
