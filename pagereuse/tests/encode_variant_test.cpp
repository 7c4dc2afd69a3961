// The re-encoding variant over copied object texts.
#include "test_support.h"
#include "value_finder.h"
#include "filters/filters.h"

using namespace prtest;

namespace {

std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " >>\nstream\r\n" + data + "\nendstream\n";
}

struct Variant {
  std::istringstream in{""};
  PDF_TOOL::CPDFToolPage_Encode tool{in, ""};
};

}  // namespace

TEST(EncodeVariant, EightBitFilteredDataBecomesAscii85) {
  const std::string flate("x\x9c\xf3\x48\xcd\xc9\xc9\x07\x00\x05\x8c\x01\xf5", 13);  // "Hello"
  Variant v;
  v.tool.copiedObjects[{1, 0}] = stream("/Length 13 /Filter /FlateDecode", flate);
  v.tool.copiedObjects[{2, 0}] = stream("/Length 5", std::string("\x80\x81\x82\x83\x84", 5));
  v.tool.copiedObjects[{3, 0}] = stream("/Length 4 /Filter /ASCIIHexDecode", "4142");
  v.tool.copiedObjects[{4, 0}] = stream("/Length 13 /Filter [/ASCII85Decode /FlateDecode]", flate);
  const auto before = v.tool.copiedObjects;
  EXPECT_EQ(v.tool.reencodeCopiedStreams(), 0);
  const std::string& t = v.tool.copiedObjects[{1, 0}];
  EXPECT_NE(t.find("/Filter  [/ASCII85Decode/FlateDecode ]"), std::string::npos) << t;
  EXPECT_NE(t.find("~>\n"), std::string::npos);
  for (unsigned char c : t) EXPECT_LT(c, 128);
  // The new text decodes to the same content.
  EXPECT_EQ(PDF_TOOL::findFirst(PDF_TOOL::kValueStream, t), "Hello");
  // Unfiltered 8-bit data, data all below 128, and data already in ASCII85 stay.
  for (int n : {2, 3, 4}) EXPECT_EQ((v.tool.copiedObjects[{n, 0}]), (before.at({n, 0}))) << n;
}

TEST(EncodeVariant, DecodeParmsKeepsPairingAndLengthObjectIsFixed) {
  // PNG predictor data deflated: the parameters must stay with FlateDecode.
  Variant v;
  const std::string raw = std::string("\x02\x41\x42\x02\x01\x01", 6);  // two rows of 2 after "Up"
  std::string deflated;
  {
    PDF_TOOL::PdfFilterTD p{};
    p.kind = 1;
    FtCMemBlockTD in{static_cast<int32_t>(raw.size()), 0, static_cast<int32_t>(raw.size()),
                     reinterpret_cast<unsigned char*>(const_cast<char*>(raw.data()))};
    FtCMemBlockTD out;
    MemInit(&out);
    ASSERT_EQ(DeflateStream(&in, &out, p, FT_BUF_LAST), 0);
    deflated.assign(reinterpret_cast<char*>(out.data), static_cast<size_t>(out.length));
    MemClear(&out);
  }
  v.tool.copiedObjects[{5, 0}] = stream(
      "/Length 6 0 R /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 2 >>", deflated);
  v.tool.copiedObjects[{6, 0}] = std::to_string(deflated.size());
  v.tool.reencodeCopiedStreams();
  const std::string& t = v.tool.copiedObjects[{5, 0}];
  EXPECT_NE(t.find("/DecodeParms [null << /Predictor 12 /Columns 2 >>]"), std::string::npos) << t;
  const size_t data = t.find("stream\r\n") + 8;
  const size_t end = t.find("~>\n", data) + 3;
  EXPECT_EQ((v.tool.copiedObjects[{6, 0}]), std::to_string(end - data));
  EXPECT_EQ(PDF_TOOL::findFirst(PDF_TOOL::kValueStream, t), "ABBC");
}
