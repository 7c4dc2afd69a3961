// A PDF value read whole into a small tree: colour spaces, functions and image
// dictionaries are read this way. References are kept, not followed.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"

struct PdfValueEntryTD;

struct PdfValueTD {
  enum Kind : uint8_t { kNull, kBool, kNumber, kName, kString, kArray, kDict, kRef, kOperator };
  Kind kind = kNull;
  bool isStream = false;  // an object's dictionary with stream data after it
  double number = 0;
  std::string text;       // a name without its slash, a string's bytes, an operator
  PdfRefTD ref = {0, 0};
  std::vector<PdfValueTD> items;                           // array elements
  std::vector<PdfValueEntryTD> entries;  // dictionary entries in order

  const PdfValueTD* find(const char* key) const;
  bool isNumber() const { return kind == kNumber; }
  bool isName(const char* name) const { return kind == kName && text == name; }
  float toFloat(float otherwise = 0) const { return kind == kNumber ? static_cast<float>(number) : otherwise; }
  int32_t toInt(int32_t otherwise = 0) const;
};

// A dictionary entry: the key without its slash, then the value. A struct of its
// own, not a pair: a pair may not hold the still incomplete value type.
struct PdfValueEntryTD {
  std::string first;
  PdfValueTD second;
  PdfValueEntryTD(std::string key, PdfValueTD value) : first(std::move(key)), second(std::move(value)) {}
};

// Deepest nesting and most elements of one value; deeper or larger values are 1002.
constexpr int kPdfMaxValueDepth = 32;
constexpr size_t kPdfMaxValueElements = 1 << 20;

// The value at the stream position; strings decrypted with the current object's key.
int Pdf_ReadValueTree(PdfDocTD* doc, PdfValueTD& out);
// The value written in `text` (strings as written, not decrypted: inline images).
int Pdf_ReadValueText(const std::string& text, PdfValueTD& out);
// The value of an indirect object; the stream position and current object are kept.
int Pdf_ReadObjectTree(PdfDocTD* doc, const PdfRefTD& ref, PdfValueTD& out);
// The value itself, or what its reference chain ends at (at most 16 links); `ref` is
// the last object entered (0 0 for a direct value).
int Pdf_ResolveValue(PdfDocTD* doc, const PdfValueTD& in, PdfValueTD& out, PdfRefTD* ref = nullptr);
// Numbers of an array value (references to numbers are not followed).
std::vector<float> Pdf_ValueNumbers(const PdfValueTD& array);
