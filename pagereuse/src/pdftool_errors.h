// Exceptions inside the page tool; its operations turn them into result codes.
#pragma once
#include <exception>
#include <string>

namespace PDF_TOOL {

// A keyword search ran out of data.
class CFileError : public std::exception {
public:
  const char* what() const noexcept override { return "file error"; }
};

// A failure of the value finder, with a composed message.
class BaseException : public std::exception {
public:
  explicit BaseException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

}  // namespace PDF_TOOL
