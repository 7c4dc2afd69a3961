// Regular expressions for tests, compiled once in fptest_support: <regex> costs
// seconds of compile time in every source that instantiates it, so tests reach
// it only through this header. Patterns are ECMAScript, exactly as std::regex.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fptest {

// One capture group of a match: its text and where it starts in the searched text.
struct Group {
  bool matched = false;
  std::size_t position = 0;
  std::string text;
  const std::string& str() const { return text; }
  std::size_t length() const { return text.size(); }
};

// A match: group 0 is the whole match, then the capture groups in order.
struct Match {
  std::vector<Group> groups;
  const Group& operator[](std::size_t i) const { return groups.at(i); }
  const std::string& str() const { return groups.at(0).text; }
  std::size_t position() const { return groups.at(0).position; }
  std::size_t size() const { return groups.size(); }
};

class Regex {
 public:
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  // The first match anywhere in text (std::regex_search).
  bool search(std::string_view text, Match* m = nullptr) const;
  // Whether the whole text matches (std::regex_match).
  bool match(std::string_view text, Match* m = nullptr) const;
  // Every match from left to right, as std::sregex_iterator visits them.
  std::vector<Match> all(std::string_view text) const;
  int count(std::string_view text) const;
  // Each match replaced by format ($1 and the like, std::regex_replace).
  std::string replace(std::string_view text, std::string_view format) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

inline bool Search(std::string_view text, std::string_view pattern, Match* m = nullptr) {
  return Regex(pattern).search(text, m);
}
inline bool FullMatch(std::string_view text, std::string_view pattern, Match* m = nullptr) {
  return Regex(pattern).match(text, m);
}
inline std::vector<Match> FindAll(std::string_view text, std::string_view pattern) {
  return Regex(pattern).all(text);
}
inline int Count(std::string_view text, std::string_view pattern) {
  return Regex(pattern).count(text);
}
inline std::string Replace(std::string_view text, std::string_view pattern, std::string_view format) {
  return Regex(pattern).replace(text, format);
}

}  // namespace fptest
