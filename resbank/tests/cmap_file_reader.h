// A small reader of CMap resource files for the tests, written apart from the table
// generator so that the two can check each other.
#ifndef RESBANK_TESTS_CMAP_FILE_READER_H
#define RESBANK_TESTS_CMAP_FILE_READER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cmaptest {

struct Mapping {
  uint32_t lo;
  uint32_t hi;
  uint32_t cid;
  bool notdef;  // every code of a notdef range takes the same CID
};

struct CmapFile {
  std::string name;
  std::string registry;
  std::string ordering;
  int supplement = -1;
  int wmode = 0;
  std::string usecmap;           // empty when the file uses no other CMap
  std::vector<Mapping> mappings;  // in file order
};

// Throws std::runtime_error when the file cannot be read or is malformed.
CmapFile ReadCmapFile(const std::string& path);

// Code to CID of the file alone: notdef ranges first, then CID ranges and characters,
// a later entry replacing an earlier one.
std::map<uint32_t, uint32_t> OwnMappings(const CmapFile& f);

}  // namespace cmaptest

#endif
