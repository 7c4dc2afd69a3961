// Outlines queued by the caller and built at close, and the named destinations with their tree.
#include <functional>

#include "annot_state.h"
#include "doors.h"
#include "encoders.h"

namespace {

// Nothing is written to the output here: the entry is filled in and put at the end of the queue,
// which pdfw_buildOutlines later replays in call order.
PL_ERROR queue(C_Pdf* pdf, const std::function<void(C_Pdf&, OutlineEntry&)>& fill) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> int32_t {
    OutlineEntry e;
    fill(p, e);
    p.annots().outlineQueue.push_back(std::move(e));
    return 0;
  });
}

void titleFrom(C_Pdf& p, OutlineEntry& e, const PL_OLTitleTD& t) {
  e.title = pdfw_fromWide(t.title);
  // The version is tested here and again in pdfw_writeOutlineItem. An entry queued below 4 keeps
  // OutlineEntry's default colour and style, even if the version has risen by the time it is
  // written.
  if (minorOf(p) >= 4) {
    e.color.places = p.decimalPlaces;
    e.color.model = t.color.model;
    for (int i = 0; i < 4; ++i) e.color.c[i] = t.color.c[i];
    e.style = t.style;
  }
}

PL_ERROR plain(C_Pdf* pdf, int kind, const PL_DestTD* dest, const char16_t* title, bool open) {
  return queue(pdf, [&](C_Pdf& p, OutlineEntry& e) {
    e.kind = kind;
    e.title = pdfw_fromWide(title);
    e.open = open;
    // Without a destination hasDest isn't set, so itemFrom reserves no destination object and the
    // item is written with its title alone.
    if (dest) {
      p.setDestination(e.dest, *dest, false);
      e.hasDest = true;
    }
  });
}

PL_ERROR local(C_Pdf* pdf, int kind, const PL_OLTitleTD& title, const char* name,
               const PL_DestTD* dest, bool open) {
  return queue(pdf, [&](C_Pdf& p, OutlineEntry& e) {
    e.kind = kind;
    e.open = open;
    titleFrom(p, e, title);
    // A name wins over an explicit destination, which is then ignored.
    if (name && *name) {
      e.destName = UnicodeString::fromUTF8(name);
    } else if (dest) {
      p.setDestination(e.dest, *dest, false);
      e.hasDest = true;
    }
  });
}

PL_ERROR remote(C_Pdf* pdf, int kind, const PL_OLTitleTD& title, PL_FileActionTypeE type,
                const char16_t* file, const char* name, const PL_DestTD* dest, bool open,
                PL_NewWindowE newWindow) {
  return queue(pdf, [&](C_Pdf& p, OutlineEntry& e) {
    e.kind = kind;
    e.open = open;
    titleFrom(p, e, title);
    e.file = pdfw_fromWide(file);
    e.newWindow = newWindow;
    e.fileAction = type;
    // With no file the name and destination are dropped as well, so pdfw_writeOutlineItem finds no
    // target and leaves out the action.
    if (e.file.isEmpty()) return;
    if (name && *name) {
      e.destName = UnicodeString::fromUTF8(name);
    } else if (dest) {
      p.setDestination(e.dest, *dest, true);
      e.hasDest = true;
    }
  });
}

OutlineItem itemFrom(C_Pdf& p, const OutlineEntry& e) {
  OutlineItem i;
  i.entry = e;
  // The number is reserved before the object is written, so that the parent and the previous item
  // can refer to it.
  i.self = ObjRef{p.newObjectNumber(), 0};
  // A named target is written straight into the action, so it needs no destination object.
  // Otherwise one is reserved if the entry has a destination; a number of 0 means there is none.
  const bool named = e.kind >= 4 && e.kind <= 7 && !e.destName.isEmpty();
  if (!named && e.hasDest) i.destObject = ObjRef{p.newObjectNumber(), 0};
  return i;
}

int32_t writeDestObject(C_Pdf& p, const OutlineItem& item) {
  ObjectScope obj(p, 11, item.destObject.number);
  ANNOT_TRY(p.writeDestArray(item.entry.dest));
  return obj.end();
}

// 0 leaves the key out, 1 writes false and other values write true.
int32_t putNewWindow(C_Pdf& p, int32_t choice) {
  if (choice == 0) return 0;
  ANNOT_TRY(p.putName("NewWindow"));
  return p.putBool(choice != 1);
}

// Writes the item on top of the stack and removes it. Its links and count have to be final by
// then, which holds because children are written before their parent and addItem sets Next first.
int32_t writeItemObject(C_Pdf& p, std::vector<OutlineItem>& stack) {
  OutlineItem& item = stack.back();
  {
    ObjectScope obj(p, 12, item.self.number);
    ANNOT_TRY(pdfw_writeOutlineItem(p, item));
    ANNOT_TRY(obj.end());
  }
  // A visible item adds itself and its own visible descendants to an open parent.
  if (item.parentIndex > 0) {
    // Index 0 is the root, whose count openLevel and addItem raise themselves. Below it, an open
    // item with two childless children reaches a count of 2 and then adds 3 to its own parent if
    // that is open.
    OutlineItem& parent = stack[static_cast<size_t>(item.parentIndex)];
    if (parent.entry.open) parent.count += item.count + 1;
  }
  // Has to come last, since item refers to the element removed here.
  stack.pop_back();
  return 0;
}

// Puts the entry one level below the item on top of the stack, creating the root at depth 0 when
// the stack is empty. The stack holds the root and then one unfinished item for each open level.
void openLevel(C_Pdf& p, AnnotState& st, const OutlineEntry& e) {
  auto& stack = st.outlineStack;
  if (stack.empty()) {
    OutlineItem root;
    root.self = ObjRef{p.newObjectNumber(), 0};
    stack.push_back(root);
  }
  OutlineItem i = itemFrom(p, e);
  const size_t parentIndex = stack.size() - 1;
  // This reference is good only until the push_back below, which may move the stack's elements, so
  // every change to the parent is made before it.
  OutlineItem& parent = stack[parentIndex];
  i.parentIndex = static_cast<int32_t>(parentIndex);
  i.parent = parent.self;
  i.depth = parent.depth + 1;
  parent.first = parent.last = i.self;
  if (parent.depth == 0) parent.count += 1;
  stack.push_back(std::move(i));
}

// Adds a sibling after the item on top. With root and A on the stack, adding B links A and B to
// each other, writes A and leaves root and B. An item added with no level open starts the first
// level itself.
int32_t addItem(C_Pdf& p, AnnotState& st, const OutlineEntry& e) {
  auto& stack = st.outlineStack;
  if (stack.empty()) {
    openLevel(p, st, e);
    return 0;
  }
  if (stack.size() == 1) {
    // Only the root is left: the item opens its first level again.
    openLevel(p, st, e);
    return 0;
  }
  OutlineItem i = itemFrom(p, e);
  OutlineItem& last = stack.back();
  OutlineItem& parent = stack[static_cast<size_t>(last.parentIndex)];
  i.parentIndex = last.parentIndex;
  i.parent = last.parent;
  i.depth = last.depth;
  if (parent.depth == 0) parent.count += 1;
  parent.last = i.self;
  // Next has to be set before writeItemObject, which writes the previous item's dictionary and
  // removes it from the stack.
  last.next = i.self;
  i.prev = last.self;
  // The references last and parent aren't used after this call, as last is popped by it and the
  // following push may move the rest.
  ANNOT_TRY(writeItemObject(p, stack));
  stack.push_back(std::move(i));
  return 0;
}

// Writes the last item of the current level, so that its parent is on top again. The root is never
// removed here, so surplus close calls do nothing.
int32_t closeLevel(C_Pdf& p, AnnotState& st) {
  auto& stack = st.outlineStack;
  if (stack.empty() || stack.back().depth == 0) return 0;
  return writeItemObject(p, stack);
}

bool isDocText(const UnicodeString& s) {
  std::string unused;
  return pdfw_toPdfDoc(s, unused);
}

}  // namespace

int32_t pdfw_writeOutlineItem(C_Pdf& p, const OutlineItem& item) {
  const OutlineEntry& e = item.entry;
  ANNOT_TRY(p.putToken("<<"));
  if (item.depth == 0) ANNOT_TRY(p.putRaw("/Type /Outlines\n"));
  // A count of 0, as for an item without children, leaves the key out.
  if (item.count != 0) ANNOT_TRY(p.putFormat("/Count %i\n", item.count));
  if (item.first.number) {
    ANNOT_TRY(p.putName("First"));
    ANNOT_TRY(p.putRef(item.first));
  }
  if (item.last.number) {
    ANNOT_TRY(p.putName("Last"));
    ANNOT_TRY(p.putRef(item.last));
  }
  // The PDF format requires a title on every item, so an empty one is still written as an empty
  // string; the root has none.
  if (!e.title.isEmpty())
    ANNOT_TRY(p.putTextEntry(e.title, "Title", 'r'));
  else if (item.depth > 0)
    ANNOT_TRY(p.putRaw("/Title ()\n"));
  // Kinds 4 to 7 carry their target in an action, whereas kinds 0 and 2 use a plain Dest entry
  // further down.
  if (item.depth > 0 && e.kind >= 4 && e.kind <= 7) {
    if (minorOf(p) >= 4) {
      ANNOT_TRY(p.putName("C"));
      ANNOT_TRY(p.putToken("["));
      for (int i = 0; i < 3; ++i) ANNOT_TRY(p.putReal(e.color.c[i]));
      ANNOT_TRY(p.putToken("]"));
      if (e.style != 0) {
        ANNOT_TRY(p.putName("F"));
        ANNOT_TRY(p.putInt(e.style));
        ANNOT_TRY(p.putNewLine());
      }
    }
    const bool remoteKind = e.kind >= 6;
    // Local items have no file and come through here. A remote item does too unless its action is
    // 2 (launch) or 3 (URI).
    if (e.file.isEmpty() || (e.fileAction != 2 && e.fileAction != 3)) {
      if (!e.destName.isEmpty() || item.destObject.number) {
        ANNOT_TRY(p.putName("A"));
        ANNOT_TRY(p.putToken("<<"));
        ANNOT_TRY(p.putName("S"));
        ANNOT_TRY(p.putName(remoteKind ? "GoToR" : "GoTo"));
        int32_t spec = 0;
        if (remoteKind) {
          spec = p.newObjectNumber();
          ANNOT_TRY(p.putName("F"));
          ANNOT_TRY(p.putRef(spec, 0));
          // The file specification is an object of its own, ended before the next key so that
          // NewWindow goes into the action.
          ObjectScope obj(p, 1207, spec);
          ANNOT_TRY(pdfw_writeLinkFileSpec(p, e.file));
          ANNOT_TRY(obj.end());
          ANNOT_TRY(putNewWindow(p, e.newWindow));
        }
        if (!e.destName.isEmpty()) {
          ANNOT_TRY(p.putTextEntry(e.destName, "D", 'c'));
        } else {
          ANNOT_TRY(p.putName("D"));
          ANNOT_TRY(p.putRef(item.destObject));
          ANNOT_TRY(writeDestObject(p, item));
        }
        ANNOT_TRY(p.putToken(">>", 'r'));
      }
    } else if (e.fileAction == 2) {
      ANNOT_TRY(p.putRaw("/A << /S /Launch "));
      const int32_t n = p.newObjectNumber();
      ANNOT_TRY(p.putName("F"));
      ANNOT_TRY(p.putRef(n, 0));
      ANNOT_TRY(putNewWindow(p, e.newWindow));
      ANNOT_TRY(p.putToken(">>", 'r'));
      ObjectScope obj(p, 1207, n);
      ANNOT_TRY(pdfw_writeLinkFileSpec(p, e.file));
      ANNOT_TRY(obj.end());
    } else {
      ANNOT_TRY(pdfw_writeUriAction(p, e.file));
    }
  } else if (item.depth > 0 && item.destObject.number) {
    ANNOT_TRY(p.putName("Dest"));
    ANNOT_TRY(p.putRef(item.destObject));
    ANNOT_TRY(writeDestObject(p, item));
  }
  const std::pair<const char*, ObjRef> links[] = {
      {"Parent", item.parent}, {"Prev", item.prev}, {"Next", item.next}};
  for (const auto& [key, ref] : links) {
    // A number of 0 marks a missing link, such as Prev on a level's first item.
    if (!ref.number) continue;
    ANNOT_TRY(p.putName(key));
    ANNOT_TRY(p.putRef(ref));
  }
  return p.putToken(">>", 'r');
}

// Replays the queue. For an open level A, a level B inside it, a sibling C, a close and a sibling
// D, B is written when C arrives, C at the close, A (with a count of 2) when D arrives, and D
// after the loop.
int32_t pdfw_buildOutlines(C_Pdf& p) {
  if (!p.annotState) return 0;
  AnnotState& st = p.annots();
  int32_t open = 0;
  std::vector<OutlineEntry> entries;
  // Swapping empties the queue, so a second call doesn't replay the same entries, even after a
  // failure part way.
  entries.swap(st.outlineQueue);
  for (const OutlineEntry& e : entries) {
    switch (e.kind) {
      case 0: case 4: case 6: openLevel(p, st, e); ++open; break;
      case 2: case 5: case 7: ANNOT_TRY(addItem(p, st, e)); break;
      case 3:
        ANNOT_TRY(closeLevel(p, st));
        if (open > 0) --open;
        break;
      default: break;
    }
  }
  // Every item still open is written, counted levels or not, so nothing refers to an item
  // that is missing.
  while (st.outlineStack.size() > 1) ANNOT_TRY(closeLevel(p, st));
  // The root stays on the stack and isn't written here; its count and reference are stored.
  // Without items both fields keep their values.
  if (!st.outlineStack.empty()) {
    st.outlineRootCount = st.outlineStack.front().count;
    st.outlineRoot = st.outlineStack.front().self;
  }
  return 0;
}

// Has to run before pdfw_writeDestsNameTree, which copies the object references assigned here.
int32_t pdfw_writeNamedDests(C_Pdf& p) {
  if (!p.annotState) return 0;
  for (auto& [name, entry] : p.annots().namedDests) {
    entry.first = ObjRef{p.newObjectNumber(), 0};
    ObjectScope obj(p, 1400, entry.first.number);
    ANNOT_TRY(p.putToken("<<"));
    ANNOT_TRY(p.putName("D"));
    ANNOT_TRY(p.writeDestArray(entry.second));
    ANNOT_TRY(p.putToken(">>", 'r'));
    ANNOT_TRY(obj.end());
  }
  return 0;
}

int32_t pdfw_writeDestsNameTree(C_Pdf& p) {
  using Entry = std::pair<const UnicodeString*, ObjRef>;
  // putTextEntry writes names that fit PDFDoc encoding differently from the others, so the two
  // groups are kept in separate leaves, the PDFDoc ones first. The entries point at the table's
  // own keys, so the table mustn't change meanwhile.
  std::vector<Entry> doc, other;
  for (const auto& [name, entry] : p.annots().namedDests)
    (isDocText(name) ? doc : other).emplace_back(&name, entry.first);
  // Up to 64 names go in a leaf and no leaf is empty: 150 names of the first group and 10 of the
  // second give leaves of 64, 64, 22 and 10.
  std::vector<std::vector<Entry>> leaves;
  for (const auto* group : {&doc, &other})
    for (size_t i = 0; i < group->size(); i += 64)
      leaves.emplace_back(group->begin() + static_cast<std::ptrdiff_t>(i),
                          group->begin() + static_cast<std::ptrdiff_t>(std::min(i + 64, group->size())));
  ANNOT_TRY(p.putToken("<<"));
  ANNOT_TRY(p.putName("Kids"));
  ANNOT_TRY(p.putToken("["));
  for (const auto& leaf : leaves) {
    const int32_t k = p.newObjectNumber();
    ANNOT_TRY(p.putRef(k, 0));
    ObjectScope obj(p, 1401, k);
    ANNOT_TRY(p.putToken("<<"));
    // The limits are the leaf's first and last names, so they rely on namedDests being iterated in
    // sorted order.
    ANNOT_TRY(p.putName("Limits"));
    ANNOT_TRY(p.putToken("["));
    ANNOT_TRY(p.putTextEntry(*leaf.front().first, nullptr, 'c'));
    ANNOT_TRY(p.putTextEntry(*leaf.back().first, nullptr, 'c'));
    ANNOT_TRY(p.putToken("]", 'r'));
    ANNOT_TRY(p.putName("Names"));
    ANNOT_TRY(p.putToken("["));
    for (const Entry& e : leaf) {
      ANNOT_TRY(p.putTextEntry(*e.first, nullptr, 'c'));
      ANNOT_TRY(p.putRef(e.second));
    }
    ANNOT_TRY(p.putToken("]", 'r'));
    ANNOT_TRY(p.putToken(">>", 'r'));
    ANNOT_TRY(obj.end());
  }
  ANNOT_TRY(p.putToken("]", 'r'));
  return p.putToken(">>", 'r');
}

extern "C" {

// Opens a level with this entry as its first item; pl_AddOutline then adds siblings until
// pl_CloseOutlineLevel.
PL_ERROR pl_AddOutlineLevel(C_Pdf* pdf, const PL_DestTD* dest, const char16_t* title, bool open) {
  return plain(pdf, 0, dest, title, open);
}
PL_ERROR pl_AddOutline(C_Pdf* pdf, const PL_DestTD* dest, const char16_t* title, bool open) {
  return plain(pdf, 2, dest, title, open);
}
// The close is queued like an item, so it takes effect at its place in the call order; only its
// kind is read.
PL_ERROR pl_CloseOutlineLevel(C_Pdf* pdf) {
  return queue(pdf, [](C_Pdf&, OutlineEntry& e) { e.kind = 3; });
}
PL_ERROR pl_AddOutlineLevel_Local(C_Pdf* pdf, const PL_OLTitleTD& title, const char* name,
                                  const PL_DestTD* dest, bool open) {
  return local(pdf, 4, title, name, dest, open);
}
PL_ERROR pl_AddOutline_Local(C_Pdf* pdf, const PL_OLTitleTD& title, const char* name,
                             const PL_DestTD* dest, bool open) {
  return local(pdf, 5, title, name, dest, open);
}
PL_ERROR pl_AddOutlineLevel_Remote(C_Pdf* pdf, const PL_OLTitleTD& title, PL_FileActionTypeE type,
                                   const char16_t* file, const char* name, const PL_DestTD* dest,
                                   bool open, PL_NewWindowE newWindow) {
  return remote(pdf, 6, title, type, file, name, dest, open, newWindow);
}
PL_ERROR pl_AddOutline_Remote(C_Pdf* pdf, const PL_OLTitleTD& title, PL_FileActionTypeE type,
                              const char16_t* file, const char* name, const PL_DestTD* dest,
                              bool open, PL_NewWindowE newWindow) {
  return remote(pdf, 7, title, type, file, name, dest, open, newWindow);
}

PL_ERROR pl_SetNames(C_Pdf* pdf, const char* name, const PL_DestTD* dest) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> int32_t {
    if (!name || !dest) return p.fail(kErrEmptyPointer, 52, 30);
    const UnicodeString n = UnicodeString::fromUTF8(name);
    auto& table = p.annots().namedDests;
    // A repeated name is refused and the first destination stays. The message and code are set
    // directly here, so that the message can end with the name.
    if (table.count(n)) {
      p.assignErrorMessage(UnicodeString::fromUTF8(pdfw_messageText(48)) + n);
      p.errorCode = 3328;
      return 3328;
    }
    PF_DestTD d;
    p.setDestination(d, *dest, false);
    // The dictionary is numbered and written at close, when every page it may name has its
    // number (and a name given before the output is opened still gets a number of the file).
    table.emplace(n, std::make_pair(ObjRef{}, d));
    return 0;
  });
}

}  // extern "C"
