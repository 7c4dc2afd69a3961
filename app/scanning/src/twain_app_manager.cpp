/*
 * Runs a scan job against a TWAIN source as a chain of open, enable, transfer and close. Init
 * loads the source manager and lists the sources, SelectScanner stores the chosen name, and
 * RequestScan opens manager and source and enables the source. From then on the work is driven by
 * the window messages given to ProcessEvent, which fetches the images, asks the user whether to go
 * on, and closes up in reverse order before the completion call-back runs. The three open flags
 * guard that order, m_uRc keeps the last answer, and m_nScanResult carries the outcome: 1 for
 * images kept, 2 for a failure, 3 for a job given up.
 */
#include "scanning/twain_app_manager.h"

#include <cstdio>
#include <cstring>

#include "foundation/resource_strings.h"
#include "pdfwriter/dib_processing.h"
#include "twain/source_manager.h"
#include "uicommon/qm_regkey.h"
#include "uicommon/qxm_trace.h"

using icu::UnicodeString;
using QXMFCCommon::qxm_DebugTrace;

namespace {

// Profile key of the scanner names ("5.0\Scanner\" below the maker's key).
const char16_t kScannerKey[] = u"Software\\Corvane\\Formpen\\5.0\\Scanner";

// Shared by the whole process, so a change also reaches managers that already exist. A library is
// released by whichever unloader is set at that time, so swap the pair only while no manager holds
// a library.
CTwainAppManager::Loader g_twainLoad = &fptwain::LoadSourceManager;
CTwainAppManager::Unloader g_twainUnload = &fptwain::FreeSourceManager;

HGLOBAL scannedDib(int width, int height, int bits) { return pwdib::CreateDib(width, height, bits); }

// Cuts the text one byte short of the field and clears the field first, so the result ends in a
// zero and carries no old bytes behind it.
void copyTwainText(TW_STR32& out, const char* text) {
  std::memset(out, 0, sizeof(TW_STR32));
  std::memcpy(out, text, strnlen(text, sizeof(TW_STR32) - 1));
}

// Product names are bytes in the system code page: UTF-8 here.
UnicodeString productName(const TW_IDENTITY& id) {
  // The length is bounded by the field, because a source may fill it to the last byte without a
  // closing zero.
  return UnicodeString::fromUTF8(std::string(id.ProductName, strnlen(id.ProductName, sizeof(TW_STR32))));
}

std::string traceText(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

// Null restores the built-in function, for each of the two separately.
void CTwainAppManager::SetSourceManagerLoader(Loader load, Unloader unload) {
  g_twainLoad = load ? load : &fptwain::LoadSourceManager;
  g_twainUnload = unload ? unload : &fptwain::FreeSourceManager;
}

CTwainAppManager::CTwainAppManager(void* parent, HWND parentWindow) : m_pParent(parent), m_hParentWnd(parentWindow) {
  // The stored names let the menu be built before the source manager is touched; the enumeration
  // in Init replaces them later.
  LoadDSNameList();
}

CTwainAppManager::~CTwainAppManager() { Term(); }

bool CTwainAppManager::Init() {
  qxm_DebugTrace(0, "CTwainAppManager::Init() START >>>");
  // A repeated Init keeps the loaded library and only renews the identity and the enumeration.
  if (!m_pDSMEntry) {
    void* library = nullptr;
    DSMENTRYPROC entry = g_twainLoad(&library);
    if (!entry) {
      // The loader may hand back a library without a usable entry point. It has to be released
      // here, since m_hTwainLib is not set yet and Term would not know of it.
      if (library) g_twainUnload(library);
      qxm_DebugTrace(0, "CTwainAppManager::Init() <<< END");
      return false;
    }
    m_hTwainLib = library;
    m_pDSMEntry = entry;
    fptwain::SetDibFactory(&scannedDib);
  }
  m_AppID = TW_IDENTITY{};
  // The source manager assigns the id when it is opened. Entry passes m_AppID by address, so the
  // assigned value is there for the calls that follow.
  m_AppID.Id = 0;
  m_AppID.Version.MajorNum = 1;
  m_AppID.Version.MinorNum = 0;
  m_AppID.Version.Language = TWLG_JAPANESE;
  m_AppID.Version.Country = TWCY_JAPAN;
  copyTwainText(m_AppID.Version.Info, "5.0");
  m_AppID.ProtocolMajor = 1;
  m_AppID.ProtocolMinor = 9;
  m_AppID.SupportedGroups = DG_CONTROL | DG_IMAGE;
  copyTwainText(m_AppID.Manufacturer, "Corvane");
  copyTwainText(m_AppID.ProductFamily, "Formpen");
  char product[64];
  std::snprintf(product, sizeof product, "%s %s", "Formpen", "5.0");
  copyTwainText(m_AppID.ProductName, product);
  // Once the entry point is loaded this is true even with no source found; an empty list is not a
  // failure of Init.
  const bool ok = GetListDS();
  qxm_DebugTrace(0, "CTwainAppManager::Init() <<< END");
  return ok;
}

bool CTwainAppManager::Term() {
  qxm_DebugTrace(0, "CTwainAppManager::Term() START >>>");
  m_DSList.clear();
  m_DSNameList.clear();
  // The handle is cleared right after the release, so the destructor may follow an explicit Term
  // without freeing the library twice.
  if (m_hTwainLib) g_twainUnload(m_hTwainLib);
  m_hTwainLib = nullptr;
  m_pDSMEntry = nullptr;
  m_bDSMOpen = m_bDSOpen = m_bDSEnabled = false;
  qxm_DebugTrace(0, "CTwainAppManager::Term() <<< END");
  return true;
}

void CTwainAppManager::LoadDSNameList() {
  QXMFCCommon::QMRegKey key;
  if (key.Open(HKEY_CURRENT_USER, kScannerKey, KEY_READ) != ERROR_SUCCESS) return;
  DWORD count = 0;
  if (key.Read(u"DSNameListCount", count) != ERROR_SUCCESS) return;
  // Entries are numbered from 1. The limit of 1000 keeps a damaged count from causing a very long
  // loop, and unreadable or empty names are skipped, so the list can be shorter than the count.
  for (DWORD i = 1; i <= count && i <= 1000; ++i) {
    UnicodeString name;
    if (key.Read(UnicodeString(u"DSNameList") + UnicodeString::fromUTF8(std::to_string(i)), name) == ERROR_SUCCESS &&
        !name.isEmpty())
      m_DSNameList.push_back(name);
  }
}

void CTwainAppManager::SaveDSNameList() {
  // An empty list leaves the stored names alone, so a session that found no scanner does not wipe
  // the menu of the next one.
  if (m_DSNameList.empty()) return;
  HKEY created = nullptr;
  // Creates the key if it is missing. The handle is closed at once because QMRegKey opens its own.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kScannerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &created, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegCloseKey(created);
  QXMFCCommon::QMRegKey key;
  if (key.Open(HKEY_CURRENT_USER, kScannerKey, KEY_WRITE) != ERROR_SUCCESS) return;
  // Names of an earlier, longer list may remain in the key, but LoadDSNameList stops at this count
  // and does not read them.
  key.Write(u"DSNameListCount", DWORD(m_DSNameList.size()));
  for (size_t i = 0; i < m_DSNameList.size(); ++i)
    key.Write(UnicodeString(u"DSNameList") + UnicodeString::fromUTF8(std::to_string(i + 1)), m_DSNameList[i]);
}

UnicodeString CTwainAppManager::GetScanMenuCaption() {
  UnicodeString text = FormpenLoadString(22526);
  text.findAndReplace(u".", u"");
  return text;
}

std::vector<CTwainMenuItem> CTwainAppManager::BuildScanMenu() const {
  std::vector<CTwainMenuItem> items;
  // Nine entries keep the mnemonic to one digit and the ids in their range: i = 8 gives "&9 " and
  // 33008, which is ID_SCANNER_LAST.
  for (size_t i = 0; i < m_DSNameList.size() && i < 9; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "&%d ", int(i + 1));
    items.push_back({UnicodeString::fromUTF8(number) + m_DSNameList[i], ID_SCANNER_FIRST + uint32_t(i)});
  }
  // The separator and the last entry are added for an empty list too, so the scanners can be
  // looked for from there.
  items.push_back({UnicodeString(), 0});
  items.push_back({FormpenLoadString(22527), ID_SCANNER_REINIT});
  return items;
}

// The one gate to the source manager. After an answer other than success it fetches the condition
// code at once, from the same destination, because a later call would replace it; the caller still
// gets the first answer. Event calls are left out, since their normal answers are not TWRC_SUCCESS
// and the query would run for each window message. Without an entry point the answer is the
// manager's own code 0x8000.
TW_UINT16 CTwainAppManager::Entry(TW_UINT16 dat, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 msg, TW_MEMREF data) {
  if (!m_pDSMEntry) return 0x8000;
  const TW_UINT16 rc = m_pDSMEntry(&m_AppID, dest, dg, dat, msg, data);
  if (rc != TWRC_SUCCESS && dat != DAT_EVENT)
    m_pDSMEntry(&m_AppID, dest, DG_CONTROL, DAT_STATUS, MSG_GET, &m_Status);
  else
    m_Status.ConditionCode = 0;
  return rc;
}

// With no hook the answer Yes makes ConfirmScan end the job with result 1, and a cancelled batch
// that already had images end with 3.
int CTwainAppManager::Ask(unsigned id, unsigned type) {
  return m_hooks.messageBox ? m_hooks.messageBox(id, type) : kTwainIdYes;
}

bool CTwainAppManager::OpenDSM() {
  if (m_bDSMOpen) {
    // Codes from 0x8000 up are set by this class and not by TWAIN: 0x8001 manager already open,
    // 0x8002 source already open, 0x8003 already enabled, 0x8006 not enabled, 0x8007 no response
    // call-back.
    m_uRc = 0x8001;
    return false;
  }
  m_uRc = Entry(DAT_PARENT, nullptr, DG_CONTROL, MSG_OPENDSM, &m_hParentWnd);
  if (m_uRc == TWRC_SUCCESS) m_bDSMOpen = true;
  return m_uRc == TWRC_SUCCESS;
}

bool CTwainAppManager::CloseDSM() {
  m_uRc = Entry(DAT_PARENT, nullptr, DG_CONTROL, MSG_CLOSEDSM, &m_hParentWnd);
  // Cleared whatever the answer was, so that a failed close does not block the next OpenDSM.
  m_bDSMOpen = false;
  return m_uRc == TWRC_SUCCESS;
}

bool CTwainAppManager::GetListDS() {
  qxm_DebugTrace(0, "CTwainAppManager::GetListDS() START >>>");
  if (!m_pDSMEntry) return false;
  // Names loaded from the profile are dropped here, before the manager is opened; if it does not
  // open, the name list stays empty.
  m_DSNameList.clear();
  if (OpenDSM()) {
    TW_IDENTITY id{};
    TW_UINT16 msg = MSG_GETFIRST;
    // Any answer but success ends the list, a failure as well as the end.
    while ((m_uRc = Entry(DAT_IDENTITY, nullptr, DG_CONTROL, msg, &id)) == TWRC_SUCCESS) {
      auto identity = std::make_unique<CTwainIdentity>();
      identity->m_Identity = id;
      m_DSNameList.push_back(productName(id));
      m_DSList.push_back(std::move(identity));
      // Cleared so that the next answer cannot inherit fields of the source before it.
      id = TW_IDENTITY{};
      msg = MSG_GETNEXT;
    }
  }
  CloseDSM();
  m_SourceID = TW_IDENTITY{};
  qxm_DebugTrace(0, "CTwainAppManager::GetListDS() <<< END");
  return true;
}

bool CTwainAppManager::SelectDS() {
  TW_IDENTITY id{};
  // Shows the source manager's own selection dialog. A dialog closed without a choice does not
  // answer success and leaves m_strCurrentDS as it was.
  m_uRc = Entry(DAT_IDENTITY, nullptr, DG_CONTROL, MSG_USERSELECT, &id);
  if (m_uRc != TWRC_SUCCESS) return false;
  for (const auto& s : m_DSList)
    if (std::strncmp(s->m_Identity.ProductName, id.ProductName, sizeof(TW_STR32)) == 0) {
      m_strCurrentDS = productName(s->m_Identity);
      qxm_DebugTrace(0, "CTwainAppManager::SelectDS() %s [Setup=%d, Multi=%d, Mech=%d]",
                     traceText(m_strCurrentDS).c_str(), s->m_bSetup, s->m_bMulti, s->m_nMech);
      break;
    }
  return true;
}

bool CTwainAppManager::SelectScanner() {
  qxm_DebugTrace(0, "CTwainAppManager::SelectScanner() START >>>");
  if (!m_pDSMEntry) return false;
  // GetListDS opens and closes the manager itself, so it has to run before the OpenDSM below,
  // which refuses a second opening.
  if (m_DSList.empty() && !GetListDS()) return false;
  // A source manager that does not open is a failure, not a choice.
  if (!OpenDSM()) {
    CloseDSM();
    return false;
  }
  const bool chosen = SelectDS();
  CloseDSM();
  qxm_DebugTrace(0, "CTwainAppManager::SelectScanner() <<< END");
  return chosen;
}

// Matches by converted product name, so of two sources with the same name the first is taken. The
// pointer belongs to m_DSList and is good until Term clears it; null means no enumerated source
// has the name.
CTwainIdentity* CTwainAppManager::FindIdentity() {
  for (const auto& s : m_DSList)
    if (productName(s->m_Identity) == m_strCurrentDS) return s.get();
  return nullptr;
}

bool CTwainAppManager::OpenDS() {
  if (m_bDSOpen) {
    m_uRc = 0x8002;
    return false;
  }
  if (m_SourceID.Id == 0) std::memset(m_SourceID.ProductName, 0, sizeof(TW_STR32));
  m_uRc = Entry(DAT_IDENTITY, nullptr, DG_CONTROL, MSG_OPENDS, &m_SourceID);
  if (m_uRc == TWRC_SUCCESS) m_bDSOpen = true;
  return m_uRc == TWRC_SUCCESS;
}

bool CTwainAppManager::CloseDS() {
  // TWAIN wants a source disabled before it is closed.
  if (m_bDSEnabled) DisableDS();
  m_uRc = Entry(DAT_IDENTITY, nullptr, DG_CONTROL, MSG_CLOSEDS, &m_SourceID);
  m_bDSOpen = false;
  return m_uRc == TWRC_SUCCESS;
}

bool CTwainAppManager::EnableDS(bool showUI) {
  if (m_bDSEnabled) {
    m_uRc = 0x8003;
    return false;
  }
  TW_USERINTERFACE ui{TW_BOOL(showUI ? 1 : 0), 1, reinterpret_cast<TW_HANDLE>(m_hParentWnd)};
  m_uRc = Entry(DAT_USERINTERFACE, &m_SourceID, DG_CONTROL, MSG_ENABLEDS, &ui);
  // The owner is locked only after success, so a refused source leaves the window usable.
  // m_bDSEnabled is what lets ProcessEvent pass messages on to the source.
  if (m_uRc == TWRC_SUCCESS) {
    if (m_hooks.enableOwner) m_hooks.enableOwner(false);
    m_bDSEnabled = true;
    m_nEventStatus = eScanEventWaiting;
    return true;
  }
  // ConfirmScan relies on this difference: after a cancel it asks again, after an error it ends
  // the job.
  m_nEventStatus = m_uRc == TWRC_CANCEL ? eScanEventCancel : eScanEventError;
  return false;
}

bool CTwainAppManager::DisableDS() {
  if (!m_bDSEnabled) {
    m_uRc = 0x8006;
    return false;
  }
  TW_USERINTERFACE ui{0, 1, reinterpret_cast<TW_HANDLE>(m_hParentWnd)};
  m_uRc = Entry(DAT_USERINTERFACE, &m_SourceID, DG_CONTROL, MSG_DISABLEDS, &ui);
  // The owner is unlocked whatever the source answered; otherwise a failing source would leave the
  // window dead.
  if (m_hooks.enableOwner) m_hooks.enableOwner(true);
  m_bDSEnabled = false;
  return m_uRc == TWRC_SUCCESS;
}

// Only opens and enables; images and the completion call-back come later, out of ProcessEvent.
// False means neither call-back will run for this request.
bool CTwainAppManager::RequestScan(bool bShowUI, TwainResponseProc pfnResponse, TwainCompleteProc pfnComplete,
                                   void* param1, intptr_t param2) {
  qxm_DebugTrace(0, "CTwainAppManager::RequestScan() START >>>");
  m_nEventStatus = eScanEventRequest;
  CTwainIdentity* identity = FindIdentity();
  if (identity) m_SourceID = identity->m_Identity;
  // Cleared ahead of the early returns, so a refused request does not keep the call-backs of the
  // job before.
  m_pfnResponse = nullptr;
  m_pfnComplete = nullptr;
  m_pParam1 = nullptr;
  m_pParam2 = 0;
  m_nReadDataCount = 0;
  m_uRc = 0x8000;
  if (!m_pDSMEntry) return false;
  // A name without an enumerated source never opens some other source.
  if (!identity) return false;
  if (!OpenDSM()) {
    CloseDSM();
    return false;
  }
  if (!OpenDS()) {
    CloseDSM();
    return false;
  }
  // Asked once for each enumerated source. The mark is set even when the query fails, so later
  // requests skip it.
  if (!identity->m_bSetup) {
    int32_t count = 0;
    if (GetXFerCount(count)) identity->m_bMulti = count != 0;
    identity->m_bSetup = 1;
    m_bShowUI = true;
  }
  // Set before EnableDS, because ProcessEvent may need them as soon as the source is enabled.
  m_pfnResponse = pfnResponse;
  m_pfnComplete = pfnComplete;
  m_pParam1 = param1;
  m_pParam2 = param2;
  m_bShowUI = m_bShowUI || bShowUI;
  if (!EnableDS(m_bShowUI)) {
    CloseDS();
    CloseDSM();
  }
  qxm_DebugTrace(0, "CTwainAppManager::RequestScan() <<< END");
  return true;
}

// Closes from the inside out and reports last. The call-back therefore finds source and manager
// closed and can start the next request itself.
void CTwainAppManager::EndScanJob() {
  DisableDS();
  CloseDS();
  CloseDSM();
  m_nEventStatus = eScanEventRequestEnd;
  FinishImageNativeXfer();
}

bool CTwainAppManager::ProcessEvent(const TW_WINMSG& message) {
  if (!m_bDSEnabled) return false;
  TW_WINMSG copy = message;
  TW_EVENT ev{&copy, MSG_NULL};
  m_uRc = TWRC_NOTDSEVENT;
  m_Status.ConditionCode = 0;
  m_uRc = Entry(DAT_EVENT, &m_SourceID, DG_CONTROL, MSG_PROCESSEVENT, &ev);
  // False tells the caller that the message is not the source's and still needs its normal
  // dispatch.
  if (m_uRc != TWRC_DSEVENT) return false;
  switch (ev.TWMessage) {
    case MSG_XFERREADY:
      // A transfer that did not finish ends the job with the result it has set, without the
      // question. After a complete batch ConfirmScan decides, and true from it means the source is
      // enabled again and the job goes on.
      if (!DoImageNativeXfer() || !ConfirmScan()) EndScanJob();
      break;
    case MSG_CLOSEDSREQ:
    case MSG_CLOSEDSOK:
    case MSG_DEVICEEVENT:
      // These can come in while a transfer pumps messages: the transfer ends the batch.
      if (m_nEventStatus == eScanEventScanning) break;
      if (!ConfirmScan()) EndScanJob();
      break;
    default:
      break;
  }
  return true;
}

uint32_t CTwainAppManager::EstimateMilliseconds(int32_t width, int32_t length, int32_t bitsPerPixel) {
  // Example: 2480 x 3508 at 24 bits gives 248 * 350 * 3 = 260400 units; 260400 / 6485 is 40, so
  // 40000 ms. Dividing first yields whole seconds, and anything below one second becomes 1000.
  // Depths under 8 bits count as 0 and also give 1000. The 64-bit product keeps large pages from
  // overflowing.
  const int64_t units = int64_t(width / 10) * int64_t(length / 10) * int64_t(bitsPerPixel / 8);
  const int64_t ms = units / 6485 * 1000;
  return ms > 0 ? uint32_t(ms) : 1000u;
}

bool CTwainAppManager::DoImageNativeXfer() {
  qxm_DebugTrace(0, "CTwainAppManager::DoImageNativeXfer() START >>>");
  // While this status is set, close requests that arrive through pumpMessages are ignored by
  // ProcessEvent, so the source is not closed under a running transfer.
  m_nEventStatus = eScanEventScanning;
  // Failure is the default; only a finished batch or a cancel after accepted images changes it.
  m_nScanResult = 2;
  if (!m_pfnResponse) {
    m_uRc = 0x8007;
    m_nEventStatus = eScanEventWaiting;
    return false;
  }
  enum { kGoing, kDone, kCancel, kFailure } outcome = kGoing;
  while (outcome == kGoing) {
    if (m_hooks.pumpMessages) m_hooks.pumpMessages();
    TW_IMAGEINFO info{};
    // The answer is not checked: if the source fills nothing in, the zeros lead to the shortest
    // estimate.
    Entry(DAT_IMAGEINFO, &m_SourceID, DG_IMAGE, MSG_GET, &info);
    qxm_DebugTrace(0, "CTwainAppManager::DoImageNativeXfer() X=%d.%u Y=%d.%u W=%d L=%d SPP=%d BPP=%d PT=%d C=%u",
                   info.XResolution.Whole, info.XResolution.Frac, info.YResolution.Whole, info.YResolution.Frac,
                   info.ImageWidth, info.ImageLength, info.SamplesPerPixel, info.BitsPerPixel, info.PixelType,
                   info.Compression);
    uint32_t estimate = EstimateMilliseconds(info.ImageWidth, info.ImageLength, info.BitsPerPixel);
    int32_t mech = 0;
    GetXferMech(mech);
    TW_HANDLE dib = nullptr;
    m_uRc = Entry(DAT_IMAGENATIVEXFER, &m_SourceID, DG_IMAGE, MSG_GET, &dib);
    if (m_uRc == TWRC_XFERDONE) {
      // The DIB has changed hands whichever way the call-back answers, so it is not freed here.
      if (m_pfnResponse(dib, m_pParam1, &estimate)) {
        int32_t pending = 0;
        // Each accepted image must be closed with ENDXFER, which also tells how many are left; any
        // count but 0 goes round again.
        const bool ended = DoEndXfer(pending);
        ++m_nReadDataCount;
        if (!ended) outcome = kFailure;
        else if (pending == 0) outcome = kDone;
      } else {
        // The refused image is not counted. With three accepted and the fourth refused, the
        // question below is asked; with the first refused it is not.
        outcome = kCancel;
      }
    } else if (m_uRc == TWRC_CANCEL) {
      outcome = kCancel;
    } else {
      // A failure, or an answer the standard does not give here.
      if (dib) GlobalFree(dib);
      DoAbortXfer();
      outcome = kFailure;
    }
  }
  bool ok = false;
  if (outcome == kCancel) {
    DoAbortXfer();
    // Once images of the job were accepted (in this batch or before), the
    // user decides whether they are kept; a refusal of the very first one
    // ends the job as failed.
    if (m_nReadDataCount > 0) m_nScanResult = Ask(22534, kTwainYesNo | kTwainIconWarning) == kTwainIdYes ? 3 : 1;
  } else if (outcome == kDone) {
    m_nScanResult = 1;
    ok = true;
  }
  m_nEventStatus = eScanEventWaiting;
  qxm_DebugTrace(0, "CTwainAppManager::DoImageNativeXfer() <<< END");
  return ok;
}

void CTwainAppManager::FinishImageNativeXfer() {
  if (m_pfnComplete) m_pfnComplete(uint16_t(m_nScanResult), m_pParam1, m_pParam2);
}

bool CTwainAppManager::GetXFerCount(int32_t& count) {
  TW_CAPABILITY cap{CAP_XFERCOUNT, TWON_DONTCARE16, nullptr};
  m_uRc = Entry(DAT_CAPABILITY, &m_SourceID, DG_CONTROL, MSG_GET, &cap);
  if (m_uRc != TWRC_SUCCESS) return false;
  // The container of a capability query belongs to the application, which must free it. Without
  // one, count keeps the caller's value.
  if (cap.hContainer) {
    if (const auto* one = static_cast<const TW_ONEVALUE*>(GlobalLock(cap.hContainer)))
      count = int32_t(one->Item);
    GlobalUnlock(cap.hContainer);
    GlobalFree(cap.hContainer);
  }
  return true;
}

bool CTwainAppManager::GetXferMech(int32_t& mech) {
  TW_CAPABILITY cap{ICAP_XFERMECH, TWON_ONEVALUE, nullptr};
  m_uRc = Entry(DAT_CAPABILITY, &m_SourceID, DG_CONTROL, MSG_GETCURRENT, &cap);
  if (m_uRc != TWRC_SUCCESS) return false;
  if (cap.hContainer) {
    if (const auto* one = static_cast<const TW_ONEVALUE*>(GlobalLock(cap.hContainer))) mech = int32_t(one->Item);
    GlobalUnlock(cap.hContainer);
    GlobalFree(cap.hContainer);
  }
  return true;
}

bool CTwainAppManager::DoEndXfer(int32_t& pending) {
  TW_PENDINGXFERS p{};
  m_uRc = Entry(DAT_PENDINGXFERS, &m_SourceID, DG_CONTROL, MSG_ENDXFER, &p);
  if (m_uRc != TWRC_SUCCESS) {
    // Drops the remaining images, so the source is not left in the middle of a batch; pending
    // stays untouched.
    DoAbortXfer();
    return false;
  }
  pending = p.Count;
  return true;
}

// RESET discards the images still waiting in the source.
bool CTwainAppManager::DoAbortXfer() {
  TW_PENDINGXFERS p{};
  m_uRc = Entry(DAT_PENDINGXFERS, &m_SourceID, DG_CONTROL, MSG_RESET, &p);
  return m_uRc == TWRC_SUCCESS;
}

// True only when the source has been enabled again for more pages. On false, m_nScanResult is set
// and the caller must end the job.
bool CTwainAppManager::ConfirmScan() {
  // Nothing was accepted, so there is nothing to ask about.
  if (m_nReadDataCount == 0) {
    m_nScanResult = 3;
    return false;
  }
  for (;;) {
    const int answer = Ask(22535, kTwainYesNoCancel | kTwainIconWarning);
    if (answer == kTwainIdYes) {
      m_nScanResult = 1;
      return false;
    }
    // Any answer besides Yes and No counts as Cancel.
    if (answer != kTwainIdNo) {
      m_nScanResult = 3;
      return false;
    }
    // No means more pages: the source is switched off and on to start anew, since EnableDS refuses
    // while the flag is set. In a second round, after a cancelled enabling, it is already off.
    if (m_bDSEnabled) DisableDS();
    if (EnableDS(m_bShowUI)) return true;
    if (m_nEventStatus == eScanEventCancel) continue;
    // The source could not be enabled again: the job ends as failed.
    m_nScanResult = 2;
    return false;
  }
}
