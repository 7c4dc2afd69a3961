/*
 * Resolves the application context in force: the one installed last, or a function-local static
 * when none is. The document and the page objects keep separate pointers to it, so a change has to
 * go through SetAppContext to reach both. ScopedAppContext restores the pointer it found, so
 * nested scopes must end in reverse order of their start.
 */
#include "document/app_context.h"

#include "document/penwick_doc.h"
#include "document/pw_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

AppContext* g_current = nullptr;

AppContext& headless() {
  static AppContext context;
  return context;
}

// The objects read the same context as the document: the installed one, else the headless one.
void mirror() { SetObjectContext(g_current ? g_current : &headless()); }
[[maybe_unused]] const bool g_mirrored = (mirror(), true);

}  // namespace

AppContext& GetAppContext() { return g_current ? *g_current : headless(); }

void SetAppContext(AppContext* context) {
  g_current = context;
  mirror();
}

ScopedAppContext::ScopedAppContext(AppContext& context) : m_previous(g_current) { SetAppContext(&context); }

ScopedAppContext::~ScopedAppContext() { SetAppContext(m_previous); }

const CPWObjectSettings* AppContext::ObjectSettings() const { return settings; }

CPWObjectDocument* AppContext::ActiveDocument() const { return activeDoc; }

icu::UnicodeString GetLoginUserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // A limit of zero or below falls back to 16384 bytes. The result's strings live in buf, so the
  // name is converted before buf goes.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_name)
    return icu::UnicodeString();
  return icu::UnicodeString::fromUTF8(result->pw_name);
}
