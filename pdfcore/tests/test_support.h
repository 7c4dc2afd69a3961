// Helpers the library's tests share: a reading context that records its warnings, and the
// files of the corpora the outside readers' dumps were made from.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include "fptest/assemble_pdf.h"
#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdfreadcontext.h"

namespace pdfcore_test {

// An error listener that adds each code to the std::vector<int32_t> it is given and
// throws nothing.
inline bool record(const QXPDFNS::QXPDFError& e, void* list) {
  static_cast<std::vector<int32_t>*>(list)->push_back(e.code);
  return false;
}

// Its reporter lists the code of every warning (and of nothing thrown).
class RecordingContext : public QXPDFNS::QXPDFReadContext {
public:
  QXPDFNS::QXPDFReporter* getReporter() override { return &reporter; }
  QXPDFNS::QXPDFReporter reporter{record, &codes};
  std::vector<int32_t> codes;
};

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Objects in a canonical text form, as the dumps of outside readers are written.
inline std::string hex(const std::string& bytes) {
  static const char k[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += k[c >> 4];
    out += k[c & 15];
  }
  return out;
}

inline std::string canon(const QXPDFNS::QXPDFObjectImpl* o) {
  if (!o) return "<missing>";
  switch (o->getObjectType()) {
    case QXPDFNS::QXPDFObjectTypeNull: return "null";
    case QXPDFNS::QXPDFObjectTypeBool: return o->isTrue() ? "true" : "false";
    case QXPDFNS::QXPDFObjectTypeInteger: return "i" + std::to_string(o->getInteger());
    case QXPDFNS::QXPDFObjectTypeReal: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "r%.9g", o->getNumber());
      return buf;
    }
    case QXPDFNS::QXPDFObjectTypeString:
    case QXPDFNS::QXPDFObjectTypeHexString: return "s" + hex(o->getString());
    case QXPDFNS::QXPDFObjectTypeName: {
      std::string raw;
      static_cast<const QXPDFNS::QXPDFObjectName*>(o)->getRawBytes(raw);
      return "/" + hex(raw);
    }
    case QXPDFNS::QXPDFObjectTypeKeyword: return "kw:" + o->getString();
    case QXPDFNS::QXPDFObjectTypeIndirect: {
      const auto& r = static_cast<const QXPDFNS::QXPDFObjectIndirect*>(o)->getRef();
      return "R " + std::to_string(r.getObjectNum()) + " " + std::to_string(r.getGenerationNum());
    }
    case QXPDFNS::QXPDFObjectTypeArray: {
      const auto* a = static_cast<const QXPDFNS::QXPDFObjectArray*>(o);
      std::string out = "[";
      for (int i = 0; i < a->size(); ++i) out += (i ? " " : "") + canon(a->getAt(i));
      return out + "]";
    }
    case QXPDFNS::QXPDFObjectTypeDictionary: {
      const auto* d = static_cast<const QXPDFNS::QXPDFObjectDictionary*>(o);
      std::map<std::string, std::string> sorted;
      for (int i = 0; i < d->size(); ++i) {
        std::string raw;
        QXPDFNS::QXPDFObjectName(d->getKeyAt(i)).getRawBytes(raw);
        sorted[raw] = canon(d->getValueAt(i));
      }
      std::string out = "<<";
      bool first = true;
      for (const auto& [k, v] : sorted) {
        out += (first ? "/" : " /") + hex(k) + " " + v;
        first = false;
      }
      return out + ">>";
    }
    case QXPDFNS::QXPDFObjectTypeStream:
      return "stream" + canon(static_cast<const QXPDFNS::QXPDFObjectStream*>(o)->getDictionary().get());
    default: return "<kind " + std::to_string(o->getObjectType()) + ">";
  }
}

// Equal, but for reals (within float precision) and integers (equal as 32-bit patterns,
// as the lexer keeps integers above 2^31).
inline bool sameCanon(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  auto starts = [](const std::string& s, size_t k) { return k == 0 || std::strchr(" \t[<", s[k - 1]); };
  while (i < a.size() && j < b.size()) {
    if ((a[i] == 'r' || a[i] == 'i') && (b[j] == 'r' || b[j] == 'i') && starts(a, i) && starts(b, j) &&
        (std::isdigit(static_cast<unsigned char>(a[i + 1])) || a[i + 1] == '-') &&
        (std::isdigit(static_cast<unsigned char>(b[j + 1])) || b[j + 1] == '-')) {
      char* ea;
      char* eb;
      const double x = std::strtod(a.c_str() + i + 1, &ea);
      const double y = std::strtod(b.c_str() + j + 1, &eb);
      bool same;
      if (a[i] == 'i' && b[j] == 'i') {
        same = static_cast<uint32_t>(static_cast<int64_t>(x)) == static_cast<uint32_t>(static_cast<int64_t>(y));
      } else {
        same = std::fabs(x - y) <= 1e-5 * std::max(1.0, std::fabs(y));
      }
      if (!same) return false;
      i = ea - a.c_str();
      j = eb - b.c_str();
      continue;
    }
    if (a[i] != b[j]) return false;
    ++i;
    ++j;
  }
  return i == a.size() && j == b.size();
}

// The PDF a dump named CORPUS__NAME was made from.
inline std::filesystem::path corpusPdf(const std::string& stem) {
  static const std::map<std::string, std::string> kFolders = {
      {"pagescan", "pagescan/tests/data/corpus"},   {"pagereuse", "pagereuse/tests/data/corpus"},
      {"fastview", "fastview/tests/data/corpus"},   {"syntax", "pdfcore/tests/data/syntax"},
      {"pagescandct", "pagescan/tests/data/dct"},   {"variants", "pdfcore/tests/data/variants"},
      {"crypt", "pdfcore/tests/data/crypt"},        {"pages", "pdfcore/tests/data/pages"}};
  const size_t sep = stem.find("__");
  return std::filesystem::path(FORMPEN_SOURCE_DIR) / kFolders.at(stem.substr(0, sep)) /
         (stem.substr(sep + 2) + ".pdf");
}

// Where "%PDF-" starts within the first 4096 bytes (0 when it does not).
inline int32_t headerOffset(const std::string& bytes) {
  const size_t at = bytes.substr(0, 4096).find("%PDF-");
  return at == std::string::npos ? 0 : static_cast<int32_t>(at);
}

// The bytes as one zlib stream (what /FlateDecode reads).
inline std::string deflate(const std::string& s) {
  uLongf n = compressBound(static_cast<uLong>(s.size()));
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), static_cast<uLong>(s.size()));
  out.resize(n);
  return out;
}

// A file with a classic table over the bodies (objects 1, 2 ...), /Root 1 0 R.
inline std::string assemble(const std::vector<std::string>& bodies, const std::string& trailer = "", bool lineFeedOnly = false) {
  return fptest::AssemblePdf(bodies, "%PDF-1.4\n", trailer, lineFeedOnly);
}

}  // namespace pdfcore_test
