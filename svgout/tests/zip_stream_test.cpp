/*
 * Compresses text through SVGZipStream into memory, saves the bytes in a temporary file and has
 * gzip and zcat judge them, both for a destroyed stream and for one merely flushed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fptest/run_command.h"
#include "svgout/svg_zip_stream.h"

namespace zip_stream_test {

using namespace SVGCreatorNS;

std::string gzipOf(const std::string& text, bool flushOnly = false) {
  std::ostringstream out;
  {
    SVGZipStream zip(&out);
    zip << text;
    if (flushOnly) {
      // The result is copied before zip's destructor runs, so it lacks what that writes; the other
      // path reads out after the inner scope closes.
      zip.flush();
      return out.str();
    }
  }
  return out.str();
}

struct TempFile {
  std::string path;
  explicit TempFile(const std::string& bytes) {
    char pattern[] = "/tmp/svgout-zip-XXXXXX";
    const int fd = mkstemp(pattern);
    // Copied only now, because mkstemp writes the real name into pattern.
    path = pattern;
    ::close(fd);
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ~TempFile() { std::filesystem::remove(path); }
};

TEST(SVGZipStream, GunzipGivesTheBytesBack) {
  std::string big;
  // x runs 0, 919, 838, 757, so neighbouring lines differ.
  for (int i = 0; big.size() < 100000; ++i) big += "<rect x=\"" + std::to_string(i * 7919 % 1000) + "\"/>\n";
  for (const std::string& text : {std::string(), std::string("<svg/>"), big}) {
    SCOPED_TRACE(text.size());
    TempFile gz(gzipOf(text));
    EXPECT_TRUE(fptest::RunCommand("gzip -t " + gz.path + " 2>&1").ok());
    // stderr stays out, since the text is compared byte for byte.
    const fptest::CommandOutput plain = fptest::RunCommand("zcat " + gz.path);
    ASSERT_TRUE(plain.ok());
    EXPECT_TRUE(plain.text == text);
  }
}

TEST(SVGZipStream, FlushAloneLeavesNoValidGzip) {
  TempFile gz(gzipOf("<svg>some text that deflate keeps for a while</svg>", true));
  EXPECT_FALSE(fptest::RunCommand("gzip -t " + gz.path + " 2>/dev/null").ok());
}

}  // namespace zip_stream_test
