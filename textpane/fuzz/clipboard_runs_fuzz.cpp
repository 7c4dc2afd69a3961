// The reader of the edit box's attributed clipboard data: the first two
// bytes give the text's length, the rest is the data. Whatever it reads
// covers the text exactly with positive runs, and the writer's data for the
// records it read is read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "textpane/edit_box_wnd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t length = int32_t(data[0]) | (int32_t(data[1]) << 8);
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  std::vector<QxEditbox::EbClipboardRun> runs;
  if (!QxEditbox::DecodeClipboardRuns(bytes, length, runs)) {
    if (!runs.empty()) std::abort();
    return 0;
  }
  int64_t covered = 0;
  std::vector<QxEditbox::EbAttr> attrs;
  for (const auto& r : runs) {
    if (r.length <= 0) std::abort();
    covered += r.length;
    attrs.insert(attrs.end(), size_t(r.length), r.attr);
  }
  if (covered != length) std::abort();
  // Written again, the records read back as runs over the same text (when
  // their descriptors stay within what the reader takes).
  for (const auto& r : runs)
    if (r.attr.toString().length() > 1000) return 0;
  std::vector<QxEditbox::EbClipboardRun> again;
  if (!QxEditbox::DecodeClipboardRuns(QxEditbox::EncodeClipboardRuns(attrs), length, again)) std::abort();
  size_t units = 0;
  for (const auto& r : again) units += size_t(r.length);
  if (int64_t(units) != covered) std::abort();
  return 0;
}
