// Edge cases of the source readers, as tables: tokens, string bodies, filter
// chains and decode parameters, dates, startxref, cross-reference streams,
// linearization dictionaries, encryption dictionaries and catalog values.
#include <random>

#include "filters/filters.h"
#include "fpbase/environment.h"
#include "test_support.h"

namespace reader_test {

using namespace fvtest;

namespace {

std::vector<std::string> Tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string t;
  while (in.peek() != EOF) {
    int c = in.peek();
    if (IsPdfSpace(c)) {
      in.get();
      continue;
    }
    ReadToken(in, t);
    out.push_back(t);
  }
  return out;
}

// A file with a classic table: objects numbered from 1, the trailer's extra entries.
std::string BuildPdf(const std::vector<std::string>& objects, const std::string& trailer,
                     const std::string& prefix = "", const std::string& tail = "") {
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " " + trailer + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n" + tail;
  return prefix + out;
}

struct Entry2 {
  std::string name;
  bool valid;
};

const std::vector<std::string> kSimple = {
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
};

}  // namespace

TEST(FastviewTokens, Table) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"<<>> ", {"<<", ">>"}},
      {"<</Name ", {"<<", "/Name"}},
      {"/Name<< ", {"/Name", "<<"}},
      {"<4E6F> ", {"<", "4E6F", ">"}},
      {"12 0 R] ", {"12", "0", "R", "]"}},
      {"/<a ", {"/", "<", "a"}},
      {"%comment line\n", {"%comment", "line"}},
      {"{1 2}\x07x ", {"{1", "2}", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Tokens(c.text), c.tokens);
  }
  auto long_run = Tokens(std::string(1500, 'a') + " ");
  ASSERT_EQ(long_run.size(), 2u);
  EXPECT_EQ(long_run[0].size(), 1023u);
  EXPECT_EQ(long_run[1].size(), 477u);
  // A token needs a character after it.
  std::istringstream end("trailer");
  std::string t;
  try {
    ReadToken(end, t);
    FAIL() << "no error";
  } catch (PDFLinearizeErr e) {
    EXPECT_EQ(e, PDFLINEARIZE_ERR_STRUCTURE);
  }
}

TEST(FastviewTokens, DigitsContainersAndFields) {
  for (auto [s, want] : std::vector<std::pair<std::string, bool>>{
           {"", true}, {"007", true}, {"-1", false}, {"1.5", false}, {"12a", false}, {"\xB0", false}}) {
    EXPECT_EQ(IsAllDigits(s), want) << s;
  }
  for (auto [s, want, rest] : std::vector<std::tuple<std::string, bool, int>>{
           {"  [1]", true, '1'}, {"<<x", true, 'x'}, {"<4E>", false, '<'}, {"/N", false, '/'}}) {
    std::istringstream in(s);
    EXPECT_EQ(OpenContainer(in), want) << s;
    EXPECT_EQ(in.peek(), rest) << s;
  }
  const uint8_t data[] = {0x01, 0x02, 0x03, 0xFF};
  size_t pos = 0;
  uint64_t v = 99;
  ReadBigEndian(data, pos, 0, v);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(pos, 0u);
  ReadBigEndian(data, pos, 3, v);
  EXPECT_EQ(v, 0x010203u);
  EXPECT_EQ(pos, 3u);
}

TEST(FastviewTokens, ReferencesAndLengths) {
  MemSource m(BuildPdf({kSimple[0], kSimple[1], kSimple[2], "1234"}, "/Root 1 0 R"));
  ASSERT_EQ(m.Open(), kReadNotLinearized);
  for (auto [text, isRef] : std::vector<std::pair<std::string, bool>>{
           {"12 0 R ", true}, {"12 0 obj ", false}, {"12 /Name ", false}}) {
    std::istringstream in(text);
    CObjRef r;
    LoadFrom(in, r);
    EXPECT_EQ(r.isRef, isRef) << text;
    if (!isRef) {
      EXPECT_EQ(in.tellg(), 0) << text;
    }
  }
  // /Length by reference to object 4, whose body is 1234; a direct one stops before /Filter.
  std::istringstream direct("1234 /Filter /FlateDecode ");
  CSourFile other(direct);
  CLength d;
  d.source = &other;
  ASSERT_TRUE(d.ReadLength(direct, d.length, d.lengthRefNum, d.lengthRefGen));
  EXPECT_EQ(d.length, 1234);
  std::string t;
  ReadToken(direct, t);
  EXPECT_EQ(t, "/Filter");
  std::string text = m.in.str();
  std::istringstream byRef(text + "4 0 R >>\n");
  CSourFile withRef(byRef);
  withRef.fileInfo.index = m.src->fileInfo.index;
  CLength r;
  r.source = &withRef;
  byRef.seekg(static_cast<std::streamoff>(text.size()));
  ASSERT_TRUE(r.ReadLength(byRef, r.length, r.lengthRefNum, r.lengthRefGen));
  EXPECT_EQ(r.length, 1234);
  EXPECT_EQ(r.lengthRefNum, 4u);
  EXPECT_EQ(r.lengthRefGen, 0u);
}

TEST(FastviewStrings, BodiesTable) {
  MemSource m(BuildPdf(kSimple, "/Root 1 0 R"));
  struct Case {
    std::string body;
    bool hex;
    std::string bytes;
  };
  const Case cases[] = {
      {"a(b)c) tail", false, "a(b)c"},
      {"\\(x) ", false, "(x"},
      {"\\101) ", false, "A"},
      {"\\0123) ", false, "\n3"},
      {"\\7x) ", false, "\x07x"},
      {"a\\\r\nb) ", false, "ab"},
      {"\\n\\r\\t\\b\\f\\\\\\q) ", false, "\n\r\t\b\f\\q"},
      {"4E6F7> ", true, "\x4E\x6F\x70"},
      {"4e 6f\n> ", true, "No"},
      {"\xFE\xFF\\n\\101) ", false, "\xFE\xFF\\n" "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::istringstream in(c.body);
    CStringType s;
    s.source = m.src.get();
    s.isHex = c.hex;
    EXPECT_TRUE(s.ReadBody(in));
    EXPECT_EQ(s.decodedBytes, c.bytes);
    EXPECT_EQ(s.decodedLength, static_cast<int32_t>(c.bytes.size()));
  }
  // The end of the data inside a literal string.
  std::istringstream cut("abc(def)");
  CStringType s;
  s.source = m.src.get();
  EXPECT_THROW(s.ReadBody(cut), PDFLinearizeErr);
  // Held text: every escape is read (no UTF-16 mode) and parseEnd is where it ended.
  CStringType p;
  p.source = m.src.get();
  EXPECT_TRUE(p.ParseText("a (b) c) rest", true));
  EXPECT_EQ(p.decodedBytes, "a (b) c");
  EXPECT_EQ(p.parseEnd, 8);
  // No source: code 5.
  CStringType orphan;
  std::istringstream one("x)");
  EXPECT_THROW(orphan.ReadBody(one), PDFLinearizeErr);
}

TEST(FastviewFilters, ChainsAndParameters) {
  MemSource m(BuildPdf(kSimple, "/Root 1 0 R"));
  {
    std::istringstream in("/FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >> /Length 3 ");
    CFilter f;
    ASSERT_TRUE(f.ReadFilter(in));
    ASSERT_EQ(f.chain.size(), 1u);
    EXPECT_EQ(f.chain[0].f[0], 1);
    EXPECT_EQ(f.chain[0].f[1], 5);
    EXPECT_EQ(f.chain[0].f[7], 12);
    EXPECT_EQ(f.chain[0].f[6], 1);
  }
  // Flate encoded here, then written in hexadecimal: the chain decodes in order.
  const std::string plain = "BT /F1 12 Tf (hello, chain) Tj ET\n";
  std::string flate = plain;
  int32_t len = static_cast<int32_t>(flate.size());
  {
    std::istringstream in("/FlateDecode >> ");
    CFilter enc;
    ASSERT_TRUE(enc.ReadFilter(in));
    ASSERT_EQ(enc.Encode(flate, len), 0);
    ASSERT_NE(flate, plain);
  }
  std::string hexed = Hex(flate) + ">";
  {
    std::istringstream in("[/ASCIIHexDecode /FlateDecode] ");
    CFilter f;
    ASSERT_TRUE(f.ReadFilter(in));
    std::string d = hexed;
    int32_t n = static_cast<int32_t>(d.size());
    ASSERT_EQ(f.Decode(d, n), 0);
    EXPECT_EQ(d, plain);
    EXPECT_EQ(n, static_cast<int32_t>(plain.size()));
  }
  {
    std::istringstream in("[] ");
    CFilter f;
    ASSERT_TRUE(f.ReadFilter(in));
    std::string d = "unchanged";
    int32_t n = 9;
    EXPECT_EQ(f.Decode(d, n), 0);
    EXPECT_EQ(d, "unchanged");
  }
  {
    std::istringstream in("/DCTDecode >> ");
    CFilter f;
    ASSERT_TRUE(f.ReadFilter(in));
    EXPECT_EQ(f.chain[0].f[0], 7);
    std::string d = "\xFF\xD8 not decoded";
    int32_t n = static_cast<int32_t>(d.size());
    EXPECT_EQ(f.Decode(d, n), 2000);
    EXPECT_EQ(d, "\xFF\xD8 not decoded");
  }
  for (const char* bad : {"/JBIG2Decode ", "/Crypt ", "[/FlateDecode /Foo] ", "12 0 R "}) {
    std::istringstream in(bad);
    CFilter f;
    EXPECT_FALSE(f.ReadFilter(in)) << bad;
  }
  // A PNG predictor without /Columns, /Colors or /BitsPerComponent: one column of 8-bit samples.
  {
    std::string rows = std::string("\x02\x05\x02\x01\x02\x01", 6);
    int32_t n = static_cast<int32_t>(rows.size());
    std::istringstream fi("/FlateDecode >> ");
    CFilter enc;
    ASSERT_TRUE(enc.ReadFilter(fi));
    ASSERT_EQ(enc.Encode(rows, n), 0);
    std::istringstream in("/FlateDecode /DecodeParms << /Predictor 12 >> >> ");
    CFilter f;
    ASSERT_TRUE(f.ReadFilter(in));
    ASSERT_EQ(f.Decode(rows, n), 0);
    EXPECT_EQ(rows, std::string("\x05\x06\x07", 3));
  }
  // /DecodeParms read after /Filter in a second pass; an array is refused; a cut dictionary is code 4.
  {
    CFilter f;
    std::istringstream fi("/FlateDecode >> ");
    ASSERT_TRUE(f.ReadFilter(fi));
    std::istringstream dp("<< /Columns 4 /Predictor 12 /EarlyChange 0 >> ");
    EXPECT_TRUE(f.ReadDecodeParms(dp));
    EXPECT_EQ(f.chain[0].f[1], 4);
    std::istringstream arr("[ << /Columns 4 >> ] ");
    EXPECT_FALSE(f.ReadDecodeParms(arr));
    std::istringstream cut("<< /Columns 4 ");
    try {
      f.ReadDecodeParms(cut);
      FAIL();
    } catch (PDFLinearizeErr e) {
      EXPECT_EQ(e, PDFLINEARIZE_ERR_DECODE_PARMS);
    }
  }
  // An encoder's failure comes back, and the data stay as they were.
  {
    CFilter f;
    f.chain[0].f[0] = FT_UNKNOWN;
    std::string d = "kept";
    int32_t n = 4;
    EXPECT_NE(f.Encode(d, n), 0);
    EXPECT_EQ(d, "kept");
    EXPECT_EQ(n, 4);
  }
  // Encoding data that does not compress grows the output past the input.
  {
    std::mt19937 rng(7);
    std::string noise(5000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    std::string d = noise;
    int32_t n = static_cast<int32_t>(d.size());
    std::istringstream fi("/FlateDecode >> ");
    CFilter f;
    ASSERT_TRUE(f.ReadFilter(fi));
    ASSERT_EQ(f.Encode(d, n), 0);
    EXPECT_GT(n, 5000);
    EXPECT_EQ(static_cast<size_t>(n), d.size());
    ASSERT_EQ(f.Decode(d, n), 0);
    EXPECT_EQ(d, noise);
  }
}

TEST(FastviewInfo, DatesTable) {
  struct Case {
    const char* text;
    PdfDateTD want;
  };
  PdfDateTD def;
  auto date = [](int y, int mo, int d, int h, int mi, int s, char rel, int oh, int om) {
    return PdfDateTD{y, mo, d, h, mi, s, rel, oh, om};
  };
  const Case cases[] = {
      {"D:2024", date(2024, 1, 1, 8, 0, 0, 'Z', 0, 0)},
      {"D:1600", def},
      {"D:202413", date(2024, 1, 1, 8, 0, 0, 'Z', 0, 0)},
      {"D:20240102030405+09'00'", date(2024, 1, 2, 3, 4, 5, '+', 9, 0)},
      {"D:20250505050505-05'30'", date(2025, 5, 5, 5, 5, 5, '-', 5, 30)},
      {"D:20240102036405Z", date(2024, 1, 2, 3, 0, 0, 'Z', 0, 0)},
      {"D:20240102030405X", date(2024, 1, 2, 3, 4, 5, 'Z', 0, 0)},
      // Without the prefix the fields start at the beginning.
      {"20240305070809Z", date(2024, 3, 5, 7, 8, 9, 'Z', 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PdfDateTD d = CInfo::ParseDate(c.text);
    EXPECT_EQ(std::vector<int32_t>({d.year, d.month, d.day, d.hour, d.minute, d.second, d.relation,
                                    d.offsetHours, d.offsetMinutes}),
              std::vector<int32_t>({c.want.year, c.want.month, c.want.day, c.want.hour, c.want.minute,
                                    c.want.second, c.want.relation, c.want.offsetHours, c.want.offsetMinutes}));
  }
  // The now-date in UTC and five and a half hours east of it.
  const std::time_t t = 1718452800;  // 2024-06-15 12:00:00 UTC
  fpbase::FixedClock utc(t, 0), east(t, 330), west(t, -300);
  std::string s;
  MakeNowDate(s, &utc);
  EXPECT_EQ(s, "D:20240615120000Z00'00'");
  MakeNowDate(s, &east);
  EXPECT_EQ(s, "D:20240615173000+05'30'");
  MakeNowDate(s, &west);
  EXPECT_EQ(s, "D:20240615070000-05'00'");
}

TEST(FastviewInfo, TextsAndRecord) {
  const std::string utf16le = "<FFFE480069002100>";
  MemSource m(BuildPdf({kSimple[0], kSimple[1], kSimple[2],
                        "<< /Title " + utf16le + " /Author (Plain) /Trapped /False /Producer 5 0 R >>",
                        "(indirect text)"},
                       "/Root 1 0 R /Info 4 0 R"));
  ASSERT_EQ(m.Open(), kReadNotLinearized);
  const CInfo& info = m.src->fileInfo.infoAsRead;
  EXPECT_EQ(info.Title, std::string("\xFE\xFF\x00H\x00i\x00!", 8));
  EXPECT_EQ(info.Producer, "indirect text");
  PdfInfoDic d;
  info.GetInfoDic(d);
  EXPECT_EQ(d.Trapped, 0);
  EXPECT_EQ(d.Title[0], 0xFFFE);
  EXPECT_EQ(d.Title[1], 0x4800);
  CInfo back;
  back.SetFromInfoDic(d);
  EXPECT_EQ(back.Trapped, "/False");
  EXPECT_EQ(back.Author, "Plain");  // odd length: no zero byte added
  // A caller's record holds native units behind U+FEFF: the block gets big-endian bytes.
  PdfInfoDic caller;
  caller.Title[0] = 0xFEFF;
  caller.Title[1] = 'H';
  caller.Title[2] = 'i';
  caller.Trapped = 1;
  CInfo fromCaller;
  fromCaller.SetFromInfoDic(caller);
  EXPECT_EQ(fromCaller.Title, std::string("\xFE\xFF\x00H\x00i", 6));
  EXPECT_EQ(fromCaller.Trapped, "/Unknown");
  // 256 units without a terminator keep 255.
  PdfInfoDic full;
  for (auto& u : full.Subject) u = 'x';
  CInfo cut;
  cut.SetFromInfoDic(full);
  EXPECT_EQ(full.Subject[255], 0);
  EXPECT_EQ(cut.Subject.size(), 509u);  // 255 units of two bytes, the last without its zero byte
}

TEST(FastviewXref, StartxrefWindowAndNumbers) {
  struct Case {
    std::string name;
    std::string file;
    int32_t code;
  };
  const std::string good = BuildPdf(kSimple, "/Root 1 0 R");
  std::vector<std::string> big = kSimple;
  big.push_back("(" + std::string(1200, 'x') + ")");
  std::string padded = BuildPdf(big, "/Root 1 0 R", "", "% startxref\n12\n%%EOF\n");
  std::string glued = good;
  glued.replace(glued.rfind("startxref\n"), 10, "startxref");
  std::string small = good;
  small.replace(small.rfind("startxref\n") + 10, small.find('\n', small.rfind("startxref\n") + 10) -
                                                     (small.rfind("startxref\n") + 10),
                "9");
  std::string far = BuildPdf(kSimple, "/Root 1 0 R", "", "%" + std::string(2000, 'x') + "\n");
  const Case cases[] = {
      {"a later keyword in a comment", padded, kReadNotLinearized},
      {"last keyword of the whole file", far, kReadNotLinearized},
      // No usable startxref: the objects found in the file stand in for the table.
      {"keyword followed by a digit", glued, kReadNotLinearized},
      {"offset below 10", small, kReadNotLinearized},
      {"header offset", "abc " + good, kReadNotLinearized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemSource m(c.file);
    EXPECT_EQ(m.Open(), c.code);
  }
  MemSource off("abc " + good);
  off.Open();
  EXPECT_EQ(off.src->headerOffset, 4);
  MemSource glue("abc" + good);
  glue.Open();
  EXPECT_EQ(glue.src->headerOffset, 3);
  EXPECT_EQ(glue.src->headerPrefix, "abc");
}

TEST(FastviewXref, StreamEntriesGenerationsAndShift) {
  const std::string base = ReadFile(DataPath("corpus/xref_generations.pdf"));
  for (int shift : {0, 4}) {
    SCOPED_TRACE(shift);
    MemSource m(std::string(shift, ' ').replace(0, shift ? 3 : 0, shift ? "abc" : "") + base);
    ASSERT_EQ(m.Open(), kReadNotLinearized);
    const CFileInfo& fi = m.src->fileInfo;
    // Type 1 entries are keyed with their generation and shifted by the header offset.
    const XrefEntry* page = fi.FindXref(3, 1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(fi.FindXref(3, 0), nullptr);
    EXPECT_EQ(page->offset, base.find("3 1 obj") + shift);
    EXPECT_EQ(page->type(), 1);
    ASSERT_NE(fi.FindXref(4, 2), nullptr);
    // Type 2 entries name their object stream and index, unshifted.
    const XrefEntry* font = fi.FindXref(5, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->type(), 2);
    EXPECT_EQ(font->offset, 7u);
    EXPECT_EQ(font->index, 0u);
    EXPECT_EQ(fi.FindXref(6, 0)->index, 1u);
    EXPECT_TRUE(m.src->xrefStreamSeen);
    // The information dictionary comes out of its object stream.
    EXPECT_EQ(fi.infoAsRead.Title, "Info in an object stream");
    EXPECT_TRUE(m.src->keptInfoTexts.count(6));
    EXPECT_EQ(m.src->pageList.size(), 1u);
  }
}

TEST(FastviewXref, UpdatesAndTrailerValues) {
  // The newest trailer's /Info, also when an older one names another object.
  MemSource m(ReadFile(DataPath("corpus/newer_info.pdf")));
  ASSERT_EQ(m.Open(), kReadNotLinearized);
  EXPECT_EQ(m.src->fileInfo.info.objNum, 7u);
  EXPECT_EQ(m.src->fileInfo.infoAsRead.Title, "New title");
  EXPECT_EQ(m.src->fileInfo.infoRefs.size(), 1u);
  // Free entries with offset 0 stay out of the index; an unencrypted file has state 8.
  MemSource s(BuildPdf(kSimple, "/Root 1 0 R"));
  ASSERT_EQ(s.Open(), kReadNotLinearized);
  EXPECT_EQ(s.src->fileInfo.FindXref(0, 65535), nullptr);
  EXPECT_EQ(s.src->fileInfo.passwordState, PWOU_NOT_ENCRYPTED);
  // A long /ID is cut to its buffer.
  MemSource id(ReadFile(DataPath("damaged/long_id.pdf")));
  ASSERT_EQ(id.Open(), kReadNotLinearized);
  EXPECT_EQ(id.src->fileInfo.firstIdLength, 256);
  EXPECT_EQ(id.src->fileInfo.firstId[255], 0xAB);
}

TEST(FastviewLinearization, DictionaryValidity) {
  for (const Entry2& e : std::vector<Entry2>{{"lin_seven_keys", true},
                                             {"lin_eight_keys", false},
                                             {"lin_wrong_length", false},
                                             {"lin_late", false}}) {
    SCOPED_TRACE(e.name);
    MemSource m(ReadFile(DataPath("damaged/" + e.name + ".pdf")));
    CLPD lpd;
    lpd.source = m.src.get();
    EXPECT_EQ(lpd.ReadBody(*m.src), e.valid);
  }
  // Four numbers in /H.
  std::string body = "%PDF-1.4\n1 0 obj\n<< /Linearized 1 /L %010d /H [ 11 22 33 44 ] /O 3 /E 5 /N 1 /T 9 >>\nendobj\n" +
                     std::string(40, ' ') + "\n";
  char buf[512];
  std::snprintf(buf, sizeof buf, body.c_str(), 0);
  std::string file(buf);
  std::snprintf(buf, sizeof buf, body.c_str(), static_cast<int>(file.size()));
  MemSource m(buf);
  CLPD lpd;
  lpd.source = m.src.get();
  EXPECT_TRUE(lpd.ReadBody(*m.src));
  EXPECT_TRUE(lpd.params.fourNumbers);
  EXPECT_EQ(lpd.params.H[2], 33);
  EXPECT_EQ(lpd.params.H[3], 44);
  EXPECT_EQ(lpd.params.L, static_cast<int32_t>(file.size()));
}

TEST(FastviewEncrypt, DictionaryTable) {
  struct Case {
    std::string dict;
    int32_t keyLength;
    bool aes;
    bool metadata;
    bool eff;
  };
  const Case cases[] = {
      {"/Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /AESV2 /Length 16 >> >> /StmF /StdCF", 128, true,
       true, false},
      {"/Filter /Standard /V 2 /R 3", 128, false, true, false},
      {"/Filter /Standard /V 2 /R 2", 40, false, true, false},
      {"/Filter /Standard /V 5 /R 6 /CF << /StdCF << /CFM /AESV3 >> >>", 256, true, true, false},
      {"/Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /V2 >> >> /EncryptMetadata false", 128, false,
       false, false},
      {"/Filter /Standard /V 4 /R 4 /EncryptMetadata true /EFF /StdCF", 128, false, true, true},
  };
  MemSource m(BuildPdf(kSimple, "/Root 1 0 R"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    std::istringstream in("9 0 obj\n<< " + c.dict + " /O <00> /U (u) >>\nendobj\n");
    CEncrypt enc;
    enc.source = m.src.get();
    ASSERT_TRUE(enc.ReadBody(in));
    EXPECT_EQ(enc.keyLength, c.keyLength);
    EXPECT_EQ(enc.useAes, c.aes);
    EXPECT_EQ(enc.encryptMetadata, c.metadata);
    EXPECT_EQ(enc.embeddedFilesOnly, c.eff);
    EXPECT_EQ(enc.userKey[0], 'u');
  }
  std::istringstream other("9 0 obj\n<< /Filter /PubSec /V 4 >>\nendobj\n");
  CEncrypt enc;
  enc.source = m.src.get();
  EXPECT_FALSE(enc.ReadBody(other));
}

TEST(FastviewCatalog, SettingsOutlinesAndUri) {
  for (const char* name : {"outlines_prefs", "outlines_prefs_objstm", "outlines_prefs_aes256"}) {
    SCOPED_TRACE(name);
    CSourFile src(DataPath(std::string("corpus/") + name + ".pdf"));
    src.passwordText = std::string(name).find("aes") != std::string::npos ? "user" : "";
    ASSERT_EQ(src.ReadDocument(true), kReadNotLinearized);
    const CCatalog& c = src.catalog;
    const ViewPreference& v = c.viewPrefs;
    EXPECT_EQ(std::vector<int>({v.hideToolbar, v.fitWindow, v.centerWindow, v.directionR2L, v.viewArea,
                                v.printScaling, v.duplex, v.pickTrayByPDFSize, v.numCopies,
                                v.nonFullScreenPageMode}),
              std::vector<int>({1, 0, 1, 1, 1, 1, 3, 2, 2, 1}));
    ASSERT_EQ(v.printPageRangeCount, 2);
    EXPECT_EQ(std::vector<int>(v.printPageRanges, v.printPageRanges + 4), std::vector<int>({1, 3, 5, 9}));
    EXPECT_EQ(c.pageMode, "/UseOutlines");
    EXPECT_TRUE(c.useOutlines);
    EXPECT_EQ(c.pageLayout, "/TwoColumnLeft");
    // The open action shows page 2 at /FitH 700.
    EXPECT_EQ(c.openAction.fitType, 3);
    EXPECT_FLOAT_EQ(c.openAction.value1, 700);
    EXPECT_EQ(c.openAction.pageIndex, 2);
    EXPECT_EQ(c.uri.baseText, "http://example.com/");
    // Outline items and what they reach (an action, a structure element under
    // /SE only collected), never a page.
    // (An object may be listed more than once.)
    std::set<uint32_t> listed;
    for (const ObjRef& r : src.outlineObjects) listed.insert(r.num);
    EXPECT_EQ(listed.size(), 5u);
    for (const ObjRef& r : src.outlineObjects) EXPECT_FALSE(src.IsPage(RefKey{r.num, r.gen})) << r.num;
    if (std::string(name) == "outlines_prefs_objstm") {
      // Items taken out of object streams keep their text for the writer.
      EXPECT_GE(src.keptObjectTexts.size(), 3u);
    }
    // qpdf renumbers what it rewrites; the numbers of the hand-made file itself:
    if (std::string(name) != "outlines_prefs") continue;
    EXPECT_EQ(c.openAction.pageRefNum, 7u);
    EXPECT_EQ(c.uri.baseIsHex, 1);
    EXPECT_EQ(listed, std::set<uint32_t>({20, 21, 22, 23, 24}));
    EXPECT_TRUE(src.collectedObjects.count(RefKey{25, 0}));
  }
}

TEST(FastviewCatalog, DestinationsAndPageTreeTable) {
  MemSource m(BuildPdf(kSimple, "/Root 1 0 R"));
  struct Case {
    const char* text;
    int fit;
    uint32_t pageRef;
    int32_t page;
    float v1;
  };
  const Case cases[] = {
      {"[3 0 R /FitH 700] ", 3, 3, 0, 700},
      {"[null /XYZ null null null] ", 1, 0, 0, kNullNumber},
      {"[5 /Fit] ", 2, 0, 5, 0},
      {"<< /S /URI /URI (x) >> ", 2, 0, 0, 0},
      {"[3 0 R /FitR 1 2 3 4] ", 5, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    COpenAction a(0, {});
    a.source = m.src.get();
    EXPECT_TRUE(a.ReadDestination(in));
    EXPECT_EQ(a.action.fitType, c.fit);
    EXPECT_EQ(a.action.pageRefNum, c.pageRef);
    EXPECT_EQ(a.action.pageIndex, c.page);
    EXPECT_FLOAT_EQ(a.action.value1, c.v1);
  }
  // /Kids arrays, a /Kids reference, and a name after a reference.
  for (auto [text, ok, kids, flags] : std::vector<std::tuple<std::string, bool, size_t, uint32_t>>{
           {"/Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >> endobj ", true, 2, kRefKids},
           {"/Type /Pages /Kids 9 0 R /Count 2 >> endobj ", true, 1, 0},
           {"/Type /Pages /Kids [4 0 R /Foo] >> endobj ", false, 1, kRefKids}}) {
    SCOPED_TRACE(text);
    std::istringstream in(text);
    CPages p;
    p.source = m.src.get();
    EXPECT_EQ(p.ReadBody(in), ok);
    ASSERT_EQ(p.kids.size(), kids);
    EXPECT_EQ(p.kids[0].flags, flags);
  }
  // A direct /Resources written right before /Rotate, kept with the white space before it.
  std::istringstream in("/Resources  << /Font << /F1 5 0 R >> >>/Rotate 90 >> endobj ");
  CPages p;
  p.source = m.src.get();
  EXPECT_TRUE(p.ReadPageAttributes(in));
  EXPECT_EQ(p.resourcesText, "  << /Font << /F1 5 0 R >> >>");
  EXPECT_EQ(p.rotate, 90);
  // Viewer preference values.
  ViewPreference v;
  std::vector<int32_t> store;
  CViewPrefer vp(&v, {});
  vp.rangeStore = &store;
  vp.source = m.src.get();
  std::istringstream pv("<< /NumCopies 2.0 /Duplex /None /PrintPageRange [1 [3] 5] /ViewClip /Foo >> ");
  EXPECT_TRUE(vp.ReadDictionary(pv));
  EXPECT_EQ(v.numCopies, 0);
  EXPECT_EQ(v.duplex, 3);
  EXPECT_EQ(v.printPageRangeCount, 0);
  std::istringstream bad("<< /NonFullScreenPageMode /Foo >> ");
  EXPECT_THROW(vp.ReadDictionary(bad), PDFLinearizeErr);
}

}  // namespace reader_test
