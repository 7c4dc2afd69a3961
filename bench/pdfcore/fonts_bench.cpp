// A generated 500-page Japanese file, each page with fonts of its own (90ms-RKSJ-H,
// UniJIS-UCS2-H, Identity-H over Adobe-Japan1 without ToUnicode, Helvetica): every font of
// every page read and every shown string mapped to Unicode through QXPDF, against
// "pdftotext -raw" on the same file. Both sides run as whole processes (ours: this program
// again, with --fonts FILE), alternately; prints the medians and the time ratio.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fptest/assemble_pdf.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdflexer.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfparser.h"
#include "../common/bench_run.h"
#include "pdf_file.h"

using namespace QXPDFNS;

namespace {

constexpr int kPages = 500;
constexpr int kLines = 30;

const std::string& Folder() { return fpbench::TempFolder("pdfcore_fonts_bench"); }

// Writes bytes as a PDF hex string, for example 0x88 0x9F as <889F>. This avoids escaping, since
// the two-byte codes can contain the bytes of parentheses or a backslash. The loop variable is
// unsigned because a negative char would index outside the digit table.
std::string Hex(const std::string& bytes) {
  static const char k[] = "0123456789ABCDEF";
  std::string out = "<";
  for (unsigned char c : bytes) {
    out += k[c >> 4];
    out += k[c & 15];
  }
  return out + ">";
}

// Forty codes a line: Shift-JIS kanji, UTF-16 kanji, Adobe-Japan1 hiragana CIDs.
std::string Line(int kind, int seed) {
  std::string s;
  for (int i = 0; i < 40; ++i) {
    // Successive seeds continue the sequence: seed 3 covers 120 to 159. It wraps at 2000, so line
    // contents repeat every 50 seeds.
    const int k = (seed * 40 + i) % 2000;
    if (kind == 0) {
      // Each lead byte has 188 trail bytes, 0x40 to 0xFC without 0x7F, which is not a valid trail.
      // For k = 63 the sum is 0x7F and becomes 0x80. Lead bytes run from 0x88 to 0x92, as 1999 /
      // 188 is 10.
      int lead = 0x88 + k / 188, trail = 0x40 + k % 188;
      if (trail >= 0x7F) ++trail;
      s += static_cast<char>(lead);
      s += static_cast<char>(trail);
    } else if (kind == 1) {
      // Code points 0x4E00 to 0x55CF, high byte first.
      const int u = 0x4E00 + k;
      s += static_cast<char>(u >> 8);
      s += static_cast<char>(u & 0xFF);
    } else {
      // Cycles through the 83 CIDs 842 to 924, also written high byte first to suit Identity-H.
      const int cid = 842 + k % 83;
      s += static_cast<char>(cid >> 8);
      s += static_cast<char>(cid & 0xFF);
    }
  }
  return s;
}

// Builds the file as a list of object bodies in which index i stands for object i + 1; the
// references written into the text rely on that order. The page tree, object 2, starts as an empty
// placeholder because its kids are known only after the loop.
std::string Generate() {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  const char* encodings[3] = {"/90ms-RKSJ-H", "/UniJIS-UCS2-H", "/Identity-H"};
  for (int p = 0; p < kPages; ++p) {
    // A page takes nine objects, and the pushes below must keep this order. For the first page
    // base is 3: content 4, Type 0 fonts 5, 7 and 9, each followed by its CID font, and Helvetica
    // 11. The next page starts at 12.
    const int base = static_cast<int>(objects.size()) + 1;  // page, content, 3 x (Type 0, CID font), Helvetica
    kids += std::to_string(base) + " 0 R ";
    std::string fonts;
    for (int f = 0; f < 3; ++f) fonts += "/F" + std::to_string(f) + " " + std::to_string(base + 2 + 2 * f) + " 0 R ";
    fonts += "/F3 " + std::to_string(base + 8) + " 0 R";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << " + fonts +
                      " >> >> /Contents " + std::to_string(base + 1) + " 0 R >>");
    std::string content = "BT\n";
    for (int l = 0; l < kLines; ++l) {
      // The kind picks both the font and the byte encoding of the line, so each string matches the
      // CMap of the font that shows it.
      const int kind = l % 3;
      content += "/F" + std::to_string(kind) + " 10 Tf 1 0 0 1 20 " + std::to_string(820 - 26 * l) + " Tm " +
                 Hex(Line(kind, p * kLines + l)) + " Tj\n";
      content += "/F3 8 Tf 1 0 0 1 20 " + std::to_string(808 - 26 * l) + " Tm (Page " + std::to_string(p + 1) +
                 " line " + std::to_string(l + 1) + ") Tj\n";
    }
    content += "ET";
    // The length counts the content alone; the line break before endstream is not part of it.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    for (int f = 0; f < 3; ++f) {
      // These fonts have neither a ToUnicode map nor an embedded font program, so a reader has to
      // get Unicode from the encoding and the Adobe-Japan1 collection.
      objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding " +
                        std::string(encodings[f]) + " /DescendantFonts [" + std::to_string(base + 3 + 2 * f) +
                        " 0 R] >>");
      objects.push_back("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo << /Registry "
                        "(Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor << /Type /FontDescriptor "
                        "/FontName /Ryumin-Light /Flags 6 /FontBBox [-170 -331 1024 903] /ItalicAngle 0 /Ascent 723 "
                        "/Descent -241 /CapHeight 709 /StemV 69 >> /DW 1000 /W [1 95 500 231 632 500] >>");
    }
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
  return fptest::AssemblePdf(objects, "%PDF-1.4\n");
}

// The timed side, run in a child process. It loads all fonts of a page first, then scans the
// page's content for Tf and Tj only, without interpreting the other operators. A missing resource,
// an unreadable font or a library error ends it with exit code 1.
int Fonts(const char* path) {
  fpbench::PdfFile file(path);
  QXPtr<QXPDF>& pdf = file.pdf;
  size_t units = 0, fonts = 0;
  try {
    if (file.begin() != 0) return 1;
    for (QXPtr<QXPDFPage> page = pdf->getNextPage(nullptr); page; page = pdf->getNextPage(page)) {
      QXPDFPageImpl* context = page->getContext();
      QXPtr<QXPDFObjectDictionary> dict(context->getDictionaryValue(page->getResources().get(), QXPDFN_Font).get());
      if (!dict) return 1;
      // Holds the page's fonts while its content is scanned; the raw font pointer below points
      // into these entries and is valid only for this page.
      std::vector<std::pair<QXName, QXPtr<QXPDFFont>>> byName;
      for (int i = 0; i < dict->size(); ++i) {
        QXName key;
        QXPtr<QXPDFFont> font = context->readFont(context->getDictionaryEntryAt(dict.get(), i, key));
        if (!font) return 1;
        byName.emplace_back(key, font);
        ++fonts;
      }
      QXPDFObjectPtr contents = context->getDictionaryValue(page->getDictionary().get(), QXPDFN_Contents);
      if (!contents || !contents->isStream()) return 1;
      const std::string data = static_cast<QXPDFObjectStream*>(contents.get())->getDecodedStream(context)->toString();
      QXPDFLexer lexer(data);
      QXPDFParser parser(nullptr, &lexer);
      const QXPDFFont* font = nullptr;
      // Operands precede their operator, so the two previous objects are enough. In "/F0 10 Tf"
      // the size is last and the name is beforeLast; for Tj the string is last.
      QXPDFObjectPtr last, beforeLast;
      QXPDFUnicodeString text;
      while (QXPDFObjectPtr o = parser.parseObject()) {
        if (o->isKeyword()) {
          const std::string op = o->getString();
          if (op == "Tf" && beforeLast) {
            // Cleared first, so that after an unknown font name the following strings are skipped
            // and not mapped with the previous font.
            font = nullptr;
            for (const auto& [name, f] : byName)
              if (name == beforeLast->getQXName()) font = f.get();
          } else if (op == "Tj" && last && font) {
            font->getUnicodeString(last->getString(), text);
            units += static_cast<size_t>(text.text.length());
          }
        }
        beforeLast = last;
        last = o;
      }
    }
  } catch (const QXPDFError&) {
    return 1;
  }
  std::printf("%zu fonts, %zu UTF-16 units\n", fonts, units);
  // Four fonts on each of 500 pages make 2000. The number of UTF-16 units is printed but does not
  // affect the result.
  return fonts == static_cast<size_t>(4 * kPages) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The child run returns here, before anything touches the temporary folder or generates a file.
  if (argc == 3 && std::strcmp(argv[1], "--fonts") == 0) return Fonts(argv[2]);
  const std::string file = Folder() + "/cjk.pdf";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the first child opens it, and generating it is not timed.
  std::ofstream(file, std::ios::binary) << Generate();
  const std::string self = fpbench::Self();
  constexpr int kRounds = 5;
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      kRounds, [&](bool& k) { return fpbench::Seconds({self, "--fonts", file}, k, fpbench::kNoStdout); },
      [&](bool& k) {
        // The dash sends the text to standard output, which is discarded as it is for our side.
        return fpbench::Seconds({"pdftotext", "-raw", "-enc", "UTF-8", file, "-"}, k, fpbench::kNoStdout);
      });
  if (ok) {
    const std::string what = std::to_string(kPages) + " pages, " + std::to_string(4 * kPages) +
                             " fonts read and their strings mapped to Unicode:";
    fpbench::Report(what.c_str(), "pdftotext -raw", rounds, fpbench::Footing::kProcesses, 1.0);
  } else {
    std::fprintf(stderr, "the library or pdftotext failed\n");
  }
  fpbench::RemoveTempFolder(Folder());
  return ok ? 0 : 1;
}
