// DOS-style calls that need no dispatch: clock, drives, version, the error word,
// date and time words; and the private temporary folder with its handles.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "backend.h"
#include "cp932.h"
#include "miscfuncs/testing.h"

namespace miscfuncs {
namespace {

std::function<LocalMoment()> g_clock;
int g_extError = 0;
bool g_extErrorSet = false;

LocalMoment systemMoment() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm lt;
  localtime_r(&ts.tv_sec, &lt);
  return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_wday, lt.tm_hour, lt.tm_min, lt.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000)};
}

LocalMoment now() { return g_clock ? g_clock() : systemMoment(); }

constexpr long long kFileTimeEpochSeconds = 11644473600LL;

}  // namespace

void setLocalClock(std::function<LocalMoment()> clock) { g_clock = std::move(clock); }

uint32_t dosDateWord(long long unixSeconds) {
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm lt;
  if (!localtime_r(&t, &lt)) return 0;
  int year = lt.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | (lt.tm_mon + 1) << 5 | lt.tm_mday);
  uint32_t tod = static_cast<uint32_t>(lt.tm_hour << 11 | lt.tm_min << 5 | lt.tm_sec / 2);
  return tod << 16 | date;
}

std::optional<long long> unixFromDosDateWord(uint32_t word) {
  uint32_t date = word & 0xFFFF, tod = word >> 16;
  struct tm lt = {};
  lt.tm_year = static_cast<int>(date >> 9) + 80;
  lt.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
  lt.tm_mday = static_cast<int>(date & 31);
  lt.tm_hour = static_cast<int>(tod >> 11);
  lt.tm_min = static_cast<int>((tod >> 5) & 63);
  lt.tm_sec = static_cast<int>((tod & 31) * 2);
  lt.tm_isdst = -1;
  if (lt.tm_mon < 0 || lt.tm_mon > 11 || lt.tm_mday < 1 || lt.tm_hour > 23 || lt.tm_min > 59 || lt.tm_sec > 59)
    return std::nullopt;
  time_t t = mktime(&lt);
  if (t == static_cast<time_t>(-1)) return std::nullopt;
  return static_cast<long long>(t);
}

const std::string& privateTempDir() {
  static std::string dir;
  static std::once_flag once;
  std::call_once(once, [] {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    std::string t = base + "/miscfuncs-XXXXXX";
    if (mkdtemp(t.data())) {
      dir = t + "/";
      // Removed at exit when nothing is left in it.
      std::atexit([] { ::rmdir(dir.c_str()); });
    }
  });
  return dir;
}

int reserveHandle() {
  const std::string& dir = privateTempDir();
  if (dir.empty()) return -1;
  std::string t = dir + "hXXXXXX";
  int fd = mkostemp(t.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // The name is not needed: the descriptor only stands for the container's file.
  unlink(t.c_str());
  return fd;
}

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

int dos_getdate(DOS_DATE* date) {
  LocalMoment m = now();
  if (date) {
    date->year = static_cast<uint16_t>(m.year);
    date->month = static_cast<uint8_t>(m.month);
    date->day = static_cast<uint8_t>(m.day);
  }
  return m.weekday;
}

void dos_gettime(DOS_TIME* time) {
  LocalMoment m = now();
  if (!time) return;
  time->hour = static_cast<uint8_t>(m.hour);
  time->minute = static_cast<uint8_t>(m.minute);
  time->second = static_cast<uint8_t>(m.second);
  time->hundredths = static_cast<uint8_t>(m.millisecond / 10);
}

// Linux has no drive letters: no drive is current, and the current folder is the
// process's, as a rooted path.
char* dos_getdrive(char* buffer) {
  if (buffer) buffer[0] = 0;
  return buffer;
}

int dos_setdrive(const char* path) {
  if (path && path[0] == '\\' && path[1] == '\\') return 0;
  return -1;
}

int dos_getcurdir(const char* drive, char* buffer) {
  if (!buffer) return -1;
  if (drive && *drive && !(drive[0] == '/' || (drive[0] == '\\' && drive[1] != '\\'))) return -1;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return -1;
  auto s = utf8ToCp932(cwd);
  if (!s || s->size() >= 260) return -1;
  std::memcpy(buffer, s->c_str(), s->size() + 1);
  return 0;
}

int dos_getdosver(void) { return 0x0700; }
int dos_getdpb(void) { return 0; }
void dos_reset(void) {}
int dos_getc(void) { return std::getchar(); }
int dos_getce(void) {
  int c = std::getchar();
  if (c != EOF) std::putchar(c);
  return c;
}

int setexterror(int code) {
  g_extError = code;
  g_extErrorSet = code != 0;
  return code;
}

int getexterror(void) { return g_extErrorSet ? g_extError : 0; }

// Deletes stay plain deletes: Linux has no recycle bin behind a window.
void sh_remove_switch(void*) {}

int Filetime2Dostime(const uint64_t* filetime, uint16_t* dosDate, uint16_t* dosTime) {
  if (!filetime || !dosDate || !dosTime) return 0;
  time_t t = static_cast<time_t>(static_cast<long long>(*filetime / 10000000ull) - kFileTimeEpochSeconds);
  struct tm g;
  if (!gmtime_r(&t, &g) || g.tm_year + 1900 < 1980 || g.tm_year + 1900 > 2107) return 0;
  *dosDate = static_cast<uint16_t>((g.tm_year - 80) << 9 | (g.tm_mon + 1) << 5 | g.tm_mday);
  *dosTime = static_cast<uint16_t>(g.tm_hour << 11 | g.tm_min << 5 | g.tm_sec / 2);
  return 1;
}

int Dostime2Filetime(uint16_t dosDate, uint16_t dosTime, uint64_t* filetime) {
  if (!filetime) return 0;
  struct tm g = {};
  g.tm_year = (dosDate >> 9) + 80;
  g.tm_mon = ((dosDate >> 5) & 15) - 1;
  g.tm_mday = dosDate & 31;
  g.tm_hour = dosTime >> 11;
  g.tm_min = (dosTime >> 5) & 63;
  g.tm_sec = (dosTime & 31) * 2;
  if (g.tm_mon < 0 || g.tm_mon > 11 || g.tm_mday < 1 || g.tm_hour > 23 || g.tm_min > 59 || g.tm_sec > 59) return 0;
  time_t t = timegm(&g);
  *filetime = static_cast<uint64_t>(static_cast<long long>(t) + kFileTimeEpochSeconds) * 10000000ull;
  return 1;
}

static long localOffsetSeconds(time_t t) {
  struct tm lt;
  return localtime_r(&t, &lt) ? lt.tm_gmtoff : 0;
}

int Filetime2LocalFiletime(const uint64_t* filetime, uint64_t* local) {
  if (!filetime || !local) return 0;
  time_t t = static_cast<time_t>(static_cast<long long>(*filetime / 10000000ull) - kFileTimeEpochSeconds);
  *local = *filetime + static_cast<uint64_t>(static_cast<long long>(localOffsetSeconds(t)) * 10000000LL);
  return 1;
}

int LocalFiletime2Filetime(const uint64_t* local, uint64_t* filetime) {
  if (!local || !filetime) return 0;
  time_t t = static_cast<time_t>(static_cast<long long>(*local / 10000000ull) - kFileTimeEpochSeconds);
  *filetime = *local - static_cast<uint64_t>(static_cast<long long>(localOffsetSeconds(t)) * 10000000LL);
  return 1;
}

}  // extern "C"
