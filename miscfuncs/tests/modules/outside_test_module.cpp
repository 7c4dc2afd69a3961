// Stand-ins for the outside modules the framework loads by name: an archiver (its
// archive: the member name, a line feed, the member's bytes), a filter module without
// "FltFreeData", the dialog module and the font-table module. Every call is counted.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {
std::map<std::string, int> g_calls;
int g_busy = 0;
struct Archive {
  std::string member, data;
};
struct Entry {
  uint32_t originalSize, compressedSize;
  char fileName[513];
};

std::vector<std::string> quoted(const char* command) {
  std::vector<std::string> out;
  for (const char* p = command; (p = std::strchr(p, '"'));) {
    const char* end = std::strchr(p + 1, '"');
    if (!end) break;
    out.emplace_back(p + 1, end);
    p = end + 1;
  }
  return out;
}
}  // namespace

extern "C" {

int test_outside_calls(const char* name) { return g_calls[name]; }
void test_archiver_busy(int busy) { g_busy = busy; }

int UnlhaGetRunning() { return ++g_calls["UnlhaGetRunning"], g_busy; }
int UnlhaSetCursorMode(int) { return ++g_calls["UnlhaSetCursorMode"], 0; }
void* UnlhaOpenArchive(void*, const char* path, uint32_t) {
  ++g_calls["UnlhaOpenArchive"];
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  size_t nl = all.find('\n');
  if (nl == std::string::npos) return nullptr;
  return new Archive{all.substr(0, nl), all.substr(nl + 1)};
}
int UnlhaCloseArchive(void* a) { return ++g_calls["UnlhaCloseArchive"], delete static_cast<Archive*>(a), 0; }
int UnlhaFindFirst(void* a, const char*, Entry* e) {
  ++g_calls["UnlhaFindFirst"];
  auto* arc = static_cast<Archive*>(a);
  std::snprintf(e->fileName, sizeof e->fileName, "%s", arc->member.c_str());
  e->originalSize = e->compressedSize = static_cast<uint32_t>(arc->data.size());
  return 0;
}
int UnlhaFindNext(void*, Entry*) { return -1; }
// "e ... "archive" "folder/" "member"": writes the member into the folder as named.
int Unlha(void*, const char* command, char*, uint32_t) {
  ++g_calls["Unlha"];
  auto args = quoted(command);
  if (args.size() != 3) return 1;
  std::ifstream in(args[0], std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  size_t nl = all.find('\n');
  std::string member = args[2];
  for (char& c : member)
    if (c == '\\') c = '/';
  size_t slash = member.find_last_of('/');
  std::ofstream out(args[1] + (slash == std::string::npos ? member : member.substr(slash + 1)), std::ios::binary);
  out << all.substr(nl + 1);
  return out ? 0 : 1;
}

intptr_t FltEnumObject(intptr_t a1, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                       intptr_t, intptr_t a11) {
  ++g_calls["FltEnumObject"];
  return a1 * 100 + a11;
}
intptr_t FltGetNextDocName() { return ++g_calls["FltGetNextDocName"]; }
intptr_t FltGetErrorMsg(intptr_t a) { return ++g_calls["FltGetErrorMsg"], a + 1; }

void CreateOptDlg(intptr_t, intptr_t) { ++g_calls["CreateOptDlg"]; }
intptr_t CreatePropDlg(intptr_t a, intptr_t b) { return ++g_calls["CreatePropDlg"], a + b; }
intptr_t CreateMakeDirDlg(intptr_t a, intptr_t b, intptr_t c) { return ++g_calls["CreateMakeDirDlg"], a + b + c; }
intptr_t CreateListBoxDlg(intptr_t a) { return ++g_calls["CreateListBoxDlg"], -a; }
intptr_t CreateReplaceFontTable(intptr_t a) { return ++g_calls["CreateReplaceFontTable"], a * 2; }

}  // extern "C"
