// Shape groups of a page as EMF pictures: their graphics, texts and images drawn in
// drawing order into a file of the work folder, listed with a node and an entry of the
// external-file table.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "analyser.h"
#include "emfmaker/emf_create.h"
#include "graphic.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

std::u16string wide(const std::string& s) {
  std::u16string w;
  for (unsigned char c : s) w.push_back(static_cast<char16_t>(c));
  return w;
}

void putNode32(ShapeNodeTD& n, size_t at, int32_t v) { std::memcpy(n.fields + at, &v, 4); }
void putNodeDouble(ShapeNodeTD& n, size_t at, double v) { std::memcpy(n.fields + at, &v, 8); }

}  // namespace

bool CLayoutscan::writeGroupEmf(const std::vector<KeyedListTD>& entries) {
  if (entries.empty()) return true;
  std::vector<KeyedListTD> order(entries);
  std::stable_sort(order.begin(), order.end(), [](const KeyedListTD& a, const KeyedListTD& b) { return a.number < b.number; });
  // A name of its own in the private work folder.
  std::string name = folder_ + stem_ + "_emfXXXXXX.emf";
  const int fd = mkstemps(name.data(), 4);
  if (fd < 0) return true;
  ::close(fd);
  CEMFCreate emf;
  RectTD bounds{0, 0, static_cast<float>(page_.pageWidth) / 20, static_cast<float>(page_.pageHeight) / 20};
  emf.emfmakerFile(wide(name), bounds, u"sss");
  int32_t V = -1;
  std::vector<std::string> buffers;
  for (const KeyedListTD& e : order) {
    if (e.kind == 21) {
      auto it = page_.graphicMap.find(e.value);
      auto* g = it == page_.graphicMap.end() ? nullptr : dynamic_cast<CPDFGraphic*>(it->second);
      if (!g) continue;
      int32_t marked = 0;
      for (int32_t i = 0; i < g->segmentCount(); ++i) {
        PdfPathSegmentTD& s = g->segmentAt(i);
        if (s.flags >= 256) {
          s.flags %= 256;
          if (!(g->flags & 0x4000)) ++marked;
        }
      }
      const int32_t elements = g->drawSegments > 0 ? g->drawSegments : g->segmentCount() + 1;
      if (marked * 100 / elements > 50) continue;
      if (V < 0) V = g->path.itemNumber;
      PdfGraphicTD path = g->path;
      path.segments = g->segmentCount() ? &g->segmentAt(0) : nullptr;
      path.segmentCount = g->segmentCount();
      emf.outPutGraphics(&path, {});
    } else if (e.kind == 1) {
      auto it = page_.runMap.find(e.value);
      if (it == page_.runMap.end() || !it->second || it->second->text.empty()) continue;
      const CPDFText& t = *it->second;
      TxtTD run{};
      PdfTextStateTD& st = run.state;
      const std::u16string& font = t.prop.fontName;
      for (size_t i = 0; i < font.size() && 2 * i + 1 < sizeof st.fontName - 2; ++i) {
        st.fontName[2 * i] = static_cast<char>(font[i] & 0xFF);
        st.fontName[2 * i + 1] = static_cast<char>(font[i] >> 8);
      }
      st.fontSize = t.prop.size;
      st.x = t.prop.x;
      st.y = t.prop.y;
      st.width = t.prop.width;
      st.vertical = t.prop.vertical & 1;
      st.styleFlags = t.prop.styleFlags;
      const double r = -t.prop.angle * 3.14159265358979 / 180;
      st.textMatrix[0] = static_cast<float>(std::cos(r));
      st.textMatrix[1] = static_cast<float>(-std::sin(r));
      auto colour = colourList.find(t.prop.colourIndex);
      if (colour != colourList.end()) {
        st.fillColour[0] = static_cast<float>(colour->second.r) / 255;
        st.fillColour[1] = static_cast<float>(colour->second.g) / 255;
        st.fillColour[2] = static_cast<float>(colour->second.b) / 255;
      }
      buffers.push_back(t.text);
      run.text = PdfBufferTD{static_cast<int32_t>(buffers.back().size()), static_cast<int32_t>(buffers.back().size()), 0,
                             reinterpret_cast<unsigned char*>(buffers.back().data())};
      run.charCount = t.count1;
      emf.outPutText(&run);
    } else if (e.kind == 11) {
      auto it = page_.imageRecords.find(e.value);
      if (it == page_.imageRecords.end()) continue;
      ImgTD copy = it->second;
      if (!(copy.width > 1 && copy.height > 1)) continue;
      for (KeyedListTD& out : page_.outputItems) {
        if (out.kind != 11 || out.number != e.value || out.text.empty()) continue;
        std::ifstream in(out.text, std::ios::binary);
        if (!in) continue;
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.empty()) continue;
        V = copy.itemNumber;
        buffers.push_back(std::move(data));
        copy.data = PdfBufferTD{static_cast<int32_t>(buffers.back().size()), static_cast<int32_t>(buffers.back().size()), 0,
                                reinterpret_cast<unsigned char*>(buffers.back().data())};
        emf.outPutImages(&copy, {}, page_.rotation);
        // Drawn once: the image is no picture of its own.
        out.text.clear();
        break;
      }
    }
  }
  emf.closeEMFFile();
  emf.getEmfRect(bounds);
  if (!newListNode()) return false;
  ShapeNodeTD& n = *lastNode();
  putNode32(n, 0, nextObjectId);
  putNode32(n, 4, 0x3001);
  putNode32(n, 8, 1);
  putNode32(n, 12, extFileCounter);
  putNode32(n, 28, 1);
  putNode32(n, 32, 1);
  putNode32(n, 36, truncToInt(bounds.x1 * 20.0));
  putNode32(n, 40, truncToInt(bounds.x2 * 20.0));
  putNode32(n, 44, truncToInt(bounds.y1 * 20.0));
  putNode32(n, 48, truncToInt(bounds.y2 * 20.0));
  putNode32(n, 52, V);
  putNodeDouble(n, 56, 1);
  putNodeDouble(n, 80, 1);
  putNode32(n, 104, 1);
  putNode32(n, 132, 1);
  putNode32(n, 136, truncToInt(std::fabs(bounds.x2 - bounds.x1) * 20.0));
  putNode32(n, 140, truncToInt(std::fabs(bounds.y2 - bounds.y1) * 20.0));
  ExtFileEntryTD entry;
  if (entry.set(name, nextObjectId)) externalFileMap[extFileCounter] = entry;
  ++extFileCounter;
  ++nextObjectId;
  return true;
}

}  // namespace LAYOUTSCAN
