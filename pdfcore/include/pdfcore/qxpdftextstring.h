// PDF text strings: single bytes, or UTF-16 with a byte-order mark and language escapes.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "corelib/qxlang.h"
#include "pdfcore/qxpdfdefs.h"

namespace QXPDFNS {

class QXPDFTextString {
public:
  struct LangStr {
    LangStr() = default;
    LangStr(const UnicodeString& t, const QXCommonNS::QXLang& l) : lang(l), text(t) {}
    QXCommonNS::QXLang lang;
    UnicodeString text;
  };

  QXPDFTextString();
  QXPDFTextString(const UnicodeString& text, const QXCommonNS::QXLang& lang);
  QXPDFTextString(const QXPDFTextString& other);
  QXPDFTextString& operator=(const QXPDFTextString& other);
  ~QXPDFTextString();

  // Replaces the entries by the decoding of the bytes; true when they were well formed.
  bool setData(const unsigned char* bytes, int length);
  bool setData(const std::string& bytes) {
    return setData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  }
  bool empty() const { return entries_->empty(); }
  int size() const { return static_cast<int>(entries_->size()); }
  const LangStr* get(int index) const;
  void push_back(const LangStr& entry) { entries_->push_back(entry); }
  void clear() { entries_->clear(); }
  UnicodeString getConnectedString() const;
  std::string toPDFString() const;

private:
  std::unique_ptr<std::vector<LangStr>> entries_;
};

}  // namespace QXPDFNS
