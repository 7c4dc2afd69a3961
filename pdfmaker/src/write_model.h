// A small object model written as an array, a dictionary or a bare run of entries.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "pdf_context.h"

// Value kinds of the model, by their type numbers.
template <int N>
struct PDFType;
template <> struct PDFType<0> { int32_t value; };                  // integer
template <> struct PDFType<2> { float value; };                    // real at the document's places
template <> struct PDFType<3> { ObjRef value; };                   // reference
template <> struct PDFType<4> { std::string value; };              // name
template <> struct PDFType<5> { std::string value; };              // literal string, no separator
template <> struct PDFType<8> { bool value; };                     // boolean
template <> struct PDFType<10> { std::vector<ObjRef> value; };     // the /Next entry
template <> struct PDFType<11> { std::string key; UnicodeString value; };  // text entry with its key

class WriteModel {
public:
  explicit WriteModel(C_Pdf& pdf) : pdf_(pdf) {}
  virtual ~WriteModel() = default;

  void addInteger(int32_t v) { items_.emplace_back(PDFType<0>{v}); }
  void addReal(float v) { items_.emplace_back(PDFType<2>{v}); }
  void addReference(int32_t number, int32_t generation) {
    items_.emplace_back(PDFType<3>{ObjRef{number, generation}});
  }
  void addName(const std::string& v) { items_.emplace_back(PDFType<4>{v}); }
  void addString(const std::string& v) { items_.emplace_back(PDFType<5>{v}); }
  void addBoolean(bool v) { items_.emplace_back(PDFType<8>{v}); }
  void addNext(const std::vector<ObjRef>& refs) { items_.emplace_back(PDFType<10>{refs}); }
  void addText(const std::string& key, const UnicodeString& v) {
    items_.emplace_back(PDFType<11>{key, v});
  }
  void addDestination(const PF_DestTD& d) { items_.emplace_back(d); }

  // The opening token, every item, the closing token. Item failures stay recorded in the
  // context and do not stop the model.
  int32_t write() const;

protected:
  virtual int32_t writeOpening() const = 0;
  virtual int32_t writeClosing() const = 0;
  virtual int32_t writeSeparator() const = 0;
  C_Pdf& pdf_;

private:
  using Item = std::variant<PDFType<0>, PDFType<2>, PDFType<3>, PDFType<4>, PDFType<5>, PDFType<8>,
                            PDFType<10>, PDFType<11>, PF_DestTD>;
  std::vector<Item> items_;
};

struct string_array_begin { static constexpr const char* text = "["; };
struct string_array_end { static constexpr const char* text = "] "; };
struct string_dictionary_begin { static constexpr const char* text = "<<"; };
struct string_dictionary_end { static constexpr const char* text = ">>\r"; };
struct string_null { static constexpr const char* text = ""; };
struct string_space { static constexpr const char* text = " "; };

template <class Open, class Close, class Separator>
class WriteBase : public WriteModel {
public:
  using WriteModel::WriteModel;

protected:
  int32_t writeOpening() const override { return put(Open::text); }
  int32_t writeClosing() const override { return put(Close::text); }
  int32_t writeSeparator() const override { return put(Separator::text); }

private:
  int32_t put(const char* t) const { return *t ? pdf_.putFormat("%s", t) : 0; }
};

using WriteArray = WriteBase<string_array_begin, string_array_end, string_space>;
using WriteDictionary = WriteBase<string_dictionary_begin, string_dictionary_end, string_space>;
using WriteEntries = WriteBase<string_null, string_null, string_space>;
