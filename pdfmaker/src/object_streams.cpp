// Objects packed into object streams (PDF 1.5 and later, when the option is on).
#include <algorithm>
#include <cstdio>

#include "pdf_context.h"

void ObjectStreamBuffer::start(int32_t group, int32_t number) {
  groups[group].push_back(BufferedObject{number, std::string()});
}

void ObjectStreamBuffer::append(int32_t number, int32_t group, const char* data, size_t n) {
  auto it = groups.find(group);
  if (it == groups.end()) return;
  for (auto o = it->second.rbegin(); o != it->second.rend(); ++o) {
    if (o->number == number) {
      o->text.append(data, n);
      return;
    }
  }
}

void ObjectStreamBuffer::drop(int32_t group, int32_t number) {
  auto it = groups.find(group);
  if (it == groups.end()) return;
  auto& v = it->second;
  for (auto o = v.rbegin(); o != v.rend(); ++o) {
    if (o->number == number) {
      v.erase(std::next(o).base());
      break;
    }
  }
  if (v.empty()) groups.erase(it);
}

int32_t C_Pdf::packObjectStream(const std::vector<BufferedObject>& objects) {
  if (objects.empty()) return 0;
  std::string header, data;
  std::vector<int32_t> members;
  char buf[50];
  for (const BufferedObject& o : objects) {
    std::snprintf(buf, sizeof buf, " %u %i", static_cast<unsigned>(o.number),
                  static_cast<int>(data.size()));
    header += buf;
    size_t start = 0;
    while (start < o.text.size()) {
      char c = o.text[start];
      if (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32)
        ++start;
      else
        break;
    }
    data.append(o.text, start, std::string::npos);
    members.push_back(o.number);
  }
  header += "\r";
  int32_t first = static_cast<int32_t>(header.size());
  data.insert(0, header);
  int32_t n = newObjectNumber();
  objStreamMembers = members;
  ObjectScope obj(*this, 1100, n);
  int32_t e = putToken("<<");
  if (!e) e = putName("Type");
  if (!e) e = putName("ObjStm");
  if (!e) e = putNewLine();
  if (!e) e = putName("N");
  if (!e) e = putUInt(static_cast<uint32_t>(members.size()));
  if (!e) e = putNewLine();
  if (!e) e = putName("First");
  if (!e) e = putInt(first);
  if (!e) e = putNewLine();
  if (!e) e = writeStreamData(data, documentFilters());
  if (!e) e = obj.end();
  objStreamMembers.clear();
  return e;
}

int32_t C_Pdf::flushObjectStreams(bool final) {
  if (objStreams.empty()) return 0;
  std::vector<BufferedObject> gathered;
  std::vector<int32_t> taken;
  auto writeGathered = [&]() -> int32_t {
    size_t i = 0;
    if (gathered.size() > 201) {
      while (gathered.size() - i >= 201) {
        std::vector<BufferedObject> part(gathered.begin() + static_cast<long>(i),
                                         gathered.begin() + static_cast<long>(i + 200));
        if (int32_t e = packObjectStream(part)) return e;
        i += 200;
      }
    }
    std::vector<BufferedObject> rest(gathered.begin() + static_cast<long>(i), gathered.end());
    if (int32_t e = packObjectStream(rest)) return e;
    for (int32_t g : taken) objStreams.groups.erase(g);
    gathered.clear();
    taken.clear();
    return 0;
  };
  for (int pass = 1; pass <= 2; ++pass) {
    for (int32_t g = 2; g <= 10; ++g) {
      auto it = objStreams.groups.find(g);
      if (it == objStreams.groups.end()) continue;
      const auto& objs = it->second;
      if (objs.size() >= 3 || pass == 2) {
        gathered.insert(gathered.end(), objs.begin(), objs.end());
        taken.push_back(g);
      }
      if (gathered.size() >= 3)
        if (int32_t e = writeGathered()) return e;
    }
  }
  if (final && !gathered.empty()) return writeGathered();
  return 0;
}
