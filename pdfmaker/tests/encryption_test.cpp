// Encrypted output: every version and security choice, judged by qpdf and poppler with the user
// and the owner password.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "fptest/regex.h"
#include "pdf_context.h"
#include "pdfsecurity/object_crypt.h"
#include "test_support.h"

namespace encryption_test {

namespace {

PL_EncryptOptionTD Options(const char* user, const char* master, int32_t algorithm,
                           int32_t permissions = -4, int32_t keyLength = 0, bool aes = false,
                           bool metadata = true) {
  PL_EncryptOptionTD o{};
  std::strncpy(o.userPassword, user, 32);
  std::strncpy(o.masterPassword, master, 32);
  o.permissions = permissions;
  o.keyLength = keyLength;
  o.algorithm = algorithm;
  o.encryptMetadata = metadata;
  o.useAES = aes;
  return o;
}

struct Written {
  std::string bytes;
  PL_ERROR result = 0;
};

// Pages with a line of Helvetica text (font object and content written by hand) and a path; the
// title goes into the information dictionary as an encrypted string.
Written WriteDocument(PL_Version version, const PL_EncryptOptionTD* option, bool objectStreams,
                      bool compress, int pages = 2) {
  Written w;
  C_Pdf* pdf = nullptr;
  EXPECT_EQ(pl_Initial(&pdf, 2), 0);
  EXPECT_EQ(pl_SetPdfVersion(pdf, version), 0);
  pl_SetObjOpt(pdf, objectStreams);
  PL_CompressOptionTD c{};
  c.compressText = compress;
  pl_PutCompressOpt(pdf, &c);
  if (option) {
    EXPECT_EQ(pl_PutEncryptOpt(pdf, option), 0);
  }
  PL_InfoTD info{};
  info.Title = u"Quarterly (draft) \u00e9t\u00e9";
  info.Subject = u"\u65e5\u672c";
  EXPECT_EQ(pl_SetDocInfo(pdf, &info), 0);
  std::ostringstream out;
  EXPECT_EQ(pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 595, 842), 0);
  for (int i = 0; i < pages; ++i) {
    EXPECT_EQ(pl_CreatePage(pdf), 0);
    int32_t font = pdf->newObjectNumber();
    {
      ObjectScope obj(*pdf, 1200, font);
      pdf->putRaw("<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding>>\n");
      EXPECT_EQ(obj.end(), 0);
    }
    pdf->pageTarget->resources.fonts.push_back({1, ObjRef{font, 0}});
    std::string line = "BT /F1 18 Tf 72 700 Td (Secret line " + std::to_string(i + 1) + ") Tj ET\n";
    pdf->putRaw(line.c_str());
    pl_Rect(pdf, 72, 600, 200, 50);
    pl_Paint(pdf, PL_OP_S, 0);
    EXPECT_EQ(pl_ClosePage(pdf, false, false), 0);
  }
  w.result = pl_ClosePdf(pdf);
  EXPECT_EQ(pl_Finish(&pdf), 0);
  w.bytes = out.str();
  return w;
}

std::string Save(const TempDir& dir, const std::string& bytes, const std::string& name) {
  std::string path = dir.path(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

struct Case {
  const char* name;
  PL_Version version;
  int32_t algorithm;
  int32_t keyLength;
  bool aes;
  bool metadata;
  bool objectStreams;
  bool compress;
  // What qpdf reports.
  int R, V, bits;
  const char* method;  // qpdf's name of the string and stream method
};

const Case kCases[] = {
    {"pdf13_alg4_rc4_40", 3, 4, 0, false, true, false, false, 2, 1, 40, "RC4"},
    {"pdf14_alg2_rc4_40", 4, 2, 0, false, true, false, true, 2, 1, 40, "RC4"},
    {"pdf14_alg4_rc4_128", 4, 4, 0, false, true, false, false, 3, 2, 128, "RC4"},
    {"pdf15_alg3_len56", 5, 3, 56, false, true, true, false, 3, 2, 56, "RC4"},
    {"pdf15_alg3_len60", 5, 3, 60, false, true, false, true, 3, 2, 128, "RC4"},
    {"pdf15_alg4_rc4_cf", 5, 4, 0, true, true, true, true, 4, 4, 128, "RC4"},
    {"pdf16_alg0_aes128", 6, 0, 0, true, true, false, false, 4, 4, 128, "AESv2"},
    {"pdf16_alg0_rc4_cf", 6, 0, 0, false, false, true, true, 4, 4, 128, "RC4"},
    {"pdf16_alg4_aes128_nometa", 6, 4, 0, true, false, false, true, 4, 4, 128, "AESv2"},
    {"pdf17_alg0_aes256", 7, 0, 0, true, true, false, false, 6, 5, 256, "AESv3"},
    {"pdf17_alg5_aes256_objstm", 7, 5, 0, true, true, true, true, 6, 5, 256, "AESv3"},
    {"pdf15_alg5_aes256", 5, 5, 0, false, true, false, false, 6, 5, 256, "AESv3"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EncryptedOutput : public ::testing::TestWithParam<Case> {};

TEST_P(EncryptedOutput, OpensWithBothPasswordsAndShowsTheChosenHandler) {
  const Case& c = GetParam();
  // Printing and copying allowed (bits 3 and 5), everything else refused.
  const int32_t permissions = 0x4 | 0x10;
  PL_EncryptOptionTD o =
      Options("user pw", "owner pw", c.algorithm, permissions, c.keyLength, c.aes, c.metadata);
  Written w = WriteDocument(c.version, &o, c.objectStreams, c.compress);
  ASSERT_EQ(w.result, 0);
  TempDir dir;
  std::string path = Save(dir, w.bytes, "e.pdf");
  // No plain text of the content or of the information dictionary is left in the file.
  EXPECT_EQ(w.bytes.find("Secret line"), std::string::npos);
  EXPECT_EQ(w.bytes.find("Quarterly"), std::string::npos);
  EXPECT_EQ(w.bytes.find("/Encrypt") != std::string::npos, true);

  for (const char* password : {"user pw", "owner pw"}) {
    ToolResult r = RunTool({"qpdf", "--check", std::string("--password=") + password, path});
    EXPECT_EQ(r.exitCode, 0) << password << "\n" << r.output;
    EXPECT_NE(r.output.find("No syntax or stream encoding errors"), std::string::npos) << r.output;
    const bool owner = std::strcmp(password, "owner pw") == 0;
    ToolResult t = RunTool({"pdftotext", owner ? "-opw" : "-upw", password, path, "-"});
    EXPECT_EQ(t.exitCode, 0) << t.output;
    EXPECT_NE(t.output.find("Secret line 1"), std::string::npos) << t.output;
    EXPECT_NE(t.output.find("Secret line 2"), std::string::npos) << t.output;
  }
  ToolResult info = RunTool({"pdfinfo", "-upw", "user pw", path});
  EXPECT_NE(info.output.find("Quarterly (draft) \xc3\xa9t\xc3\xa9"), std::string::npos)
      << info.output;
  EXPECT_NE(info.output.find("\xe6\x97\xa5\xe6\x9c\xac"), std::string::npos) << info.output;

  ToolResult e = RunTool({"qpdf", "--show-encryption", "--password=owner pw", path});
  EXPECT_NE(e.output.find("R = " + std::to_string(c.R) + "\n"), std::string::npos) << e.output;
  // P: the asked bits and every bit outside the permission mask set.
  const int32_t mask = c.R == 2 ? 0x3F : 0xF3F;
  EXPECT_NE(e.output.find("P = " + std::to_string(permissions | ~mask) + "\n"), std::string::npos)
      << e.output;
  EXPECT_NE(e.output.find("print low resolution: allowed"), std::string::npos) << e.output;
  EXPECT_NE(e.output.find("modify other: not allowed"), std::string::npos) << e.output;
  // V and the key length written in the dictionary.
  ToolResult j = RunTool({"qpdf", "--json", "--json-key=encrypt", "--password=owner pw", path});
  EXPECT_NE(j.output.find("\"V\": " + std::to_string(c.V) + ","), std::string::npos) << j.output;
  EXPECT_NE(j.output.find("\"bits\": " + std::to_string(c.bits)), std::string::npos) << j.output;
  EXPECT_NE(j.output.find("\"ownerpasswordmatched\": true"), std::string::npos) << j.output;
  for (const char* key : {"\"stringmethod\": \"", "\"streammethod\": \""})
    EXPECT_NE(j.output.find(key + std::string(c.method) + "\""), std::string::npos) << j.output;
  // Only the owner password gives owner access; a wrong password opens nothing.
  ToolResult wrong = RunTool({"qpdf", "--check", "--password=nope", path});
  EXPECT_NE(wrong.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Choices, EncryptedOutput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string EncryptDict(const std::string& pdf) {
  fptest::Match m;
  fptest::Regex re("/Encrypt (\\d+) 0 R");
  if (!re.search(pdf, &m)) return {};
  std::string head = m[1].str() + " 0 obj";
  size_t at = pdf.find("\n" + head);
  if (at == std::string::npos) return {};
  size_t end = pdf.find("endobj", at);
  std::string d = pdf.substr(at, end - at);
  for (char& ch : d)
    if (ch == '\n') ch = ' ';
  return d;
}

TEST(EncryptDictionary, EntriesFollowTheRevision) {
  PL_EncryptOptionTD o = Options("u", "o", 4);
  std::string d13 = EncryptDict(WriteDocument(3, &o, false, false, 1).bytes);
  EXPECT_NE(d13.find("/V 1"), std::string::npos) << d13;
  EXPECT_EQ(d13.find("/Length"), std::string::npos) << d13;
  EXPECT_EQ(d13.find("/CF"), std::string::npos) << d13;

  PL_EncryptOptionTD aes = Options("u", "o", 0, -4, 0, true);
  std::string d16 = EncryptDict(WriteDocument(6, &aes, false, false, 1).bytes);
  EXPECT_NE(d16.find("/CFM /AESV2 /Length 16 /AuthEvent /DocOpen"), std::string::npos) << d16;
  EXPECT_NE(d16.find("/StrF /StdCF /StmF /StdCF"), std::string::npos) << d16;
  EXPECT_EQ(d16.find("EncryptMetadata"), std::string::npos) << d16;

  PL_EncryptOptionTD noMeta = Options("u", "o", 4, -4, 0, true, false);
  std::string dm = EncryptDict(WriteDocument(6, &noMeta, false, false, 1).bytes);
  EXPECT_NE(dm.find("/EncryptMetadata false"), std::string::npos) << dm;

  Written w17 = WriteDocument(7, &aes, false, false, 1);
  std::string d17 = EncryptDict(w17.bytes);
  EXPECT_NE(d17.find("/R 6"), std::string::npos) << d17;
  EXPECT_NE(d17.find("/V 5 /Length 256"), std::string::npos) << d17;
  EXPECT_NE(d17.find("/CFM /AESV3 /Length 32"), std::string::npos) << d17;
  for (const char* key : {"/OE", "/UE", "/Perms"}) EXPECT_NE(d17.find(key), std::string::npos);
  // The catalog names the extension that carries the 256-bit handler; other handlers do not.
  EXPECT_NE(w17.bytes.find("/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>"),
            std::string::npos);
  EXPECT_EQ(WriteDocument(6, &aes, false, false, 1).bytes.find("/Extensions"), std::string::npos);
}

TEST(EncryptOptions, PasswordChecksKeepTheEarlierOptions) {
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 2), 0);
  EXPECT_EQ(pl_PutEncryptOpt(pdf, nullptr), 3324);
  PL_EncryptOptionTD same = Options("abc", "abc", 0);
  EXPECT_EQ(pl_PutEncryptOpt(pdf, &same), 3318);
  const char* badUser[] = {"tab\there", "high\x80"};
  for (const char* u : badUser) {
    PL_EncryptOptionTD o = Options(u, "m", 0);
    EXPECT_EQ(pl_PutEncryptOpt(pdf, &o), 3319) << u;
  }
  PL_EncryptOptionTD badMaster = Options("u", "caf\xc3\xa9", 0);
  EXPECT_EQ(pl_PutEncryptOpt(pdf, &badMaster), 3320);
  EXPECT_TRUE(pdf->encryptOptions.userPassword.empty());
  EXPECT_EQ(pdf->encryptOptions.P, -4);
  // Empty passwords keep the stored ones; the version reset undoes length and permissions.
  PL_EncryptOptionTD good = Options("u1", "m1", 3, 0, 64);
  EXPECT_EQ(pl_PutEncryptOpt(pdf, &good), 0);
  PL_EncryptOptionTD empty = Options("", "", 3, 0, 64);
  EXPECT_EQ(pl_PutEncryptOpt(pdf, &empty), 0);
  EXPECT_EQ(pdf->encryptOptions.userPassword, "u1");
  EXPECT_EQ(pdf->encryptOptions.masterPassword, "m1");
  EXPECT_EQ(pdf->encryptOptions.keyLength, 64);
  EXPECT_EQ(pl_SetPdfVersion(pdf, 3), 0);
  EXPECT_EQ(pdf->encryptOptions.keyLength, 40);
  EXPECT_EQ(pdf->encryptOptions.P, -4);
  pl_Abort(&pdf);
}

TEST(EncryptOptions, NoPasswordsAndNoRestrictionsWriteNoEncryption) {
  PL_EncryptOptionTD o = Options("", "", 0);
  Written a = WriteDocument(6, &o, false, false, 1);
  Written b = WriteDocument(6, &o, false, false, 1);
  EXPECT_EQ(a.bytes.find("/Encrypt"), std::string::npos);
  EXPECT_NE(a.bytes.find("Secret line 1"), std::string::npos);
  // The identifier still differs between runs.
  fptest::Regex id("/ID \\[<([0-9a-f]{32})><\\1>\\]");
  fptest::Match ma, mb;
  ASSERT_TRUE(id.search(a.bytes, &ma));
  ASSERT_TRUE(id.search(b.bytes, &mb));
  EXPECT_NE(ma[1].str(), mb[1].str());
}

TEST(EncryptOptions, RestrictionsWithoutPasswordsStillEncrypt) {
  PL_EncryptOptionTD o = Options("", "", 0, 0x4);
  Written w = WriteDocument(4, &o, false, false, 1);
  ASSERT_EQ(w.result, 0);
  TempDir dir;
  std::string path = Save(dir, w.bytes, "r.pdf");
  ToolResult r = RunTool({"qpdf", "--check", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  ToolResult t = RunTool({"pdftotext", path, "-"});
  EXPECT_NE(t.output.find("Secret line 1"), std::string::npos) << t.output;
  EXPECT_EQ(w.bytes.find("Secret line"), std::string::npos);
}

TEST(EncryptedStrings, EqualTextGetsFreshVectorsFromTheRandomSource) {
  // Two equal strings in one object: AES vectors differ, so the ciphertexts differ.
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 2), 0);
  ASSERT_EQ(pl_SetPdfVersion(pdf, 6), 0);
  PL_EncryptOptionTD o = Options("u", "o", 0, -4, 0, true);
  ASSERT_EQ(pl_PutEncryptOpt(pdf, &o), 0);
  std::ostringstream out;
  ASSERT_EQ(pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 595, 842), 0);
  int32_t n = pdf->newObjectNumber();
  std::string body;
  {
    ObjectScope obj(*pdf, 0, n);
    pdf->putString("same text");
    pdf->putString("same text");
    body = pdf->pending.back().body;
    EXPECT_EQ(obj.end(), 0);
  }
  // The literal strings of the body as written, escapes and all: ciphertext is any bytes,
  // so its parentheses, backslashes and line ends are read as a reader reads them.
  std::vector<std::string> strings;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '(') continue;
    size_t end = i + 1;
    for (int depth = 1; end < body.size() && depth > 0; ++end) {
      if (body[end] == '\\') ++end;
      else if (body[end] == '(') ++depth;
      else if (body[end] == ')') --depth;
    }
    strings.push_back(body.substr(i + 1, end - i - 2));
    i = end - 1;
  }
  ASSERT_GE(strings.size(), 2u);
  EXPECT_NE(strings[0], strings[1]);
  // The vectors come from the context's random source, not from the UUID source.
  fpbase::SeededRandom seeded(7);
  pdf->env.random = &seeded;
  std::string a = "x", b = "x";
  ASSERT_EQ(pdf->encryptObjectData(n, 0, a), 0);
  fpbase::SeededRandom again(7);
  uint8_t iv[16];
  again.fill(iv, sizeof iv);
  EXPECT_EQ(a.substr(0, 16), std::string(reinterpret_cast<char*>(iv), 16));
  pdf->env.random = nullptr;
  ASSERT_EQ(pdf->encryptObjectData(n, 0, b), 0);
  EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
  // What the page import is given: the file key and V of the output.
  std::string key;
  int32_t v = 0, r = 0;
  ASSERT_TRUE(pdf->outputEncryption(&key, &v, &r));
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(r, 4);
  pl_Abort(&pdf);
}

// A random source that has stopped working.
class BrokenRandom : public fpbase::Random {
public:
  bool fill(void*, size_t) override { return false; }
};

TEST(EncryptedStreams, AFailedEncryptionLeavesTheRoutingAsItWas) {
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 2), 0);
  ASSERT_EQ(pl_SetPdfVersion(pdf, 6), 0);
  PL_EncryptOptionTD o = Options("u", "o", 0, -4, 0, true);
  ASSERT_EQ(pl_PutEncryptOpt(pdf, &o), 0);
  std::ostringstream out;
  ASSERT_EQ(pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 595, 842), 0);
  BrokenRandom broken;
  pdf->env.random = &broken;
  const uint32_t flags = pdf->stateFlags;
  const size_t depth = pdf->pending.size();
  for (bool compress : {false, true}) {
    int32_t n = pdf->newObjectNumber();
    ObjectScope obj(*pdf, 0, n);
    pdf->putToken("<<");
    std::vector<int> filters;
    if (compress) filters.push_back(6);
    EXPECT_EQ(pdf->writeStreamData(std::string(5000, 'a'), filters), kErrFileWrite);
  }
  EXPECT_EQ(pdf->stateFlags, flags);
  EXPECT_EQ(pdf->pending.size(), depth);
  EXPECT_FALSE(pdf->deflateOpen);
  // The document goes on and is readable once the source works again.
  pdf->env.random = nullptr;
  pl_ClearErrCode(pdf);
  ASSERT_EQ(pl_CreatePage(pdf), 0);
  pl_Rect(pdf, 1, 1, 10, 10);
  pl_Paint(pdf, PL_OP_S, 0);
  ASSERT_EQ(pl_ClosePage(pdf, false, false), 0);
  ASSERT_EQ(pl_ClosePdf(pdf), 0);
  pl_Finish(&pdf);
  TempDir dir;
  std::string path = Save(dir, out.str(), "f.pdf");
  ToolResult r = RunTool({"qpdf", "--check", "--password=u", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(EncryptedStrings, PageImportKeyForRc4Revision4IsVersion3) {
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 2), 0);
  std::string key;
  int32_t v = 0, r = 0;
  EXPECT_FALSE(pdf->outputEncryption(&key, &v, &r));
  ASSERT_EQ(pl_SetPdfVersion(pdf, 5), 0);
  PL_EncryptOptionTD o = Options("u", "o", 4);
  ASSERT_EQ(pl_PutEncryptOpt(pdf, &o), 0);
  std::ostringstream out;
  ASSERT_EQ(pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 595, 842), 0);
  ASSERT_TRUE(pdf->outputEncryption(&key, &v, &r));
  EXPECT_EQ(v, 3);
  EXPECT_EQ(r, 4);
  // A string encrypted for an object decrypts with the handler's own reader.
  std::string data = "imported bytes";
  ASSERT_EQ(pdf->encryptObjectData(12, 0, data), 0);
  EXPECT_NE(data, "imported bytes");
  ASSERT_TRUE(pcrypt::decryptForObject(pdf->security, 12, 0, data));
  EXPECT_EQ(data, "imported bytes");
  pl_Abort(&pdf);
}

}  // namespace

}  // namespace encryption_test
