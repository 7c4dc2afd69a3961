// Outlines, destinations and actions.
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "pagescan/pdf_api.h"

namespace {

// A chain of /Next actions deeper than this is cut.
constexpr int kMaxActionDepth = 32;

int32_t actionType(const std::string& s) {
  static const struct {
    const char* name;
    int32_t type;
  } kTypes[] = {{"GoTo", 1},          {"GoToR", 2},       {"GoToE", 3},       {"Launch", 4},
                {"Thread", 5},        {"URI", 6},         {"Sound", 7},       {"Movie", 8},
                {"SetOCGState", 9},   {"Rendition", 9},   {"Trans", 9},       {"GoTo3DView", 9},
                {"Hide", 10},         {"Named", 11},      {"SubmitForm", 12}, {"ResetForm", 13},
                {"ImportData", 14},   {"JavaScript", 15}};
  for (const auto& t : kTypes)
    if (s == t.name) return t.type;
  return 0;
}

// After "[": a page reference, the fit name and its numbers, up to "]".
int readExplicitDestination(PdfDocTD* doc, PdfDestinationTD& dest) {
  std::istream* s = doc->stream;
  PdfRefTD page = {0, 0};
  Pdf_ReadReference(s, page);
  std::string t;
  if (page.objectNumber > 0) {
    const int32_t n = Pdf_PageNumberOfObject(doc, page.objectNumber);
    if (n > 0) dest.page = n;
  } else if (int rc = Pdf_ReadToken(s, t)) {
    return rc;
  }
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  auto num = [&](float& f) { return Pdf_ReadNumberValue(s, &f, nullptr, 1); };
  int rc = 0;
  if (t == "XYZ") {
    if (!(rc = num(dest.left)) && !(rc = num(dest.top))) rc = num(dest.zoom);
  } else if (t == "Fit") {
    dest.kind = 2;
  } else if (t == "FitH") {
    dest.kind = 3;
    rc = num(dest.top);
  } else if (t == "FitV") {
    dest.kind = 4;
    rc = num(dest.left);
  } else if (t == "FitR") {
    dest.kind = 5;
    if (!(rc = num(dest.left)) && !(rc = num(dest.bottom)) && !(rc = num(dest.right))) rc = num(dest.top);
  } else if (t == "FitB") {
    dest.kind = 6;
  } else if (t == "FitBH") {
    dest.kind = 7;
    rc = num(dest.top);
  } else if (t == "FitBV") {
    dest.kind = 8;
    rc = num(dest.left);
  } else if (t == "]") {
    return 0;
  }
  if (rc) return rc;
  // Up to the closing bracket.
  for (int i = 0; i < 16; ++i) {
    if (int r = Pdf_ReadToken(s, t)) return r;
    if (t == "]" || t == "endobj" || t == "obj") break;
  }
  return 0;
}

// A destination object: an array, or a dictionary whose /D is one.
int readDestinationObject(PdfDocTD* doc, const PdfRefTD& ref, PdfDestinationTD& dest) {
  std::istream* s0 = doc->stream;
  const int64_t back = Pdf_TellStream(s0);
  const PdfRefTD saved = doc->currentObject;
  if (int rc = Pdf_SeekObject(doc, ref.objectNumber, ref.generation)) return rc;
  const int64_t start = Pdf_TellStream(doc->stream);
  std::string t;
  int rc = Pdf_ReadToken(doc->stream, t);
  if (!rc && t == "[") {
    rc = readExplicitDestination(doc, dest);
  } else if (!rc && t == "<<") {
    Pdf_SeekStream(doc->stream, start, 0);
    rc = Pdf_ScanDictionary(doc, [doc, &dest](const std::string& key) -> int {
      if (key != "D") return kPdfSkipValue;
      return Pdf_ResolveAndCall(doc, [&dest](PdfDocTD* d) {
        std::string t2;
        if (int r = Pdf_ReadToken(d->stream, t2)) return r;
        return t2 == "[" ? readExplicitDestination(d, dest) : 0;
      });
    });
  }
  Pdf_EndObjectRead(doc, back);
  doc->currentObject = saved;
  return rc;
}

// /C/dir/f.pdf names the drive C.
void driveLetterPath(std::string& name) {
  auto fix = [&](size_t first, size_t second) {
    name[first] = name[second];
    name[second] = ':';
  };
  const unsigned char b0 = name.size() > 0 ? static_cast<unsigned char>(name[0]) : 0;
  const unsigned char b1 = name.size() > 1 ? static_cast<unsigned char>(name[1]) : 0;
  if (name.size() > 8 && b0 == 0xFF && b1 == 0xFE) {
    // Little-endian units: "/" "C" at bytes 2 and 4.
    if (name[2] == '/' && name[3] == 0 && static_cast<unsigned char>(name[4]) >= 'A' && name[5] == 0) fix(2, 4);
  } else if (name.size() > 8 && b0 == 0xFE && b1 == 0xFF) {
    if (name[3] == '/' && name[2] == 0 && static_cast<unsigned char>(name[5]) >= 'A' && name[4] == 0) fix(3, 5);
  } else if (name.size() >= 2 && b0 == '/' && b1 >= 'A') {
    fix(0, 1);
  }
}

int readFileSpec(PdfDocTD* doc, std::string& name) {
  const int64_t at = Pdf_TellStream(doc->stream);
  std::string t;
  if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
  Pdf_SeekStream(doc->stream, at, 0);
  const PdfRefTD holder = doc->currentObject;
  if (t == "(" || t == "<") return Pdf_ReadStringValue(doc, &holder, nullptr, name, false, 65535);
  if (t != "<<") return Pdf_SkipValue(doc);
  bool unicode = false;
  return Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
    if ((key == "F" && name.empty() && !unicode) || key == "UF") {
      std::string v;
      if (int rc = Pdf_ReadStringValue(doc, &holder, nullptr, v, false, 65535)) return rc;
      if (key == "UF") unicode = true;
      name = v;
      return 0;
    }
    return kPdfSkipValue;
  });
}

int readJavaScript(PdfDocTD* doc, PdfBufferTD& script) {
  std::istream* s = doc->stream;
  PdfRefTD ref = {0, 0};
  const int64_t at = Pdf_TellStream(s);
  Pdf_ReadReference(s, ref);
  if (ref.objectNumber > 0) {
    const int64_t after = Pdf_TellStream(s);
    // A stream object, or an object holding a string.
    PdfBufferTD data{0, 0, 0, nullptr};
    if (Pdf_ReadStreamObject(doc, ref.objectNumber, ref.generation, &data) == 0 && data.length > 0) {
      Pdf_FreeBuffer(&script);
      script = data;
      Pdf_SeekStream(doc->stream, after, 0);
      return 0;
    }
    Pdf_FreeBuffer(&data);
    Pdf_SeekStream(doc->stream, at, 0);
  }
  std::string text;
  const PdfRefTD holder = doc->currentObject;
  if (int rc = Pdf_ReadStringValue(doc, &holder, nullptr, text, false, 1u << 24)) return rc;
  Pdf_BufferReset(&script, 0);
  return Pdf_BufferAppend(&script, text.data(), static_cast<int32_t>(text.size()));
}

int readTokenOrString(PdfDocTD* doc, std::string& out) {
  const int64_t at = Pdf_TellStream(doc->stream);
  std::string t;
  if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
  if (t == "(" || t == "<") {
    Pdf_SeekStream(doc->stream, at, 0);
    const PdfRefTD holder = doc->currentObject;
    return Pdf_ReadStringValue(doc, &holder, nullptr, out, false, 65535);
  }
  out = t;
  return 0;
}

int readActionDict(PdfDocTD* doc, PdfActionTD& a, std::set<int32_t>& visited, int depth);

// /Next: one action, an array of them, direct or by reference.
int readNextActions(PdfDocTD* doc, PdfActionTD& a, std::set<int32_t>& visited, int depth) {
  std::istream* s = doc->stream;
  if (depth >= kMaxActionDepth) return Pdf_SkipValue(doc);
  std::vector<PdfRefTD> refs;
  PdfRefTD ref = {0, 0};
  Pdf_ReadReference(s, ref);
  const int64_t after = Pdf_TellStream(s);
  auto collectArray = [&refs](PdfDocTD* d) -> int {
    for (;;) {
      PdfRefTD r = {0, 0};
      Pdf_ReadReference(d->stream, r);
      if (r.objectNumber > 0) {
        refs.push_back(r);
        continue;
      }
      std::string t;
      if (int rc = Pdf_ReadToken(d->stream, t)) return rc;
      if (t == "]" || t == "endobj" || t == "obj") return 0;
    }
  };
  if (ref.objectNumber > 0) {
    const int64_t back = after;
    if (Pdf_SeekObject(doc, ref.objectNumber, ref.generation) == 0) {
      std::string t;
      const int rc = Pdf_ReadToken(doc->stream, t);
      if (!rc && t == "[") collectArray(doc);
      else if (!rc) refs.push_back(ref);
      Pdf_EndObjectRead(doc, back);
    }
  } else {
    const int64_t at = Pdf_TellStream(s);
    std::string t;
    if (int rc = Pdf_ReadToken(s, t)) return rc;
    if (t == "[") {
      if (int rc = collectArray(doc)) return rc;
    } else if (t == "<<") {
      Pdf_SeekStream(s, at, 0);
      a.next.emplace_back();
      return readActionDict(doc, a.next.back(), visited, depth + 1);
    }
  }
  const int64_t resume = Pdf_TellStream(doc->stream);
  for (const PdfRefTD& r : refs) {
    if (!visited.insert(r.objectNumber).second) continue;
    const PdfRefTD saved = doc->currentObject;
    if (Pdf_SeekObject(doc, r.objectNumber, r.generation)) break;
    a.next.emplace_back();
    const int rc = readActionDict(doc, a.next.back(), visited, depth + 1);
    Pdf_EndObjectRead(doc, resume);
    doc->currentObject = saved;
    if (rc) return rc;
  }
  Pdf_SeekStream(doc->stream, resume, 0);
  return 0;
}

int readActionDict(PdfDocTD* doc, PdfActionTD& a, std::set<int32_t>& visited, int depth) {
  return Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
    std::istream* s = doc->stream;
    std::string v;
    if (key == "S") {
      if (int rc = Pdf_ReadToken(s, v)) return rc;
      if (int32_t t = actionType(v)) a.type = t;
      return 0;
    }
    if (key == "N" || key == "Base") {
      if (int rc = readTokenOrString(doc, v)) return rc;
      return Pdf_DecodeStringValue(doc, v, &a.target);
    }
    if (key == "F") {
      if (int rc = Pdf_ResolveAndCall(doc, [&v](PdfDocTD* d) { return readFileSpec(d, v); })) return rc;
      a.fileName = v;
      driveLetterPath(v);
      return Pdf_DecodeStringValue(doc, v, &a.target);
    }
    if (key == "JS") return readJavaScript(doc, a.javaScript);
    if (key == "NewWindow" || key == "IsMap" || key == "H") {
      if (int rc = Pdf_ReadToken(s, v)) return rc;
      uint8_t& flag = key == "H" ? a.hide : key == "IsMap" ? a.isMap : a.newWindow;
      if (v == "true") flag = 1;
      else if (v == "false") flag = 0;
      return 0;
    }
    if (key == "Win") {
      return Pdf_ResolveAndCall(doc, [&a](PdfDocTD* d) {
        return Pdf_ScanDictionary(d, [&a, d](const std::string& k) -> int {
          std::string* target = k == "F" ? &a.win.file : k == "D" ? &a.win.directory
                              : k == "O" ? &a.win.operation : k == "P" ? &a.win.parameters : nullptr;
          if (!target) return kPdfSkipValue;
          return readTokenOrString(d, *target);
        });
      });
    }
    if (key == "URI") {
      const PdfRefTD holder = doc->currentObject;
      if (int rc = Pdf_ReadStringValue(doc, &holder, nullptr, v, false, 65535)) return rc;
      return Pdf_DecodeStringValue(doc, v, &a.target);
    }
    if (key == "Operation") return readTokenOrString(doc, a.operation);
    if (key == "D") return Pdf_ReadDestinationValue(doc, a.dest);
    if (key == "Next") return readNextActions(doc, a, visited, depth);
    return kPdfSkipValue;
  });
}

void freeOutline(PdfOutlineTD& o) {
  std::free(o.title);
  o.title = nullptr;
  delete o.children;
  o.children = nullptr;
  Pdf_FreeActionBuffers(o.action);
}

void freeNamed(std::vector<PdfNamedActionTD>& list) {
  for (PdfNamedActionTD& n : list) Pdf_FreeActionBuffers(n.action);
  list.clear();
}

// The additional actions of an object: its /AA dictionary's keys among `triggers`.
int readAdditionalActions(PdfDocTD* doc, const PdfRefTD& owner, const std::vector<std::string>& triggers,
                          std::vector<PdfNamedActionTD>& list) {
  std::istream* s0 = doc->stream;
  const int64_t back = Pdf_TellStream(s0);
  const PdfRefTD saved = doc->currentObject;
  if (int rc = Pdf_SeekObject(doc, owner.objectNumber, owner.generation)) return rc;
  const int rc = Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
    if (key != "AA") return kPdfSkipValue;
    return Pdf_ResolveAndCall(doc, [&](PdfDocTD* d) {
      return Pdf_ScanDictionary(d, [&](const std::string& trigger) -> int {
        bool wanted = false;
        for (const std::string& t : triggers) wanted |= t == trigger;
        if (!wanted) return kPdfSkipValue;
        PdfNamedActionTD named;
        named.trigger = trigger;
        const int r = Pdf_ReadAction(d, named.action, 0);
        list.push_back(std::move(named));
        return r;
      });
    });
  });
  Pdf_EndObjectRead(doc, back);
  doc->currentObject = saved;
  return rc;
}

}  // namespace

void Pdf_FreeActionBuffers(PdfActionTD& action) {
  // Breadth first over the following actions, without recursion.
  std::vector<PdfActionTD*> work = {&action};
  for (size_t i = 0; i < work.size(); ++i) {
    Pdf_FreeBuffer(&work[i]->target);
    Pdf_FreeBuffer(&work[i]->javaScript);
    for (PdfActionTD& n : work[i]->next) work.push_back(&n);
  }
}

int Pdf_ReadAction(PdfDocTD* doc, PdfActionTD& action, int depth) {
  std::set<int32_t> visited;
  if (doc->currentObject.objectNumber > 0) visited.insert(doc->currentObject.objectNumber);
  return Pdf_ResolveAndCall(doc, [&](PdfDocTD* d) {
    if (d->currentObject.objectNumber > 0) visited.insert(d->currentObject.objectNumber);
    return readActionDict(d, action, visited, depth);
  });
}

int Pdf_ReadDestinationValue(PdfDocTD* doc, PdfDestinationTD& dest) {
  std::istream* s = doc->stream;
  PdfRefTD ref = {0, 0};
  Pdf_ReadReference(s, ref);
  if (ref.objectNumber > 0) return readDestinationObject(doc, ref, dest);
  const int64_t at = Pdf_TellStream(s);
  std::string t;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (t == "[") return readExplicitDestination(doc, dest);
  if (t == "(" || t == "<") {
    Pdf_SeekStream(s, at, 0);
    std::string name;
    const PdfRefTD holder = doc->currentObject;
    if (int rc = Pdf_ReadStringValue(doc, &holder, nullptr, name, false, 65535)) return rc;
    PdfRefTD found = {0, 0};
    Pdf_FindNamedDestination(doc, name, found);
    if (found.objectNumber > 0) return readDestinationObject(doc, found, dest);
    auto direct = doc->dictDestinations.find("(" + name);
    if (direct != doc->dictDestinations.end()) dest = direct->second;
    return 0;
  }
  if (t == "<<" || t == "null") {
    if (t == "<<") {
      Pdf_SeekStream(s, at, 0);
      return Pdf_SkipValue(doc);
    }
    return 0;
  }
  // A name: the catalog's /Dests dictionary.
  auto it = doc->dictDestinations.find(t);
  if (it != doc->dictDestinations.end()) dest = it->second;
  return 0;
}

int Pdf_ReadOutlineRoot(PdfDocTD* doc, int32_t number, int32_t generation) {
  const PdfRefTD root = {number, generation};
  PdfRefTD first = {0, 0}, last = {0, 0};
  {
    std::istream* s0 = doc->stream;
    const int64_t back = Pdf_TellStream(s0);
    if (int rc = Pdf_SeekObject(doc, number, generation)) return rc;
    const bool inCatalog = number == doc->rootRef.objectNumber;
    auto scan = [&](PdfDocTD* d) {
      return Pdf_ScanDictionary(d, [&](const std::string& key) -> int {
        if (key == "First") Pdf_ReadReference(d->stream, first);
        else if (key == "Last") Pdf_ReadReference(d->stream, last);
        else return kPdfSkipValue;
        return 0;
      });
    };
    // A direct outline dictionary inside the catalog.
    const int rc = inCatalog ? Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
      return key == "Outlines" ? Pdf_ResolveAndCall(doc, scan) : kPdfSkipValue;
    }) : scan(doc);
    Pdf_EndObjectRead(doc, back);
    if (rc) return rc;
  }
  // Items depth first: an item, its children, then its following siblings; each
  // object read once, whatever links lead to it again.
  std::set<int32_t> visited = {number};
  std::vector<PdfRefTD> work;
  if (last.objectNumber > 0) work.push_back(last);
  if (first.objectNumber > 0) work.push_back(first);
  int result = 0;
  while (!work.empty()) {
    const PdfRefTD ref = work.back();
    work.pop_back();
    if (!visited.insert(ref.objectNumber).second) continue;
    std::istream* s0 = doc->stream;
    const int64_t back = Pdf_TellStream(s0);
    if (int rc = Pdf_SeekObject(doc, ref.objectNumber, ref.generation)) {
      if (!result) result = rc;
      continue;
    }
    PdfOutlineTD item;
    PdfRefTD next = {0, 0}, child = {0, 0}, lastChild = {0, 0}, parent = {0, 0};
    const int rc = Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
      std::istream* s = doc->stream;
      if (key == "Title") {
        std::string title;
        if (int r = Pdf_ReadStringValue(doc, &ref, "UTF-16", title, true, 1u << 20)) return r;
        std::free(item.title);
        item.title = static_cast<unsigned char*>(std::malloc(title.size() + 2));
        if (!item.title) return PDF_ERR_MEMORY;
        std::memcpy(item.title, title.data(), title.size());
        item.title[title.size()] = item.title[title.size() + 1] = 0;
        item.titleLength = static_cast<int32_t>(title.size());
        return 0;
      }
      if (key == "C") {
        std::string t;
        if (int r = Pdf_ReadToken(s, t)) return r;
        if (t != "[") return 0;
        for (float& c : item.colour)
          if (int r = Pdf_ReadNumberValue(s, &c, nullptr, 1)) return r;
        do {
          if (int r = Pdf_ReadToken(s, t)) return r;
        } while (t != "]" && t != "endobj" && t != ">>");
        return 0;
      }
      if (key == "F") return Pdf_ReadInteger(s, item.flags) ? kPdfSkipValue : 0;
      if (key == "Count") {
        int32_t n = 0;
        if (Pdf_ReadInteger(s, n)) return kPdfSkipValue;
        item.open = n > 0;
        return 0;
      }
      if (key == "Next" || key == "First" || key == "Last" || key == "Parent" || key == "Prev") {
        PdfRefTD r = {0, 0};
        Pdf_ReadReference(s, r);
        if (r.objectNumber < 1) return kPdfSkipValue;
        if (key == "Next") next = r;
        else if (key == "First") child = r;
        else if (key == "Last") lastChild = r;
        else if (key == "Parent") parent = r;
        return 0;
      }
      if (key == "A") return Pdf_ReadAction(doc, item.action, 0);
      if (key == "Dest") return Pdf_ReadDestinationValue(doc, item.dest);
      return kPdfSkipValue;
    });
    Pdf_EndObjectRead(doc, back);
    item.objectNumber = ref.objectNumber;
    item.parent = parent.objectNumber;
    if (parent.objectNumber > 0 && parent.objectNumber != root.objectNumber)
      for (PdfOutlineTD& o : doc->outlines)
        if (o.objectNumber == parent.objectNumber) {
          if (!o.children) o.children = new std::vector<int32_t>();
          o.children->push_back(item.objectNumber);
          break;
        }
    doc->outlines.push_back(std::move(item));
    if (rc) {
      if (!result) result = rc;
      continue;
    }
    // Siblings after the children; /Last reaches what a broken /Next chain misses.
    if (lastChild.objectNumber > 0) work.push_back(lastChild);
    if (next.objectNumber > 0) work.push_back(next);
    if (child.objectNumber > 0) work.push_back(child);
  }
  return result;
}

void Pdf_ReleaseInteractive(PdfDocTD* doc) {
  for (PdfOutlineTD& o : doc->outlines) freeOutline(o);
  doc->outlines.clear();
  freeNamed(doc->openActions);
  for (auto& [page, list] : doc->pageActions) freeNamed(list);
  doc->pageActions.clear();
}

extern "C" {

PDF_API int32_t Pdf_GetOutlineCount(PdfDocTD* doc, int32_t* count) {
  if (!doc || !count) return PDF_ERR_ARGUMENT;
  const size_t n = doc->outlines.size();
  *count = static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
  return n > 65534 ? PDF_NONE : 0;
}

PDF_API int32_t Pdf_GetOutline(PdfDocTD* doc, PdfOutlineTD* out, int32_t index) {
  if (!doc || !out) return PDF_ERR_ARGUMENT;
  if (index >= 0 && static_cast<size_t>(index) < doc->outlines.size()) *out = doc->outlines[index];
  return 0;
}

PDF_API int32_t Pdf_GetOutlines(PdfDocTD* doc, PdfOutlineTD* out) { return Pdf_GetOutline(doc, out, 0); }

PDF_API int32_t Pdf_GetOutlineContent(PdfDocTD* doc, PdfOutlineTD* out, int32_t objectNumber) {
  if (!doc || !out) return PDF_ERR_ARGUMENT;
  for (const PdfOutlineTD& o : doc->outlines)
    if (o.objectNumber == objectNumber) {
      *out = o;
      break;
    }
  return 0;
}

PDF_API std::vector<PdfNamedActionTD>* Pdf_GetPDFFileOpenAction(PdfDocTD* doc) {
  if (!doc) return nullptr;
  if (!doc->openActions.empty()) return &doc->openActions;
  try {
    std::vector<PdfNamedActionTD> list;
    const int rc = readAdditionalActions(doc, doc->rootRef, {"DP", "DS", "WC", "WP", "WS"}, list);
    if (rc) {
      freeNamed(list);
      return nullptr;
    }
    doc->openActions = std::move(list);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return doc->openActions.empty() ? nullptr : &doc->openActions;
}

PDF_API std::vector<PdfNamedActionTD>* Pdf_GetSpecifyPageActions(PdfDocTD* doc, int32_t page) {
  if (!doc) return nullptr;
  auto known = doc->pageActions.find(page);
  if (known != doc->pageActions.end()) return known->second.empty() ? nullptr : &known->second;
  try {
    if (page >= 1 && page <= doc->pageCount && !doc->pageTable.count(page)) Pdf_BuildPageTable(doc);
    auto it = doc->pageTable.find(page);
    if (it == doc->pageTable.end()) return nullptr;
    std::vector<PdfNamedActionTD> list;
    if (readAdditionalActions(doc, it->second, {"O", "C", "K", "F", "V"}, list)) {
      freeNamed(list);
      return nullptr;
    }
    auto& slot = doc->pageActions[page];
    slot = std::move(list);
    return slot.empty() ? nullptr : &slot;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // extern "C"
