// Reports to the application window and the engine callbacks.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "backend.h"
#include "conversion.h"
#include "cp932.h"
#include "engine_state.h"
#include "miscfuncs/callbacks.h"
#include "miscfuncs/ci.h"
#include "miscfuncs/convinfo.h"
#include "miscfuncs/destnames.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/engines.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"

namespace miscfuncs {
namespace {

constexpr uint32_t kCommandMessage = 0x0111;
constexpr size_t kReportBytes = 512;

struct Report {
  LwReportInfo info{};
  char text[kReportBytes] = {};
};
std::unique_ptr<Report> g_report;
void* g_propNext = nullptr;

LwCallback slot(int n) {
  LwCallbackTable t;
  LwGetCallbacks(&t);
  return t.slot[n];
}

uint32_t destOption() {
  LwConvInfo* c = LwGetConvInfo();
  LwEngineRecord* r = c ? LwGetEngineInfo(c->destination.engine) : nullptr;
  uint32_t v = 0;
  if (r) std::memcpy(&v, r->info + LW_CEINFO_OPTION, 4);
  return v;
}

std::string engineSection(int32_t engine) {
  char subkey[LW_ENGINE_PATH_SIZE] = {};
  LwGetEngSubkey(engine, subkey);
  return std::string("ENGOPTION\\") + subkey;
}

int32_t readEngineValue(int32_t engine, const char* name, void* buffer, int32_t size) {
  if (!LwGetEngineInfo(engine) || !buffer || size <= 0) return 0;
  return Ci_GetProfileBin(engineSection(engine).c_str(), name, nullptr, buffer, size) > 0 ? 1 : 0;
}

// The member's base name (both separators, Shift_JIS aware); none for "..", a rooted or
// drive name, or an empty one.
std::optional<std::string> safeMemberName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':')) return std::nullopt;
  std::string part;
  for (size_t i = 0; i < name.size();) {
    size_t n = charLen(name.c_str() + i);
    if (n == 1 && (name[i] == '/' || name[i] == '\\')) {
      if (part == "..") return std::nullopt;
      part.clear();
    } else {
      part.append(name, i, n);
    }
    i += n;
  }
  if (part.empty() || part == "." || part == "..") return std::nullopt;
  return part;
}

struct ArchiveEntry {  // the archiver's find record: sizes and the member name
  uint32_t originalSize;
  uint32_t compressedSize;
  char fileName[513];
};

}  // namespace
}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

LwReportInfo* LwInitReportInfo(void) {
  g_report = std::make_unique<Report>();
  g_report->info.text = g_report->text;
  return &g_report->info;
}
LwReportInfo* LwGetReportInfo(void) { return g_report ? &g_report->info : nullptr; }
void LwFreeReportInfo(void) { g_report.reset(); }

intptr_t LwReportMessage(int32_t code, const char* text) {
  LwConvInfo* c = LwGetConvInfo();
  void* app = LwGetAppWnd();
  if (!c || c->noReports || !app || !g_report) return 0;
  size_t n = text ? std::min(std::strlen(text), kReportBytes - 1) : 0;
  if (n && n < std::strlen(text)) {  // cut at a whole character
    size_t whole = 0;
    while (whole < n && whole + charLen(text + whole) <= n) whole += charLen(text + whole);
    n = whole;
  }
  std::memcpy(g_report->text, text ? text : "", n);
  g_report->text[n] = 0;
  return sendWindowMessage(app, kCommandMessage, 29999, code + 1000);
}

void LwReportRFname(void) {
  LwConvInfo* c = LwGetConvInfo();
  if (!c || !LwGetAppWnd()) return;
  LwReportMessage(200, c->sourceFileName);
}

void LwReportWFname(int32_t overwritten) {
  LwConvInfo* c = LwGetConvInfo();
  if (!c || !LwGetAppWnd()) return;
  std::string text = c->destFileName;
  if (overwritten) text += utf8ToCp932("(上書き)").value_or("");
  LwReportMessage(201, text.c_str());
}

int32_t Cb_GetWFname(void* holder, int32_t mode, int32_t flags) {
  if (auto f = slot(5)) return reinterpret_cast<LwGetWFnameCallback>(f)(holder, mode, flags);
  LwConvInfo* c = LwGetConvInfo();
  if (!c || c->state == LW_STATE_ABORTED) return 0;
  int32_t answer = Ci_ConvExist(holder, mode == 1 ? 0 : mode, flags);
  c = LwGetConvInfo();
  if (!c) return 0;
  c->existResult = answer;
  if (c->state != LW_STATE_QUIET && (destOption() & 0x02))
    LwReportWFname(Ci_Exist(c->destination.engine, c->destination.nameRecord) ? 1 : 0);
  return answer ? 1 : 0;
}

void Cb_DispWFname(void* holder, int32_t keepCounter, intptr_t) {
  LwConvInfo* c = LwGetConvInfo();
  if (!c) return;
  if (holder && holder != c->destination.nameRecord)
    std::memcpy(c->destination.nameRecord, holder, static_cast<size_t>(c->destHolderSize));
  showDestination(keepCounter);
  LwReportWFname(0);
}

void LwSetSeparateFile(const char* text, int32_t number) {
  LwConvInfo* c = LwGetConvInfo();
  if (!c || !text) return;
  std::snprintf(c->documentName, sizeof c->documentName, "%s", text);
  buildDestinationName(number + 2, 0);
  showDestination(number + 2);
}

int32_t Cb_GetReadOption(int32_t engine, void* buffer, int32_t size) {
  if (auto f = slot(3)) return reinterpret_cast<LwOptionCallback>(f)(engine, buffer, size);
  return readEngineValue(engine, "ReadOption", buffer, size);
}

int32_t Cb_GetWriteOption(int32_t engine, void* buffer, int32_t size) {
  if (auto f = slot(4)) return reinterpret_cast<LwOptionCallback>(f)(engine, buffer, size);
  return readEngineValue(engine, "WriteOption", buffer, size);
}

int32_t Cb_GetRegData(int32_t engine, const char* name, void* buffer, int32_t size) {
  if (auto f = slot(10)) return reinterpret_cast<LwRegDataCallback>(f)(engine, name, buffer, size);
  return name ? readEngineValue(engine, name, buffer, size) : 0;
}

int32_t Cb_GetFileNameZtoH(void) {
  if (auto f = slot(9)) return reinterpret_cast<LwZtoHCallback>(f)();
  return Ci_GetProfileInt("ENGOPTION", "ZTOH", 1);
}
int32_t Cb_WriteFileNameZtoH(int32_t value) { return Ci_WriteProfileInt("ENGOPTION", "ZTOH", value); }

int32_t Cb_SetMacfileMode(int32_t reading, int32_t mode) {
  return Ci_WriteProfileInt("CONVSECTION", reading ? "rMacfileMode" : "wMacfileMode", mode);
}
int32_t Cb_GetMacfileMode(int32_t reading) {
  return Ci_GetProfileInt("CONVSECTION", reading ? "rMacfileMode" : "wMacfileMode", 0);
}

int32_t Cb_GetFileVersion(int32_t engine) {
  LwEngineRecord* r = LwGetEngineInfo(engine);
  return r ? r->subCode : 0;
}

void SetPropNext(void* value) { g_propNext = value; }
void* GetPropNext(void) { return g_propNext; }

intptr_t Cb_MakeReplaceFontTable(intptr_t argument) {
  void* m = openOutsideModule("Confirmpane.so");
  if (!m) return 0;
  intptr_t rc = 0;
  if (auto f = reinterpret_cast<intptr_t (*)(intptr_t)>(dlsym(m, "CreateReplaceFontTable"))) rc = f(argument);
  dlclose(m);
  return rc;
}

int32_t Cb_SelectAspi(intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  if (auto f = slot(11)) return reinterpret_cast<LwSelectAspiCallback>(f)(a, b, c, d);
  return -1;
}

int32_t Cb_FileReform_QG(const char* document, char* output) {
  if (output) output[0] = 0;
  if (!document || !output) return 12;
  auto native = nativePath(document);
  struct stat st;
  if (!native || stat(native->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 12;  // no new compound file here
  // A private folder for the archive and what is unpacked from it.
  std::string folder = privateTempDir() + "reformXXXXXX";
  if (!mkdtemp(folder.data())) return 22;
  std::string archive = folder + "/document.lha";
  int32_t result = 12;
  char drive[8] = {};
  if (iodisp_stg_start(document, drive) == 0) {
    std::string streamPath = std::string(drive) + "\\JSCompDocument";
    int in = dos_open(streamPath.c_str(), 0);
    if (in >= 0) {
      int out = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (out < 0) {
        result = 22;
      } else {
        char block[512];
        result = dos_read(in, block, 38) == 38 ? 0 : 12;
        for (int n; result == 0 && (n = dos_read(in, block, sizeof block)) > 0;)
          if (::write(out, block, static_cast<size_t>(n)) != n) result = 23;
        if (::close(out) != 0 && result == 0) result = 23;
      }
      dos_close(in);
    }
    iodisp_end(drive);
  }
  std::string unpacked;
  if (result == 0) {
    result = 1;
    void* m = openOutsideModule("Unlha32.so");
    if (m) {
      auto running = reinterpret_cast<int (*)()>(dlsym(m, "UnlhaGetRunning"));
      auto cursor = reinterpret_cast<int (*)(int)>(dlsym(m, "UnlhaSetCursorMode"));
      auto openArc = reinterpret_cast<void* (*)(void*, const char*, uint32_t)>(dlsym(m, "UnlhaOpenArchive"));
      auto closeArc = reinterpret_cast<int (*)(void*)>(dlsym(m, "UnlhaCloseArchive"));
      auto first = reinterpret_cast<int (*)(void*, const char*, ArchiveEntry*)>(dlsym(m, "UnlhaFindFirst"));
      auto next = reinterpret_cast<int (*)(void*, ArchiveEntry*)>(dlsym(m, "UnlhaFindNext"));
      auto run = reinterpret_cast<int (*)(void*, const char*, char*, uint32_t)>(dlsym(m, "Unlha"));
      if (running && cursor && openArc && closeArc && first && next && run && !running()) {
        if (void* arc = openArc(nullptr, archive.c_str(), 0x802202)) {
          ArchiveEntry entry{};
          bool found = first(arc, "*.*", &entry) == 0;
          closeArc(arc);
          entry.fileName[sizeof entry.fileName - 1] = 0;
          std::string member = entry.fileName;
          auto base = found ? safeMemberName(member) : std::nullopt;
          auto baseNative = base ? cp932ToUtf8(*base) : std::nullopt;
          std::optional<std::string> shown;
          if (baseNative) shown = utf8ToCp932(folder + "/" + *baseNative);
          if (shown && shown->size() < 260 && member.find('"') == std::string::npos) {
            std::string command = "e -jsb -n1 -gm1 \"" + archive + "\" \"" + folder + "/\" \"" + member + "\"";
            char said[1024] = {};
            cursor(0);
            int rc = run(nullptr, command.c_str(), said, sizeof said);
            cursor(1);
            struct stat ost;
            unpacked = folder + "/" + *baseNative;
            if (rc == 0 && lstat(unpacked.c_str(), &ost) == 0 && S_ISREG(ost.st_mode)) {
              std::memcpy(output, shown->c_str(), shown->size() + 1);
              result = 0;
            }
          }
        }
      }
      dlclose(m);
    }
  }
  ::unlink(archive.c_str());
  if (result != 0) {
    output[0] = 0;
    if (!unpacked.empty()) ::unlink(unpacked.c_str());
    ::rmdir(folder.c_str());
  }
  return result;
}

}  // extern "C"
