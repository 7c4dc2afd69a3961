// The linearizer gateway: a written file passes qpdf's linearization check,
// and every kind of failure ends as its message.
#include "pdfoutput/pw_pdf_linearizer.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fptest/run_command.h"

namespace pw_pdf_linearizer_test {

namespace fs = std::filesystem;
using icu::UnicodeString;

namespace {

// Folds the error stream into the returned text, so qpdf's warnings take part in comparisons. The
// exit code is dropped.
std::string Sh(const std::string& cmd) { return fptest::RunCommand(cmd + " 2>&1").text; }

// A two-page PDF with its cross-reference table.
std::string TwoPages() {
  // The order fixes the numbering: index i is written as object i + 1, and the references inside
  // rely on that. Both pages share object 5 as their content.
  const char* objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << >> >>",
      "<< /Length 24 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream",
  };
  std::string s = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < 5; ++i) {
    // The offset is taken before the object is appended, so it points at the object's number; the
    // first is 9, the length of the header line.
    offsets.push_back(s.size());
    s += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = s.size();
  s += "xref\n0 6\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    // Each entry has to be exactly 20 bytes, including the space before the newline; the first
    // reads 0000000009 00000 n.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    s += line;
  }
  s += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return s;
}

struct Folder {
  Folder() {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char t[] = "/tmp/pwlinXXXXXX";
    path = mkdtemp(t);
  }
  ~Folder() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

UnicodeString U(const std::string& s) { return UnicodeString::fromUTF8(s); }

std::string Text(const UnicodeString& u) {
  std::string s;
  u.toUTF8String(s);
  return s;
}

}  // namespace

TEST(PdfLinearizer, WritesAFileQpdfAccepts) {
  Folder dir;
  std::ofstream(dir / "in.pdf", std::ios::binary) << TwoPages();
  CPWPdfLinearizer lin;
  ASSERT_TRUE(lin.Linearize(U(dir / "in.pdf"), U(dir / "out.pdf"), UnicodeString())) << Text(lin.m_strError);
  // The whole output is compared, so an extra warning fails the test too.
  EXPECT_EQ(Sh("qpdf --check-linearization '" + (dir / "out.pdf") + "'"),
            dir / "out.pdf" + ": no linearization errors\n");
}

TEST(PdfLinearizer, FailuresBecomeMessages) {
  Folder dir;
  std::ofstream(dir / "in.pdf", std::ios::binary) << TwoPages();
  Sh("qpdf --encrypt user owner 256 -- '" + (dir / "in.pdf") + "' '" + (dir / "enc.pdf") + "'");
  Sh("qpdf --linearize '" + (dir / "in.pdf") + "' '" + (dir / "lin.pdf") + "'");
  std::ofstream(dir / "text.pdf") << "not a PDF at all";
  struct Case {
    std::string source, dest, password, message;
  };
  // The fourth case names its source as its destination, and the fifth reads that same file again,
  // so the refusal must leave it intact.
  const Case cases[] = {
      {"enc.pdf", "o1.pdf", "wrong", "セキュリティエラーです。"},
      {"text.pdf", "o2.pdf", "", "PDFエラーです。"},
      {"lin.pdf", "o3.pdf", "", "リニアライズエラーです。"},
      {"in.pdf", "in.pdf", "", "リニアライズエラーです。"},
      {"in.pdf", "missing/o5.pdf", "", "リニアライズ先のファイルオープンエラーです。"},
      {"absent.pdf", "o6.pdf", "", "リニアライズエラーです。(ErrNo=1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.dest);
    // A new object for each case keeps an earlier message from passing as this one's.
    CPWPdfLinearizer lin;
    EXPECT_FALSE(lin.Linearize(U(dir / c.source), U(dir / c.dest), U(c.password)));
    EXPECT_EQ(Text(lin.m_strError), c.message);
  }
  // The source itself was never written over.
  std::ifstream in(dir / "in.pdf", std::ios::binary);
  // TwoPages builds the same bytes on every call, so it serves as the reference for the file
  // written at the start.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), TwoPages());
}

}  // namespace pw_pdf_linearizer_test
