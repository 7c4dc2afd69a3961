// Files dragged from the desktop onto a window: the local paths a drop
// carries, in the order given. Other addresses (web links, remote files) are
// not files the program can open and are left out.
#pragma once
#include <vector>

#include <unicode/unistr.h>

class QMimeData;

namespace mfcwin {

std::vector<icu::UnicodeString> DroppedFiles(const QMimeData* data);
// Whether a drag carries at least one local file.
bool CarriesFiles(const QMimeData* data);

}  // namespace mfcwin
