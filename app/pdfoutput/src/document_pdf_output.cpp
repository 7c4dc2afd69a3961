#include "pdfoutput/document_pdf_output.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "foundation/utf8_text.h"
#include "document/header_footer.h"
#include "document/header_footer_text.h"
#include "document/merge_data.h"
#include "document/output_objects_pdf.h"
#include "corelib/qxmemstream.h"
#include "corelib/qxtempfile.h"
#include "corelib/qxutil.h"
#include "pdfwriter/page_bounds.h"
#include "document/penwick_doc.h"
#include "document/project_package.h"
#include "document/pw_helpers.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_pdf_canvas.h"
#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_import.h"
#include "pdfwriter/pw_pdf_creator.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "fpbase/atomic_file.h"
#include "fpbase/environment.h"
#include "fpbase/lazy_library.h"

using fpcore::Utf8;

using icu::UnicodeString;

const char kProjectNamespaceUri[] = "http://www.corvane.co.jp/names/Formpen/Project";

namespace {

// Paper pages drawn anew into one-page PDFs during one output run: each page is drawn and opened
// once, and every record placing it again imports the same page.
struct ConvertedPaperPages {
  struct Page {
    std::unique_ptr<QXCommonNS::QXTempFile> file;
    C_ImpPdf* import = nullptr;
  };
  C_Pdf* pdf = nullptr;
  std::map<int32_t, Page> pages;

  // The import handles are closed while the writer still exists.
  void Release() {
    for (auto& entry : pages)
      if (entry.second.import) pl_ImpPdf_Finish(pdf, &entry.second.import);
    pages.clear();
  }
};

thread_local ConvertedPaperPages* t_convertedPages = nullptr;

// Installs the run's cache of converted pages and takes it away again, whatever happens.
class ConvertedPagesScope {
public:
  explicit ConvertedPagesScope(ConvertedPaperPages& pages) : m_pages(pages), m_previous(t_convertedPages) {
    t_convertedPages = &pages;
  }
  ~ConvertedPagesScope() {
    m_pages.Release();
    t_convertedPages = m_previous;
  }
  ConvertedPagesScope(const ConvertedPagesScope&) = delete;
  ConvertedPagesScope& operator=(const ConvertedPagesScope&) = delete;

private:
  ConvertedPaperPages& m_pages;
  ConvertedPaperPages* m_previous;
};

}  // namespace

namespace {

// Messages of the output's own failures.
const char16_t kWriteTargetError[] =
    u"出力ファイルへの書込ができません。\nファイルが読み取り専用、または他のアプリで開かれていないか確認してください。";
const char16_t kEditInfoSaveError[] = u"編集情報（プロジェクト）を作成できませんでした。";
const char16_t kEditInfoSecurityError[] =
    u"セキュリティを設定したPDFには、パスワードで暗号化されていない編集情報は保存できません。";
const char16_t kEditInfoSecretError[] = u"編集情報にパスワードが平文で含まれるため保存できません。";
const char16_t kMissingPasswordError[] = u"パスワードを設定する指定がありますが、パスワードが空です。";
const char16_t kNoPaperError[] = u"用紙PDFファイルを開けません。";
const char16_t kNoPagesError[] = u"出力するページがありません。";

UnicodeString Wide(const std::string& s) { return UnicodeString::fromUTF8(s); }

// "%s\r\n%s" of a resource text and a detail.
UnicodeString Join(unsigned int id, const UnicodeString& detail) {
  UnicodeString text = FormpenLoadString(id);
  text += u"\r\n";
  text += detail;
  return text;
}

// The first "%4d" of a text replaced by the number, right-aligned in four.
void FillNumber(UnicodeString& text, int32_t value) {
  const int32_t at = text.indexOf(u"%4d");
  if (at < 0) return;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%4d", value);
  text.replace(at, 3, Wide(buf));
}

// Why the document cannot be written whole: the objects a PDF may hold, and the records that
// fit in them.
UnicodeString ObjectLimitError(int64_t records) {
  UnicodeString text = FormpenLoadString(21925);
  for (int64_t value : {int64_t{pl_GetMaxObjectCount()}, std::max<int64_t>(records, 0)}) {
    const int32_t at = text.indexOf(u"%d");
    if (at >= 0) text.replace(at, 2, Wide(std::to_string(value)));
  }
  return text;
}

// Objects kept for what the end of a document writes (page tree, fonts, outlines, catalog,
// information) when telling beforehand how many records fit.
constexpr int64_t kClosingObjects = 4096;

// The progress of a long batch run on a terminal: the window's progress text on one line of
// standard error, put again at most four times a second.
class TerminalProgress {
public:
  TerminalProgress(bool on, int32_t last) : m_on(on), m_last(last) {}
  ~TerminalProgress() {
    if (m_shown) std::fputc('\n', stderr);
  }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  void Show(int32_t counter) {
    if (!m_on) return;
    const auto now = std::chrono::steady_clock::now();
    if (m_shown && counter != m_last && now - m_at < std::chrono::milliseconds(250)) return;
    m_at = now;
    m_shown = true;
    UnicodeString text = FormpenLoadString(23107);
    UnicodeString count = FormpenLoadString(23108);
    FillNumber(count, counter);
    FillNumber(count, m_last);
    text += u' ';
    text += count;
    std::fprintf(stderr, "\r%s", Utf8(text).c_str());
    std::fflush(stderr);
  }

private:
  bool m_on;
  int32_t m_last;
  bool m_shown = false;
  std::chrono::steady_clock::time_point m_at;
};

CPWPdfOutputUI& HeadlessUI() {
  static CPWPdfOutputUI ui;
  return ui;
}

CPWPdfOutputUI& OutputUI() {
  CPWPdfOutputUI* ui = GetPdfOutputHooks().ui;
  return ui ? *ui : HeadlessUI();
}

void Recalc(CPenwickDoc& doc) {
  if (GetMergeHooks().recalcFormulas) GetMergeHooks().recalcFormulas(doc);
}

void PostRecalc(CPenwickDoc& doc) {
  doc.m_bRecalculate = true;
  if (GetAppContext().postRecalculate) GetAppContext().postRecalculate();
}

int32_t Lookup(const std::map<int32_t, int32_t>& map, int32_t page, bool& found) {
  auto it = map.find(page);
  found = it != map.end();
  return found ? it->second : 0;
}

int32_t Normalised(int32_t degrees) { return ((degrees % 360) + 360) % 360; }

// A page the document has no rotation for stands as the paper has it.
int32_t CurrentRotation(const CPenwickDoc& doc, CPWPaperPages& paper, int32_t page) {
  bool found = false;
  const int32_t r = Lookup(doc.m_pageToRotMap, page, found);
  return Normalised(found ? r : paper.GetPageRotation(page));
}

int32_t ExtraRotation(const CPenwickDoc& doc, CPWPaperPages& paper, int32_t page) {
  bool found = false;
  const int32_t original = Lookup(doc.m_pageToOrgRotMap, page, found);
  return Normalised(CurrentRotation(doc, paper, page) - Normalised(found ? original : paper.GetPageRotation(page)));
}

bool SecuritySet(const CPWPdfSettings& s) {
  return s.m_security.m_bSetUserPassword || s.m_security.m_bSetOwnerPassword;
}

// A password flag without its password would write the file unprotected.
bool PasswordsComplete(const CPWPdfSettings& s) {
  if (s.m_security.m_bSetUserPassword && s.m_security.m_strUserPassword.isEmpty()) return false;
  if (s.m_security.m_bSetOwnerPassword && s.m_security.m_strOwnerPassword.isEmpty()) return false;
  return true;
}

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c; break;
    }
  }
  return out;
}

// Whether one of the texts is a whole attribute value or element text of the
// XML, as the serializer escapes it.
bool XmlHoldsSecret(const std::string& xml, const std::vector<UnicodeString>& secrets) {
  for (const UnicodeString& s : secrets) {
    if (s.isEmpty()) continue;
    const std::string e = XmlEscaped(Utf8(s));
    std::string apostrophe = e;
    for (size_t at = 0; (at = apostrophe.find('\'', at)) != std::string::npos; at += 6)
      apostrophe.replace(at, 1, "&apos;");
    for (const std::string& v : {e, apostrophe}) {
      if (xml.find("=\"" + v + "\"") != std::string::npos || xml.find("='" + v + "'") != std::string::npos ||
          xml.find(">" + v + "<") != std::string::npos)
        return true;
    }
  }
  return false;
}

bool IsPlainZip(const std::string& bytes) { return bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04", 4) == 0; }

// The project package made into the header comment. False with error set
// when it cannot be made safely.
bool MakeEditInfo(CPenwickDoc& doc, const CPWPdfSettings& settings, std::string& comment, UnicodeString& error) {
  QXCommonNS::QXTempFile zip(nullptr, u"PW", u".zip");
  const UnicodeString zipPath = zip.getFileName();
  const auto& save = GetPdfOutputHooks().saveProject;
  bool saved = false;
  try {
    saved = save ? save(doc, zipPath) : doc.SaveToXml(zipPath);
  } catch (const std::exception&) {
    saved = false;
  } catch (const CUXError&) {
    saved = false;
  }
  if (!saved) {
    error = kEditInfoSaveError;
    return false;
  }
  std::string bytes;
  if (!ReadFile(Utf8(zipPath), bytes) || bytes.empty()) {
    error = kEditInfoSaveError;
    return false;
  }
  const bool plain = IsPlainZip(bytes);
  // The header comment lies outside the PDF's encryption: a protected output
  // takes only a package that is enciphered itself.
  if (SecuritySet(settings) && plain) {
    error = kEditInfoSecurityError;
    return false;
  }
  std::vector<UnicodeString> secrets;
  if (settings.m_security.m_bSetUserPassword) secrets.push_back(settings.m_security.m_strUserPassword);
  if (settings.m_security.m_bSetOwnerPassword) secrets.push_back(settings.m_security.m_strOwnerPassword);
  secrets.push_back(doc.m_internalFilePassword);
  // An enciphered package shows nothing in clear. In a plain one a password
  // could only stand as a value of its XML texts (binary entries such as the
  // paper are passed over: short passwords would match them by chance).
  bool leaks = false;
  if (plain) {
    CPWPackageReader reader;
    if (!reader.Open(Utf8(zipPath))) {
      error = kEditInfoSaveError;
      return false;
    }
    for (const std::string& name : reader.GetEntryNames()) {
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
      std::string entry;
      if (!reader.ExtractToString(name, entry)) {
        error = kEditInfoSaveError;
        return false;
      }
      if (XmlHoldsSecret(entry, secrets)) leaks = true;
    }
  }
  if (leaks) {
    error = kEditInfoSecretError;
    return false;
  }
  comment = MakeEditInfoComment(QXCommonNS::QXUtil::encodeBase64(bytes.data() ? reinterpret_cast<const uint8_t*>(bytes.data()) : nullptr, bytes.size(), 0));
  return true;
}

// Clears the output state however the run ends.
struct OutputStateGuard {
  CPenwickDoc& doc;
  bool active = true;
  ~OutputStateGuard() {
    if (!active) return;
    doc.m_bOutputting = false;
    doc.m_outputPageNo = 0;
    doc.m_outputPageCount = 0;
  }
};

}  // namespace

CPWPdfOutputHooks& GetPdfOutputHooks() {
  static CPWPdfOutputHooks hooks;
  return hooks;
}

void SetPdfOutputHooks(const CPWPdfOutputHooks& hooks) { GetPdfOutputHooks() = hooks; }

void InstallDocumentPdfOutput() {
  InstallHeaderFooterText();
  GetMergeHooks().outputPDF = [](CPenwickDoc& doc, const UnicodeString& path, int32_t mergePage,
                                 const std::vector<CPWDataSourceIterator>& starts, uint32_t options) {
    PWOutputInfo info;
    info.m_nPageMode = 1;
    info.m_nMaxPage = doc.m_outputPageCount;
    PWPdfOutputRequest request;
    request.m_pszPath = path;
    request.m_pOutputInfo = &info;
    request.m_nMergePage = mergePage;
    request.m_bBatch = 1;
    request.m_bTemporaryTarget = (options & kMergeOutputIsTemporary) ? 1 : 0;
    return doc.OutputPDF(starts, request);
  };
  GetOutputObjectsHooks().makeCanvas = [](CPWPdfCreator& creator) -> std::unique_ptr<CPWCanvas> {
    return std::make_unique<CPWPdfCanvas>(creator);
  };
}

void GetOutputRange(const PWOutputInfo& info, int32_t& first, int32_t& last) {
  switch (info.m_nPageMode) {
    case 2: first = last = info.m_nCurPage; break;
    case 3: first = info.m_nMinPage, last = info.m_nMaxPage; break;
    default: first = 1, last = info.m_nMaxPage; break;
  }
}

PWOutputSlot MapOutputCounter(int32_t counter, int32_t pageCount, int32_t mergePage, int32_t recordCount,
                              bool allPagesRepeat) {
  PWOutputSlot slot;
  if (allPagesRepeat && pageCount > 0) {
    const int32_t r = counter / pageCount + (counter % pageCount ? 1 : 0);
    slot.record = r;
    slot.page = r <= 1 ? counter : counter - (r - 1) * pageCount;
    return slot;
  }
  if (mergePage != 0 && mergePage < counter) {
    if (counter > mergePage + recordCount) {
      slot.page = counter - recordCount;
    } else {
      slot.page = mergePage;
      slot.record = counter - mergePage + 1;
    }
    return slot;
  }
  slot.page = counter;
  return slot;
}

int32_t OutputCounterOfPage(int32_t page, int32_t mergePage, int32_t recordCount, bool allPagesRepeat) {
  if (allPagesRepeat || mergePage == 0 || mergePage >= page || recordCount <= 0) return page;
  return static_cast<int32_t>(std::min<int64_t>(int64_t{page} + recordCount, INT32_MAX));
}

std::string MakeEditInfoComment(const std::string& base64) {
  std::string c = "%%";
  c += kProjectNamespaceUri;
  c += ' ';
  c += std::to_string(base64.size());
  c += ' ';
  c += base64;
  return c;
}

bool ContainsSecret(const std::string& bytes, const std::vector<UnicodeString>& secrets) {
  for (const UnicodeString& s : secrets) {
    if (s.isEmpty()) continue;
    if (bytes.find(Utf8(s)) != std::string::npos) return true;
    std::string le;
    for (int32_t i = 0; i < s.length(); ++i) {
      le += static_cast<char>(s[i] & 0xFF);
      le += static_cast<char>(s[i] >> 8);
    }
    if (bytes.find(le) != std::string::npos) return true;
  }
  return false;
}

bool CPenwickDoc::ImportInternalFile(const PWFloatRect& rect, CPWPdfCreator& creator, C_ImpPdf** import,
                                     int32_t page, bool direct, bool paperIsImage, int32_t rotation,
                                     CPWPaperPages* paper) {
  const std::string path = Utf8(GetTempFileName());
  C_Pdf* pdf = creator.GetPdf();
  if (!pdf) return false;
  creator.SetupError(pl_PushState(pdf));
  creator.SetPageTransform(page, rotation);
  float width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (rotation == 90 || rotation == 270) std::swap(width, height);
  bool ok = false;
  if (direct) {
    ok = *import != nullptr || creator.InitImportImpl(path.c_str(), import);
    if (ok) ok = creator.DoImport(page, 0, 0, width, height, *import);
  } else if (paperIsImage) {
    ok = creator.ImportImage(path.c_str(), 0, 0, width, height);
  } else {
    // The page is drawn anew into a one-page PDF, which is placed like a
    // paper page; within one run each page is drawn once.
    ConvertedPaperPages::Page* cached =
        t_convertedPages && t_convertedPages->pdf == pdf ? &t_convertedPages->pages[page] : nullptr;
    if (cached && cached->import) {
      ok = creator.DoImport(1, 0, 0, width, height, cached->import);
    } else {
      auto converted = std::make_unique<QXCommonNS::QXTempFile>(nullptr, u"wbk", u".pdf");
      const std::string convertedPath = Utf8(converted->getFileName());
      std::string why;
      bool made = false;
      try {
        made = paper && paper->MakePdfPage(page, convertedPath, why);
      } catch (const std::exception& e) {
        why = e.what();
      }
      if (!made) {
        if (creator.m_strError.isEmpty()) {
          creator.m_strError = Wide("Page Convert Error (" + convertedPath + ")\n" + why);
        }
        ok = false;
      } else {
        C_ImpPdf* one = nullptr;
        ok = creator.InitImportImpl(convertedPath.c_str(), &one);
        if (ok) ok = creator.DoImport(1, 0, 0, width, height, one);
        if (ok && cached) {
          cached->file = std::move(converted);
          cached->import = one;
        } else if (one) {
          pl_ImpPdf_Finish(pdf, &one);
        }
      }
    }
  }
  creator.SetupError(pl_PopState(pdf));
  return ok;
}

bool CPenwickDoc::OutputPDF(const std::vector<CPWDataSourceIterator>& records, PWPdfOutputRequest request) {
  CPWPdfOutputUI& ui = OutputUI();
  const bool batch = request.m_bBatch != 0;
  PWOutputInfo defaultInfo;
  const PWOutputInfo& info = request.m_pOutputInfo ? *request.m_pOutputInfo : defaultInfo;
  int32_t first = 1, last = 1;
  GetOutputRange(info, first, last);

  // 1. Output state.
  m_hfTime = static_cast<int64_t>(std::time(nullptr));
  m_bOutputting = true;
  m_outputPageNo = first;
  OutputStateGuard state{*this};
  Recalc(*this);

  UnicodeString error;
  auto fail = [&](unsigned int id, const UnicodeString& detail) -> bool {
    state.active = false;
    m_bOutputting = false;
    m_outputPageNo = 0;
    m_outputPageCount = 0;
    if (batch) throw CUXError(static_cast<int32_t>(id), detail);
    ui.ShowMessage(Join(id, detail));
    return false;
  };

  // 2. The paper and its page bounds.
  std::string paperError;
  std::unique_ptr<CPWPaperPages> paper;
  if (GetPdfOutputHooks().openPaper) {
    paper = GetPdfOutputHooks().openPaper(*this, paperError);
  } else {
    paper = OpenPaperPages(Utf8(GetTempFileName()), Utf8(m_internalFilePassword), paperError);
  }
  if (!paper || paper->GetPageCount() <= 0) {
    UnicodeString detail(kNoPaperError);
    if (!paperError.empty()) detail += Wide("\n" + paperError);
    return fail(21902, detail);
  }
  const int32_t pageCount = paper->GetPageCount();
  CPWAllPageBounds bounds;
  for (int32_t p = 1; p <= pageCount; ++p) {
    PWFloatRect boxes[5];
    for (int32_t k = 0; k < 5; ++k) {
      float b[4] = {0, 0, 0, 0};
      if (paper->GetPageBox(p, k, b)) boxes[k] = PWFloatRect{b[0], b[1], b[2], b[3]};
    }
    bounds.AddPageBounds(CurrentRotation(*this, *paper, p), boxes[0], boxes[1], boxes[2], boxes[3], boxes[4]);
  }

  // 3. The settings of this run.
  CPWPdfSettings settings(m_pdfSettings);
  if (request.m_bEmbedProject) settings.m_general.m_bLinearize = 0;
  if (!PasswordsComplete(settings)) return fail(21908, UnicodeString(kMissingPasswordError));

  // 4. Validation pass.
  CPWPdfCreator creator(&bounds, &settings);
  const bool initialized = creator.Initialize();
  if (initialized && !creator.SetupDocument()) {
    error = creator.GetError();
    creator.Abort();
    return fail(21908, error);
  }

  // 5. How paper pages are placed.
  const bool paperIsPdf = m_internalFileType == 4;
  bool direct = true;
  bool paperIsImage = false;
  int reasons = 0;
  if (!paperIsPdf) {
    direct = false;
    paperIsImage = true;
  } else if (initialized) {
    const std::string paperPath = Utf8(GetTempFileName());
    if (!creator.CheckImportable(paperPath.c_str(), reasons)) direct = false;
  }

  // 6. The validation handle is discarded, and with it what it recorded: a
  // paper that cannot be imported is drawn instead.
  creator.Finish(nullptr);
  creator.m_nErrorCode = 0;
  creator.m_strError.remove();

  // 7. The warning before drawing the paper, then the real writer handle.
  bool result = false;
  if (initialized) {
    if (!direct && paperIsPdf && !info.m_bPaperFlag && !batch) {
      UnicodeString text = FormpenLoadString(23100);
      if (reasons & 2) text += FormpenLoadString(23101);
      if (reasons & 4) text += FormpenLoadString(23102);
      if (!ui.ConfirmWarning(text)) return false;
    }
    result = creator.Initialize() && creator.SetupDocument();
  } else {
    error = creator.GetError();
  }

  // 8. Edit information.
  if (result && request.m_bEmbedProject && creator.GetPdf()) {
    std::string comment;
    UnicodeString why;
    bool made = false;
    try {
      made = MakeEditInfo(*this, settings, comment, why);
    } catch (const std::exception& e) {
      why = Wide(e.what());
    }
    if (!made) {
      creator.m_strError = why;
      result = false;
    } else {
      QXCommonNS::QXMemStream stream(nullptr, 8192);
      stream.write(comment.data(), static_cast<std::streamsize>(comment.size()));
      if (!creator.SetHeaderComment(stream)) result = false;
    }
  }

  // 9. The temporary output: the caller's own temporary where it gave one.
  const bool inPlace = request.m_bTemporaryTarget != 0;
  const unsigned long failuresAtStart = fpbase::LastWriteFailure().count;
  const unsigned long randomRefusalsAtStart = fpbase::SecureRandom::LastFailure().count;
  QXCommonNS::QXTempFile temp;
  C_ImpPdf* import = nullptr;
  bool cancelled = false;
  bool modal = false, progress = false;
  ConvertedPaperPages converted;
  ConvertedPagesScope convertedScope(converted);
  // The paper page of each output page, for the bookmarks' targets.
  std::vector<int32_t> outputPages;
  int32_t currentRecord = 0;  // the record of the page being written
  try {
    if (result && !inPlace) temp.setFileName(nullptr, u"wbk", u".pdf");
    if (result) result = creator.OpenPdf(inPlace ? request.m_pszPath : UnicodeString(temp.getFileName()));
    converted.pdf = creator.GetPdf();

    // 10. Progress.
    if (result) {
      ui.BeginModalState();
      modal = true;
      if (!batch) {
        ui.CreateProgress(FormpenLoadString(23107), first, last);
        progress = true;
      }
      // The first record is the current row, the others follow it.
      TerminalProgress terminal(batch && records.size() + 1 > 10000 && isatty(STDERR_FILENO), last);

      // The last record the range reaches: once the second record is written, what it took
      // tells whether the rest fits in the objects a PDF may hold, before they are written.
      const int32_t recordCount = static_cast<int32_t>(records.size());
      int32_t lastRecord = MapOutputCounter(last, pageCount, request.m_nMergePage, recordCount, m_bAllPagesRepeat).record;
      if (!m_bAllPagesRepeat && request.m_nMergePage != 0 && last > request.m_nMergePage + recordCount)
        lastRecord = recordCount + 1;
      lastRecord = std::min(lastRecord, recordCount + 1);
      int64_t objectsBeforeSecond = -1;
      bool measured = false;
      currentRecord = 0;

      // 11. Pages.
      for (int32_t counter = first; counter <= last; ++counter) {
        if (!m_outputPageList.empty() &&
            std::find(m_outputPageList.begin(), m_outputPageList.end(), counter) == m_outputPageList.end())
          continue;
        m_outputPageNo = counter;
        if (!batch) {
          UnicodeString text = FormpenLoadString(23108);
          FillNumber(text, counter);
          FillNumber(text, last);
          ui.SetProgressText(text);
          if (ui.PumpAndCheckCancel()) {
            cancelled = true;
            break;
          }
        }
        const PWOutputSlot slot = MapOutputCounter(counter, pageCount, request.m_nMergePage,
                                                   static_cast<int32_t>(records.size()), m_bAllPagesRepeat);
        // Counters beyond the paper or the records add no page.
        if (slot.page < 1 || slot.page > pageCount) continue;
        if (slot.record >= 2 && static_cast<size_t>(slot.record - 2) >= records.size()) continue;
        currentRecord = slot.record;
        if (slot.record == 2 && objectsBeforeSecond < 0) objectsBeforeSecond = pl_GetObjectCount(creator.GetPdf());
        if (slot.record >= 3 && objectsBeforeSecond >= 0 && !measured) {
          measured = true;
          const int64_t now = pl_GetObjectCount(creator.GetPdf());
          const int64_t each = now - objectsBeforeSecond;
          const int64_t room = int64_t{pl_GetMaxObjectCount()} - now - kClosingObjects;
          if (each > 0 && int64_t{lastRecord - 2} * each > room) {
            error = ObjectLimitError(2 + std::max<int64_t>(room, 0) / each);
            result = false;
            break;
          }
        }
        if (m_bAllPagesRepeat || (request.m_nMergePage != 0 && slot.record >= 2)) {
          if (slot.record <= 1) {
            ApplyDataSourceRow(*this, false);
          } else {
            CPWDataSourceIterator it = records[static_cast<size_t>(slot.record - 2)];
            int32_t mergePage = request.m_nMergePage;
            ApplyMergeRecord(*this, mergePage, it, true, false);
          }
        }
        const int32_t page = slot.page;
        result = creator.AddPage(page);
        if (result) outputPages.push_back(page);
        const int32_t rotation = ExtraRotation(*this, *paper, page);
        if (result && !info.m_bPaperFlag)
          result = ImportInternalFile(bounds.GetPageBounds(page), creator, &import, page, direct, paperIsImage,
                                      rotation, paper.get());
        if (result) {
          if (GetPdfOutputHooks().needsRecalc && GetPdfOutputHooks().needsRecalc(*this)) {
            PostRecalc(*this);
            Recalc(*this);
          }
          creator.SetupError(pl_PushState(creator.GetPdf()));
          creator.SetPageTransform(page, 0);
          BuildHeaderFooterObjects(*this);
          result = OutputObjectsToPdf(creator, page, request.m_nObjectOption);
          DeleteHeaderFooterObjects(*this);
          creator.SetupError(pl_PopState(creator.GetPdf()));
          if (creator.HasError()) result = false;
        }
        if (!batch) ui.SetProgressPos(counter + 1);
        terminal.Show(counter);
        if (!result) break;
      }
    }
  } catch (const CUXError&) {
    throw;
  } catch (const std::exception& e) {
    if (creator.m_strError.isEmpty()) creator.m_strError = Wide(e.what());
    result = false;
  }
  // The objects ran out all the same (records that take more than the second did).
  if (!result && error.isEmpty() && creator.GetErrorCode() == 3362)
    error = ObjectLimitError(currentRecord - 1);
  // A range that meets no page of the paper would leave a file without pages.
  if (result && !cancelled && outputPages.empty()) {
    error = kNoPagesError;
    result = false;
  }

  // 12. Closing: the writer is closed in order whatever happened.
  if (progress) ui.DestroyProgress();
  if (C_Pdf* pdf = creator.GetPdf()) {
    if (result) {
      if (!paper->OutputBookmarks(pdf, outputPages)) {
        if (creator.m_strError.isEmpty()) creator.m_strError = u"The paper's bookmarks cannot be written.\n";
        result = false;
      }
      // A file that could not be completed is no output.
      if (!creator.ClosePdf()) result = false;
    }
  }
  m_bOutputting = false;
  if (request.m_nMergePage != 0) ApplyDataSourceRow(*this, true);

  // The converted pages' import handles go before the writer does.
  converted.Release();

  // 13. Finish or abandon.
  if (result) {
    result = creator.Finish(&import);
  } else if (C_Pdf* pdf = creator.GetPdf()) {
    pl_ImpPdf_Finish(pdf, &import);
    creator.Abort();
  }

  // 14. The file goes in place whole or not at all.
  if (modal) ui.EndModalState();
  if (error.isEmpty()) error = creator.GetError();
  if (result && !cancelled && !inPlace) {
    const unsigned long failuresBefore = fpbase::LastWriteFailure().count;
    if (!CopyFileContents(temp.getFileName(), request.m_pszPath)) {
      error = kWriteTargetError;
      // The file and why: a full disk, a link the output may not follow.
      const fpbase::WriteFailure w = fpbase::LastWriteFailure();
      if (w.count != failuresBefore && (w.error || !w.refusedLink.empty()))
        error += u"\n" + request.m_pszPath + u" (" + FormpenWriteFailureReason(w.error, w.refusedLink) + u")";
      result = false;
    }
  } else if (!result && !cancelled) {
    // A write on the way that failed (the temporary output on a full disk): the file and why.
    const fpbase::WriteFailure w = fpbase::LastWriteFailure();
    if (w.count != failuresAtStart && w.error)
      error += u"\n" + Wide(w.path) + u" (" + FormpenWriteFailureReason(w.error, w.refusedLink) + u")";
  }

  // 15. Output state.
  state.active = false;
  m_outputPageNo = 0;
  m_outputPageCount = 0;
  if (!batch) {
    PostRecalc(*this);
    Recalc(*this);
  }

  // 16. Log or report.
  if (result && !cancelled) {
    if (GetPdfOutputHooks().appendOutputLog) GetPdfOutputHooks().appendOutputLog(request.m_pszPath);
  } else if (!result) {
    // Without libcrypto no PDF can be had, and the writer's own text ("Memory Not Enough
    // Error") misleads: the library and why it cannot be loaded.
    const std::string crypto = fpbase::cryptoLibrary().failure();
    if (!crypto.empty())
      error = FormpenLoadString(21924) + Wide(std::string(fpbase::cryptoLibrary().file()) + " (" + crypto + ")");
    // Keys, vectors and the file identifier need the kernel's random bytes: why it gave none.
    else if (const fpbase::SecureRandom::Failure r = fpbase::SecureRandom::LastFailure(); r.count != randomRefusalsAtStart)
      error = FormpenLoadString(21926) + Wide(std::string("getrandom (") + std::strerror(r.error) + ")");
    if (batch) throw CUXError(21902, error);
    ui.ShowMessage(Join(21902, error));
  }
  return result && !cancelled;
}
