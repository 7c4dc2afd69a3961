// The engine's small readers: buffers, tokens, delimited bodies, values, the security
// dictionary, filter names and decode parameters.
#include <cstdlib>

#include "pdfsecurity/object_crypt.h"
#include "test_support.h"

using namespace pstest;

namespace {

// A context whose input is the given text, with a one-entry object table when asked.
struct TextDoc {
  // Declared before doc, whose two stream pointers are set to its address. A TextDoc must stay
  // where it was made: after a move the pointers would still name the old object's stream.
  std::istringstream in;
  PdfDocTD doc;
  explicit TextDoc(const std::string& text) : in(text) {
    // The table entry and doc.stream name the same stream, so a read or a seek through one moves
    // the other as well.
    doc.streamTable[0].stream = &in;
    doc.stream = &in;
  }
};

}  // namespace

TEST(Buffers, GrowthAndReads) {
  PdfBufferTD b{0, 0, 0, nullptr};
  ASSERT_EQ(Pdf_BufferAppend(&b, "x", 1), 0);
  EXPECT_EQ(b.capacity, 32);
  EXPECT_EQ(b.length, 1);
  // An append writes at position and leaves it behind the last byte written, so reading back needs
  // a rewind first.
  EXPECT_EQ(b.position, 1);
  // 31 is not below 32 - 1: the block grows to 1024.
  ASSERT_EQ(Pdf_BufferAppend(&b, std::string(31, 'y').data(), 31), 0);
  EXPECT_EQ(b.capacity, 1024);
  EXPECT_EQ(b.length, 32);
  // Appending after a rewind overwrites from the start and shortens the length.
  Pdf_BufferRewind(&b, 0);
  EXPECT_EQ(Pdf_BufferGetByte(&b), 'x');
  Pdf_BufferRewind(&b, 0);
  ASSERT_EQ(Pdf_BufferAppend(&b, "ab", 2), 0);
  // The write began at 0 and ended at 2, and the length follows the end of the write: 32 becomes 2
  // and the old tail is gone.
  EXPECT_EQ(b.length, 2);
  Pdf_BufferRewind(&b, 0);
  EXPECT_EQ(Pdf_BufferGetByte(&b), 'a');
  EXPECT_EQ(Pdf_BufferGetByte(&b), 'b');
  // Position 2 equals the length, and the end is told by -1.
  EXPECT_EQ(Pdf_BufferGetByte(&b), -1);
  Pdf_FreeBuffer(&b);
  EXPECT_EQ(b.capacity, 0);
  EXPECT_EQ(b.data, nullptr);
  // A freed buffer can be used again. Asking for 32 gives 64, so a request the size of the
  // smallest block already takes a larger one.
  ASSERT_EQ(Pdf_BufferReset(&b, 32), 0);
  EXPECT_EQ(b.capacity, 64);
  Pdf_FreeBuffer(&b);

  void* block = nullptr;
  int32_t capacity = 0;
  // A need of 0 still reserves 10 elements. The need of 25 below gives exactly 25, not the next
  // multiple of 10.
  ASSERT_EQ(Pdf_ReserveElements(&block, 0, &capacity, 4, 10), 0);
  EXPECT_EQ(capacity, 10);
  ASSERT_EQ(Pdf_ReserveElements(&block, 25, &capacity, 4, 10), 0);
  EXPECT_EQ(capacity, 25);
  std::free(block);
  // Lowest byte first: the value is 0x80000001, which as a signed number is -2147483648 + 1.
  const unsigned char bytes[] = {0x01, 0x00, 0x00, 0x80};
  EXPECT_EQ(Pdf_ReadInt32(bytes), -2147483647);
}

TEST(Tokens, ReadTokenAndRawToken) {
  struct Case {
    const char* text;
    bool raw;
    std::vector<std::string> tokens;
    // The code returned with the last token. 1002 comes together with a good token when the stream
    // ends right behind it, so a caller must use the token before acting on the code.
    int lastRc;
  };
  const std::string longToken(300, 'a');
  const Case kCases[] = {
      {"<<>> ", false, {"<<", ">>"}, 0},
      {"<a> ", false, {"<", "a", ">"}, 0},
      {"<> ", false, {"<", ">"}, 0},
      {"% comment\nword ", false, {"word"}, 0},
      {"%comment/Next ", false, {"Next"}, 0},
      {"/Type/Page ", false, {"Type", "Page"}, 0},
      {"/Type/Page ", true, {"/Type", "/Page"}, 0},
      // The look-ahead after a delimiter at the end of the stream.
      {"[1 2.5]", false, {"[", "1", "2.5", "]"}, 1002},
      {"end", false, {"end"}, 1002},
      {"a%b ", true, {"a%b"}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    std::string t;
    int rc = 0;
    for (const std::string& want : c.tokens) {
      rc = c.raw ? Pdf_ReadRawToken(&in, t) : Pdf_ReadToken(&in, t);
      EXPECT_EQ(t, want);
    }
    // Earlier codes are overwritten in the loop; only the code of the last read is compared.
    EXPECT_EQ(rc, c.lastRc);
  }
  // A 300-byte raw token: its first 255 bytes; the next read goes on with the rest.
  std::istringstream in(longToken + " ");
  std::string t;
  ASSERT_EQ(Pdf_ReadRawToken(&in, t), 0);
  EXPECT_EQ(t.size(), 255u);
  ASSERT_EQ(Pdf_ReadRawToken(&in, t), 0);
  // 300 - 255 = 45: no byte is lost at the cut, but the caller gets one long name as two tokens.
  EXPECT_EQ(t.size(), 45u);
  // The same bytes in a buffer: 0 and the token.
  const std::string text = "/Name word";
  // Taken by reference and moved on by each call, so the second call starts where the first
  // stopped and finds "word".
  int32_t pos = 0;
  Pdf_ReadTokenFromBuffer(reinterpret_cast<const unsigned char*>(text.data()), pos, static_cast<int32_t>(text.size()), t);
  EXPECT_EQ(t, "Name");
  Pdf_ReadTokenFromBuffer(reinterpret_cast<const unsigned char*>(text.data()), pos, static_cast<int32_t>(text.size()), t);
  EXPECT_EQ(t, "word");
}

TEST(Tokens, DelimitedBodies) {
  struct Case {
    const char* text;  // after the opening parenthesis
    // joined drops the backslash of an escaped parenthesis and turns backslash, CR, LF into a
    // single LF, but keeps an escaped backslash as two bytes for the later unescaping. raw keeps
    // the body byte for byte. In both, a balanced inner pair such as "(b)" does not end the body.
    std::string joined, raw;
  };
  const Case kCases[] = {
      {"a (b) c) rest", "a (b) c", "a (b) c"},
      {"a\\) b) rest", "a) b", "a\\) b"},
      {"a\\\\) rest", "a\\\\", "a\\\\"},
      {"x\\\r\ny) rest", "x\ny", "x\\\r\ny"},
      {") rest", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // One stream for each reader, because a reader moves its stream past the body.
    std::istringstream a(c.text), b(c.text);
    std::string body;
    int32_t n = 0;
    EXPECT_EQ(Pdf_ReadDelimitedJoinLines(&a, '(', ')', body, n), 0);
    EXPECT_EQ(body, c.joined);
    EXPECT_EQ(n, static_cast<int32_t>(c.joined.size()));
    n = 0;
    EXPECT_EQ(Pdf_ReadUntilStringMax(&b, '(', ')', body, n), 0);
    EXPECT_EQ(body, c.raw);
  }
  // Escapes resolved once: a backslash that is a real byte of the string stays one.
  EXPECT_EQ(Pdf_UnescapeLiteral("C:\\\\dir\\\\n\\101\\0537"), "C:\\dir\\nA+7");
  // Blanks are skipped, both letter cases are taken, and a last digit without a partner counts as
  // the high half: "7" gives 0x70.
  EXPECT_EQ(Pdf_HexToBytes("48 65 6c6C 7"), std::string("Hell\x70", 5));
}

// Literal-string escapes decode to the bytes qpdf reads from the same bodies: short
// octal escapes, octal values above 255 (high bit dropped), line continuations, other
// escaped bytes standing for themselves, and the control escapes inside UTF-16 text
// (U+4E09 written as "N\t"). A second pass over the result would turn the escaped
// backslash of "C:\\new" into "C:new", so none is made.
TEST(Tokens, LiteralEscapesAsQpdfReadsThem) {
  // Each case is two words of hex digits: the body as written in the file, then the bytes expected
  // from it.
  std::istringstream lines(readFile(dataPath("text/escapes.qpdf")));
  std::string raw, decoded;
  int cases = 0;
  while (lines >> raw >> decoded) {
    const std::string body = Pdf_HexToBytes(raw);
    SCOPED_TRACE(body);
    EXPECT_EQ(Pdf_UnescapeLiteral(body), Pdf_HexToBytes(decoded));
    ++cases;
  }
  // With no case read the loop above would pass without testing anything.
  EXPECT_GT(cases, 0);
  EXPECT_EQ(Pdf_UnescapeLiteral("C:\\\\new"), "C:\\new");
  // The simple form drops the backslash and keeps the byte after it, so "\n" gives the letter n
  // and not a line feed.
  EXPECT_EQ(Pdf_UnescapeSimple("C:\\new"), "C:new");
}

TEST(Tokens, ValueReaders) {
  {
    std::istringstream in("12 0 R x");
    PdfRefTD r{0, 0};
    Pdf_ReadReference(&in, r);
    EXPECT_EQ(r.objectNumber, 12);
  }
  {
    // An object's header is read like a reference: "obj" is taken in the place of "R", and the
    // generation is kept too.
    std::istringstream in("7 3 obj ");
    PdfRefTD r{0, 0};
    Pdf_ReadReference(&in, r);
    EXPECT_EQ(r.objectNumber, 7);
    EXPECT_EQ(r.generation, 3);
  }
  {
    std::istringstream in("12 /Name more");
    PdfRefTD r{0, 0};
    Pdf_ReadReference(&in, r);
    EXPECT_EQ(r.objectNumber, 0);
    std::string t;
    // What looked like a reference was not one. The stream is put back to before the 12, so the
    // caller can still read it as a plain number.
    Pdf_ReadToken(&in, t);
    EXPECT_EQ(t, "12");
  }
  {
    std::istringstream in("[0 0 612.5 792] ");
    float rect[4] = {};
    Pdf_ReadRect(&in, rect);
    EXPECT_FLOAT_EQ(rect[2], 612.5f);
    EXPECT_FLOAT_EQ(rect[3], 792.0f);
    std::istringstream cut("[0 0 61");
    Pdf_ReadRect(&cut, rect);
    // The array still held 612.5 from the first read. A number cut off by the end of the stream
    // gives 0, neither the partial 61 nor the old value.
    EXPECT_EQ(rect[2], 0.0f);
  }
  // Only as many integers as the caller has slots.
  TextDoc d("[1 2 3 4 5] ");
  // One slot more than the count passed, so that a write beyond the second would show.
  int32_t slots[3] = {0, 0, 0};
  EXPECT_EQ(Pdf_ReadIntegerArray(&d.doc, slots, 2), 0);
  EXPECT_EQ(slots[0], 1);
  EXPECT_EQ(slots[1], 2);
  EXPECT_EQ(slots[2], 0);
  struct Num {
    const char* text;
    bool number;
  };
  // The check looks at characters, not at form: digits and points after an optional minus. So
  // "1.2.3" and "." pass, while a plus sign, an exponent, an inner minus or a minus alone do not.
  for (const Num& n : {Num{"-1.5", true}, Num{"1.2.3", true}, Num{".", true}, Num{"+1", false}, Num{"1e5", false},
                       Num{"1-2", false}, Num{"-", false}})
    EXPECT_EQ(Pdf_IsNumberText(n.text), n.number) << n.text;
  // Values beyond 31 bits wrap to the signed number: 4294963392 - 4294967296 = -3904. This is how
  // /P is met when a writer stores it unsigned.
  EXPECT_EQ(Pdf_ParseInteger("4294963392", 10), -3904);
  // The 2 is not a radix: with it the text is read as hexadecimal, 15 * 16 + 15.
  EXPECT_EQ(Pdf_ParseInteger("ff", 2), 255);
}

TEST(Security, EncryptionDictionaries) {
  struct Case {
    const char* text;
    // Defaults and overrides the rows show: without /Length the key has 40 bits; method is 1
    // unless the crypt filter counts, 2 for AESV2 and 3 for AESV3. The third row has V 2, so its
    // /CF and its /EncryptMetadata are passed over: method 1, metadata 1.
    int32_t R, V, keyLength, method, metadata, P;
  };
  const Case kCases[] = {
      {"<< /Filter /Standard /R 2 /V 1 /P -3904 >>", 2, 1, 40, 1, 1, -3904},
      {"<< /Filter /Standard /R 4 /V 4 /Length 128 /CF << /StdCF << /CFM /AESV2 >> >> /EncryptMetadata false "
       "/P 4294963392 >>", 4, 4, 128, 2, 0, -3904},
      {"<< /Filter /Standard /R 3 /V 2 /Length 128 /CF << /StdCF << /CFM /AESV2 >> >> /EncryptMetadata false /P -4 >>",
       3, 2, 128, 1, 1, -4},
      {"<< /Filter /Standard /R 6 /V 5 /Length 256 /CF << /StdCF << /CFM /AESV3 >> >> /P -1028 >>", 6, 5, 256, 3, 1,
       -1028},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    TextDoc d(c.text);
    ASSERT_EQ(Pdf_ReadEncryptDict(&d.doc), 0);
    EXPECT_EQ(d.doc.security.R, c.R);
    EXPECT_EQ(d.doc.security.V, c.V);
    EXPECT_EQ(d.doc.security.keyLength, c.keyLength);
    EXPECT_EQ(d.doc.security.cryptMethod, c.method);
    EXPECT_EQ(d.doc.security.encryptMetadata, c.metadata);
    EXPECT_EQ(d.doc.security.P, c.P);
    EXPECT_EQ(d.doc.encrypted, 2);
  }
  TextDoc hex("<< /O <" + std::string(64, 'a') + "> >>");
  ASSERT_EQ(Pdf_ReadEncryptDict(&hex.doc), 0);
  // 64 digits and two characters more: O is held as written, not decoded to the 32 bytes.
  EXPECT_EQ(hex.doc.security.O.size(), 66u);
  TextDoc none("null ");
  ASSERT_EQ(Pdf_ReadEncryptDict(&none.doc), 0);
  // A null in place of the dictionary is no error, and the document counts as not encrypted.
  EXPECT_EQ(none.doc.encrypted, 0);
}

TEST(Security, IdentityCryptFiltersLeaveStringsAndStreams) {
  TextDoc d("(plain) ");
  d.doc.encrypted = 2;
  // A full key and method are set as well, so it is the filter name alone that keeps the bytes
  // from being deciphered.
  d.doc.security.StrF = d.doc.security.StmF = "Identity";
  d.doc.security.fileKey = std::string(16, 'k');
  d.doc.security.keyLength = 128;
  d.doc.security.cryptMethod = 2;
  d.doc.currentObject = {5, 0};
  std::string text;
  ASSERT_EQ(Pdf_ReadStringToText(&d.doc, nullptr, text), 0);
  EXPECT_EQ(text, "plain");
  // The same key, method and object number as the document above, so what is sealed here can be
  // opened by Pdf_DecryptStream for object 5 0.
  pcrypt::HandlerState key;
  key.fileKey = d.doc.security.fileKey;
  key.keyLength = 128;
  key.cryptMethod = 2;
  key.V = 4;
  key.R = 4;
  std::string sealed = "stream data";
  ASSERT_EQ(pcrypt::encryptObjectString(key, 5, 0, sealed), 0);
  PdfBufferTD b{0, 0, 0, nullptr};
  Pdf_BufferAppend(&b, sealed.data(), static_cast<int32_t>(sealed.size()));
  ASSERT_EQ(Pdf_DecryptStream(&d.doc, {5, 0}, &b), 0);
  // Still sealed: 11 bytes padded to 16, with the 16-byte vector in front. The next call relies on
  // these bytes being unchanged.
  EXPECT_EQ(b.length, 32);
  // Without Identity the bytes are deciphered: AES drops the vector and the padding.
  d.doc.security.StmF = "StdCF";
  ASSERT_EQ(Pdf_DecryptStream(&d.doc, {5, 0}, &b), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), static_cast<size_t>(b.length)), "stream data");
  Pdf_FreeBuffer(&b);
}

TEST(Filters, NamesAndParameters) {
  struct Name {
    const char* name;
    int32_t kind;
  };
  // Full names and abbreviations are both taken, and case counts. "JBIG2" and "JPX" without
  // "Decode" are unknown.
  const Name kNames[] = {{"FlateDecode", FT_FLATE}, {"Fl", FT_FLATE},      {"AHx", FT_ASCIIHEX},
                         {"A85", FT_ASCII85},       {"RL", FT_RUNLENGTH},  {"CCF", FT_CCITTFAX},
                         {"DCT", FT_DCT},           {"JBIG2Decode", FT_JBIG2}, {"JPXDecode", FT_JPX},
                         {"JBIG2", FT_UNKNOWN},     {"JPX", FT_UNKNOWN},   {"flatedecode", FT_UNKNOWN}};
  for (const Name& n : kNames) EXPECT_EQ(Pdf_FilterKindOfName(n.name), n.kind) << n.name;

  struct Parms {
    const char* filter;
    const char* parms;
    size_t records;
    // Expected in the last record of the list. Predictor 1, one column, one colour and 8 bits
    // stand where a known filter's dictionary does not say.
    int32_t kind, predictor, columns, colors, bits, earlyChange;
  };
  const Parms kParms[] = {
      {"/FlateDecode ", "<< /Predictor 12 /Columns 5 >> ", 1, FT_FLATE, 12, 5, 1, 8, 1},
      {"[/ASCII85Decode /FlateDecode] ", "[null << /Predictor 2 /Colors 3 /Columns 100 >>] ", 2, FT_FLATE, 2, 100, 3,
       8, 0},
      {"/LZWDecode ", "<< /Columns 4 >> ", 1, FT_LZW, 1, 4, 1, 8, 1},
      {"/LZWDecode ", "<< /EarlyChange 0 >> ", 1, FT_LZW, 1, 1, 1, 8, 0},
      {"/JBIG2 ", "<< >> ", 1, 0, 0, 0, 0, 0, 1},
  };
  for (const Parms& p : kParms) {
    SCOPED_TRACE(std::string(p.filter) + p.parms);
    // Filter and parameters follow each other in one stream: the second reader starts where
    // Pdf_ParseFilters stopped.
    TextDoc d(std::string(p.filter) + p.parms);
    PdfFilterListTD list;
    const int rc = Pdf_ParseFilters(&d.doc, list);
    // An unknown name gives the error but still leaves a record of kind 0, and the parameters can
    // be read after it.
    EXPECT_EQ(rc, p.kind ? 0 : PDF_ERR_FILTER);
    ASSERT_EQ(Pdf_ReadDecodeParms(&d.doc, list), 0);
    ASSERT_EQ(list.records.size(), p.records);
    const FilterPropTD& r = list.records.back();
    EXPECT_EQ(r.kind, p.kind);
    EXPECT_EQ(r.para.Predictor, p.predictor);
    EXPECT_EQ(r.para.Columns, p.columns);
    EXPECT_EQ(r.para.Colors, p.colors);
    EXPECT_EQ(r.para.BitsPerComponent, p.bits);
    EXPECT_EQ(r.para.EarlyChange, p.earlyChange);
    if (p.records == 2) {
      // The null in the parameter array belongs to the first filter, so each entry must be matched
      // by place.
      EXPECT_EQ(list.records[0].para.Predictor, 0);
    }
  }
  // A filter by reference that names no filter, or no object, is none, and
  // the dictionary is read on after the reference.
  for (const char* target : {"1 0 R", "9 0 R"}) {
    SCOPED_TRACE(target);
    const std::string text = std::string(" 1 0 obj << /Filter ") + target + " /Next 5 >> endobj";
    TextDoc d(text);
    d.doc.xrefTable[0][1] = PdfXrefEntryTD{1, 0, 1, 0, 1, 0, 1};
    // "/Filter" and its blank are 8 characters, so reading starts at the reference itself.
    d.in.seekg(static_cast<std::streamoff>(text.find("/Filter") + 8));
    PdfFilterListTD list;
    EXPECT_EQ(Pdf_ParseFilters(&d.doc, list), 0);
    EXPECT_TRUE(list.records.empty() || list.records.back().kind == 0);
    std::string t;
    // Following the reference moves the reading elsewhere; the old place must be restored for this
    // token to be "Next".
    ASSERT_EQ(Pdf_ReadToken(d.doc.stream, t), 0);
    EXPECT_EQ(t, "Next");
    EXPECT_EQ(d.doc.streamTable.size(), 1u);
  }
  // Gray and CMYK samples as 32-bit pixels; bytes beyond the last CMYK group are dropped.
  PdfBufferTD b{0, 0, 0, nullptr};
  // Ten bytes are two groups of four and two left over, giving 8 bytes out. No ink becomes white,
  // FF FF FF 00; full cyan becomes FF FF 00 00, blue first and red last before the unused byte.
  Pdf_BufferAppend(&b, "\x00\x00\x00\x00\xff\x00\x00\x00\x01\x02", 10);
  ASSERT_EQ(Pdf_CmykToBgrx(&b), 0);
  ASSERT_EQ(b.length, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), 8), std::string("\xff\xff\xff\x00\xff\xff\x00\x00", 8));
  Pdf_FreeBuffer(&b);
}

TEST(Tokens, ContentTokensRunAcrossTheContentStreams) {
  for (int formDepth : {0, 1}) {
    SCOPED_TRACE(formDepth);
    auto d = openFile(std::string(PAGEREUSE_CORPUS) + "/hand_tree.pdf");
    ASSERT_EQ(d->rc, 0);
    d->doc->contentRefs = {{7, 0}, {8, 0}};
    d->doc->nextContent = 0;
    PdfBufferTD buffer{0, 0, 0, nullptr};
    int32_t pos = 0;
    std::string t;
    std::vector<std::string> tokens;
    ASSERT_EQ(Pdf_NextContentToken(d->doc, &buffer, pos, t), 0);  // loads the first stream
    tokens.push_back(t);
    // Set after the first stream is loaded. At its end depth 0 goes on to the second stream and
    // finds two Tj; inside a form the page's next stream must not be drawn in, so one is found.
    d->doc->formDepth = formDepth;
    for (;;) {
      ASSERT_EQ(Pdf_NextContentToken(d->doc, &buffer, pos, t), 0);
      // The end is an empty token with code 0, not an error code.
      if (t.empty()) break;
      tokens.push_back(t);
    }
    Pdf_FreeBuffer(&buffer);
    EXPECT_EQ(tokens.front(), "BT");
    EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "Tj"), formDepth ? 1 : 2);
    EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "/F1"), formDepth ? 1 : 2);
    EXPECT_EQ(d->doc->streamTable.size(), 1u);
  }
  const std::string text = "BT (ET here) Tj ET";
  int found = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  Pdf_ScanBufferForToken(bytes, 0, static_cast<int32_t>(text.size()), "ET", found);
  EXPECT_EQ(found, 1);
  // found still holds 1 from the call above, so a miss must write 0. The only ET before byte 14
  // lies inside the string and does not count.
  Pdf_ScanBufferForToken(bytes, 0, 14, "ET", found);  // up to before the operator
  EXPECT_EQ(found, 0);
}

TEST(Values, ColorSpaceComponents) {
  struct Case {
    const char* text;
    int32_t components;
  };
  // An /Indexed sample is one index and a /Separation sample one tint, whatever the base or
  // alternate space has.
  const Case kCases[] = {{"/DeviceGray ", 1}, {"/DeviceRGB ", 3}, {"[/CalRGB << >>] ", 3}, {"/DeviceCMYK ", 4},
                         {"[/Indexed /DeviceRGB 255 <00>] ", 1}, {"[/Separation /Spot /DeviceCMYK 12 0 R] ", 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    TextDoc d(c.text);
    int32_t n = 0;
    EXPECT_EQ(Pdf_ReadColorSpaceComponents(&d.doc, &n), 0);
    EXPECT_EQ(n, c.components);
  }
}

TEST(Filters, EncodeStepAndChainRoundTrip) {
  const std::string text = "BT /F1 12 Tf (round trip) Tj ET\n";
  PdfBufferTD in{0, 0, 0, nullptr}, coded{0, 0, 0, nullptr}, work{0, 0, 0, nullptr};
  Pdf_BufferAppend(&in, text.data(), static_cast<int32_t>(text.size()));
  FilterPropTD flate{};
  flate.kind = FT_FLATE;
  // The value-initialised record has zeros; the defaults must be set before the record is used to
  // encode or decode.
  Pdf_SetDecodeParmsDefaults(flate);
  ASSERT_EQ(Pdf_EncodeFilterStep(&in, &coded, flate), 0);
  EXPECT_GT(coded.length, 0);
  PdfFilterListTD list;
  list.records.push_back(flate);
  ASSERT_EQ(Pdf_DecodeFilterChain(&coded, &work, list), 0);
  // The decoded text ends up in coded, the buffer that held the input; work is the chain's second
  // buffer.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(coded.data), static_cast<size_t>(coded.length)), text);
  Pdf_FreeBuffer(&in);
  Pdf_FreeBuffer(&coded);
  Pdf_FreeBuffer(&work);
}
