/*
 * Picks the local files out of dropped data: DroppedFiles lists their paths in the data's order,
 * and CarriesFiles applies the same test but stops at the first hit, so it is true exactly when
 * that list would not be empty.
 */
#include "mfc/drop_files.h"

#include <QMimeData>
#include <QUrl>

namespace mfcwin {

std::vector<icu::UnicodeString> DroppedFiles(const QMimeData* data) {
  std::vector<icu::UnicodeString> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (path.isEmpty()) continue;
    paths.emplace_back(reinterpret_cast<const char16_t*>(path.utf16()), static_cast<int32_t>(path.size()));
  }
  return paths;
}

bool CarriesFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return true;
  return false;
}

}  // namespace mfcwin
