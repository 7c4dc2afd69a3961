// The formpen program: a batch job of the command line, or the window.
#include <memory>
#include <string>
#include <vector>

#include "shell/batch_documents.h"
#include "shell/penwick_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CPenwickApp app;
  std::unique_ptr<CPWPrintSpooler> spooler = CreateSystemPrintSpooler();
  CPWDocumentBatch documents;
  app.SetPrintSpooler(spooler.get());
  app.SetBatchDocuments(&documents);
  return app.Run(args);
}
