// The program's scanner client: the TWAIN source manager loaded on demand,
// the sources enumerated and their names kept in the profile, the scanner
// menu, the selection, and one scan job at a time with native transfers
// handed to the main frame's two call-backs.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "twain/twain.h"

// Menu commands of the scanner submenu.
inline constexpr uint32_t ID_SCAN_FROM_SCANNER = 32906;
inline constexpr uint32_t ID_SCANNER_FIRST = 33000;
inline constexpr uint32_t ID_SCANNER_LAST = 33008;
inline constexpr uint32_t ID_SCANNER_REINIT = 33010;

// Message box buttons and answers of the manager's questions.
inline constexpr unsigned kTwainYesNo = 4, kTwainYesNoCancel = 3, kTwainIconWarning = 0x30;
inline constexpr int kTwainIdYes = 6, kTwainIdNo = 7, kTwainIdCancel = 2;

// Non-zero goes on; the DIB belongs to the call-back.
using TwainResponseProc = uint16_t (*)(HGLOBAL dib, void* param1, uint32_t* estimateMs);
using TwainCompleteProc = void (*)(uint16_t result, void* param1, intptr_t param2);

// What the manager needs of its owner window.
struct CTwainAppHooks {
  // Disables (false) and enables (true) the owner window while a source is enabled.
  std::function<void(bool enable)> enableOwner;
  // Dispatches the waiting window messages.
  std::function<void()> pumpMessages;
  // A message box with the text of a resource id; the answer (kTwainIdYes ...).
  // None: every question is answered Yes.
  std::function<int(unsigned id, unsigned type)> messageBox;
};

class CTwainIdentity {
public:
  TW_IDENTITY m_Identity{};
  int32_t m_bSetup = 0;
  int32_t m_bMulti = 0;
  int32_t m_nMech = 0;
  int32_t m_bFailed = 0;
};

// One entry of the scanner submenu.
struct CTwainMenuItem {
  icu::UnicodeString text;  // empty for the separator
  uint32_t id = 0;          // 0 for the separator
};

enum {
  eScanEventNone = 0,
  eScanEventRequest = 1,
  eScanEventWaiting = 2,
  eScanEventScanning = 3,
  eScanEventRequestEnd = 4,
  eScanEventCancel = 5,
  eScanEventError = 6,
};

class CTwainAppManager {
public:
  explicit CTwainAppManager(void* parent = nullptr, HWND parentWindow = nullptr);
  virtual ~CTwainAppManager();
  CTwainAppManager(const CTwainAppManager&) = delete;
  CTwainAppManager& operator=(const CTwainAppManager&) = delete;

  // The source manager: where it is loaded from (tests put their own in place).
  using Loader = DSMENTRYPROC (*)(void** library);
  using Unloader = void (*)(void* library);
  static void SetSourceManagerLoader(Loader load, Unloader unload);

  bool Init();
  bool Term();
  void LoadDSNameList();
  void SaveDSNameList();

  // The scanner submenu: "&%d %s" for the first nine names, a separator and
  // the re-initialise entry; and its caption (resource 22526 without dots).
  std::vector<CTwainMenuItem> BuildScanMenu() const;
  static icu::UnicodeString GetScanMenuCaption();

  bool SelectScanner();
  bool RequestScan(bool bShowUI, TwainResponseProc pfnResponse, TwainCompleteProc pfnComplete, void* param1,
                   intptr_t param2);
  bool ProcessEvent(const TW_WINMSG& message);
  CTwainIdentity* FindIdentity();

  // The estimate of one image's conversion in milliseconds.
  static uint32_t EstimateMilliseconds(int32_t width, int32_t length, int32_t bitsPerPixel);

  bool IsLoaded() const { return m_pDSMEntry != nullptr; }
  bool IsSourceEnabled() const { return m_bDSEnabled; }

  CTwainAppHooks m_hooks;
  void* m_pParent = nullptr;
  HWND m_hParentWnd = nullptr;
  void* m_hTwainLib = nullptr;
  DSMENTRYPROC m_pDSMEntry = nullptr;
  TW_IDENTITY m_AppID{};
  std::vector<icu::UnicodeString> m_DSNameList;
  std::vector<std::unique_ptr<CTwainIdentity>> m_DSList;
  icu::UnicodeString m_strCurrentDS;
  TW_IDENTITY m_SourceID{};
  TW_UINT16 m_uRc = 0;
  TW_STATUS m_Status{};
  bool m_bDSMOpen = false;
  bool m_bDSOpen = false;
  bool m_bDSEnabled = false;
  TwainResponseProc m_pfnResponse = nullptr;
  TwainCompleteProc m_pfnComplete = nullptr;
  void* m_pParam1 = nullptr;
  intptr_t m_pParam2 = 0;
  int m_nEventStatus = eScanEventNone;
  int m_nScanResult = 0;
  int m_nReadDataCount = 0;
  bool m_bShowUI = true;

private:
  bool GetListDS();
  bool OpenDSM();
  bool CloseDSM();
  bool SelectDS();
  bool OpenDS();
  bool CloseDS();
  bool EnableDS(bool showUI);
  bool DisableDS();
  bool DoImageNativeXfer();
  void FinishImageNativeXfer();
  bool GetXFerCount(int32_t& count);
  bool GetXferMech(int32_t& mech);
  bool DoEndXfer(int32_t& pending);
  bool DoAbortXfer();
  bool ConfirmScan();
  TW_UINT16 Entry(TW_UINT16 dat, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 msg, TW_MEMREF data);
  int Ask(unsigned id, unsigned type);
  void EndScanJob();
};
