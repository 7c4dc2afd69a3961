// Object ids of the page tool: number, generation and the roles that say why
// an object is wanted. Sets and maps order by number, then generation.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace PDF_TOOL {

struct ObjId {
  int32_t num = 0;
  int32_t gen = 0;
  int32_t roles = 0;
};

struct ObjIdLess {
  bool operator()(const ObjId& a, const ObjId& b) const {
    return std::tie(a.num, a.gen) < std::tie(b.num, b.gen);
  }
};

using IdSet = std::set<ObjId, ObjIdLess>;
// The ids gathered from a file, which grow with every page selected. Each insertion is also
// recorded for each reader below, so that the work of a page visits what was gathered since
// it last looked, not everything gathered for the pages before. An id's roles change only by
// erasing and inserting it again.
class GatheredIds : public IdSet {
public:
  enum Reader { kAnnotations, kNumbering, kReaders };
  using Key = std::pair<int32_t, int32_t>;

  std::pair<iterator, bool> insert(const ObjId& id) {
    auto r = IdSet::insert(id);
    if (r.second)
      for (std::vector<Key>& log : added_) log.push_back(Key{id.num, id.gen});
    return r;
  }
  // The keys inserted since the reader last took them, oldest first, some perhaps erased since.
  std::vector<Key> take(Reader reader) {
    std::vector<Key> out;
    out.swap(added_[reader]);
    return out;
  }

private:
  std::vector<Key> added_[kReaders];
};

template <class V>
using IdMap = std::map<ObjId, V, ObjIdLess>;

// Why an object is wanted.
namespace ERole {
enum : int32_t {
  AnnotArray = 0x2,
  XrefStream = 0x4,
  Thumbnail = 0x8,
  Contents = 0x10,
  Resources = 0x20,
  Font = 0x40,
  XObject = 0x80,
  ParentLink = 0x400,
  Annotation = 0x1000,
  PrivateData = 0x2000,
  MkCarrier = 0x10000,
  FieldParent = 0x20000,
  FieldKid = 0x40000,
  KeptAnnot = 0x80000,
  KeptField = 0x100000,
  LinkAction = 0x200000,
};
}  // namespace ERole

// A link between two objects: the first holds or refers to the second.
struct IdLink {
  ObjId first;
  ObjId second;
};
using LinkMap = std::multimap<ObjId, ObjId, ObjIdLess>;

}  // namespace PDF_TOOL
