// What the document and the commands need of the application, the main window
// and the active page view, behind narrow interfaces; the part the page
// objects read is ObjectContext. The program installs its own context;
// without one the process runs headless: no main window, no active document
// or view.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "document/update_hint.h"
#include "gdi/gdi_types.h"
#include "pageobjects/object_context.h"

class CPenwickDoc;
class CPWSettings;
class CPWPdfSettings;
struct CPWHeldLinkFile;
class CPWObject;

// Side panes and views hear of document changes through this.
class DocumentObserver {
public:
  virtual ~DocumentObserver() = default;
  virtual void OnUpdate(CPenwickDoc* doc, UpdateHint hint, void* object) = 0;
  // A part of a page to repaint; each view maps it through its own mapping
  // and ignores areas of pages it does not show.
  virtual void OnInvalidatePage(CPenwickDoc*, const PageArea&) {}
};

// The program's context: what the objects read (ObjectContext) and what the document and the
// commands ask of the main window.
class AppContext : public ObjectContext {
public:
  ~AppContext() override = default;

  CPWSettings* settings = nullptr;
  CPWPdfSettings* pdfSettings = nullptr;
  // The per-user settings folder, ending with a path separator.
  std::string settingsFolder;
  // The active child frame's document (its page view: activeView); null when none.
  CPenwickDoc* activeDoc = nullptr;
  // The object list, thumbnail and property list panes, in that order.
  std::vector<DocumentObserver*> panes;
  // The wait dialog's event: none, or signalled (true), stops bitmap writing.
  std::function<bool()> waitEventSignalled;
  // The main window's recalculation request (the queued message 32770).
  std::function<void()> postRecalculate;
  // The main window's data-source viewer: whether it shows data, and clearing it.
  std::function<bool()> dataSourceViewerHasData;
  std::function<void()> clearDataSourceViewer;
  // Hides the main window's second modeless tool window when it has one.
  std::function<void()> hideSecondToolWindow;
  // A project being opened in the window: how many bytes of its description
  // have been read of how many; false stops the opening (cancelled).
  std::function<bool(uint64_t done, uint64_t total)> loadProgress;
  // The pen-tablet ink kit: start (false when it cannot) and stop.
  std::function<bool()> startInkKit;
  std::function<void()> stopInkKit;

  // The most that a project package may unpack to, per entry and in all
  // (0: the reader's own bounds).
  uint64_t maxUnpackedBytes = uint64_t(512) << 20;

  // The password of the "/K" switch (empty: none given).
  icu::UnicodeString commandLinePassword;
  // The password dialog: shows the prompt, false when cancelled, else the
  // typed text in password. None: every prompt reads as cancelled.
  std::function<bool(const icu::UnicodeString& prompt, icu::UnicodeString& password)> askPassword;

  // A message box with an OK button; none: the text goes to the error stream.
  std::function<void(const icu::UnicodeString& text)> showMessage;
  // Batch runs: the run's exit code (the first failure's error code) and the
  // error stream (none: the process's standard error).
  int32_t exitCode = 0;
  std::ostream* errorStream = nullptr;
  // The link file opened last, held open since it was read, and the document it named.
  icu::UnicodeString linkFilePath;
  icu::UnicodeString linkTargetPath;
  std::shared_ptr<CPWHeldLinkFile> linkFile;

  std::string GetSettingsFolder() const { return settingsFolder; }

  const CPWObjectSettings* ObjectSettings() const override;
  CPWObjectDocument* ActiveDocument() const override;
};

// The process's context; a headless default until SetAppContext installs one.
AppContext& GetAppContext();
// Installs a context (null: back to the headless default). Not owned.
void SetAppContext(AppContext* context);

// Restores the previous context when it goes out of scope (tests).
class ScopedAppContext {
public:
  explicit ScopedAppContext(AppContext& context);
  ~ScopedAppContext();
  ScopedAppContext(const ScopedAppContext&) = delete;
  ScopedAppContext& operator=(const ScopedAppContext&) = delete;

private:
  AppContext* m_previous;
};

// The user name of the current login (getpwuid_r); empty when unknown.
icu::UnicodeString GetLoginUserName();
