// A PDF file's pages printed through a printer context of a queue, for the
// queues that do not take the file as it is.
#pragma once
#include <string>

#include <unicode/unistr.h>

namespace Viewkit {

// Each page of the PDF at path drawn on a context of the queue, on a sheet
// of its own size, and handed to the queue as one job named title. False,
// with the reason in *error, when the file cannot be read or the queue
// refuses the job. outputFile, when given, receives what the queue would.
bool PrintPdfPages(const icu::UnicodeString& path, const std::u16string& queue, const std::string& title,
                   std::string* error, const icu::UnicodeString& outputFile = icu::UnicodeString());

}  // namespace Viewkit
