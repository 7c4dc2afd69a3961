// Decoding real streams against qpdf: fixtures made by tools/fixtures/filters,
// and our encoders' output wrapped in a PDF that qpdf decodes live.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "block_util.h"

namespace streams_test {

namespace {

const std::string kData = std::string(FORMPEN_TEST_DATA) + "/streams/";

// A name not in the table becomes FT_UNKNOWN, which the decoder refuses, so a misspelt filter
// fails the test instead of being skipped.
int32_t KindOf(const std::string& s) {
  static const std::map<std::string, int32_t> kinds = {
      {"Fl", FT_FLATE}, {"LZW", FT_LZW}, {"AHx", FT_ASCIIHEX}, {"A85", FT_ASCII85}, {"RL", FT_RUNLENGTH}};
  auto it = kinds.find(s);
  return it == kinds.end() ? FT_UNKNOWN : it->second;
}

// Empty parts in the middle are kept, but one after a final separator is not: "a,,b" gives three
// parts and "a," gives one.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  for (std::string part; std::getline(ss, part, sep);) out.push_back(part);
  return out;
}

// The PDF defaults of the decode parameters, then the stream's own.
FilterPropTD PropFor(int32_t kind, const std::string& parms) {
  FilterPropTD p = Prop(kind);
  p.para.Predictor = 1;
  p.para.Columns = 1;
  p.para.Colors = 1;
  p.para.BitsPerComponent = 8;
  p.para.EarlyChange = 1;
  // A dash stands for a filter without parameters and leaves the defaults in place.
  if (parms == "-") return p;
  for (const std::string& kv : Split(parms, ',')) {
    size_t eq = kv.find('=');
    std::string key = kv.substr(0, eq);
    // For "Columns=5" the key is the text before the sign and the value is 5. Keys not listed
    // below are ignored.
    int32_t v = std::atoi(kv.c_str() + eq + 1);
    if (key == "Predictor") p.para.Predictor = v;
    else if (key == "Columns") p.para.Columns = v;
    else if (key == "Colors") p.para.Colors = v;
    else if (key == "BitsPerComponent") p.para.BitsPerComponent = v;
    else if (key == "EarlyChange") p.para.EarlyChange = v;
  }
  return p;
}

// Runs the filters in order, the output of each the input of the next.
int DecodeChain(const Bytes& raw, const std::vector<FilterPropTD>& chain, Bytes& out) {
  Block a(raw), b;
  // Each entry is copied because InflateStream can write results into the struct it is given, and
  // the chain is const.
  for (FilterPropTD p : chain) {
    if (int rc = InflateStream(&a, &b, p)) return rc;
    // After the swap a holds the fresh output and b the old input, so the next call has to write b
    // from its start. An empty chain returns the raw bytes unchanged.
    MemExchange(&a, &b);
  }
  out = a.bytes();
  return 0;
}

}  // namespace

TEST(QpdfFixtures, EveryStreamDecodesAsQpdfDecodesIt) {
  std::ifstream manifest(kData + "manifest.txt");
  ASSERT_TRUE(manifest) << "missing fixtures; run tools/fixtures/filters/make_fixtures.py";
  int cases = 0;
  std::map<int32_t, int> perKind;
  for (std::string line; std::getline(manifest, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = Split(line, ' ');
    ASSERT_EQ(f.size(), 3u) << line;
    SCOPED_TRACE(line);
    // Filters are separated by commas but their parameter sets by bars, because commas already
    // separate the keys inside a set. "Fl,A85" goes with "Predictor=12,Columns=4|-".
    std::vector<std::string> names = Split(f[1], ','), parms = Split(f[2], '|');
    // Equal counts are required before the loop uses one index for both lists.
    ASSERT_EQ(names.size(), parms.size());
    std::vector<FilterPropTD> chain;
    for (size_t i = 0; i < names.size(); ++i) {
      chain.push_back(PropFor(KindOf(names[i]), parms[i]));
      ++perKind[chain.back().kind];
    }
    Bytes out;
    ASSERT_EQ(DecodeChain(ReadFile(kData + f[0] + ".raw"), chain, out), 0);
    EXPECT_EQ(out, ReadFile(kData + f[0] + ".out"));
    ++cases;
  }
  // Without these checks an empty manifest, or one that lacks a filter kind, would pass without
  // testing it.
  EXPECT_GT(cases, 0);
  for (int32_t k : {FT_FLATE, FT_LZW, FT_ASCIIHEX, FT_ASCII85, FT_RUNLENGTH}) EXPECT_GT(perKind[k], 0) << k;
}

namespace {

bool HaveQpdf() { return std::system("qpdf --version > /dev/null 2>&1") == 0; }

// A one-stream PDF holding the encoded bytes under the given filter entries.
std::string WritePdf(const std::string& path, const Bytes& data, const std::string& entries) {
  std::string body = "%PDF-1.5\n";
  std::vector<size_t> offsets;
  // The offset is noted before the text is added, and the object number is the count so far. The
  // order of the calls therefore matters: the catalog must be object 1 and the stream object 3, as
  // the references and the qpdf command expect.
  auto obj = [&](const std::string& s) {
    offsets.push_back(body.size());
    body += std::to_string(offsets.size()) + " 0 obj\n" + s + "\nendobj\n";
  };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  obj("<< /Type /Pages /Kids [] /Count 0 >>");
  obj("<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" +
      std::string(data.begin(), data.end()) + "\nendstream");
  // Taken before the table is added, since startxref must give the byte where the word xref
  // begins.
  size_t xref = body.size();
  body += "xref\n0 4\n0000000000 65535 f \n";
  char line[32];
  for (size_t o : offsets) {
    // A cross-reference entry is exactly 20 bytes, including the space and the line end, because
    // readers find entries by multiplying.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    body += line;
  }
  body += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  // Binary mode keeps line ends as they are, so the offsets stay right. The unnamed stream closes
  // at the end of the statement, so the file is complete before qpdf opens it.
  std::ofstream(path, std::ios::binary) << body;
  return path;
}

Bytes QpdfDecode(const std::string& pdf, int& status) {
  std::string out = pdf + ".dec";
  std::string cmd = "qpdf --show-object=3 --filtered-stream-data --decode-level=all '" + pdf + "' > '" + out + "'";
  // The status goes back to the caller, so a failure of qpdf can be told apart from wrong bytes.
  status = std::system(cmd.c_str());
  return ReadFile(out);
}

}  // namespace

// What our encoders write, qpdf reads back to the original bytes.
TEST(QpdfOracle, DecodesWhatOurEncodersWrite) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf is not on PATH";
  struct Case { int32_t kind; const char* entries; };
  const Case cases[] = {
      {FT_FLATE, "/Filter /FlateDecode"},
      {FT_LZW, "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>"},
      {FT_ASCIIHEX, "/Filter /ASCIIHexDecode"},
      {FT_ASCII85, "/Filter /ASCII85Decode"},
      {FT_RUNLENGTH, "/Filter /RunLengthDecode"},
  };
  std::string tmpl = (std::filesystem::temp_directory_path() / "filters_qpdf_XXXXXX").string();
  // mkdtemp replaces the X characters in place, so dir may only be set after this call.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::filesystem::path dir = tmpl;
  const Bytes inputs[] = {StructuredBytes(20000, 1), RandomBytes(7000, 2), Bytes(5000, 'a'), Bytes{0x42}};
  for (const Case& c : cases) {
    for (size_t i = 0; i < std::size(inputs); ++i) {
      SCOPED_TRACE(std::string(c.entries) + " input " + std::to_string(i));
      Decoded enc = Encode(inputs[i], Prop(c.kind));
      ASSERT_EQ(enc.rc, 0);
      // ASCIIHex output has no end marker of its own; PDF readers want one.
      if (c.kind == FT_ASCIIHEX) enc.out.push_back('>');
      // The same file name is used for each case, which works because qpdf has finished before the
      // next one is written.
      std::string pdf = WritePdf((dir / "enc.pdf").string(), enc.out, c.entries);
      int status = 0;
      EXPECT_EQ(QpdfDecode(pdf, status), inputs[i]);
      EXPECT_EQ(status, 0);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace streams_test
