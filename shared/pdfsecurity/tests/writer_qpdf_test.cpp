// The writer side judged by qpdf: a small PDF encrypted with our entries and
// object encryption must open with each password and decrypt to the plain text.
#include <gtest/gtest.h>

#include <cstdio>

#include "pdfsecurity/handler.h"
#include "pdfsecurity/object_crypt.h"
#include "test_support.h"

using namespace pcrypt;
using pdfsec_test::hex;
using pdfsec_test::runTool;
using pdfsec_test::unhex;

namespace {

const std::string kContent = "BT /F1 12 Tf 20 100 Td (Written by the handler) Tj ET\n";
const std::string kTitle = "A title (with parentheses)";

struct WriteCase {
  const char* label;
  int32_t R, V, keyLength, cryptMethod;
  const char* user;
  const char* owner;
  bool encryptMetadata;
};

std::string pdfHex(const std::string& bytes) { return "<" + hex(bytes) + ">"; }

std::string encryptDictionary(const HandlerState& s) {
  std::string d = "<< /Filter /Standard /V " + std::to_string(s.V) + " /R " +
                  std::to_string(s.R) + " /Length " + std::to_string(s.keyLength) + " /P " +
                  std::to_string(s.P) + " /O " + pdfHex(s.O) + " /U " + pdfHex(s.U);
  if (s.R >= 5) d += " /OE " + pdfHex(s.OE) + " /UE " + pdfHex(s.UE) + " /Perms " + pdfHex(s.Perms);
  if (s.V >= 4) {
    const char* cfm = s.cryptMethod == kCryptAES256   ? "/AESV3"
                      : s.cryptMethod == kCryptAES128 ? "/AESV2"
                                                      : "/V2";
    d += std::string(" /CF << /StdCF << /Type /CryptFilter /CFM ") + cfm +
         " /AuthEvent /DocOpen /Length " + std::to_string(s.keyLength / 8) +
         " >> >> /StmF /StdCF /StrF /StdCF";
    if (!s.encryptMetadata) d += " /EncryptMetadata false";
  }
  return d + " >>";
}

// Catalog, pages, page, content stream (4), info (5) with an encrypted title,
// and the encryption dictionary (6).
std::string assemblePdf(const HandlerState& s) {
  std::string content = kContent, title = kTitle;
  EXPECT_EQ(encryptObjectString(s, 4, 0, content), 0);
  EXPECT_EQ(encryptObjectString(s, 5, 0, title), 0);
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Title " + pdfHex(title) + " >>",
      encryptDictionary(s),
  };
  std::string pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<size_t> offsets;
  for (size_t k = 0; k < objects.size(); ++k) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 7\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [" + pdfHex(s.fileId) +
         pdfHex(s.fileId) + "] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

HandlerState writeState(const WriteCase& c) {
  HandlerState s;
  s.encrypted = true;
  s.R = c.R;
  s.V = c.V;
  s.keyLength = c.keyLength;
  s.cryptMethod = c.cryptMethod;
  s.encryptMetadata = c.encryptMetadata;
  s.fileId = unhex("a1b2c3d4e5f60718293a4b5c6d7e8f90");
  pdfsec_test::encryptAsWriter(s, c.user, c.owner, -1852);
  return s;
}

TEST(WriterAgainstQpdf, QpdfOpensWhatWeEncrypt) {
  if (!pdfsec_test::haveTool("qpdf")) GTEST_SKIP() << "qpdf not on PATH";
  const std::string long127 = std::string(120, 'L') + "\u00fc\u00fc\u00fc" + "x";
  const WriteCase cases[] = {
      {"r2", 2, 1, 40, kCryptRC4, "user", "owner", true},
      {"r2 latin", 2, 1, 40, kCryptRC4, "gr\u00fc\u00dfe", "\u00d6wner\u20ac", true},
      {"r3 40", 3, 2, 40, kCryptRC4, "user", "owner", true},
      {"r3 128", 3, 2, 128, kCryptRC4, "p\u00e4ssw\u00f6rd", "owner", true},
      {"r3 no user", 3, 2, 128, kCryptRC4, "", "owner", true},
      {"r4 rc4", 4, 4, 128, kCryptRC4, "user", "owner", true},
      {"r4 aes", 4, 4, 128, kCryptAES128, "user", "owner", true},
      {"r4 aes clear metadata", 4, 4, 128, kCryptAES128, "user", "owner", false},
      {"r5", 5, 5, 256, kCryptAES256, "p\u00e4ssw\u00f6rd", "\u00f6wner", true},
      {"r6", 6, 5, 256, kCryptAES256, "\u30e6\u30fc\u30b6\u30fc", "\u00d6wner\u5bc6\u7801", true},
      {"r6 127 bytes", 6, 5, 256, kCryptAES256, long127.c_str(), "owner", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const HandlerState s = writeState(c);
    const std::string path = pdfsec_test::tempPath("writer");
    pdfsec_test::writeFile(path, assemblePdf(s));
    std::vector<std::pair<std::string, std::string>> passwords = {{c.owner, "owner"}};
    if (*c.user) passwords.push_back({c.user, "user"});
    for (const auto& [pw, role] : passwords) {
      SCOPED_TRACE(role);
      auto check = runTool({"qpdf", "--check", "--password=" + pw, path});
      EXPECT_EQ(check.exitCode, 0) << check.out;
      EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos)
          << check.out;
      auto shown =
          runTool({"qpdf", "--show-encryption", "--show-encryption-key", "--password=" + pw, path});
      EXPECT_EQ(pdfsec_test::shownKey(shown.out), hex(s.fileKey)) << shown.out;
      EXPECT_NE(shown.out.find("Supplied password is " + role + " password"), std::string::npos)
          << shown.out;
      auto stream = runTool({"qpdf", "--show-object=4", "--filtered-stream-data",
                             "--password=" + pw, path});
      EXPECT_EQ(stream.out, kContent);
      auto info = runTool({"qpdf", "--show-object=5", "--password=" + pw, path});
      EXPECT_NE(info.out.find("A title \\(with parentheses\\)"), std::string::npos) << info.out;
    }
    auto wrong = runTool({"qpdf", "--check", "--password=not it", path});
    if (*c.user) {
      EXPECT_NE(wrong.exitCode, 0);
    }
    std::remove(path.c_str());
  }
}

}  // namespace
