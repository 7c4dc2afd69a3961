// Helpers of the annotation, link, outline and action tests: documents built through the
// interface, object bodies, and the checks every written file must pass.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "fptest/regex.h"
#include "pdfmaker/pl_annot.h"
#include "test_support.h"

// A document of the version given (3 = PDF 1.3) whose pages the body makes itself.
// setup runs before the output is opened.
inline std::string BuildDoc(int version, const std::function<void(C_Pdf*)>& body,
                            PL_ERROR* closeResult = nullptr,
                            const std::function<void(C_Pdf*)>& setup = nullptr) {
  std::ostringstream out;
  C_Pdf* pdf = nullptr;
  if (pl_Initial(&pdf, 5) != 0) return std::string();
  pl_SetPdfVersion(pdf, version);
  if (setup) setup(pdf);
  pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 595, 842);
  body(pdf);
  PL_ERROR e = pl_ClosePdf(pdf);
  if (closeResult) *closeResult = e;
  pl_Finish(&pdf);
  return out.str();
}

inline std::string Body(const std::string& pdf, int n) {
  std::string head = "\n" + std::to_string(n) + " 0 obj\n";
  size_t at = pdf.find(head);
  if (at == std::string::npos) return std::string();
  at += head.size();
  return pdf.substr(at, pdf.find("endobj", at) - at);
}

// Objects whose body holds the text, in file order.
inline std::vector<int> ObjectsWith(const std::string& pdf, const std::string& text) {
  std::vector<int> out;
  fptest::Regex head("\n(\\d+) 0 obj\n");
  for (const fptest::Match& it : head.all(pdf)) {
    int n = std::stoi(it[1].str());
    if (Body(pdf, n).find(text) != std::string::npos) out.push_back(n);
  }
  return out;
}

inline std::string SaveTemp(const TempDir& dir, const std::string& bytes,
                            const char* name = "a.pdf") {
  std::string path = dir.path(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// qpdf --check passes, every reference names an object that qpdf finds, and no object number
// is written twice.
inline void ExpectSound(const std::string& pdf) {
  TempDir dir;
  std::string path = SaveTemp(dir, pdf);
  ToolResult check = RunTool({"qpdf", "--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  ToolResult json = RunTool({"qpdf", "--json", "--json-key=qpdf", path});
  ASSERT_EQ(json.exitCode, 0) << json.output;
  std::set<std::string> present, referenced;
  fptest::Regex key("\"obj:(\\d+ \\d+ R)\": \\{");
  for (const fptest::Match& it : key.all(json.output))
    present.insert(it[1].str());
  fptest::Regex ref("\"(\\d+ \\d+ R)\"");
  for (const fptest::Match& it : ref.all(json.output))
    referenced.insert(it[1].str());
  for (const std::string& r : referenced) EXPECT_TRUE(present.count(r)) << "dangling " << r;
  std::map<std::string, int> heads;
  fptest::Regex head("\n(\\d+) 0 obj\n");
  for (const fptest::Match& it : head.all(pdf))
    EXPECT_EQ(++heads[it[1].str()], 1) << "object " << it[1].str() << " written twice";
}

// Whitespace as one space, none inside brackets, so entries compare by their tokens.
inline std::string Norm(const std::string& s) {
  std::string a;
  for (char c : s) {
    const bool ws = c == ' ' || c == '\n' || c == '\r';
    if (ws) {
      if (!a.empty() && a.back() != ' ') a += ' ';
    } else {
      a += c;
    }
  }
  std::string out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == ' ' && i > 0 && (a[i - 1] == '[' || a[i - 1] == '<')) continue;
    if (a[i] == ' ' && i + 1 < a.size() && (a[i + 1] == ']' || a[i + 1] == '>')) continue;
    out += a[i];
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

inline PL_CommDataTD Comm(float x1, float y1, float x2, float y2) {
  PL_CommDataTD c{};
  c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2;
  c.borderWidth = 1;
  return c;
}

inline std::string Utf8(const char16_t* text) {
  std::u16string s(text);
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Runs a Python script (with pypdf) on a file; its output.
inline ToolResult RunPython(const TempDir& dir, const std::string& script, const std::string& path) {
  std::string s = dir.path("check.py");
  std::ofstream(s) << script;
  return RunTool({"/usr/bin/python3", s, path});
}
