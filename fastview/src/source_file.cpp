// The source file: opening, the header, the structure read, the page tree
// walk and the outline collection.
#include <cstring>
#include <deque>

#include "source_file.h"

namespace PDF_Linearizer {

CSourFile::CSourFile(const std::string& p) : std::istream(nullptr), path(p) {
  // The file is read once into memory: the readers seek back and forth all
  // the time, and a file buffer answers each seek with system calls.
  std::filebuf file;
  if (!file.open(p, std::ios::in | std::ios::binary)) {
    setstate(std::ios::failbit);
    return;
  }
  std::string bytes;
  char chunk[1 << 16];
  for (std::streamsize n; (n = file.sgetn(chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
  file_ = std::stringbuf(std::move(bytes), std::ios::in);
  rdbuf(&file_);
  clear();
}

CSourFile::CSourFile(std::istream& stream) : std::istream(stream.rdbuf()) {
  if (!stream.rdbuf()) setstate(std::ios::badbit);
}

CSourFile::~CSourFile() {
  keptObjectTexts.clear();
  keptInfoTexts.clear();
}

void CSourFile::Keep(std::map<uint32_t, std::unique_ptr<MemStream>>& map, uint32_t num,
                     std::unique_ptr<MemStream> text) {
  map.emplace(num, std::move(text));
}

bool CSourFile::ReadWord(char* buffer, int count) {
  if (!good() || !buffer || count <= 0) return false;
  int c = get();
  while (good() && IsPdfSpace(c)) c = get();
  if (!good()) return false;
  unget();
  for (int i = 0; i < count; ++i) {
    c = get();
    if (!good()) break;
    if (IsPdfSpace(c)) break;
    buffer[i] = static_cast<char>(c);
  }
  return good();
}

bool CSourFile::ReadLine(std::string& line) {
  if (!good()) return false;
  int c = get();
  while (good() && IsPdfSpace(c)) c = get();
  if (!good()) return false;
  unget();
  for (;;) {
    c = get();
    if (!good()) break;
    if (c == '\r' || c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  return good();
}

void CSourFile::KeepHeaderPrefix(const std::string& text, const std::string& header) {
  size_t at = text.find(header);
  headerPrefix = at == std::string::npos ? std::string() : text.substr(0, at);
}

RefKey CSourFile::StoredKey(const RefKey& ref) const {
  auto it = ref.gen == 0 ? pageCopies.find(ref.num) : pageCopies.end();
  return it == pageCopies.end() ? ref : it->second.of;
}

uint32_t CSourFile::PageCopyIn(const RefKey& parent, uint32_t kid) const {
  for (const auto& [number, c] : pageCopies)
    if (c.parent == parent && c.kid == kid) return number;
  return 0;
}

int32_t CSourFile::PageIndexOf(const RefKey& ref) const {
  auto it = pageMap.find(ref);
  return it == pageMap.end() ? 0 : it->second.pageNumber;
}

int32_t CSourFile::ReadDocument(bool readLinearization) {
  if (!good()) return kReadStreamBad;
  seekg(0);
  unsetf(std::ios::skipws);
  // The header: the first of twelve words holding "%PDF-".
  std::string word;
  bool found = false;
  for (int n = 0; n < 12 && !found; ++n) {
    int c = get();
    while (good() && IsPdfSpace(c)) c = get();
    if (!good()) return kReadStreamBad;
    unget();
    headerOffset = static_cast<int32_t>(Tell(*this));
    char buf[1025] = {};
    if (!ReadWord(buf, 1024)) return kReadStreamBad;
    word.assign(buf, strnlen(buf, 1024));
    size_t at = word.find("%PDF-");
    if (at != std::string::npos) {
      headerOffset += static_cast<int32_t>(at);
      found = true;
    }
  }
  if (!found) return kReadNotPdf;
  static const char* kVersions[] = {"%PDF-1.0", "%PDF-1.1", "%PDF-1.2", "%PDF-1.3",
                                    "%PDF-1.4", "%PDF-1.5", "%PDF-1.6", "%PDF-1.7"};
  versionText.clear();
  for (const char* v : kVersions) {
    if (word.find(v) != std::string::npos) {
      versionText = v;
      break;
    }
  }
  if (!versionText.empty()) {
    KeepHeaderPrefix(word, versionText);
  } else if (word.find("%PDF-1.8") != std::string::npos) {
    // Its syntax is 1.7's; the file is read and written as 1.7.
    versionText = "%PDF-1.7";
    KeepHeaderPrefix(word, "%PDF-1.8");
  } else if (word.find("%PDF-2.0") != std::string::npos) {
    // Read with the syntax it shares with 1.7; the output stays 2.0.
    versionText = "%PDF-2.0";
    KeepHeaderPrefix(word, "%PDF-2.0");
  } else {
    return kReadBadVersion;
  }
  static const std::string kMarker("\x25\xE2\xE3\xCF\xD3");
  for (;;) {
    std::string line;
    if (!ReadLine(line)) return kReadNotPdf;
    if (line.empty() || line[0] != '%') break;
    if (line != kMarker) headerComment += line + "\r\n";
  }
  setf(std::ios::skipws);
  clear();
  fileInfo.source = this;
  fileInfo.encrypt.passwordText = passwordText;
  fileInfo.ReadBody(*this);
  if ((fileInfo.encrypt.encryptState == 2 || fileInfo.encrypt.encryptState == 3) && !fileInfo.passwordAccepted)
    return kReadPasswordRefused;
  if (!good()) return kReadNotPdf;
  if (fileInfo.encrypt.errorWord != 0) return fileInfo.encrypt.errorWord;

  if (readLinearization) {
    int64_t back = Tell(*this);
    linearizationDict.source = this;
    linearizationDict.ReadBody(*this);
    linearizationParams = linearizationDict.params;
    clear();
    SeekTo(*this, back);
    hintStream.source = this;
    hintStream.SetParameters(versionText, linearizationParams);
    bool hint = false;
    if (linearizationDict.IsValid()) {
      try {
        hint = hintStream.ReadBody(*this);
      } catch (PDFLinearizeErr) {
        hint = false;
      }
    }
    linearizedState = hint ? kReadLinearized : kReadNotLinearized;
    clear();
    SeekTo(*this, back);
  }
  if (fileInfo.encryptNum != 0 &&
      (fileInfo.passwordState == PWOU_CANNOT_HANDLE || fileInfo.passwordState == PWOU_WRONG)) {
    linearizedState = kReadPasswordRefused;
    return kReadPasswordRefused;
  }

  clear();
  setf(std::ios::skipws);
  catalog.objNum = fileInfo.rootNum;
  catalog.genNum = fileInfo.rootGen;
  catalog.source = this;
  catalog.ReadObject(*this);
  if (!good()) return kReadNotPdf;

  // The page tree, depth first in /Kids order, as readers walk it. A node
  // met twice (a loop, or a subtree with two parents), a page as the root
  // and a page with /Kids make a tree that readers cannot walk or disagree
  // on: the file is refused. A node marked /Pages without /Kids is a page to
  // readers, and so here. A page listed more than once becomes a page of its
  // own each further time. An object that is no dictionary (nor the /Kids
  // array of its parent, given by reference) is passed over.
  struct Pending {
    ObjRef ref;
    PageData inherited;
    RefKey parent;
    uint32_t kid = 0;
  };
  std::deque<Pending> work;
  const RefKey rootKey{catalog.pagesNum, catalog.pagesGen};
  work.push_back({ObjRef{catalog.pagesNum, catalog.pagesGen, kRefKids}, PageData{}, RefKey{}, 0});
  std::set<RefKey> seen, treeNodes;
  uint32_t lastNumber = fileInfo.index.empty() ? 0 : fileInfo.index.rbegin()->first.num;
  if (fileInfo.size > 0) lastNumber = std::max(lastNumber, fileInfo.size - 1);
  int32_t counter = 1;
  while (!work.empty()) {
    Pending front = work.front();
    work.pop_front();
    RefKey key{front.ref.num, front.ref.gen};
    const bool again = !seen.insert(key).second;
    if (again) {
      if (treeNodes.count(key)) return kReadNotPdf;
      // A further listing is read again below; one through a /Kids object
      // (not an array) could not be told apart from the first when written.
      if (!pageMap.count(key)) continue;
      if (!(front.ref.flags & kRefKids) || pageMap.size() + pageCopies.size() >= kMaxPageTreeNodes) return kReadNotPdf;
    }
    if (seen.size() > kMaxPageTreeNodes) return kReadNotPdf;
    CPages node(ObjRef{front.ref.num, front.ref.gen, 0});
    node.source = this;
    std::memcpy(node.mediaBox, front.inherited.mediaBox, sizeof node.mediaBox);
    node.mediaBoxSet = front.inherited.mediaBoxSet;
    std::memcpy(node.cropBox, front.inherited.cropBox, sizeof node.cropBox);
    node.cropBoxSet = front.inherited.cropBoxSet;
    node.rotate = front.inherited.rotate;
    node.rotateSet = front.inherited.rotateSet;
    node.ReadObject(*this);
    clear();
    PageData attrs;
    std::memcpy(attrs.mediaBox, node.mediaBox, sizeof attrs.mediaBox);
    attrs.mediaBoxSet = node.mediaBoxSet;
    std::memcpy(attrs.cropBox, node.cropBox, sizeof attrs.cropBox);
    attrs.cropBoxSet = node.cropBoxSet;
    attrs.rotate = node.rotate;
    attrs.rotateSet = node.rotateSet;
    attrs.mediaBoxPassedOver = node.mediaBoxPassedOver;
    attrs.cropBoxPassedOver = node.cropBoxPassedOver;
    // Without a /Type, readers take a node with /Kids for a page tree node
    // and one without for a page. A stream is a page whose entries they do
    // not see.
    if (node.isStream) {
      attrs = front.inherited;
      node.typeName = "/Page";
      node.kidsSet = false;
      if (key != rootKey) streamPages.insert(key);
    }
    if (node.typeName.empty() && node.isDictionary) node.typeName = node.kidsSet ? "/Pages" : "/Page";
    if (node.typeName == "/Pages" && !node.kidsSet && key != rootKey) {
      node.typeName = "/Page";
      leafNodes.insert(key);
    }
    if (node.typeName == "/Pages") {
      treeNodes.insert(key);
      for (size_t i = node.kids.size(); i-- > 0;)
        work.push_front({node.kids[i], attrs, key, static_cast<uint32_t>(i)});
    } else if (node.typeName == "/Page") {
      if (key == rootKey || node.kidsSet) return kReadNotPdf;
      ObjRef listed{front.ref.num, front.ref.gen, 0};
      if (again) {
        const XrefEntry* stored = FindXref(key.num, key.gen);
        if (!stored || lastNumber == UINT32_MAX) return kReadNotPdf;
        XrefEntry e = *stored;
        e.objNum = ++lastNumber;
        e.genNum = 0;
        fileInfo.Insert(e);
        pageCopies[e.objNum] = PageCopy{key, front.parent, front.kid};
        listed = ObjRef{e.objNum, 0, 0};
        key = RefKey{e.objNum, 0};
      }
      pageList.push_back(listed);
      attrs.pageNumber = counter++;
      pageMap.emplace(key, attrs);
    } else if (!node.typeName.empty()) {
      return kReadNotPdf;
    }
  }
  if (pageList.empty()) return kReadNotPdf;
  if (!CollectOutlines()) return 0;
  catalog.ResolveOpenActionPage();
  return linearizedState;
}

bool CSourFile::CollectOutlines() {
  COutlines& root = catalog.outlines;
  if (root.direct) {
    uint32_t last = fileInfo.index.empty() ? 0 : fileInfo.index.rbegin()->first.num;
    if (fileInfo.size > 0) last = std::max(last, fileInfo.size - 1);
    if (last == UINT32_MAX) return false;
    root.directNumber = last + 1;
    outlineObjects.push_back(ObjRef{root.directNumber, 0, kRefOutline});
    return CollectOutlineItem(root.firstRef) && CollectOutlineItem(root.lastRef);
  }
  if (root.objNum == 0) return true;
  const XrefEntry* e = FindXref(root.objNum, root.genNum);
  if (!e || e->letter() == 'f') return false;
  RefKey k{root.objNum, root.genNum};
  if (walkedItems.insert(k).second) outlineObjects.push_back(root.Ref());
  return CollectOutlineItem(root.firstRef) && CollectOutlineItem(root.lastRef);
}

bool CSourFile::CollectOutlineItem(const ObjRef& start) {
  // Depth first, as a recursion over /First, /Last, /Prev and /Next would go,
  // on an explicit stack: long sibling chains need no deep call stack.
  std::vector<ObjRef> stack{start};
  while (!stack.empty()) {
    ObjRef ref = stack.back();
    stack.pop_back();
    RefKey k{ref.num, ref.gen};
    if (ref.num == 0 || walkedItems.count(k)) continue;
    const XrefEntry* e = FindXref(ref.num, ref.gen);
    if (!e || e->letter() == 'f') return false;
    COutline item(ref);
    item.source = this;
    item.ReadObject(*this);
    clear();
    if (walkedItems.insert(k).second) outlineObjects.push_back(ref);
    stack.push_back(item.nextRef);
    stack.push_back(item.prevRef);
    stack.push_back(item.lastRef);
    stack.push_back(item.firstRef);
  }
  return true;
}

}  // namespace PDF_Linearizer
