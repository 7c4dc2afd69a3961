// A small JSON reader for the test fixtures: objects, arrays, numbers, strings (with
// \u escapes, surrogate pairs kept as UTF-16), true, false, null.
#pragma once
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace jsonlite {

struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  double number = 0;
  bool boolean = false;
  std::u16string string;
  std::vector<Value> array;
  std::map<std::string, Value> object;

  const Value& operator[](const std::string& key) const {
    auto it = object.find(key);
    if (kind != Object || it == object.end()) throw std::runtime_error("no member " + key);
    return it->second;
  }
  const Value& operator[](size_t i) const { return array.at(i); }
  size_t size() const { return kind == Array ? array.size() : object.size(); }
  float f() const { return static_cast<float>(number); }
  int i() const { return static_cast<int>(number); }
  std::string ascii() const { return std::string(string.begin(), string.end()); }
};

class Reader {
public:
  explicit Reader(const std::string& text) : s_(text) {}
  Value read() {
    Value v = value();
    space();
    if (p_ != s_.size()) fail("trailing text");
    return v;
  }

private:
  [[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("json: ") + what + " at " + std::to_string(p_));
  }
  void space() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_;
  }
  bool take(char c) {
    space();
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) fail("unexpected character");
  }
  bool word(const char* w) {
    const std::string k(w);
    if (s_.compare(p_, k.size(), k) != 0) return false;
    p_ += k.size();
    return true;
  }
  std::u16string str() {
    expect('"');
    std::u16string out;
    while (true) {
      if (p_ >= s_.size()) fail("open string");
      const char c = s_[p_++];
      if (c == '"') return out;
      if (c != '\\') {
        if (static_cast<unsigned char>(c) >= 0x80) fail("non-ASCII in string");
        out.push_back(static_cast<char16_t>(c));
        continue;
      }
      if (p_ >= s_.size()) fail("open escape");
      const char e = s_[p_++];
      switch (e) {
        case 'n': out.push_back(u'\n'); break;
        case 't': out.push_back(u'\t'); break;
        case 'r': out.push_back(u'\r'); break;
        case 'b': out.push_back(u'\b'); break;
        case 'f': out.push_back(u'\f'); break;
        case 'u': {
          if (p_ + 4 > s_.size()) fail("short \\u");
          out.push_back(static_cast<char16_t>(std::stoul(s_.substr(p_, 4), nullptr, 16)));
          p_ += 4;
          break;
        }
        default: out.push_back(static_cast<char16_t>(e));
      }
    }
  }
  Value value() {
    space();
    if (p_ >= s_.size()) fail("no value");
    Value v;
    const char c = s_[p_];
    if (c == '{') {
      ++p_;
      v.kind = Value::Object;
      if (take('}')) return v;
      do {
        space();
        const std::u16string k = str();
        expect(':');
        v.object[std::string(k.begin(), k.end())] = value();
      } while (take(','));
      expect('}');
    } else if (c == '[') {
      ++p_;
      v.kind = Value::Array;
      if (take(']')) return v;
      do v.array.push_back(value());
      while (take(','));
      expect(']');
    } else if (c == '"') {
      v.kind = Value::String;
      v.string = str();
    } else if (word("true")) {
      v.kind = Value::Bool;
      v.boolean = true;
    } else if (word("false")) {
      v.kind = Value::Bool;
    } else if (word("null")) {
    } else {
      char* end = nullptr;
      v.number = std::strtod(s_.c_str() + p_, &end);
      if (end == s_.c_str() + p_) fail("bad value");
      v.kind = Value::Number;
      p_ = static_cast<size_t>(end - s_.c_str());
    }
    return v;
  }

  const std::string& s_;
  size_t p_ = 0;
};

}  // namespace jsonlite
