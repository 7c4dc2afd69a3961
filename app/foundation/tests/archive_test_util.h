// Helpers shared by the archive and value tests.
#pragma once
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "foundation/cux_archive.h"

namespace foundationtest {

using Bytes = std::vector<uint8_t>;

inline Bytes Store(const std::function<void(CUXArchive&)>& write) {
  std::ostringstream out;
  {
    CUXArchive ar(out, u"test.dat");
    write(ar);
    ar.Close();
  }
  const std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

inline std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A stream that cannot seek, like a pipe: the archive cannot know how much follows.
class PipeBuf : public std::streambuf {
public:
  explicit PipeBuf(std::string data) : data_(std::move(data)) {
    setg(data_.data(), data_.data(), data_.data() + data_.size());
  }

private:
  std::string data_;
};

// The three ways an archive is loaded: from memory, from a stream that can seek,
// and from one that cannot.
enum class Source { memory, seekable, pipe };
inline const Source kSources[] = {Source::memory, Source::seekable, Source::pipe};
inline const char* SourceName(Source s) {
  return s == Source::memory ? "memory" : s == Source::seekable ? "seekable stream" : "pipe";
}

class Loader {
public:
  Loader(const Bytes& bytes, Source source) : bytes_(bytes) {
    switch (source) {
      case Source::memory:
        ar_ = std::make_unique<CUXArchive>(bytes_.data(), bytes_.size(), u"test.dat");
        break;
      case Source::seekable:
        stream_ = std::make_unique<std::istringstream>(AsString(bytes_));
        ar_ = std::make_unique<CUXArchive>(*stream_, u"test.dat");
        break;
      case Source::pipe:
        pipe_ = std::make_unique<PipeBuf>(AsString(bytes_));
        stream_ = std::make_unique<std::istream>(pipe_.get());
        ar_ = std::make_unique<CUXArchive>(*stream_, u"test.dat");
        break;
    }
  }
  CUXArchive& operator*() { return *ar_; }
  CUXArchive* operator->() { return ar_.get(); }

private:
  Bytes bytes_;
  std::unique_ptr<PipeBuf> pipe_;
  std::unique_ptr<std::istream> stream_;
  std::unique_ptr<CUXArchive> ar_;
};

}  // namespace foundationtest
