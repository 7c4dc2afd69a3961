// Encrypted documents through QXPDF: the password decision against qpdf's reading of the
// same files, every object decrypted as qpdf decrypts it, and the /Encrypt dictionary's
// refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfimpl.h"
#include "test_support.h"

namespace security_test {

using namespace QXPDFNS;
using pdfcore_test::canon;
using pdfcore_test::hex;
using pdfcore_test::sameCanon;
namespace fs = std::filesystem;

using pdfcore_test::record;

std::string unhex(const std::string& h) {
  if (h == "-") return std::string();
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

UnicodeString text(const std::string& utf8) { return UnicodeString::fromUTF8(utf8); }

struct Doc {
  explicit Doc(const std::string& bytes) : in(bytes), size(static_cast<int>(bytes.size())) {}
  int32_t begin(const std::string& password) {
    try {
      return pdf->begin(in, true, size, text(password));
    } catch (const QXPDFError& e) {
      return -e.code;
    }
  }
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf{new QXPDF(record, &warnings)};
  std::istringstream in;
  int size;
};

int32_t thrownBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const QXPDFError& e) {
    return e.code;
  }
  return 0;
}

// The first line of a dump: R V P BITS METHOD USER OWNER.
struct Expected {
  int R = 0, V = 0, P = 0, bits = 0;
  std::string method, user, owner;
};

TEST(QXPDFSecurity, EveryObjectDecryptsAsQpdfs) {
  int files = 0, objects = 0, streams = 0;
  for (const auto& dump : fs::directory_iterator(fs::path(FORMPEN_TEST_DATA) / "oracle/decrypted")) {
    const std::string stem = dump.path().stem().string();
    SCOPED_TRACE(stem);
    std::ifstream lines(dump.path());
    std::string line;
    std::getline(lines, line);
    Expected x;
    std::string user, owner;
    {
      std::istringstream head(line);
      head >> x.R >> x.V >> x.P >> x.bits >> x.method >> user >> owner;
      x.user = unhex(user);
      x.owner = unhex(owner);
    }
    const std::string bytes = pdfcore_test::slurp(pdfcore_test::corpusPdf(stem));

    // Without a password: 2049 when there is a user password, and the queries wait.
    Doc d(bytes);
    const int32_t first = d.begin("");
    if (!x.user.empty()) {
      ASSERT_EQ(first, QXPDFErrorPasswordRequired);
      EXPECT_EQ(thrownBy([&] { d.pdf->hasUserPassword(); }), 3);
      EXPECT_EQ(thrownBy([&] { d.begin("again"); throw QXPDFError(-d.begin("x"), 0); }), 6);
      EXPECT_EQ(d.pdf->setPassword(text("wrong")), QXPDFErrorPasswordIncorrect);
      EXPECT_EQ(d.pdf->setPassword(text(x.user)), 0);
      EXPECT_TRUE(d.pdf->hasUserPassword());
    } else {
      ASSERT_EQ(first, 0);
      EXPECT_FALSE(d.pdf->hasUserPassword());
    }
    const bool same = x.user == x.owner;
    EXPECT_EQ(d.pdf->isOwner(), same);
    EXPECT_EQ(d.pdf->hasOwnerPassword(), !same);
    EXPECT_TRUE(d.pdf->isEncrypted());
    QXPDF::EncryptInfo info;
    d.pdf->getEncryptInfo(info);
    EXPECT_EQ(info.filter, QXPDFN_Standard);
    EXPECT_EQ(info.revision, x.R);
    EXPECT_EQ(info.version, x.V);
    EXPECT_EQ(info.permissions, x.P);
    EXPECT_EQ(d.pdf->getUserAccessPermission(), static_cast<unsigned>(x.P));
    EXPECT_EQ(info.keyLength * 8, x.bits);
    EXPECT_EQ(info.cryptMethod, x.method == "-" ? 1 : 2);
    // The owner password later gives owner rights.
    if (!same) {
      EXPECT_EQ(d.pdf->setOwnerPassword(text("wrong")), QXPDFErrorPasswordIncorrect);
      EXPECT_EQ(d.pdf->setOwnerPassword(text(x.owner)), 0);
      EXPECT_TRUE(d.pdf->isOwner());
    }
    // Nothing but, in a linearized file, a hint stream that is not the first-page section's last object.
    EXPECT_TRUE(std::all_of(d.warnings.begin(), d.warnings.end(), [](int32_t c) { return c == 2149; }));

    // Every object as qpdf decrypts it.
    QXPDFPageImpl* context = d.pdf->getImpl()->getMainContext();
    while (std::getline(lines, line)) {
      unsigned num, gen;
      ASSERT_EQ(std::sscanf(line.c_str(), "%u %u", &num, &gen), 2);
      const size_t tab = line.find('\t');
      const size_t tab2 = line.find('\t', tab + 1);
      const std::string want = line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1);
      QXPDFObjectPtr value = context->resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(num, gen)));
      EXPECT_TRUE(sameCanon(canon(value), want)) << "object " << num << "\n ours: " << canon(value) << "\n qpdf: " << want;
      // An object stream read for its members keeps only its decoded data.
      if (tab2 != std::string::npos && value && value->isStream() && !value->hasObjectStreamIndex()) {
        QXPtr<QXPDFBuffer> raw = static_cast<QXPDFObjectStream*>(value.get())->getRawData();
        EXPECT_EQ(hex(raw ? raw->toString() : std::string()), line.substr(tab2 + 1)) << "stream " << num;
        ++streams;
      }
      ++objects;
    }

    // The owner password at once gives owner rights.
    Doc o(bytes);
    EXPECT_EQ(o.begin(x.owner), 0);
    EXPECT_TRUE(o.pdf->isOwner());
    ++files;
  }
  EXPECT_GE(files, 40);
  EXPECT_GE(objects, 800);
  EXPECT_GE(streams, 100);
}

// An /Encrypt dictionary over a small document; the passwords of none.
std::string withEncrypt(const std::string& encrypt) {
  return pdfcore_test::assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                 "(a string)", encrypt},
                                "/Encrypt 4 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>] ");
}

const std::string k32 = "<" + std::string(64, 'A') + ">";
const std::string k48 = "<" + std::string(96, 'B') + ">";

TEST(QXPDFSecurity, EncryptDictionaryRefusals) {
  struct Case {
    const char* name;
    std::string encrypt;
    int32_t result;  // negative: thrown
  };
  const std::string rc4 = " /O " + k32 + " /U " + k32 + " /P -4 ";
  const std::vector<Case> cases = {
      {"no /Filter", "<< /V 2 /R 3 /Length 128" + rc4 + ">>", -220},
      {"/Filter not a name", "<< /Filter (Standard) /V 2 /R 3" + rc4 + ">>", -220},
      {"/Length 41", "<< /Filter /Standard /V 2 /R 3 /Length 41" + rc4 + ">>", -220},
      {"/Length 264", "<< /Filter /Standard /V 2 /R 3 /Length 264" + rc4 + ">>", -220},
      {"V 3", "<< /Filter /Standard /V 3 /R 3 /Length 128" + rc4 + ">>", -228},
      {"V 0", "<< /Filter /Standard /V 0 /R 3" + rc4 + ">>", -228},
      {"R 7", "<< /Filter /Standard /V 5 /R 7" + rc4 + ">>", -231},
      {"R 1", "<< /Filter /Standard /V 1 /R 1" + rc4 + ">>", -231},
      {"no /R", "<< /Filter /Standard /V 1" + rc4 + ">>", -220},
      {"short /O", "<< /Filter /Standard /V 1 /R 2 /O <AABB> /U " + k32 + " /P -4 >>", -220},
      {"no /P", "<< /Filter /Standard /V 1 /R 2 /O " + k32 + " /U " + k32 + " >>", -220},
      {"R 6 with 32-byte /U", "<< /Filter /Standard /V 5 /R 6 /O " + k48 + " /U " + k32 + " /P -4 >>", -220},
      {"R 6 without /Perms", "<< /Filter /Standard /V 5 /R 6 /O " + k48 + " /U " + k48 + " /OE " + k32 + " /UE " + k32 +
                                 " /P -4 >>", -220},
      {"AESV3 under R 4", "<< /Filter /Standard /V 4 /R 4" + rc4 +
                              "/CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF /StrF /StdCF >>", -228},
      {"unknown /CFM", "<< /Filter /Standard /V 4 /R 4" + rc4 +
                           "/CF << /StdCF << /CFM /Foo >> >> /StmF /StdCF /StrF /StdCF >>", -220},
      {"crypt filter /Length 12", "<< /Filter /Standard /V 4 /R 4" + rc4 +
                                      "/CF << /StdCF << /CFM /AESV2 /Length 12 >> >> /StmF /StdCF /StrF /StdCF >>", -220},
      {"other handler", "<< /Filter /Foo /V 2 /R 3" + rc4 + ">>", -227},
      {"public key, s4", "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 4 /Recipients [(abc) (def)] >>", -227},
      {"public key, s4 element", "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /Recipients [(abc) 5] >>", -222},
      {"public key, bad sub-filter", "<< /Filter /Adobe.PPKLite /SubFilter /x.y >>", -220},
      // A user password is needed (the values fit no password).
      {"RC4 128", "<< /Filter /Standard /V 2 /R 3 /Length 128" + rc4 + ">>", 2049},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d(withEncrypt(c.encrypt));
    EXPECT_EQ(d.begin(""), c.result);
    if (c.result < 0) {
      // Refused before it was begun: another begin is taken.
      EXPECT_EQ(thrownBy([&] { d.pdf->setPassword(UnicodeString()); }), 7);
    }
  }
}

TEST(QXPDFSecurity, KeyLengthsAndFilters) {
  const std::string rc4 = " /O " + k32 + " /U " + k32 + " /P -4 ";
  struct Case {
    std::string encrypt;
    int32_t keyLength, method;
  };
  for (const Case& c : std::vector<Case>{
           {"<< /Filter /Standard /V 1 /R 2 /Length 128" + rc4 + ">>", 5, 1},
           {"<< /Filter /Standard /V 2 /R 3" + rc4 + ">>", 5, 1},
           {"<< /Filter /Standard /V 2 /R 3 /Length 128" + rc4 + ">>", 16, 1},
           {"<< /Filter /Standard /V 4 /R 4" + rc4 + "/CF << /StdCF << /CFM /AESV2 /Length 16 >> >> /StmF /StdCF /StrF /StdCF >>",
            16, 2},
           {"<< /Filter /Standard /V 4 /R 4" + rc4 + "/CF << /StdCF << /CFM /V2 >> >> /StmF /StdCF /StrF /StdCF >>", 16, 1},
       }) {
    SCOPED_TRACE(c.encrypt);
    Doc d(withEncrypt(c.encrypt));
    EXPECT_EQ(d.begin(""), QXPDFErrorPasswordRequired);
    EXPECT_EQ(d.pdf->getImpl()->getEncryptInfo().keyLength, c.keyLength);
    EXPECT_EQ(d.pdf->getImpl()->getEncryptInfo().cryptMethod, c.method);
  }
}

// Only the embedded files are encrypted (EFOpen): the document opens without a password
// and its strings are read as stored.
TEST(QXPDFSecurity, EmbeddedFilesOnly) {
  Doc d(withEncrypt("<< /Filter /Standard /V 4 /R 4 /O " + k32 + " /U " + k32 +
                    " /P -4 /CF << /StdCF << /CFM /AESV2 /AuthEvent /EFOpen >> >> /EFF /StdCF >>"));
  ASSERT_EQ(d.begin(""), 0);
  EXPECT_TRUE(d.pdf->isEncrypted());
  EXPECT_FALSE(d.pdf->hasUserPassword());
  EXPECT_TRUE(d.pdf->getImpl()->isOnlyEmbeddedFilesEncrypted());
  QXPDF::EncryptInfo info;
  EXPECT_TRUE(d.pdf->getEncryptInfo(info)->authEventEFOpen);
  QXPDFObjectPtr s = d.pdf->getImpl()->getMainContext()->resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(3, 0)));
  ASSERT_TRUE(s && s->isString());
  EXPECT_EQ(s->getString(), "a string");
  // The embedded-file password is still asked for: a wrong one is refused.
  EXPECT_EQ(d.pdf->setPassword(text("wrong")), QXPDFErrorPasswordIncorrect);
}

// An empty owner password beside a user password: the file opens to anyone with owner
// rights, as qpdf opens it; the user password opens it too.
TEST(QXPDFSecurity, EmptyOwnerPasswordOpens) {
  const std::string bytes = pdfcore_test::slurp(fs::path(FORMPEN_SOURCE_DIR) / "pagereuse/tests/data/crypt/r6_user_only.pdf");
  ASSERT_FALSE(bytes.empty());
  Doc none(bytes);
  ASSERT_EQ(none.begin(""), 0);
  EXPECT_TRUE(none.pdf->isOwner());
  EXPECT_TRUE(none.pdf->hasUserPassword());
  EXPECT_FALSE(none.pdf->hasOwnerPassword());
  EXPECT_EQ(none.pdf->getPageCount(), 3);
  Doc user(bytes);
  ASSERT_EQ(user.begin("user"), 0);
  EXPECT_EQ(user.pdf->getPageCount(), 3);
  Doc wrong(bytes);
  EXPECT_EQ(wrong.begin("wrong"), QXPDFErrorPasswordIncorrect);
}

// qpdf writes /Perms from /P; a /P changed afterwards opens with a warning (revision 6
// keys do not depend on /P).
TEST(QXPDFSecurity, PermsAgainstP) {
  std::string bytes = pdfcore_test::slurp(pdfcore_test::corpusPdf("crypt__r6_aes256"));
  const size_t p = bytes.find("/P -4");
  ASSERT_NE(p, std::string::npos);
  Doc good(bytes);
  EXPECT_EQ(good.begin("user"), 0);
  EXPECT_TRUE(good.warnings.empty());
  bytes.replace(p, 5, "/P -8");
  Doc changed(bytes);
  EXPECT_EQ(changed.begin("user"), 0);
  EXPECT_EQ(changed.warnings, std::vector<int32_t>{1068});
  EXPECT_EQ(changed.pdf->getUserAccessPermission(), static_cast<unsigned>(-8));
}

// Passwords: revisions 2 to 4 in PDFDocEncoding (or as given), 5 and 6 after SASLprep.
TEST(QXPDFSecurity, PasswordForms) {
  Doc latin(pdfcore_test::slurp(pdfcore_test::corpusPdf("crypt__r3_latin")));
  EXPECT_EQ(latin.begin("gr\xc3\xbc\xc3\x9f" "e"), 0);
  Doc nfd(pdfcore_test::slurp(pdfcore_test::corpusPdf("crypt__r6_nonascii")));
  // The same user password written with a combining sound mark.
  EXPECT_EQ(nfd.begin("\xe3\x83\xa6\xe3\x83\xbc\xe3\x82\xb5\xe3\x82\x99\xe3\x83\xbc"), 0);
  EXPECT_FALSE(nfd.pdf->isOwner());
}

}  // namespace security_test
