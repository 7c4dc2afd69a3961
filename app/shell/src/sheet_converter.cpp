/*
 * Turns a user's data file into CSV through convert2csv, which takes its path in CP932, and plugs
 * that into the data source layer. A path is recoded first, or replaced by an ASCII symbolic link
 * when CP932 cannot spell it or it is too long; the result path is recoded to UTF-8. Failures and
 * substituted characters are reported through the presenter that the install function registers,
 * so it has to run before those messages can appear.
 */
#include "shell/sheet_converter.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "document/app_context.h"
#include "mergedata/pw_data_source.h"
#include "sheet2csv/convert.h"

namespace pwshell {
namespace {

// UTF-8 to CP932 and back; false when a character has no code there.
bool convert(const char* to, const char* from, const std::string& in, std::string& out) {
  UErrorCode e = U_ZERO_ERROR;
  UConverter* src = ucnv_open(from, &e);
  UConverter* dst = ucnv_open(to, &e);
  if (U_SUCCESS(e)) {
    // Stop callbacks turn an unmappable character into an error; ICU's default would substitute it
    // and yield a path to another file.
    ucnv_setToUCallBack(src, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    ucnv_setFromUCallBack(dst, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  }
  // Three bytes per input byte covers the worst growth: a half-width katakana is one byte in CP932
  // and three in UTF-8.
  out.assign(in.size() * 3 + 4, '\0');
  int32_t n = 0;
  if (U_SUCCESS(e)) {
    char* target = out.data();
    const char* source = in.data();
    ucnv_convertEx(dst, src, &target, out.data() + out.size(), &source, in.data() + in.size(), nullptr, nullptr,
                   nullptr, nullptr, true, true, &e);
    n = static_cast<int32_t>(target - out.data());
  }
  if (src) ucnv_close(src);
  if (dst) ucnv_close(dst);
  out.resize(U_SUCCESS(e) ? static_cast<size_t>(n) : 0);
  return U_SUCCESS(e);
}

icu::UnicodeString fromCp932(const std::string& s) {
  std::string u;
  convert("UTF-8", "cp932", s, u);
  return icu::UnicodeString::fromUTF8(u);
}

// A path CP932 cannot spell is reached through a symbolic link with an ASCII
// name in a private folder, removed again after the conversion.
struct PrivateLink {
  std::string folder, link;
  ~PrivateLink() {
    // The link goes first, since rmdir removes nothing but an empty folder.
    if (!link.empty()) ::unlink(link.c_str());
    if (!folder.empty()) ::rmdir(folder.c_str());
  }
  bool make(const std::string& target) {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    std::string t = base + "/formpen-data-XXXXXX";
    if (!mkdtemp(t.data())) return false;
    // Recorded at once, so the destructor removes the folder even when a later step fails.
    folder = t;
    char real[PATH_MAX];
    // The link needs an absolute target: a relative one would be resolved from the private folder.
    if (!realpath(target.c_str(), real)) return false;
    std::string ext = std::filesystem::path(target).extension().string();
    std::string name = folder + "/source";
    for (char c : ext)
      if (static_cast<unsigned char>(c) < 0x80) name += c;
    if (::symlink(real, name.c_str()) != 0) return false;
    link = name;
    return true;
  }
};

SheetConversionProgress* g_progress = nullptr;

}  // namespace

// Keeps the bare pointer without owning it, so the object must outlive its use here; null turns
// progress off.
void SetSheetConversionProgress(SheetConversionProgress* progress) { g_progress = progress; }
SheetConversionProgress* GetSheetConversionProgress() { return g_progress; }

int ConvertDataFile(const std::string& input, const std::string& shown, int kind, std::string& output) {
  std::string sjis;
  // Lives until the function returns, so the link still exists while convert2csv reads through it.
  PrivateLink via;
  if (!convert("cp932", "UTF-8", input, sjis) || sjis.size() >= static_cast<size_t>(sheet2csv::kPathBuffer)) {
    // With neither path usable, the empty string skips the conversion and code stays 1, which is
    // reported below.
    if (!via.make(input) || !convert("cp932", "UTF-8", via.link, sjis)) sjis.clear();
  }
  const icu::UnicodeString path = icu::UnicodeString::fromUTF8(shown);
  char buffer[sheet2csv::kPathBuffer] = {};
  int code = 1;
  bool stopped = false;
  if (!sjis.empty()) {
    SheetConversionProgress* progress = g_progress;
    if (progress) progress->Begin(shown);
    code = convert2csv(buffer, sjis.c_str(), kind, 1, -1, 0, 0);
    if (progress) {
      // A cancel counts when the conversion failed; one that finished anyway keeps its result.
      stopped = code != 0 && progress->Cancelled();
      progress->End();
    }
  }
  if (stopped) return code;
  if (code != 0) {
    icu::UnicodeString text;
    const char* reason = convert2csv_message();
    if (reason && *reason && std::strcmp(reason, " ") != 0)
      text = fromCp932(reason);
    else
      text = icu::UnicodeString::fromUTF8("データファイルを変換できません（") + icu::UnicodeString::fromUTF8(std::to_string(code)) +
             icu::UnicodeString::fromUTF8("）。");
    CPWDataSource::PresentMessage(text + icu::UnicodeString::fromUTF8("\n") + path);
    return code;
  }
  if (uint32_t lost = convert2csv_substituted()) {
    CPWDataSource::PresentMessage(icu::UnicodeString::fromUTF8("データファイルの ") +
                                  icu::UnicodeString::fromUTF8(std::to_string(lost)) +
                                  icu::UnicodeString::fromUTF8(" 文字はシフトJISにないため〓または=で示します。\n") + path);
  }
  std::string native;
  convert("UTF-8", "cp932", buffer, native);
  output = native;
  return 0;
}

void InstallSheetConverter() {
  CPWDataSource::SetConverter(&ConvertDataFile);
  CPWDataSource::SetMessagePresenter([](const icu::UnicodeString& text) {
    AppContext& app = GetAppContext();
    // Checked for each message, so a showMessage set after installation is still used.
    if (app.showMessage) {
      app.showMessage(text);
    } else {
      std::string u;
      text.toUTF8String(u);
      std::ostream& err = app.errorStream ? *app.errorStream : std::cerr;
      err << u << std::endl;
    }
  });
}

}  // namespace pwshell
