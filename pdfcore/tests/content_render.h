// The interpreter's operators written in the form of the pikepdf dumps, and the dumps
// read back as the interpreter hands operators out (F as f, TJ one per string).
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfimage.h"
#include "test_support.h"

namespace content_render {

using namespace QXPDFNS;
using pdfcore_test::hex;

inline std::string lower(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char can have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Nine significant digits tell two different floats apart, so equal text means equal value. The
// leading r marks a real, as i marks an integer and s a string: 0.5 becomes r0.5.
inline std::string num(float v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "r%.9g", v);
  return buf;
}

// The name goes out as the hex of its UTF-8 bytes, so a blank or bracket inside a name cannot be
// taken for a token border by tokens().
inline std::string nameOf(const QXName& n) {
  std::string bytes;
  UnicodeString(n.toString()).toUTF8String(bytes);
  return "/" + hex(bytes);
}

inline std::string point(const QXPointT<float>& p) { return num(p.x) + " " + num(p.y); }
inline std::string matrix(const QXTransMatrix& m) {
  return num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.e) + " " + num(m.f);
}

// Our operator in the dump's form; operands the operator does not carry as written
// (colours, resources) are left out.
inline std::string render(QXPDFOperator* op) {
  // The tab is written even when no operands follow, because expected() ends its bare keywords
  // with one too. The casts below rely on the keyword telling the operator's class.
  std::string out = op->serialize() + "\t";
  switch (static_cast<QXPDFNameEnum>(op->getOperator())) {
    case QXPDFN_w: return out + num(static_cast<QXPDFOperatorLineWidth*>(op)->getValue());
    case QXPDFN_M: return out + num(static_cast<QXPDFOperatorMiterLimit*>(op)->getValue());
    case QXPDFN_i: return out + num(static_cast<QXPDFOperatorFlatness*>(op)->getValue());
    case QXPDFN_Tc: return out + num(static_cast<QXPDFOperatorCharacterSpacing*>(op)->getValue());
    case QXPDFN_Tw: return out + num(static_cast<QXPDFOperatorWordSpacing*>(op)->getValue());
    case QXPDFN_TL: return out + num(static_cast<QXPDFOperatorTextLeading*>(op)->getValue());
    case QXPDFN_Ts: return out + num(static_cast<QXPDFOperatorTextRise*>(op)->getValue());
    // The operator holds the scale as a fraction, the dump as the percentage written: 150 Tz is
    // held as 1.5 and goes out as r150.
    case QXPDFN_Tz: return out + num(static_cast<QXPDFOperatorHorizontalScaling*>(op)->getValue() * 100);
    case QXPDFN_J: return out + "i" + std::to_string(static_cast<QXPDFOperatorLineCap*>(op)->getValue());
    case QXPDFN_j: return out + "i" + std::to_string(static_cast<QXPDFOperatorLineJoin*>(op)->getValue());
    case QXPDFN_Tr: return out + "i" + std::to_string(static_cast<QXPDFOperatorTextRendering*>(op)->getValue());
    case QXPDFN_cm: return out + matrix(static_cast<QXPDFOperatorConcatenateMatrix*>(op)->getMatrix());
    case QXPDFN_Tm: return out + matrix(static_cast<QXPDFOperatorTextMatrix*>(op)->getMatrix());
    case QXPDFN_m: return out + point(static_cast<QXPDFOperatorMove*>(op)->getPoint());
    case QXPDFN_l: return out + point(static_cast<QXPDFOperatorLine*>(op)->getPoint());
    case QXPDFN_Td: case QXPDFN_TD: return out + point(static_cast<QXPDFOperatorMoveNextLine1*>(op)->getValue());
    case QXPDFN_c: {
      auto* b = static_cast<QXPDFOperatorBezier1*>(op);
      return out + point(b->getPoint1()) + " " + point(b->getPoint2()) + " " + point(b->getPoint3());
    }
    // The operands of v leave out the first control point, which is the current point, so just
    // points 2 and 3 are compared.
    case QXPDFN_v: {
      auto* b = static_cast<QXPDFOperatorBezier2*>(op);
      return out + point(b->getPoint2()) + " " + point(b->getPoint3());
    }
    // In y the end point doubles as the second control point and is written once, hence points 1
    // and 3.
    case QXPDFN_y: {
      auto* b = static_cast<QXPDFOperatorBezier3*>(op);
      return out + point(b->getPoint1()) + " " + point(b->getPoint3());
    }
    case QXPDFN_re: {
      auto* r = static_cast<QXPDFOperatorRectangle*>(op);
      return out + point(r->getPoint()) + " " + num(r->getSize().width) + " " + num(r->getSize().height);
    }
    case QXPDFN_d: {
      const QXPDFDashPattern& d = static_cast<QXPDFOperatorDashPattern*>(op)->getValue();
      std::string a = "[";
      // The blanks stand between the elements and the brackets touch them: [3 2] 1 d comes out as
      // [r3 r2] r1.
      for (size_t k = 0; k < d.getDashArray().size(); ++k) a += (k ? " " : "") + num(d.getDashArray()[k]);
      return out + a + "] " + num(d.phase);
    }
    case QXPDFN_Tf: {
      auto* f = static_cast<QXPDFOperatorTextFont*>(op);
      return out + nameOf(f->getFontName()) + " " + num(f->getFontSize());
    }
    // A TJ operator here carries a single string, not the array, so it is written like Tj;
    // expected() splits the array of the dump to match.
    case QXPDFN_Tj: case QXPDFN__27: case QXPDFN_TJ:
      return out + "s" + hex(static_cast<QXPDFOperatorShowText*>(op)->getString());
    case QXPDFN__22: {
      auto* q = static_cast<QXPDFOperatorShowTextNextLine2*>(op);
      // Word spacing comes before character spacing, the order in which the operands of this
      // operator are written.
      return out + num(q->getWordSpacing()) + " " + num(q->getCharSpacing()) + " s" + hex(q->getString());
    }
    case QXPDFN_ID: {
      auto* img = static_cast<QXPDFOperatorInlineImageData*>(op);
      const QXPDFOperatorXObjectImageImpl& d = *img->getImpl();
      std::string filters;
      // The filter list may be null, which counts as empty. Both branches yield a vector by value,
      // and the loop keeps that temporary alive until it ends.
      for (QXPDFName f : d.getFilters() ? *d.getFilters() : std::vector<QXPDFName>()) {
        std::string text;
        UnicodeString(QXPDFOperatorInlineImageData::getAbbreviation(f).toString()).toUTF8String(text);
        filters += (filters.empty() ? "" : ",") + text;
      }
      // The fields are width, height, bits, colour space family and filters, then a tab and the
      // data in lower-case hex. A dash stands for no filters, so the number of fields stays the
      // same.
      return out + std::to_string(d.getWidth()) + " " + std::to_string(d.getHeight()) + " " +
             std::to_string(d.getBitsPerComponent()) + " " + d.getColorSpace().getFamily().toString() + " " + (filters.empty() ? "-" : filters) + "\t" +
             lower(hex(img->getRawStream()->toString()));
    }
    case QXPDFN_BMC: case QXPDFN_MP: case QXPDFN_BDC: case QXPDFN_DP:
      // The property operand may be a resource name or a dictionary, so the tag alone is written;
      // expected() cuts BDC and DP down to their first token likewise.
      return out + nameOf(static_cast<QXPDFOperatorMarkedContent*>(op)->getTag());
    default:
      return out;
  }
}

// The top-level operand tokens of a dump line.
inline std::vector<std::string> tokens(const std::string& s) {
  // A blank ends a token only outside brackets and double angle brackets: "/50 [r1 r2] s41" gives
  // three tokens, the array being the second.
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    size_t j = i;
    int depth = 0;
    // The body runs before the test, so at least one character is taken and the outer loop
    // advances whatever the input.
    do {
      if (s[j] == '[' || (s[j] == '<' && j + 1 < s.size() && s[j + 1] == '<')) ++depth;
      if (s[j] == ']' || (s[j] == '>' && j + 1 < s.size() && s[j + 1] == '>')) --depth;
      // The second character of a double angle bracket is stepped over here, otherwise the pair
      // could be counted twice and the depth would not return to zero.
      if ((s[j] == '<' || s[j] == '>') && j + 1 < s.size() && s[j + 1] == s[j]) ++j;
      ++j;
    } while (j < s.size() && (depth > 0 || s[j] != ' '));
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Dump lines with another keyword are dropped by expected(). BI, ID and EI are not in the set
// because the dump gives an inline image as one INLINE line.
inline const std::set<std::string> kOperators = {
    "w", "J", "j", "M", "d", "ri", "i", "gs", "q", "Q", "cm", "m", "l", "c", "v", "y", "h", "re", "S", "s",
    "f", "F", "f*", "B", "B*", "b", "b*", "n", "W", "W*", "BT", "ET", "Tc", "Tw", "Tz", "TL", "Tf", "Tr", "Ts",
    "Td", "TD", "Tm", "T*", "Tj", "TJ", "'", "\"", "d0", "d1", "CS", "cs", "SC", "SCN", "sc", "scn", "G", "g",
    "RG", "rg", "K", "k", "sh", "Do", "MP", "DP", "BMC", "BDC", "EMC", "BX", "EX"};
// Operators whose operands are resources or colours: compared by keyword.
inline const std::set<std::string> kKeywordOnly = {"ri", "gs", "CS", "cs", "SC", "SCN", "sc", "scn", "G", "g",
                                            "RG", "rg", "K", "k", "sh", "Do"};

// The dump's operators as the interpreter hands them out: F as f, TJ one per string.
inline std::vector<std::string> expected(const std::filesystem::path& ops) {
  std::vector<std::string> out;
  std::ifstream in(ops);
  for (std::string line; std::getline(in, line);) {
    // The first tab ends the keyword. Later tabs stay in the operands, which the INLINE lines need
    // for the one before their data.
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string op = line.substr(0, tab);
    const std::string operands = line.substr(tab + 1);
    // One dump line stands for three operators of the interpreter, and its operands belong to the
    // ID in the middle.
    if (op == "INLINE") {
      out.push_back("BI\t");
      out.push_back("ID\t" + operands);
      out.push_back("EI\t");
      continue;
    }
    if (!kOperators.count(op)) continue;
    if (op == "F") op = "f";
    if (op == "TJ") {
      const std::vector<std::string> t = tokens(operands);
      if (t.empty()) continue;
      // The array is the last token; its brackets are cut off and the strings alone give lines.
      // [s41 r100 s42] gives TJ s41 and TJ s42, the number being an adjustment and not an
      // operator.
      for (const std::string& e : tokens(t.back().substr(1, t.back().size() - 2)))
        if (!e.empty() && e[0] == 's') out.push_back("TJ\t" + e);
      continue;
    }
    if (kKeywordOnly.count(op)) {
      out.push_back(op + "\t");
    } else if (op == "BDC" || op == "DP") {
      // at() throws on a line without operands, so a malformed dump fails the test instead of
      // comparing as an empty tag.
      out.push_back(op + "\t" + tokens(operands).at(0));
    } else {
      out.push_back(op + "\t" + operands);
    }
  }
  return out;
}

}  // namespace content_render
