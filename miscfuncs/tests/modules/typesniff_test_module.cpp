// A detector for the tests: the file's first line "format sub1 sub2 macbinary refuse
// result" is its verdict. tsTestCalls counts the detections.
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
int g_calls = 0;
}

extern "C" {

int32_t tsTestCalls(void) { return g_calls; }

int32_t tsAutoDet(uint8_t* record) {
  ++g_calls;
  const char* path;
  std::memcpy(&path, record, sizeof path);
  if (!path) return 0;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  int32_t v[6] = {};
  int got = std::fscanf(f, "%d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  std::fclose(f);
  if (got != 6) return 0;
  std::memcpy(record + 12, &v[0], 4);
  std::memcpy(record + 48, &v[1], 4);
  std::memcpy(record + 52, &v[2], 4);
  std::memcpy(record + 64, &v[3], 4);
  std::memcpy(record + 84, &v[4], 4);
  return v[5];
}

}  // extern "C"
