// The formpen program: a batch job of the command line, or the window.
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include <memory>
#include <string>
#include <vector>

#include "datatray/tool_data_tray.h"
#include "shell/batch_documents.h"
#include "foundation/batch_process.h"
#include "shell/penwick_app.h"
#include "window_module.h"

int main(int argc, char** argv) {
  // Before anything opens a file or starts a thread.
  const int closed = pwprocess::OpenClosedStandardStreams();
  pwprocess::HandleEndingSignals();
  // A file size limit makes writes fail (EFBIG) rather than end the process.
  ::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  CPenwickApp app;
  // The usage or a message for a stream that was closed is not shown: its
  // write fails, and the run's status says so.
  pwprocess::ClosedOutputStream closedOut, closedErr;
  app.SetStreams({(closed & 2) ? static_cast<std::ostream*>(&closedOut) : &std::cout,
                  (closed & 4) ? static_cast<std::ostream*>(&closedErr) : &std::cerr, &std::cin,
                  ::isatty(STDIN_FILENO) == 1});
  std::unique_ptr<CPWPrintSpooler> spooler = CreateSystemPrintSpooler();
  CPWDocumentBatch documents;
  app.SetPrintSpooler(spooler.get());
  app.SetBatchDocuments(&documents);
  // The data tray's own folders, read on first use and saved at exit.
  CToolDataTrayFactory trays;
  app.SetDataTrayFactory(&trays);
  // The window side, opened from its module only when the run is the window mode; the
  // QApplication is given only the program's name.
  CPWWindowModuleShell window(argc > 0 && argv[0] ? argv[0] : "formpen");
  app.SetWindowShell(&window);
  return app.Run(args);
}
