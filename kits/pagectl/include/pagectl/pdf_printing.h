// A PDF file's pages printed through a printer context of a queue, for the
// queues that do not take the file as it is.
#pragma once
#include <string>

#include <unicode/unistr.h>

namespace Viewkit {

// The PDF at path printed on the queue as one job named title. A queue that
// takes only PostScript gets each page drawn on a context of the queue (our
// own PostScript), on a sheet of the page's size; any other queue gets the
// file itself. The queue's driver is asked once, by that context. False,
// with the reason in *error, when the file cannot be read or the queue
// refuses the job. outputFile, when given, receives the drawn pages (what a
// PostScript queue would get) whatever the queue takes.
bool PrintPdfFile(const icu::UnicodeString& path, const std::u16string& queue, const std::string& title,
                  std::string* error, const icu::UnicodeString& outputFile = icu::UnicodeString());

}  // namespace Viewkit
