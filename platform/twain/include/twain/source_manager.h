// The TWAIN source manager over SANE: the scanner library is opened at run
// time; its devices are the data sources. What a source shows and posts goes
// through the host of the program's event loop (a Qt one in the window, a
// scripted one in tests).
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "twain/twain.h"

namespace fptwain {

// The kind of the window messages a source posts to the program: wParam
// holds the TWAIN message (MSG_XFERREADY, MSG_CLOSEDSREQ), lParam the session.
inline constexpr TW_UINT32 kTwainSourceMessage = 0x8000 + 0x07A1;

// What the source's own dialog sets before a scan.
struct ScanSettings {
  std::string mode = "Color";  // "Color", "Gray" or "Lineart"
  int resolution = 150;        // dots per inch
  std::string source;          // one of sources; empty: the device's own
  // Offered by the device.
  std::vector<std::string> sources;
  int minResolution = 0, maxResolution = 0;
  // Further device options by their names, set as text (tests).
  std::map<std::string, std::string> options;
};

class TwainHost {
public:
  virtual ~TwainHost() = default;
  // The selection dialog over the sources' names: the chosen index, -1 when cancelled.
  virtual int SelectSource(const std::vector<std::string>& names, int current) = 0;
  // The source's own dialog for the named device: false when closed without scanning.
  virtual bool ShowSourceDialog(const std::string& device, ScanSettings& settings) = 0;
  // Runs a call later, from the event loop.
  virtual void Post(std::function<void()> call) = 0;
  // Posts a message of the source to the program, which hands it to ProcessEvent.
  virtual void PostMessage(const TW_WINMSG& message) = 0;
  // Calls ready whenever fd can be read, until Unwatch.
  virtual void Watch(int fd, std::function<void()> ready) = 0;
  virtual void Unwatch() = 0;
  // Handles waiting events now (while a page is read on the spot).
  virtual void Pump() = 0;
  // Runs the event loop until done answers true, showing that the program is
  // busy: a slow call of the scanner library runs meanwhile on a thread of its
  // own, and no call of the source manager is taken until it ends.
  virtual void WaitUntil(const std::function<bool()>& done) = 0;
  // Called from the thread of a slow call when it ends, so that WaitUntil can
  // look at once instead of at its next poll. Safe from any thread.
  virtual void Wake() {}
};

// The host the source manager talks to; null: sources cannot be shown or
// enabled (batch runs).
void SetTwainHost(TwainHost* host);
TwainHost* GetTwainHost();

// Makes the DIBs of scanned pages (width, height, bits); the default makes a
// zeroed DIB with a black-and-white or grey colour table.
using DibFactory = HGLOBAL (*)(int width, int height, int bitCount);
void SetDibFactory(DibFactory factory);

// The most bytes of page data the source held besides the bitmap it hands over
// while it read the last page: a row split between two reads where the frames
// were written into the bitmap as they came, the whole frame where they could
// not be (a length the device does not know, 1-bit colour).
size_t HeldBytesOfLastPage();

// Opens the scanner library ("libsane.so.1", or the file named by
// FORMPEN_SANE_LIBRARY). Null when it or one of its functions is missing;
// library receives the handle to give to FreeSourceManager.
DSMENTRYPROC LoadSourceManager(void** library);
void FreeSourceManager(void* library);

// While one of these lives, the devices are looked up once: the enumeration,
// the selection dialog and the opening of a source share the list that the
// first of them found (a lookup can take seconds when network scanners are
// asked). Outside of one, the enumeration and the selection look again.
class DeviceListScope {
public:
  DeviceListScope();
  ~DeviceListScope();
  DeviceListScope(const DeviceListScope&) = delete;
  DeviceListScope& operator=(const DeviceListScope&) = delete;
};

// The full device name of an identity the source manager handed out (its
// ProductName holds at most 33 bytes of it); empty when unknown.
std::string DeviceNameOf(const TW_IDENTITY& identity);

// A host without windows: the scripted answers below, posted calls and
// messages queued and run by RunUntil and Pump.
class ScriptedTwainHost : public TwainHost {
public:
  // Answers of the selection dialog (-1 cancels); when used up, -1.
  std::vector<int> selections;
  // Answers of the source dialog: false closes it; each may change the settings.
  std::vector<std::function<bool(ScanSettings&)>> dialogs;
  // Receives the posted messages.
  std::function<void(const TW_WINMSG&)> onMessage;
  int dialogsShown = 0;

  int SelectSource(const std::vector<std::string>& names, int current) override;
  bool ShowSourceDialog(const std::string& device, ScanSettings& settings) override;
  void Post(std::function<void()> call) override;
  void PostMessage(const TW_WINMSG& message) override;
  void Watch(int fd, std::function<void()> ready) override;
  void Unwatch() override;
  void Pump() override;
  void WaitUntil(const std::function<bool()>& done) override;
  void Wake() override;
  // Runs the loop until done answers true or timeoutMs passes; false on timeout.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs = 20000);

private:
  bool RunOnce(int waitMs);
  std::vector<std::function<void()>> calls_;
  std::vector<TW_WINMSG> messages_;
  int fd_ = -1;
  std::function<void()> ready_;
  std::mutex wakeLock_;
  std::condition_variable wakeUp_;
  bool woken_ = false;
};

}  // namespace fptwain

extern "C" {
// The source manager's entry point, as LoadSourceManager hands it out.
TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);
}
