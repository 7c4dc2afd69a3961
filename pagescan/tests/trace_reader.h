// The paths of a `mutool draw -F trace` dump: kind, winding, line state, colour space
// and values, segments in device space (top left, y down).
#pragma once
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace pstest {

struct TracePoint {
  float x, y;
};

// One painted or clipping path as the outside reader lists it, or as we expect it.
struct TracePath {
  std::string kind;   // fill, stroke, clip
  std::string winding;
  float lineWidth = 0;
  std::vector<float> dash;
  float dashPhase = 0;
  std::string space;
  std::vector<float> colour;
  std::string ops;    // one letter a segment: m l c h, or R for a rectangle
  std::vector<TracePoint> points;
};

inline std::string traceAttr(const std::string& line, const char* name) {
  const std::string key = std::string(" ") + name + "=\"";
  const size_t at = line.find(key);
  if (at == std::string::npos) return {};
  const size_t from = at + key.size();
  return line.substr(from, line.find('"', from) - from);
}

inline std::vector<float> traceNumbers(const std::string& text) {
  std::vector<float> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) out.push_back(std::strtof(w.c_str(), nullptr));
  return out;
}

// Pages of a trace dump, each a list of paths in device space (top-left, y down).
inline std::vector<std::vector<TracePath>> readTrace(const std::string& text) {
  std::vector<std::vector<TracePath>> pages;
  std::istringstream in(text);
  std::string line;
  TracePath* cur = nullptr;
  float m[6] = {1, 0, 0, 1, 0, 0};
  auto map = [&](float x, float y) { return TracePoint{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]}; };
  while (std::getline(in, line)) {
    const size_t s = line.find_first_not_of(' ');
    if (s == std::string::npos) continue;
    const std::string t = line.substr(s);
    if (t.rfind("<page ", 0) == 0) {
      pages.emplace_back();
      continue;
    }
    for (const char* k : {"fill", "stroke", "clip"}) {
      if (t.rfind(std::string("<") + k + "_path", 0) != 0) continue;
      pages.back().emplace_back();
      cur = &pages.back().back();
      cur->kind = k;
      cur->winding = traceAttr(t, "winding");
      const auto tr = traceNumbers(traceAttr(t, "transform"));
      for (int i = 0; i < 6; ++i) m[i] = i < static_cast<int>(tr.size()) ? tr[static_cast<size_t>(i)] : 0;
      cur->lineWidth = std::strtof(traceAttr(t, "linewidth").c_str(), nullptr) * std::hypot(m[0], m[1]);
      cur->dash = traceNumbers(traceAttr(t, "dash"));
      cur->dashPhase = std::strtof(traceAttr(t, "dash_phase").c_str(), nullptr);
      cur->space = traceAttr(t, "colorspace");
      cur->colour = traceNumbers(traceAttr(t, "color"));
    }
    if (!cur) continue;
    auto num = [&](const char* n) { return std::strtof(traceAttr(t, n).c_str(), nullptr); };
    if (t.rfind("<moveto", 0) == 0) cur->ops += 'm', cur->points.push_back(map(num("x"), num("y")));
    else if (t.rfind("<lineto", 0) == 0) cur->ops += 'l', cur->points.push_back(map(num("x"), num("y")));
    else if (t.rfind("<curveto", 0) == 0) {
      cur->ops += 'c';
      cur->points.push_back(map(num("x1"), num("y1")));
      cur->points.push_back(map(num("x2"), num("y2")));
      cur->points.push_back(map(num("x3"), num("y3")));
    } else if (t.rfind("<closepath", 0) == 0) cur->ops += 'h';
    else if (t.rfind("</", 0) == 0 && t.find("_path>") != std::string::npos) cur = nullptr;
  }
  // An upright rectangle drawn as m l l l h becomes R with its two extreme corners.
  for (auto& page : pages)
    for (auto& p : page) {
      std::string ops;
      std::vector<TracePoint> pts;
      size_t pi = 0;
      for (size_t i = 0; i < p.ops.size(); ++i) {
        auto upright = [&]() {
          for (int k = 0; k < 4; ++k) {
            const auto a = p.points[pi + static_cast<size_t>(k)], b = p.points[pi + static_cast<size_t>((k + 1) % 4)];
            if (std::fabs(a.x - b.x) > 0.01f && std::fabs(a.y - b.y) > 0.01f) return false;
          }
          return true;
        };
        if (p.ops.compare(i, 5, "mlllh") == 0 && upright()) {
          float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
          for (int k = 0; k < 4; ++k) {
            const auto q = p.points[pi + static_cast<size_t>(k)];
            x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
          }
          ops += 'R';
          pts.push_back({x0, y0});
          pts.push_back({x1, y1});
          pi += 4;
          i += 4;
          continue;
        }
        ops += p.ops[i];
        const size_t n = p.ops[i] == 'c' ? 3 : (p.ops[i] == 'h' ? 0 : 1);
        for (size_t k = 0; k < n; ++k) pts.push_back(p.points[pi++]);
      }
      p.ops = ops;
      p.points = pts;
    }
  return pages;
}

}  // namespace pstest
