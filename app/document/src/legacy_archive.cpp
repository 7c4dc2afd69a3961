// The tagged archive of earlier versions, read into an emptied document.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/utf8_text.h"
#include "document/former_projects.h"
#include "document/open_document.h"
#include "document/penwick_doc.h"
#include "formula/formula_variables.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_table_object.h"
#include "foundation/cux_archive.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "uicommon/qxm_resource.h"

using fpcore::Utf8;

namespace {

// A path of the archive made absolute against the archive's folder; stored
// paths use the separators of the system that wrote them.
icu::UnicodeString ResolveStoredPath(icu::UnicodeString path, const icu::UnicodeString& archivePath) {
  if (path.isEmpty()) return path;
  path.findAndReplace(u"\\", u"/");
  return QXMFCCommon::qxm_RelPathToAbsPath(path, archivePath);
}

// Counts are refused when the items they announce cannot fit in what is left.
void CheckCount(CUXArchive& ar, int64_t count, uint64_t itemBytes, const icu::UnicodeString& path) {
  if (count < 0) throw CUXError(22003, path);
  const uint64_t left = ar.GetBytesLeft();
  if (left != UINT64_MAX && static_cast<uint64_t>(count) > left / itemBytes) throw CUXError(22003, path);
}

icu::UnicodeString ReadScrambled(CUXArchive& ar, const icu::UnicodeString& path) {
  std::ostringstream block;
  ar.ReadStreamData(block);
  icu::UnicodeString text;
  if (!UnscrambleLegacyText(block.str(), text)) throw CUXError(22003, path);
  return text;
}

}  // namespace

bool UnscrambleLegacyText(const std::string& block, icu::UnicodeString& text) {
  text.remove();
  if (block.size() < 4) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(block.data());
  const uint32_t n = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  if (n > (block.size() - 4) / 2) return false;
  const uint16_t offset = static_cast<uint16_t>(kLegacyScrambleFactor * n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t unit = static_cast<uint16_t>(b[4 + 2 * i] | b[5 + 2 * i] << 8);
    text.append(static_cast<char16_t>(static_cast<uint16_t>(unit - offset)));
  }
  return true;
}

void CPenwickDoc::Serialize(CUXArchive& ar) {
  if (ar.IsStoring()) return;
  const icu::UnicodeString path = ar.GetFileName();
  AppContext& app = GetAppContext();
  m_internalFile.setFileName(nullptr, u"wbk", u".pdf");
  int32_t focusedId = -1;
  bool haveFocusedId = false;

  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    switch (tag) {
      case 1: {
        icu::UnicodeString version;
        ar.ReadString(version);
        if (version != FormpenLoadString(41509) && version != FormpenLoadString(41522)) {
          SetModifiedFlag(false);
          throw CUXError(22003, path);
        }
        break;
      }
      case 10: ar.ReadString(m_outputPath); break;
      case 11: ar.ReadInt(m_initialViewMode); break;
      case 12: ar.ReadInt(m_insertMode); break;
      case 13: ar.ReadFloat(m_initialScale); break;
      case 14: ar.ReadInt(m_initialPage); break;
      case 16: {
        uint8_t b = 0;
        ar.ReadByte(b);
        m_showObjectNames = b != 0;
        break;
      }
      case 17: ar.ReadInt(m_internalFileType); break;
      case 18: ar.ReadInt(m_nextObjectId); break;
      case 19: {
        icu::UnicodeString text;
        ar.ReadString(text);
        m_dataSourcePath = text == u"<DATA>" ? text : ResolveStoredPath(text, path);
        break;
      }
      case 21: {
        uint8_t b = 0;
        ar.ReadByte(b);
        m_showSequenceNumbers = b != 0;
        break;
      }
      case 23: ar.ReadInt(m_nextImageId); break;
      case 24: {
        uint8_t b = 0;
        ar.ReadByte(b);
        m_bRecalculate = b != 0;
        break;
      }
      case 30:
        ar.ReadInt(focusedId);
        haveFocusedId = true;
        break;
      case 31: m_internalFilePassword = ReadScrambled(ar, path); break;
      case 32: m_projectPassword = ReadScrambled(ar, path); break;
      case 40: {
        icu::UnicodeString text;
        ar.ReadString(text);
        m_sourcePath = ResolveStoredPath(text, path);
        break;
      }
      case 41: m_pdfSettings.SerializeLegacy(ar); break;
      case 42: {
        m_defaultObjects.Serialize(ar);
        // Older files kept an empty table template: it becomes 3 by 3.
        if (m_defaultObjects.m_objects.size() > 11) {
          if (auto* table = dynamic_cast<CPWTableObject*>(m_defaultObjects.m_objects[11]);
              table && table->GetColumnCount() == 0) {
            table->SetColumnCount(3);
            table->SetRowCount(3);
          }
        }
        break;
      }
      case 43: {
        int32_t pages = 0;
        ar.ReadInt(pages);
        // Each page holds at least its object count (5 bytes).
        CheckCount(ar, pages, 5, path);
        for (int32_t p = 0; p < pages; ++p) {
          const int32_t number = AddPage();
          int32_t count = 0;
          ar.ReadInt(count);
          // Each object holds at least its type (3 bytes).
          CheckCount(ar, count, 3, path);
          for (int32_t i = 0; i < count; ++i) {
            int16_t type = 0;
            ar.ReadShort(type);
            std::unique_ptr<CPWObject> o(NewPWObject2(0, type, RECT{0, 0, 0, 0}, {}, 0, 0));
            // A record of a class that cannot be made cannot be passed over.
            if (!o) throw CUXError(22003, path);
            o->Serialize(ar);
            CPWObject* placed = o.release();
            GetPage(number).push_back(placed);
            if (auto* formulas = dynamic_cast<CFormulaObject*>(placed))
              CFormulaVariableMap::UpdateFormulaText(m_pVariableMap.get(), formulas, false);
            m_bRecalculate = true;
            if (app.postRecalculate) app.postRecalculate();
            if (haveFocusedId && placed->GetId() == focusedId) m_pFocusedObject = placed;
          }
        }
        break;
      }
      case 45: {
        int32_t n = 0;
        ar.ReadInt(n);
        CheckCount(ar, n, 10, path);
        for (int32_t i = 0; i < n; ++i) {
          int32_t page = 0, rotation = 0;
          ar.ReadInt(page).ReadInt(rotation);
          m_pageToRotMap[page] = ((rotation % 360) + 360) % 360;
        }
        break;
      }
      case 46: m_imageList.Serialize(ar); break;
      case 47: m_dataSource.Serialize(ar); break;
      case 48: m_printSettings.Serialize(ar); break;
      case 100: {
        std::ofstream out(Utf8(GetTempFileName()), std::ios::binary | std::ios::trunc);
        try {
          if (!out) throw CUXArchiveException(CUXArchiveException::writeFailed, path);
          ar.ReadFileData(out);
          out.close();
          if (!out) throw CUXArchiveException(CUXArchiveException::writeFailed, path);
        } catch (const CUXArchiveException& e) {
          if (e.GetCause() == CUXArchiveException::writeFailed && app.IsBatchMode())
            throw CUXError(22003, GetTempFileName());
          throw;
        }
        break;
      }
      case 0xFFFF:
        for (int32_t p = 1; p <= GetPageCount(); ++p) {
          auto it = m_pageToRotMap.find(p);
          const int32_t rotation = it == m_pageToRotMap.end() ? 0 : it->second;
          // The page's rotation only: the geometry was stored for it.
          for (CPWObject* o : GetPage(p)) o->CPWObject::SetRotation(rotation, SIZE{0, 0});
        }
        return;
      default: ar.SkipValue(); break;
    }
  }
}

namespace {

void ReadLegacyArchiveFile(CPenwickDoc& doc, std::istream& file, const icu::UnicodeString& path) {
  file.clear();
  file.seekg(0);
  try {
    CUXArchive ar(file, path);
    doc.Serialize(ar);
    doc.KeepNextObjectIdPastObjects();
  } catch (...) {
    const bool modified = doc.IsModified();
    doc.DeleteContents();
    doc.SetModifiedFlag(modified);
    throw;
  }
  // The password of these files was only asked by the program; the content
  // was never enciphered. The user hears so, and saving enciphers it.
  if (!doc.m_projectPassword.isEmpty()) {
    AppContext& app = GetAppContext();
    const icu::UnicodeString notice = FormpenLoadString(22590);
    if (app.IsBatchMode()) {
      if (app.errorStream) *app.errorStream << Utf8(notice) << '\n';
    } else if (app.showMessage) {
      app.showMessage(notice);
    }
  }
}

}  // namespace

void InstallLegacyArchiveReader() { GetFormerProjectReaders().readLegacyArchive = ReadLegacyArchiveFile; }
