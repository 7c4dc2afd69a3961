// The readers of the settings: PWSettings.xml, the print, header/footer,
// default-object and connector-link elements, and DefaultSettings.ini.
// The first byte picks the reader; the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "corelib/qxerror.h"
#include "corelib/qxxml.h"
#include "document/app_context.h"
#include "document/connector_links.h"
#include "document/default_objects.h"
#include "document/print_settings.h"
#include "document/pw_settings.h"

using namespace QXCommonNS;

namespace {

// One folder serves the whole run and is removed at exit. The name keeps its trailing slash so
// that file names can simply be appended.
struct Scratch {
  std::string folder;
  Scratch() {
    char tmpl[] = "/tmp/fpsettings-fuzz-XXXXXX";
    const char* d = mkdtemp(tmpl);
    folder = d ? std::string(d) + "/" : "/tmp/";
  }
  ~Scratch() {
    // The files go first because rmdir removes only an empty folder.
    std::remove((folder + "PWSettings.xml").c_str());
    std::remove((folder + "DefaultSettings.ini").c_str());
    rmdir(folder.c_str());
  }
};

// Mode "wb" truncates, so nothing of a longer earlier input remains; an empty input still leaves
// an empty file.
void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  static AppContext context;
  // Runs once, on the first input. The folder and the context are set before CPWSettings is
  // constructed, and scratch is declared earlier so that its folder name is ready.
  static CPWSettings* settings = [] {
    context.settingsFolder = scratch.folder;
    SetAppContext(&context);
    auto* s = new CPWSettings();
    context.settings = s;
    return s;
  }();
  if (size == 0) return 0;
  // A first byte of 7 gives 7 % 3 = 1, the ini reader.
  const uint8_t kind = data[0] % 3;
  ++data, --size;
  if (kind == 0) {
    std::string path = scratch.folder + "PWSettings.xml";
    writeFile(path, data, size);
    CPWSettings s;
    s.LoadFromXml(icu::UnicodeString::fromUTF8(path));
  } else if (kind == 1) {
    writeFile(scratch.folder + "DefaultSettings.ini", data, size);
    CPWHeaderFooterSettings hf;
    hf.GetIniString("Header", "Sub1");
  } else {
    // Only QXError is expected here; any other exception leaves the function and ends the run as a
    // finding.
    try {
      QXPtr<QXDocument> doc(new QXDocument());
      doc->loadXml(icu::UnicodeString::fromUTF8(std::string(reinterpret_cast<const char*>(data), size)));
      QXElement* root = doc->getDocumentElement();
      if (!root) return 0;
      CPWPrintSettings print;
      print.LoadFromXml(root, 6);
      print.LoadFromXml(root, 1);
      CPWHeaderFooterSettings hf;
      hf.LoadFromXml(root);
      // This loads into the settings shared by all inputs, whereas the other loaders work on fresh
      // objects, so its state can carry over to the next input.
      settings->GetDefaultObjects()->LoadFromXml(root, 1);
      CPWDefaultSpcObjects spc;
      spc.LoadFromXml(root, 6);
      CPWConnectorLinkStatList links;
      links.LoadFromXml(root);
    } catch (const QXError&) {
      // not well-formed: the loaders' own error
    }
  }
  return 0;
}
