#include "foundation/cux_error.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace {

std::atomic<CUXStringLoader> g_loader{nullptr};
std::atomic<CUXMessageBoxPresenter> g_presenter{nullptr};

}  // namespace

CUXError::CUXError(int32_t code, const icu::UnicodeString& detail) : m_code(code), m_detail(detail) {}

icu::UnicodeString CUXError::GetMessageText(const icu::UnicodeString& leading) const {
  icu::UnicodeString text;
  if (CUXStringLoader load = g_loader.load()) text = load(static_cast<unsigned int>(m_code));
  if (text.isEmpty()) text = icu::UnicodeString(u"システムエラー");
  if (!m_detail.isEmpty()) text += m_detail;
  if (!leading.isEmpty()) text.insert(0, leading);
  return text;
}

void CUXError::ShowMessageBox(const icu::UnicodeString& leading) const {
  icu::UnicodeString text = GetMessageText(leading);
  if (CUXMessageBoxPresenter show = g_presenter.load()) {
    show(text);
    return;
  }
  std::string utf8;
  text.toUTF8String(utf8);
  std::fprintf(stderr, "%s\n", utf8.c_str());
}

void CUXError::SetStringLoader(CUXStringLoader loader) { g_loader.store(loader); }

void CUXError::SetMessageBoxPresenter(CUXMessageBoxPresenter presenter) { g_presenter.store(presenter); }
