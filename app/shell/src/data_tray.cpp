/*
 * Reads the data tray from its package file and writes it back, keeping the previous file as a
 * ".1" backup. Loading falls through a chain: the current file, else an older archive merged with
 * the default items, else the default package, and the backup when reading fails. The id counter
 * and the recent list travel in a counters object and are stored back in the application at the
 * end of a load. SaveDataTrayInfo drops the tray after writing, so another save does nothing until
 * the next load.
 */
#include "datatray/tray_package.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/utf8_text.h"
#include "corelib/qxxml.h"
#include "document/app_context.h"
#include "document/project_package.h"
#include "fpbase/atomic_file.h"
#include "foundation/cux_archive.h"
#include "shell/penwick_app.h"
#include "foundation/resource_strings.h"
#include "uicommon/qxm_resource.h"

namespace {

using fpcore::Utf8;
using namespace QXCommonNS;
using icu::UnicodeString;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Copies a file's bytes whole over target, or leaves target as it was.
bool copyFile(const std::string& source, const std::string& target) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty source sets the fail state of the string stream, not the bad state of the input, so
  // it passes this check.
  if (in.bad()) return false;
  fpbase::AtomicFile out(target);
  return out.open() && out.write(bytes.str()) && out.commit();
}

}  // namespace

void CPenwickApp::LoadDataTrayDat() {
  if (!m_trayFactory) return;
  RegisterDefaultDataTrayResource();
  CPWDataTrayCounters counters;
  counters.nextItemId = m_nNextDataTrayItemId;
  m_pDataTrayRoot = m_trayFactory->NewFolder(0, u"$", 0);
  const UnicodeString current = GetDataTrayPath();
  const std::string currentPath = Utf8(current);
  bool loaded = false;
  bool extractFailed = false;
  if (!exists(currentPath)) {
    const std::string old = Utf8(GetOldDataTrayPath());
    // The old archive is read through a copy at the current path, so the original stays in place.
    // The copy is unlinked afterwards, because the default package is extracted to the same path.
    if (exists(old) && copyFile(old, currentPath)) {
      m_nNextDataTrayItemId = counters.nextItemId;
      if (!ReadOldDataTrayArchive(*m_pDataTrayRoot, current, counters)) {
        // Nothing of a damaged archive: the default tray alone.
        m_pDataTrayRoot = m_trayFactory->NewFolder(0, u"$", 0);
        counters = CPWDataTrayCounters();
        counters.nextItemId = m_nNextDataTrayItemId = 1;
      } else {
        // Ids may have been handed out from either counter, so the higher one goes on: with 40
        // here and 55 in the application, the next id is 55 and no item's id is used twice.
        counters.nextItemId = std::max(counters.nextItemId, m_nNextDataTrayItemId);
      }
      m_nNextDataTrayItemId = counters.nextItemId;
      ::unlink(currentPath.c_str());
      // The defaults are read into a folder and counters of their own, so the converted items,
      // their ids and the recent list stay untouched. Only items whose path the converted tray
      // lacks are then copied over.
      std::unique_ptr<CPWDataTrayFolder> defaults = m_trayFactory->NewFolder(0, u"$", 0);
      CPWDataTrayCounters ignored;
      if (QXMFCCommon::qxm_ExtractFileFromResource(kDefaultDataTrayResource, current) &&
          ReadDataTrayPackage(*defaults, current, ignored, false)) {
        for (const UnicodeString& item : defaults->GetItemPaths())
          if (!m_pDataTrayRoot->HasItemPath(item)) m_pDataTrayRoot->CopyItemFrom(*defaults, item);
        // Copies took their ids from the application's counter.
        counters.nextItemId = std::max(counters.nextItemId, m_nNextDataTrayItemId);
        loaded = true;
      } else {
        ::unlink(currentPath.c_str());
      }
    }
    if (!loaded && !QXMFCCommon::qxm_ExtractFileFromResource(kDefaultDataTrayResource, current))
      extractFailed = true;
  }
  // A merged tray is already complete and is not read again. After a failed extraction there is
  // nothing to read, and the backup is tried directly.
  if (!loaded && !extractFailed) loaded = ReadDataTrayPackage(*m_pDataTrayRoot, current, counters, true);
  if (!loaded) {
    // A damaged tray: say so, then try the backup of the last save.
    if (m_streams.out) *m_streams.out << Utf8(FormpenLoadString(22358)) << "\n" << std::flush;
    if (copyFile(currentPath + ".1", currentPath)) {
      // A new root discards whatever the failed read had already added.
      m_pDataTrayRoot = m_trayFactory->NewFolder(0, u"$", 0);
      counters.recent.clear();
      ReadDataTrayPackage(*m_pDataTrayRoot, current, counters, true);
    }
  }
  struct Standard {
    int32_t kind;
    unsigned text;
  };
  // Folders are matched by kind, not by name, so one saved under another name is renamed to the
  // present text. Missing ones are added in this order.
  const Standard standard[] = {{3, 23433}, {2, 23432}, {1, 23431}, {4, 23448}};
  for (const Standard& s : standard) {
    const UnicodeString name = FormpenLoadString(s.text);
    if (CPWDataTrayFolder* f = m_pDataTrayRoot->FindChildFolder(s.kind)) {
      if (f->GetName() != name) f->Rename(name);
    } else {
      m_pDataTrayRoot->AddChild(m_trayFactory->NewFolder(s.kind, name, 0));
    }
  }
  // Has to follow the renames and additions above, which change the paths below the root.
  m_pDataTrayRoot->UpdateLevelsAndPaths(u"$");
  m_nNextDataTrayItemId = counters.nextItemId;
  m_recentDataTrayItems = counters.recent;
}

bool CPenwickApp::WriteDataTrayInfo() {
  if (!m_pDataTrayRoot) return false;
  const std::string current = Utf8(GetDataTrayPath());
  // Copied before the package is rewritten, so the backup holds the previous save. A failed copy
  // does not stop the save.
  if (exists(current)) copyFile(current, current + ".1");
  CPWDataTrayCounters counters;
  counters.nextItemId = m_nNextDataTrayItemId;
  counters.recent = m_recentDataTrayItems;
  m_strElementPrefix = u"d";
  return WriteDataTrayPackage(*m_pDataTrayRoot, GetDataTrayPath(), counters);
}

void CPenwickApp::SaveDataTrayInfo() {
  if (!m_pDataTrayRoot) return;
  WriteDataTrayInfo();
  m_pDataTrayRoot.reset();
  m_recentDataTrayItems.clear();
}
