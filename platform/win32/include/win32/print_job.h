// Handing a finished document to a print queue of the print system.
#pragma once
#include <string>

namespace fpwin32 {

// Queues the file (PDF) on the destination under the title; the print
// system's job number, or 0 when the queue refused it (the reason in
// *error when given).
int SubmitPrintFile(const std::string& destination, const std::string& path, const std::string& title,
                    std::string* error = nullptr);

}  // namespace fpwin32
