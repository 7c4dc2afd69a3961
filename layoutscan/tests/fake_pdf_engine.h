// A scripted PDF engine behind the analyser's engine table: documents are made in the
// test, their pages are lists of items, and every call is counted.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine_calls.h"
#include "pagescan/pdf_items.h"

namespace fake {

struct FakeDocument {
  int openResult = 0;           // 0, 3100 + rights, or an error
  std::string password;         // non-empty: encrypted
  // Returned by FileBegin once the password has matched; 0 lets the document begin.
  int beginResult = 0;
  int failContentAt = -1;       // GetContent fails (6000) at this index of every page
  std::vector<std::vector<PdfItemTD>> pages;
};

// The engine's functions get no pointer to a test object, so they find the live FakeEngine through
// current(). One may exist at a time, and it has to outlive the analyser handles that call into
// it.
struct FakeEngine {
  FakeDocument doc;
  std::map<std::string, int> calls;
  bool begun = false;
  bool pageOpen = false;
  int page = 0;
  int open = 0;                 // handles alive

  // Sums the counts of the named calls. It looks them up with find, so a call never made counts as
  // 0 and gets no entry in the map.
  int total(std::initializer_list<const char*> names) const {
    int n = 0;
    for (const char* s : names)
      if (auto it = calls.find(s); it != calls.end()) n += it->second;
    return n;
  }
  int pageCalls() const { return total({"PageBegin", "GetContent", "PageEnd"}); }

  static FakeEngine*& current() {
    static FakeEngine* e = nullptr;
    return e;
  }
  static FakeEngine& me(PdfDocTD*) { return *current(); }
  // The document handle is the engine's own address under another type. It is passed back to me(),
  // which ignores it, and is not to be read as a PdfDocTD.
  static PdfDocTD* token() { return reinterpret_cast<PdfDocTD*>(current()); }

  static const LAYOUTSCAN::EngineCallsTD& table() {
    // The entries are matched to the members of EngineCallsTD by position, so their order must
    // follow that struct. The lambdas capture nothing, as they have to convert to plain function
    // pointers.
    static const LAYOUTSCAN::EngineCallsTD t = {
        [](std::istream*, PdfDocTD** h, const PdfOpenOptTD* opt, int32_t* enc) -> int32_t {
          FakeEngine& e = *current();
          ++e.calls["FileOpen"];
          // Refused before a handle is given out, so open does not rise, though the call is
          // counted.
          if (!opt || std::string(opt->codeSetName) != "UTF-16") return 5001;
          *h = token();
          // The handle counts as open even when openResult is an error; the caller must still
          // close it to bring open back to 0.
          ++e.open;
          if (!e.doc.password.empty()) *enc = 1;
          return e.doc.openResult;
        },
        [](PdfDocTD* d, const char* pw) -> int32_t {
          ++me(d).calls["SetSourcePassword"];
          return std::string(pw) == me(d).doc.password ? 3 : 1;
        },
        [](PdfDocTD* d, const char* pw) -> int32_t {
          FakeEngine& e = me(d);
          ++e.calls["FileBegin"];
          // FileBegin checks the password itself, whatever SetSourcePassword answered. A document
          // without encryption expects an empty string here, not null.
          if (std::string(pw) != e.doc.password) return 5002;
          if (e.doc.beginResult) return e.doc.beginResult;
          e.begun = true;
          return 0;
        },
        [](PdfDocTD* d, PdfFontTableTD*) -> int32_t {
          ++me(d).calls["MakeFontTblData"];
          return 0;
        },
        [](PdfDocTD* d, int32_t* n) -> int32_t {
          FakeEngine& e = me(d);
          ++e.calls["GetPageCount"];
          if (!e.begun) return 5001;
          *n = static_cast<int32_t>(e.doc.pages.size());
          return 0;
        },
        [](PdfDocTD* d, int32_t* page, int32_t) -> int32_t {
          FakeEngine& e = me(d);
          ++e.calls["PageBegin"];
          if (!e.begun || e.pageOpen) return 5001;
          // Page numbers start at 1: with three pages, 0 and 4 give 6000.
          if (*page < 1 || *page > static_cast<int>(e.doc.pages.size())) return 6000;
          e.page = *page;
          e.pageOpen = true;
          return 0;
        },
        [](PdfDocTD* d, PdfItemTD* item, int32_t* index) -> int32_t {
          FakeEngine& e = me(d);
          ++e.calls["GetContent"];
          if (!e.pageOpen) return 5001;
          // Tested before the end of the page, so an index equal to the number of items makes the
          // end marker itself fail.
          if (*index == e.doc.failContentAt) return 6000;
          const auto& items = e.doc.pages[static_cast<size_t>(e.page - 1)];
          // The index is not advanced at the end, so further calls repeat the end marker. Reading
          // a page of two items takes three calls.
          if (*index >= static_cast<int>(items.size())) {
            *item = PdfItemTD{};
            item->kind = PDF_ITEM_PAGE_END;
            return 0;
          }
          *item = items[static_cast<size_t>((*index)++)];
          return 0;
        },
        [](PdfDocTD* d) -> int32_t {
          FakeEngine& e = me(d);
          ++e.calls["PageEnd"];
          e.pageOpen = false;
          return 0;
        },
        [](PdfDocTD* d) -> int32_t {
          ++me(d).calls["FileEnd"];
          return 0;
        },
        [](PdfDocTD* d) -> int32_t {
          FakeEngine& e = me(d);
          ++e.calls["FileClose"];
          --e.open;
          return 0;
        },
        // No document information: the attributes stay as they were.
        nullptr,
    };
    return t;
  }

  FakeEngine() {
    current() = this;
    LAYOUTSCAN::setEngineCalls(&table());
  }
  ~FakeEngine() {
    // A null table puts the linked engine back, so later tests do not call into a destroyed
    // object.
    LAYOUTSCAN::setEngineCalls(nullptr);
    current() = nullptr;
  }
};

}  // namespace fake
