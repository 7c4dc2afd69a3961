#include "window/window_shell.h"

#include <QApplication>
#include <QMessageBox>

#include "document/app_context.h"
#include "foundation/resource_strings.h"
#include "ink/ink_draw_tool.h"
#include "mfc/win_app.h"
#include "pagectl/thumbnail_ctrl.h"
#include "shell/command_line.h"
#include "window/main_frame.h"
#include "window/message_box.h"
#include "view/qt_text.h"

CPWQtWindowShell::CPWQtWindowShell(std::string programName) : m_programName(std::move(programName)) {}

CPWQtWindowShell::~CPWQtWindowShell() = default;

extern "C" CPWWindowShell* FormpenWindowShell(const char* programName) { return new CPWQtWindowShell(programName); }

bool CPWQtWindowShell::Start(CPenwickApp& app, int& status) {
  // The window's pictures (page view, thumbnails) take their heap as they are made and dropped.
  Viewkit::KeepHeapForPictures();
  status = ExitStatusOfCode(kNoDisplayError);
  m_application = mfcwin::CreateApplication(m_programName, status, [&app](const std::string& display) {
    app.WriteError(FormpenLoadString(21900) + FormpenLoadString(kNoDisplayError) +
                   icu::UnicodeString::fromUTF8(display) + u"\n");
  });
  return m_application != nullptr;
}

void CPWQtWindowShell::ShowStartFailure(CPenwickApp&, const icu::UnicodeString& text) {
  if (!QApplication::instance()) {
    // Without a display the error stream's line is all there is to say.
    m_application = mfcwin::CreateApplication(m_programName, kExitWindowMode, nullptr);
    if (!m_application) return;
  }
  pwwindow::ShowMessageBox(nullptr, "Formpen", pwwindow::ToQString(text));
}

int CPWQtWindowShell::Run(CPenwickApp& app) {
  AppContext& context = GetAppContext();
  CMainFrame* frame = nullptr;
  context.hasMainWindow = true;
  context.showMessage = [&frame](const icu::UnicodeString& text) {
    QMessageBox::warning(frame, "Formpen", pwwindow::ToQString(text));
  };
  // The ink kit: loaded by each new document, freed at exit.
  context.startInkKit = [] { return CInkDrawTool::Init(); };
  context.stopInkKit = [] { CInkDrawTool::Term(); };
  int status = 0;
  {
    CMainFrame main(&app);
    frame = &main;
    main.m_bShowSplash = app.GetCommandLineInfo().m_bShowSplash;
    if (main.Create()) {
      // Without the socket the window still runs; a later start could not
      // hand it a file, and says so then.
      if (const std::string socket = app.GetInstanceSocketPath(); !socket.empty() && !main.ListenForInstances(socket))
        app.WriteError(u"警告: 後から起動したアプリケーションからファイルを受け取れません。: " +
                       icu::UnicodeString::fromUTF8(socket) + u"\n");
      const CPWCommandLineInfo& info = app.GetCommandLineInfo();
      const icu::UnicodeString& file = info.m_strFileName.isEmpty() ? info.m_strProjectPath : info.m_strFileName;
      // Shown first: a large project's reading shows its progress over the window.
      main.RestorePlacement();
      main.show();
      if (!file.isEmpty()) main.OpenDocumentFile(file);
      status = QApplication::exec();
    } else {
      status = kExitWindowMode;
    }
    frame = nullptr;
  }
  CInkDrawTool::Term();
  context.startInkKit = nullptr;
  context.stopInkKit = nullptr;
  context.showMessage = nullptr;
  context.hasMainWindow = false;
  return status;
}
