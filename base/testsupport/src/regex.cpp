#include "fptest/regex.h"

#include <iterator>
#include <regex>

namespace fptest {

struct Regex::Impl {
  std::regex re;
};

namespace {

Match FromResults(const std::cmatch& r, const char* base) {
  Match m;
  m.groups.reserve(r.size());
  for (std::size_t i = 0; i < r.size(); ++i) {
    Group g;
    g.matched = r[i].matched;
    if (g.matched) {
      g.position = static_cast<std::size_t>(r[i].first - base);
      g.text = r[i].str();
    }
    m.groups.push_back(std::move(g));
  }
  return m;
}

}  // namespace

Regex::Regex(std::string_view pattern) : impl_(std::make_unique<Impl>()) {
  impl_->re.assign(pattern.data(), pattern.size());
}
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view text, Match* m) const {
  std::cmatch r;
  if (!std::regex_search(text.data(), text.data() + text.size(), r, impl_->re)) return false;
  if (m) *m = FromResults(r, text.data());
  return true;
}

bool Regex::match(std::string_view text, Match* m) const {
  std::cmatch r;
  if (!std::regex_match(text.data(), text.data() + text.size(), r, impl_->re)) return false;
  if (m) *m = FromResults(r, text.data());
  return true;
}

std::vector<Match> Regex::all(std::string_view text) const {
  std::vector<Match> out;
  for (std::cregex_iterator it(text.data(), text.data() + text.size(), impl_->re), end; it != end; ++it)
    out.push_back(FromResults(*it, text.data()));
  return out;
}

int Regex::count(std::string_view text) const {
  return static_cast<int>(std::distance(
      std::cregex_iterator(text.data(), text.data() + text.size(), impl_->re), std::cregex_iterator()));
}

std::string Regex::replace(std::string_view text, std::string_view format) const {
  std::string out;
  std::regex_replace(std::back_inserter(out), text.data(), text.data() + text.size(), impl_->re,
                     std::string(format));
  return out;
}

}  // namespace fptest
