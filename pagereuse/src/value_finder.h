// Value finding in byte texts: nine kinds of value, reference resolving, and
// the key collector that gathers wanted dictionary values across objects.
#pragma once
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "object_id.h"

namespace PDF_TOOL {

class CSourFile;

enum ValueKind : int32_t {
  kValueNone = 0,
  kValueBoolean = 1,
  kValueNumber = 2,
  kValueString = 3,
  kValueName = 4,
  kValueArray = 5,
  kValueDictionary = 6,
  kValueNull = 7,
  kValueStream = 8,
  kValueReference = 9,
};

struct ValueMatch {
  size_t start = 0;
  size_t end = 0;  // one past the match
};

// Length of a match of kind starting at i, or 0.
size_t matchAt(int32_t kind, std::string_view text, size_t i);
// The matches of one kind in text, in order; only the first unless all.
std::vector<ValueMatch> findMatches(int32_t kind, std::string_view text, bool all);
// The first match's text; kind 8 gives the stream data of an object text,
// decoded through its filters (source: for parameters given by reference).
std::string findFirst(int32_t kind, std::string_view text, CSourFile* source = nullptr);
int32_t kindOf(std::string_view text, ValueMatch* first = nullptr);
int32_t valueKind(std::string_view text);
std::string resolveValue(int32_t wanted, CSourFile& source, std::string_view text);
// The text of an object with its source numbers kept; false when it cannot be read.
bool objectText(CSourFile& source, const ObjId& id, std::string& out);

class WantedKeys {
public:
  void addWantedKey(const std::string& key, int32_t kind);
  bool isWanted(const std::string& key) const;
  int32_t wantedKind(const std::string& key) const;  // throws BaseException when absent

private:
  std::map<std::string, int32_t> keys_;
};

class FoundValues {
public:
  void addFoundValue(const std::string& key, const std::string& value);
  std::string getFoundValue(const std::string& key) const;
  int32_t countFoundValues(const std::string& key) const;
  void dumpFoundValues(std::ostream& out) const;

private:
  std::multimap<std::string, std::string> values_;
};

class KeyCollector {
public:
  KeyCollector(const WantedKeys& wanted, FoundValues& found, CSourFile& source)
      : wanted_(wanted), found_(found), source_(source) {}
  void startAtObject(int32_t num, int32_t gen);
  void startAtCatalog();
  void startAtText(const std::string& text) { texts_.push_back(text); }
  void run(bool all);

private:
  void scan(const std::string& text);

  const WantedKeys& wanted_;
  FoundValues& found_;
  CSourFile& source_;
  std::vector<ObjId> ids_;
  std::vector<std::string> texts_;
  // An object read once is not read again, so reference cycles end.
  IdSet visited_;
};

std::string trimKey(const std::string& key);

}  // namespace PDF_TOOL
