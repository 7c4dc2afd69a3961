// The formpen program: a batch job of the command line, or the window.
#include <string>
#include <vector>

#include "shell/penwick_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CPenwickApp app;
  std::unique_ptr<CPWPrintSpooler> spooler = CreateSystemPrintSpooler();
  app.SetPrintSpooler(spooler.get());
  return app.Run(args);
}
