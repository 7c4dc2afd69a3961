/*
 * Drives the PDF writer library through its pl_ calls to produce one document. A run goes through
 * Initialize, SetupDocument, OpenPdf, AddPage for each page with the drawing and importing calls
 * after it, ClosePdf and Finish. The methods share the writer handle m_pPdf, which is null outside
 * a run and is tested before use. Writer results pass through SetupError, which turns them into
 * true or false and records the first failure. When linearizing is on, the writer fills a
 * temporary file and Finish hands it to an installed hook, which produces the final file.
 */
#include "pdfwriter/pw_pdf_creator.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/utf8_text.h"
#include "fpbase/atomic_file.h"
#include "corelib/qxvalue.h"
#include "pdfwriter/page_bounds.h"
#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_image.h"
#include "pdfwriter/pdf_settings.h"
#include "pdfwriter/seal_mask.h"
#include "foundation/resource_strings.h"
#include "viewkit/image_document.h"

using fpcore::Utf8;

namespace {

using icu::UnicodeString;

// The hook is built on first use and shared by all creators. It stays empty until SetLinearizeHook
// is called, and Linearize tests for that.
CPWPdfCreator::LinearizeHook& linearizeHook() {
  static CPWPdfCreator::LinearizeHook hook;
  return hook;
}

// format must hold exactly one conversion, a %s. The buffer is then large enough: "a %s" with
// "xyz" reserves 4 + 3 + 1 = 8 bytes and needs 6, terminator included. A formatting error gives an
// empty string.
UnicodeString Format(const char* format, const std::string& value) {
  std::string out(std::strlen(format) + value.size() + 1, '\0');
  const int n = std::snprintf(out.data(), out.size(), format, value.c_str());
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return UnicodeString::fromUTF8(out);
}

// With y running down, bottom is the larger value. An empty or inverted rectangle counts as not
// set, which SetPageBoxes and SetPageTransform rely on.
bool Positive(const PWFloatRect& r) { return r.right - r.left > 0 && r.bottom - r.top > 0; }

// A password as the writer takes it: at most 32 bytes.
void CopyPassword(char (&field)[33], const UnicodeString& text) {
  const std::string bytes = Utf8(text);
  // The limit counts UTF-8 bytes, not characters: 20 characters of two bytes each make 40 bytes,
  // of which the first 32, or 16 characters, are kept. The 33rd byte of the field is for the
  // terminator.
  const size_t n = bytes.size() < 32 ? bytes.size() : 32;
  std::memcpy(field, bytes.data(), n);
  field[n] = 0;
}

// Puts the plain file at the final path as any output is replaced there (the same links refused,
// synced in place), then removes it.
bool MoveFile(const UnicodeString& from, const UnicodeString& to) {
  std::ifstream in(Utf8(from), std::ios::binary);
  if (!in) return false;
  fpbase::AtomicFile out(Utf8(to));
  if (!out.open()) return false;
  char buffer[1 << 16];
  while (in) {
    in.read(buffer, sizeof buffer);
    // The last read usually fills just part of the buffer and puts the stream into a failed state,
    // so gcount() decides what to write. A file of 70000 bytes is written as 65536 and then 4464.
    if (in.gcount() > 0 && !out.write(buffer, static_cast<size_t>(in.gcount()))) return false;
  }
  // Reaching the end also sets the stream's fail bit, so bad() is asked instead: it is what tells
  // a read error from a normal end.
  if (in.bad() || !out.commit()) return false;
  std::error_code ec;
  // The source is removed only after the commit, so a failure before that leaves it in place. A
  // failed removal is ignored, as the output has already arrived.
  std::filesystem::remove(std::filesystem::path(Utf8(from)), ec);
  return true;
}

}  // namespace

// Either pointer may be null: methods that need settings or bounds test for them first, and
// WriteBlankPdf needs neither.
CPWPdfCreator::CPWPdfCreator(CPWAllPageBounds* bounds, CPWPdfSettings* settings)
    : m_pSettings(settings), m_pBounds(bounds) {}

// A run still open is finished here, linearizing included, and its result is lost. Call Finish
// first to learn of a failure, or Abort to drop the run; after either, the handle is null and this
// does nothing.
CPWPdfCreator::~CPWPdfCreator() { Finish(nullptr); }

void CPWPdfCreator::SetLinearizeHook(LinearizeHook hook) { linearizeHook() = std::move(hook); }

UnicodeString CPWPdfCreator::GetTempFileName() const { return m_tempFile.getFileName(); }

// --- Errors ---

bool CPWPdfCreator::SetupError(PL_ERROR code, const UnicodeString& detail) {
  if (code == 0) return true;
  // While m_bQuiet is set, a refusal is returned to the caller but not recorded, so a mere probe
  // does not mark the run as failed.
  if (m_bQuiet) return false;
  // Later failures, for instance while closing, do not replace the first one, which is nearest to
  // the cause.
  if (m_nErrorCode == 0) {
    UnicodeString message;
    // The writer's message needs a live handle. Finish has already cleared it when it reports, so
    // a failure there gets the general text, such as "PDF writer error (code=12)".
    if (m_pPdf) message = UnicodeString(pl_GetErrorMessage(m_pPdf));
    // A failure is never lost for want of a message.
    if (message.isEmpty()) message = Format("PDF writer error (code=%s)", std::to_string(code));
    m_nErrorCode = code;
    m_strError = message + detail;
  }
  return false;
}

// --- Life cycle ---

bool CPWPdfCreator::Initialize() {
  // A handle left from an earlier run is dropped first, so the object can be used again;
  // m_bPagesCreated must go back with it, or AddPage would try to close a page that does not
  // exist.
  if (m_pPdf) pl_Abort(&m_pPdf);
  m_bPagesCreated = false;
  if (!SetupError(pl_Initial(&m_pPdf, 5))) {
    m_pPdf = nullptr;
    return false;
  }
  // If the fonts fail, the handle stays open; Finish, Abort or the next Initialize releases it.
  return SetupError(pl_InitFonts(m_pPdf));
}

bool CPWPdfCreator::SetupDocument() {
  if (!m_pPdf || !m_pSettings) return false;
  // The first failing step skips the ones after it, so after false the writer may hold just part
  // of the settings.
  bool ok = SetupGeneral();
  if (ok) ok = SetupSecurity();
  if (ok) ok = SetupOpen();
  if (ok) ok = SetupInfo();
  pl_SetAnnotsEnableOpt(m_pPdf, -1);
  return ok;
}

bool CPWPdfCreator::SetHeaderComment(std::istream& in) {
  if (!m_pPdf) return false;
  return SetupError(pl_SetHeaderComment(m_pPdf, in));
}

bool CPWPdfCreator::OpenPdf(const UnicodeString& path) {
  if (!m_pPdf || !m_pBounds) return false;
  UnicodeString target = path;
  // A non-empty m_strFinalPath is what later makes Finish call Linearize. Until then the requested
  // path is not touched, as the writer works on the temporary file.
  if (m_pSettings && m_pSettings->m_general.m_bLinearize) {
    m_strFinalPath = path;
    target = m_tempFile.setFileName(nullptr, u"wbk", u".pdf");
  }
  // Page records are numbered from 1. The document is opened with the size of page 1, and
  // SetOpenAction measures against that same size.
  float width = 0, height = 0;
  CPWAllPageBounds::GetPageSize(m_pBounds->GetPageRecord(1), width, height);
  // The writer's top-left coordinates: y down from the top of the page, the
  // text space upright, as the text engine's PDF drawing expects.
  if (!SetupError(pl_OpenPdf(m_pPdf, target, PL_COORD_TOPLEFT, width, height))) return false;
  if (m_pSettings) {
    const CPDFSettingDataOpen& open = m_pSettings->m_open;
    const int page = open.m_n1stPNo;
    // For a paper of 3 pages, 0 and 4 are refused. The document is already open by now, so the
    // caller still has to finish or abort the run after this false.
    if (page < 1 || page > static_cast<int>(m_pBounds->GetCount())) {
      // A settings file may name a page the paper does not have.
      m_strError = Format("The first page to show (%s) is not a page of the document.\n", std::to_string(page));
      if (m_nErrorCode == 0) m_nErrorCode = -1;
      return false;
    }
    SetOpenAction(page, FindCode(g_magnificationTable, open.m_strMag));
  }
  return true;
}

bool CPWPdfCreator::AddPage(int page) {
  if (!m_pPdf) return false;
  // The first call starts the page sequence and later calls close the page before, so one page is
  // open at a time. The last one stays open for ClosePdf to close.
  if (!m_bPagesCreated) {
    if (!SetupError(pl_CreatePages(m_pPdf))) return false;
    m_bPagesCreated = true;
  } else if (!SetupError(pl_ClosePage(m_pPdf, false, false))) {
    return false;
  }
  if (!SetupError(pl_CreatePage(m_pPdf))) return false;
  SetPageBoxes(page);
  return true;
}

bool CPWPdfCreator::ClosePdf() {
  if (!m_pPdf) return false;
  // A failed step does not stop the next, so the file is closed as far as possible. The result is
  // that of pl_ClosePdf; failures of the two steps before it show in the recorded error.
  SetupError(pl_ClosePage(m_pPdf, false, false));
  SetupError(pl_ClosePages(m_pPdf));
  return SetupError(pl_ClosePdf(m_pPdf));
}

bool CPWPdfCreator::WriteBlankPdf(const UnicodeString& path, int count, float width, float height) {
  if (!m_pPdf) return false;
  if (!SetupError(pl_OpenPdf(m_pPdf, path, PL_COORD_PDF, width, height))) return false;
  if (!SetupError(pl_CreatePages(m_pPdf))) return false;
  // Each page is closed within its own turn, so m_bPagesCreated plays no part and this must not be
  // mixed with AddPage in one document. A count of 0 goes straight on to closing.
  for (int i = 0; i < count; ++i) {
    if (!SetupError(pl_CreatePage(m_pPdf))) return false;
    if (!SetupError(pl_ClosePage(m_pPdf, false, false))) return false;
  }
  if (!SetupError(pl_ClosePages(m_pPdf))) return false;
  return SetupError(pl_ClosePdf(m_pPdf));
}

bool CPWPdfCreator::Finish(C_ImpPdf** import) {
  if (!m_pPdf) return false;
  // The import is released while the writer handle it belongs to still exists, and so are the
  // fonts.
  if (import && *import) pl_ImpPdf_Finish(m_pPdf, import);
  pl_FinishFonts(m_pPdf);
  const PL_ERROR result = pl_Finish(&m_pPdf);
  // Cleared whatever the result, so a second call, the destructor's included, returns false
  // without touching the writer.
  m_pPdf = nullptr;
  if (!SetupError(result)) return false;
  // Linearizing reads the completed temporary file, so it can come only after pl_Finish has
  // succeeded.
  if (!m_strFinalPath.isEmpty()) return Linearize();
  return true;
}

void CPWPdfCreator::Abort() {
  // Nothing is linearized on this road, and the destructor then finds no run to finish.
  if (m_pPdf) pl_Abort(&m_pPdf);
  m_pPdf = nullptr;
}

bool CPWPdfCreator::Linearize() {
  UnicodeString password;
  if (m_pSettings) {
    const CPDFSettingDataSecurity& s = m_pSettings->m_security;
    // The password is for opening the file just written; the owner's goes before the user's. With
    // neither flag set it stays empty, in step with SetupSecurity, which then asks for no
    // encryption.
    if (s.m_bSetOwnerPassword)
      password = s.m_strOwnerPassword;
    else if (s.m_bSetUserPassword)
      password = s.m_strUserPassword;
  }
  const UnicodeString source = m_tempFile.getFileName();
  UnicodeString error;
  bool ok = false;
  if (linearizeHook())
    ok = linearizeHook()(source, m_strFinalPath, password, error);
  else
    error = u"The linearizer is not available.";
  if (ok) return true;
  const UnicodeString format = FormpenLoadString(22345);
  m_strError = Format(Utf8(format).c_str(), Utf8(error));
  // -1 marks a failure that did not come from the writer; a code recorded earlier is kept.
  if (m_nErrorCode == 0) m_nErrorCode = -1;
  // The plain file still reaches the final path.
  MoveFile(source, m_strFinalPath);
  // False even when the plain file was moved: an output exists then, but it is not linearized.
  return false;
}

// --- Settings ---

int CPWPdfCreator::GetPdfVersionIndex(const UnicodeString& text) {
  // The index equals the minor version, so "1.3" gives 3, and other methods compare it directly
  // with such numbers.
  static const char16_t* const kVersions[] = {u"1.0", u"1.1", u"1.2", u"1.3", u"1.4", u"1.5", u"1.6", u"1.7"};
  for (int i = 0; i < 8; ++i)
    if (text.caseCompare(UnicodeString(kVersions[i]), U_FOLD_CASE_DEFAULT) == 0) return i;
  // Unknown or empty text counts as 1.6, the same index that is used elsewhere when there are no
  // settings.
  return 6;
}

bool CPWPdfCreator::SetupGeneral() {
  if (!m_pPdf || !m_pSettings) return false;
  const CPDFSettingDataGeneral& g = m_pSettings->m_general;
  if (!SetupError(pl_SetPdfVersion(m_pPdf, GetPdfVersionIndex(g.m_strPdfVersion)))) return false;
  SetCompressOption();
  pl_SetObjOpt(m_pPdf, g.m_bOlComp != 0);
  // Without the flag no embedding option is put at all, and the writer's own default stands.
  if (g.m_bEmbedFont) return SetEmbedFontOption();
  return true;
}

void CPWPdfCreator::SetCompressOption() {
  if (!m_pPdf || !m_pSettings) return;
  // Fields not set below are zero. The picture values are fixed; compressText alone follows the
  // settings.
  PL_CompressOption2TD option{};
  option.colorMode = 0;
  option.colorQuality = 80;
  option.grayMode = 0;
  option.grayQuality = 80;
  option.monoMode = 0;
  option.compressText = m_pSettings->m_general.m_bTlComp ? 1 : 0;
  pl_PutCompressOpt2(m_pPdf, option);
}

bool CPWPdfCreator::SetEmbedFontOption() {
  if (!m_pPdf) return false;
  PL_EmbedOptionTD option;
  std::memset(&option, 0, sizeof option);
  option.embedMode = 1;
  option.fontCount = 0;
  option.fontNames = nullptr;
  option.selectOption = 1;
  option.symbolicAsTrueType = 1;
  option.embedStandardFonts = 1;
  return SetupError(pl_PutEmbOpt(m_pPdf, &option));
}

bool CPWPdfCreator::SetupSecurity() {
  if (!m_pPdf || !m_pSettings) return false;
  const CPDFSettingDataSecurity& s = m_pSettings->m_security;
  // With neither flag set, no encryption option is put and the file stays open to everyone. A
  // password whose own flag is off is replaced by an empty one below, even if the settings still
  // hold its text.
  if (!s.m_bSetUserPassword && !s.m_bSetOwnerPassword) return true;
  const UnicodeString user = s.m_bSetUserPassword ? s.m_strUserPassword : UnicodeString();
  const UnicodeString owner = s.m_bSetOwnerPassword ? s.m_strOwnerPassword : UnicodeString();
  return SetEncryption(user, owner);
}

bool CPWPdfCreator::SetEncryption(const UnicodeString& user, const UnicodeString& owner) {
  if (!m_pPdf || !m_pSettings) return false;
  const CPDFSettingDataSecurity& s = m_pSettings->m_security;
  PL_EncryptOptionTD option;
  std::memset(&option, 0, sizeof option);
  CopyPassword(option.userPassword, user);
  CopyPassword(option.masterPassword, owner);
  const int version = GetPdfVersionIndex(m_pSettings->m_general.m_strPdfVersion);
  // From PDF 1.6 on, AES with 128-bit keys (crypt filters, revision 4), as
  // the security page tells the user; before it, RC4.
  const bool aes = version >= 6;
  // The 40-bit case below overrides this value; it applies with an owner password from version 1.4
  // on or below 1.3, and whenever there is no owner password.
  const int32_t algorithm = aes ? 4 : 3;
  option.useAES = aes;
  option.encryptMetadata = true;
  uint32_t permissions;
  // Permissions can be limited only under an owner password. Without one the permission settings
  // are passed over and the permission bits are all granted, with just the two reserved low bits
  // zero.
  if (option.masterPassword[0] == 0) {
    permissions = 0xFFFFFFFCu;
    option.keyLength = 128;
    option.algorithm = algorithm;
  } else if (version == 3) {
    // This is the PDF 1.3 case, which uses the "13" flags. The base value has the four permission
    // bits clear: with printing (0x04) and copying (0x10) allowed, 0xFFFFFFC0 becomes 0xFFFFFFD4.
    option.algorithm = 2;
    option.keyLength = 40;
    permissions = 0xFFFFFFC0u;
    if (s.m_bPrintPM13) permissions |= 0x04;
    if (s.m_bEditPM13) permissions |= 0x08;
    if (s.m_bCopyPM13) permissions |= 0x10;
    if (s.m_bComPM13) permissions |= 0x20;
  } else {
    option.algorithm = algorithm;
    option.keyLength = 128;
    // The base value clears the low six bits and 0x100 to 0x800, and the settings add back what
    // they allow. Copying with edit code 3 and print code 2 adds 0x10, 0x128 and 0x804, which
    // gives 0xFFFFF9FC.
    permissions = 0xFFFFF0C0u;
    if (s.m_bCopyPM) permissions |= 0x10;
    if (s.m_bAccessPM) permissions |= 0x200;
    // Code 5 joins codes 3 and 4: 0x128 | 0x400 = 0x528. A text that yields another code adds no
    // editing right, so an unknown setting restricts rather than allows.
    switch (FindCode(g_editPermTable, s.m_strEditPM)) {
      case 1: permissions |= 0x100; break;
      case 2: permissions |= 0x20; break;
      case 3: permissions |= 0x128; break;
      case 4: permissions |= 0x400; break;
      case 5: permissions |= 0x528; break;
      default: break;
    }
    switch (FindCode(g_printPermTable, s.m_strPrintPM)) {
      case 1: permissions |= 0x04; break;
      case 2: permissions |= 0x804; break;
      default: break;
    }
  }
  option.permissions = static_cast<int32_t>(permissions);
  const bool ok = SetupError(pl_PutEncryptOpt(m_pPdf, &option));
  // No copy of a password outlives the call.
  std::memset(option.userPassword, 0, sizeof option.userPassword);
  std::memset(option.masterPassword, 0, sizeof option.masterPassword);
  return ok;
}

bool CPWPdfCreator::SetupOpen() {
  if (!m_pPdf || !m_pSettings) return false;
  SetPageLayout();
  SetPageMode();
  return SetViewPreferences();
}

void CPWPdfCreator::SetPageLayout() {
  if (!m_pPdf || !m_pSettings) return;
  // A stored number outside 1 to 4, 0 included, ends as PL_LAYOUT_NONE.
  PL_PageLayoutE layout = PL_LAYOUT_NONE;
  switch (m_pSettings->m_open.m_nPageLayout) {
    case 1: layout = PL_LAYOUT_SINGLEPAGE; break;
    case 2: layout = PL_LAYOUT_ONECOLUMN; break;
    case 3: layout = PL_LAYOUT_TWOCOLUMNLEFT; break;
    case 4: layout = PL_LAYOUT_TWOPAGELEFT; break;
    default: break;
  }
  pl_PutPageLayoutOpt(m_pPdf, layout);
}

void CPWPdfCreator::SetPageMode() {
  if (!m_pPdf || !m_pSettings) return;
  const CPDFSettingDataOpen& o = m_pSettings->m_open;
  PL_PageModeE mode = PL_PAGEMODE_AUTO;
  switch (FindCode(g_pageModeTable, o.m_strPMode)) {
    case 1: mode = PL_PAGEMODE_NONE; break;
    case 2: mode = PL_PAGEMODE_OUTLINES; break;
    case 3: mode = PL_PAGEMODE_THUMBS; break;
    default: break;
  }
  // Must follow the switch, since full screen takes the place of the chosen mode. The choice is
  // not lost: SetViewPreferences passes it on as the mode for leaving full screen.
  if (o.m_bFullScr) mode = PL_PAGEMODE_FULLSCREEN;
  pl_PutPageModeOpt(m_pPdf, mode);
}

bool CPWPdfCreator::SetViewPreferences() {
  if (!m_pPdf || !m_pSettings) return false;
  const CPDFSettingDataOpen& o = m_pSettings->m_open;
  PL_ViewPrefTD prefs{};
  // The flags are independent bits: showing the title and hiding the toolbar give 0x20 | 0x01 =
  // 0x21.
  if (o.m_bDispTitle) prefs.flags |= 0x20;
  if (o.m_bHideTBar) prefs.flags |= 0x01;
  if (o.m_bHideMBar) prefs.flags |= 0x02;
  if (o.m_bHideWCtl) prefs.flags |= 0x04;
  if (o.m_bFitWnd) prefs.flags |= 0x08;
  if (o.m_bCenterWnd) prefs.flags |= 0x10;
  const int mode = FindCode(g_pageModeTable, o.m_strPMode);
  // The table's codes are renumbered for this field: 2 (outlines) becomes 1, 3 (thumbnails)
  // becomes 2, and anything else 0.
  prefs.nonFullScreenPageMode = mode == 2 ? 1 : mode == 3 ? 2 : 0;
  prefs.direction = FindCode(g_bindingTable, o.m_strDir) == 1 ? 1 : 0;
  return SetupError(pl_PutViewPreferences(m_pPdf, &prefs));
}

bool CPWPdfCreator::SetupInfo() { return SetDocInfo(); }

bool CPWPdfCreator::SetDocInfo() {
  if (!m_pPdf || !m_pSettings) return false;
  const CPDFSettingDataInfo& i = m_pSettings->m_info;
  // Copies, because getTerminatedBuffer() may change the string and the settings are const here.
  // The pointers it gives belong to these strings, which therefore have to live until
  // pl_SetDocInfo has returned. The subtitle is written as the subject.
  UnicodeString author = i.m_strAuthor, title = i.m_strTitle, subject = i.m_strSubTitle,
                keywords = i.m_strKeyWord;
  PL_InfoTD info{};
  info.Author = author.getTerminatedBuffer();
  info.Creator = u"Dravik Quillmark6";
  info.Title = title.getTerminatedBuffer();
  info.Subject = subject.getTerminatedBuffer();
  info.Keywords = keywords.getTerminatedBuffer();
  return SetupError(pl_SetDocInfo(m_pPdf, &info));
}

void CPWPdfCreator::SetOpenAction(int page, int magnification) {
  if (!m_pPdf || !m_pBounds) return;
  float width = 0, height = 0, first = 0;
  CPWAllPageBounds::GetPageSize(m_pBounds->GetPageRecord(page), width, height);
  // width is overwritten and never used; just the two heights count. With a first page 842 high
  // and a target page 595 high, the top edge lies at 842 - 595 = 247; for pages of equal height it
  // is 0.
  CPWAllPageBounds::GetPageSize(m_pBounds->GetPageRecord(1), width, first);
  // The writer measures a destination's top down from the top of the size it
  // was opened with; this is the page's top edge.
  height = first - height;
  PL_DestTD dest{};
  // dest starts zeroed, so each case fills in just what its fit type uses. A magnification outside
  // 0 to 3 ends with fit type 0 and no values.
  switch (magnification) {
    case 0:
      dest.fitType = 1;
      dest.value1 = 0;
      dest.value2 = height;
      dest.value3 = 0;  // written as a null zoom
      break;
    case 1: dest.fitType = 2; break;
    case 2:
      dest.fitType = 3;
      dest.value1 = height;
      break;
    case 3:
      dest.fitType = 4;
      dest.value1 = 0;
      break;
    default: dest.fitType = 0; break;
  }
  dest.page = page;
  pl_PutOpenAction(m_pPdf, &dest);
}

// --- Drawing ---

bool CPWPdfCreator::SetStrokeColor(int red, int green, int blue) {
  if (!m_pPdf) return false;
  // RG sets the stroking colour and rg, in SetFillColor, the filling one. Components from 0 to 255
  // become 0 to 1, so 51 gives 0.2.
  return SetupError(pl_SetColor(m_pPdf, PL_OP_RG, red / 255.0f, green / 255.0f, blue / 255.0f, 0));
}

bool CPWPdfCreator::SetFillColor(int red, int green, int blue) {
  if (!m_pPdf) return false;
  return SetupError(pl_SetColor(m_pPdf, PL_OP_rg, red / 255.0f, green / 255.0f, blue / 255.0f, 0));
}

bool CPWPdfCreator::Paint(bool fill, bool close, bool stroke) {
  if (!m_pPdf) return true;
  // close matters only together with stroke, since the PDF fill operator closes open subpaths by
  // itself. With neither fill nor stroke, n ends the path without painting it.
  PL_OperatorE op;
  if (stroke && fill)
    op = close ? PL_OP_b : PL_OP_B;
  else if (stroke)
    op = close ? PL_OP_s : PL_OP_S;
  else if (fill)
    op = PL_OP_f;
  else
    op = PL_OP_n;
  return SetupError(pl_Paint(m_pPdf, op, 0));
}

bool CPWPdfCreator::SetLineType(int cap, int kind, float w) {
  if (!m_pPdf) return false;
  // Round and square caps reach half a line width beyond both ends of a dash, so dashes are set
  // one w shorter and gaps one w longer. For kind 2 and w = 2, 6 on and 4 off looks like the 8 on
  // and 2 off of butt caps.
  const bool roundOrSquare = cap == PL_CAP_ROUND || cap == PL_CAP_SQUARE;
  float lengths[2] = {0, 0};
  // A kind other than 1 and 2 keeps count 0, a solid line. The pattern points into lengths, so the
  // array must live until the call below. For kind 2 the phase is half a dash, so the line starts
  // in the middle of one.
  PL_LinePatternTD pattern{0, lengths, 0};
  if (kind == 1) {
    pattern.count = 2;
    if (roundOrSquare) {
      lengths[0] = 0;
      lengths[1] = 2 * w;
    } else {
      lengths[0] = w;
      lengths[1] = w;
    }
  } else if (kind == 2) {
    pattern.count = 2;
    if (roundOrSquare) {
      lengths[0] = 3 * w;
      lengths[1] = 2 * w;
      pattern.phase = 1.5f * w;
    } else {
      lengths[0] = 4 * w;
      lengths[1] = w;
      pattern.phase = 2 * w;
    }
  }
  return SetupError(pl_SetLineType(m_pPdf, &pattern));
}

bool CPWPdfCreator::SetFillOpacity(float opacity) {
  if (!m_pPdf) return false;
  PL_GraStateTD state;
  std::memset(&state, 0, sizeof state);
  state.mask = 4;
  state.fillAlpha = opacity;
  return SetupError(pl_SetGraphState(m_pPdf, state));
}

bool CPWPdfCreator::PutImage(const char* path, float x, float y, float width, float height) {
  if (!m_pPdf || !path) return false;
  // A picture the writer refuses is not a failure: it takes the conversion road.
  m_bQuiet = true;
  const bool accepted = SetupError(pl_CheckImage(m_pPdf, path, 0));
  // Must be reset right after the probe; otherwise real failures further on would go unrecorded.
  m_bQuiet = false;
  if (!accepted) return ImportImage(path, x, y, width, height);
  C_Image* image = nullptr;
  if (!SetupError(pl_InitImage(m_pPdf, &image, false))) return false;
  bool ok = false;
  {
    // The image reads from this stream, so it stays open until pl_FinishImage below has released
    // the image, whether or not placing it succeeded.
    std::ifstream in(path, std::ios::binary);
    if (SetupError(pl_OpenImage_Stream(m_pPdf, in, image, nullptr)))
      ok = SetupError(pl_PutImage(m_pPdf, image, x, y + height, width, height)) &&
           SetupError(pl_CloseImage(m_pPdf, image));
    pl_FinishImage(m_pPdf, &image);
  }
  return ok;
}

bool CPWPdfCreator::PutImageMask(const char* path, float x, float y, float width, float height) {
  if (!m_pPdf || !path) return false;
  m_bQuiet = true;
  const bool mask = SetupError(pl_CheckImageMask(m_pPdf, path, 0));
  m_bQuiet = false;
  // A file that is not a mask gives false with no error recorded, and there is no conversion road
  // as in PutImage.
  if (!mask) return false;
  // The pushed state keeps the ink's colour and opacity from reaching later drawing. From here on
  // failures are carried in ok instead of returning, so that pl_PopState is reached each time.
  if (!SetupError(pl_PushState(m_pPdf))) return false;
  // The ink's colour and opacity come from the mask's palette.
  QXColor ink(0, 0, 0);
  // Opaque black stands if the file cannot be opened here.
  double opacity = 1.0;
  {
    std::ifstream in(path, std::ios::binary);
    if (in) opacity = GetPngMaskColor(in, ink);
  }
  bool ok = SetupError(pl_SetColor(m_pPdf, PL_OP_rg, ink.getRed() / 255.0f, ink.getGreen() / 255.0f,
                                   ink.getBlue() / 255.0f, 0));
  if (ok) {
    PL_GraStateTD state{};
    state.mask = 0x4;
    state.fillAlpha = static_cast<float>(opacity);
    ok = SetupError(pl_SetGraphState(m_pPdf, state));
  }
  C_Image* image = nullptr;
  if (ok) ok = SetupError(pl_InitImageMask(m_pPdf, &image, PL_MASK_ZERO));
  if (ok) ok = SetupError(pl_OpenImage(m_pPdf, path, image));
  if (ok) ok = SetupError(pl_PutImage(m_pPdf, image, x, y + height, width, height));
  if (ok) ok = SetupError(pl_CloseImage(m_pPdf, image));
  // image is still null if an earlier step failed before it was created.
  if (image) pl_FinishImage(m_pPdf, &image);
  const bool popped = SetupError(pl_PopState(m_pPdf));
  return ok && popped;
}

bool CPWPdfCreator::ImportImage(const char* path, float x, float y, float width, float height) {
  if (!m_pPdf || !path) return false;
  // The viewer kit turns the picture into a one-page PDF, imported like a
  // paper page.
  try {
    Viewkit::ImageDocumentExt document;
    if (!document.openDocument(UnicodeString::fromUTF8(path))) {
      UnicodeString why = document.getErrorMessage();
      if (why.length() > 256) why.truncate(256);
      // An error already recorded is kept, as in SetupError; the kit's message goes in only if
      // there is none.
      if (!HasError()) m_strError = Format("ImageDocument::openDocument error = %s\n", Utf8(why));
      return false;
    }
    int kitVersion = 0;
    // Indexes 4 to 7 become 1 to 4, so "1.6" gives 3; older versions give 0. The converted page
    // thus follows the version of the output.
    switch (m_pSettings ? GetPdfVersionIndex(m_pSettings->m_general.m_strPdfVersion) : 6) {
      case 4: kitVersion = 1; break;
      case 5: kitVersion = 2; break;
      case 6: kitVersion = 3; break;
      case 7: kitVersion = 4; break;
      default: break;
    }
    document.setPdfOption(kitVersion, true);
    // The import reads its page from this file, so the file must outlive it: import is finished
    // below before converted goes out of scope.
    QXCommonNS::QXTempFile converted(nullptr, u"wbk", u".pdf");
    if (!document.makePdf(converted.getFileName())) {
      if (!HasError()) m_strError = Format("ImportImage Open Error path = %s\n", path);
      return false;
    }
    document.closeDocument();
    C_ImpPdf* import = nullptr;
    bool ok = InitImportImpl(converted.getFileName().getStdString().c_str(), &import);
    if (ok) ok = DoImport(1, x, y, width, height, import);
    pl_ImpPdf_Finish(m_pPdf, &import);
    return ok;
  } catch (...) {
    // An exception from the kit or the conversion ends as an ordinary false, so it does not reach
    // the code that draws the page.
    if (!HasError()) m_strError = Format("ImportImage Open Error path = %s\n", path);
    return false;
  }
}

// --- Page import ---

bool CPWPdfCreator::InitImportImpl(const char* path, C_ImpPdf** import) {
  if (!import) return false;
  *import = nullptr;
  if (!m_pPdf || !path) return false;
  const PL_ERROR e = pl_ImpPdf_Initial(m_pPdf, path, import);
  if (!SetupError(e)) {
    // The writer may have set up part of the import before failing, so it is released here, and
    // the caller gets a null pointer with nothing left to free.
    pl_ImpPdf_Finish(m_pPdf, import);
    *import = nullptr;
    return false;
  }
  return *import != nullptr;
}

bool CPWPdfCreator::DoImport(int page, float x, float y, float width, float height, C_ImpPdf* import) {
  if (!m_pPdf || !import) return false;
  // The page is chosen first, since pl_ImpPdf_Do places whichever page is set. One import can thus
  // serve several pages. A rectangle at y = 100 with height 50 is placed with 150.
  if (!SetupError(pl_ImpPdf_SetPgNo(m_pPdf, import, page))) return false;
  // In top-left coordinates a placed rectangle is given by its lower corner.
  return SetupError(pl_ImpPdf_Do(m_pPdf, import, x, y + height, width, height));
}

bool CPWPdfCreator::CheckImportable(const char* path, int& mask) {
  // On false, mask gives the reason: 2 for the password state, 4 for a version newer than the
  // output, and 0 if the file could not be opened for import.
  mask = 0;
  C_ImpPdf* import = nullptr;
  if (!InitImportImpl(path, &import)) return false;
  PL_Version version = 0;
  SetupError(pl_ImpPdf_GetVer(m_pPdf, import, &version));
  // Zeroed so that, if the security cannot be read and nothing is filled in, the state is 0 and
  // falls under the refusal below.
  PL_ImpPdf_EncryptInfoTD info{};
  SetupError(pl_ImpPdf_GetSecurity(m_pPdf, import, info, nullptr));
  pl_ImpPdf_Finish(m_pPdf, &import);
  if (info.passwordState != 2 && info.passwordState != 6 && info.passwordState != 8) {
    mask |= 2;
    return false;
  }
  const int output = m_pSettings ? GetPdfVersionIndex(m_pSettings->m_general.m_strPdfVersion) : 6;
  // The low byte of the source's version is compared with the output's index: a source with 6 is
  // refused for "1.4" output, index 4, while equal versions pass.
  if (output < (version & 0xFF)) {
    mask |= 4;
    return false;
  }
  return true;
}

// --- Coordinates ---

bool CPWPdfCreator::SetPageTransform(int page, int rotation) {
  if (!m_pPdf || !m_pBounds) return false;
  const PWFloatRect r = m_pBounds->GetPageBounds(page);
  const float x1 = r.left, y1 = r.top, W = r.right - r.left, H = r.bottom - r.top;
  // The writer already measures y down from the top of the media box: the
  // first step only moves the origin so that y runs down from H, as the
  // flip (1 0 0 -1 0 H) of the bottom-left system would; the writer turns
  // every later matrix into the same flipped system.
  const CPWPageBounds& rec = m_pBounds->GetPageRecord(page);
  float mediaHeight = 0;
  // The page's own media box gives the height if it is set, otherwise the size of page 1. Its
  // bottom is taken as the height, so the box is expected to start at 0.
  if (Positive(rec.boxes[0])) {
    mediaHeight = rec.boxes[0].bottom;
  } else {
    float w = 0;
    CPWAllPageBounds::GetPageSize(m_pBounds->GetPageRecord(1), w, mediaHeight);
  }
  // With a media box 842 high and page bounds 800 high, the origin moves by 42.
  bool ok = SetupError(pl_SetCm(m_pPdf, 1, 0, 0, 1, 0, mediaHeight - H));
  // Only these four angles are known and nothing is normalised: 360 or -90 gets the first shift
  // alone and still returns true.
  switch (rotation) {
    case 0: return SetupError(pl_SetCm(m_pPdf, 1, 0, 0, 1, x1, -y1));
    case 90:
      // The turn comes first, so the shift after it is given along the turned axes. With x1 = 10,
      // y1 = 20 and W = 500 it is (-20, -510). Swapping the two calls would move the page
      // elsewhere.
      SetupError(pl_SetCm(m_pPdf, 0, 1, -1, 0, 0, 0));
      return SetupError(pl_SetCm(m_pPdf, 1, 0, 0, 1, -y1, -W - x1));
    case 180:
      SetupError(pl_SetCm(m_pPdf, -1, 0, 0, -1, 0, 0));
      return SetupError(pl_SetCm(m_pPdf, 1, 0, 0, 1, -W - x1, y1 - H));
    case 270:
      SetupError(pl_SetCm(m_pPdf, 0, -1, 1, 0, 0, 0));
      return SetupError(pl_SetCm(m_pPdf, 1, 0, 0, 1, y1 - H, x1));
    default: (void)ok; return true;
  }
}

void CPWPdfCreator::SetPageBoxes(int page) {
  if (!m_pPdf || !m_pBounds) return;
  const CPWPageBounds& rec = m_pBounds->GetPageRecord(page);
  // k is both the index into rec.boxes and the writer's box mode, so the two orders must agree.
  // Box 1, the crop box, is written for each page, from the page bounds if the record has none;
  // the others are left out when empty.
  for (int k = 0; k < 5; ++k) {
    const PWFloatRect& b = rec.boxes[k];
    if (Positive(b)) {
      pl_SetBoundingBox(m_pPdf, b.left, b.top, b.right - b.left, b.bottom - b.top, static_cast<PL_PageBoxModeE>(k));
    } else if (k == 1) {
      const PWFloatRect c = m_pBounds->GetPageBounds(page);
      pl_SetBoundingBox(m_pPdf, c.left, c.top, c.right - c.left, c.bottom - c.top, PL_BOX_CROP);
    }
  }
}

int ToInternalLength(double value, int32_t unit) {
  // The cast cuts towards zero instead of rounding: 1.99 points are 39.8 twips and give 39, and
  // -1.99 points give -39. The length in twips must fit an int.
  const double twips = QXCommonNS::QXLength(value, unit).getRealValue(QXCommonNS::QXUnitTwip);
  return static_cast<int>(twips);
}
