// The EMF player: loading the records (with the pen and brush of a painted
// path moved before its bracket) and the replay loop with its clip and
// world-transform nesting.
#include "drawout/emf_renderer.h"

#include <deque>
#include <istream>
#include <memory>

#include "corelib/qxerror.h"
#include "corelib/qxuri.h"
#include "emf_play_context.h"
#include "gdi/gdi_emf.h"

namespace QelRender_EMF {

namespace {

bool isAttribute(uint32_t t) {
  switch (t) {
    case EMR_SETPOLYFILLMODE:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_SELECTOBJECT:
    case EMR_CREATEPEN:
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_DELETEOBJECT:
    case EMR_SETMITERLIMIT:
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
    case EMR_EXTCREATEPEN:
      return true;
    default:
      return false;
  }
}

// Moves the attribute records between a path's end and its painting to just
// before its BEGINPATH.
std::vector<MetaRecord> hoistPathAttributes(std::vector<MetaRecord>&& in) {
  const size_t n = in.size();
  std::vector<size_t> order;  // indexes into in, in play order
  std::vector<bool> moved(n, false);
  order.reserve(n);
  for (size_t p = 0; p < n; ++p) {
    if (moved[p]) continue;
    if (in[p].type == EMR_BEGINPATH) {
      for (size_t i = p + 1; i < n; ++i) {
        const uint32_t t = in[i].type;
        if (t == EMR_BEGINPATH || t == EMR_ABORTPATH) break;
        if (t != EMR_ENDPATH) continue;
        for (size_t j = i + 1; j < n; ++j) {
          const uint32_t u = in[j].type;
          if (u == EMR_BEGINPATH || u == EMR_ENDPATH || u == EMR_SELECTCLIPPATH || u == EMR_ABORTPATH) break;
          if (u == EMR_FILLPATH || u == EMR_STROKEANDFILLPATH || u == EMR_STROKEPATH) {
            for (size_t k = i + 1; k < j; ++k)
              if (isAttribute(in[k].type) && !moved[k]) {
                order.push_back(k);
                moved[k] = true;
              }
            break;
          }
        }
        break;
      }
    }
    order.push_back(p);
  }
  std::vector<MetaRecord> out;
  out.reserve(n);
  for (size_t i : order) out.push_back(std::move(in[i]));
  return out;
}

}  // namespace

// Bytes are taken as they arrive, so a lying record size allocates no more
// than the stream holds.
bool readRecordData(std::istream& in, std::vector<uint8_t>& out, uint64_t n) {
  constexpr size_t kChunk = 1 << 16;
  out.clear();
  while (out.size() < n) {
    const size_t take = size_t(std::min<uint64_t>(kChunk, n - out.size()));
    const size_t at = out.size();
    out.resize(at + take);
    in.read(reinterpret_cast<char*>(out.data() + at), std::streamsize(take));
    const size_t got = size_t(in.gcount());
    if (got < take) {
      out.resize(at + got);
      return false;
    }
  }
  return true;
}

EmfRenderer::EmfRenderer(QLGraphicImage* graphic, Formatter* formatter, const UnicodeString& family, QXLength size,
                         int weight, const QXName& style)
    : GraphicRenderer(graphic, formatter, family, size, weight, style) {}

EmfRenderer::~EmfRenderer() { clear(); }

bool EmfRenderer::getPictureSize(float& width, float& height) const {
  for (const MetaRecord& r : m_records) {
    EmfHeaderBox box;
    if (!box.read(r)) continue;
    width = box.width, height = box.height;
    return true;
  }
  return false;
}

void EmfRenderer::clear() { m_records.clear(); }

void EmfRenderer::loaddata() {
  QLGraphicImage* g = getImage();
  if (!g) return;
  QXCommonNS::QXMutex hold(g->getLocalStreamLock());
  std::istream* local = g->getLocalStream();
  std::unique_ptr<std::istream> in(local ? QXCommonNS::QXUri::getGzipStream(*local) : nullptr);
  if (!in) {
    g->releaseLocalStream();
    return;
  }
  try {
    clear();
    std::vector<MetaRecord> read;
    uint64_t total = 0;
    while (in->good()) {
      uint8_t head[8];
      in->read(reinterpret_cast<char*>(head), 8);
      if (in->gcount() < 8) break;
      const uint32_t type = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                            uint32_t(head[3]) << 24;
      const uint32_t n = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 |
                         uint32_t(head[7]) << 24;
      if (n < 8) break;
      total += n;
      if (total > gdi::kMaxMetafileBytes) break;
      MetaRecord r;
      r.type = type;
      if (!readRecordData(*in, r.data, n - 8)) break;
      r.size = n - 8;
      read.push_back(std::move(r));
      if (type == EMR_EOF) break;
    }
    in.reset();
    m_records = hoistPathAttributes(std::move(read));
  } catch (...) {
    in.reset();
    g->releaseLocalStream();
    throw;
  }
  g->releaseLocalStream();
}

void EmfRenderer::render(RenderDevice* target, const QXSizeT&, QelCommon::QLLang) {
  if (!target) return;
  EmfPlayContext ctx(getFormatter(), target);
  int saveLevel = 0;
  bool clipSaveOpen = false, transformSaveOpen = false;
  std::deque<size_t> deferred;
  const size_t n = m_records.size();

  auto transformRecord = [&](const MetaRecord& r) {
    if (r.type == EMR_MODIFYWORLDTRANSFORM) {
      if (saveLevel == 0 && !transformSaveOpen) {
        ctx.saveState();
        transformSaveOpen = true;
      }
      ctx.modifyWorldTransform(r);
    } else {
      ctx.setWorldTransform(r);
      if (saveLevel == 0 && transformSaveOpen) {
        ctx.popState();
        transformSaveOpen = false;
      }
    }
  };
  auto clipSaveStep = [&]() {
    if (saveLevel != 0) return;
    if (clipSaveOpen) target->restoreDevice(false);
    target->saveDevice(false);
    clipSaveOpen = true;
  };

  for (size_t i = 0; i < n; ++i) {
    const MetaRecord& r = m_records[i];
    // Before the header nothing but the header plays.
    if (ctx.depth() < 0 && r.type != EMR_HEADER) continue;
    switch (r.type) {
      case EMR_HEADER: ctx.header(r); break;
      case EMR_POLYBEZIER:
      case EMR_POLYGON:
      case EMR_POLYLINE:
      case EMR_POLYBEZIERTO:
      case EMR_POLYLINETO: ctx.drawPoly(r, 4); break;
      case EMR_POLYBEZIER16:
      case EMR_POLYGON16:
      case EMR_POLYLINE16:
      case EMR_POLYBEZIERTO16:
      case EMR_POLYLINETO16: ctx.drawPoly(r, 2); break;
      case EMR_POLYPOLYLINE:
      case EMR_POLYPOLYGON: ctx.drawPolyPoly(r, 4); break;
      case EMR_POLYPOLYLINE16:
      case EMR_POLYPOLYGON16: ctx.drawPolyPoly(r, 2); break;
      case EMR_POLYDRAW: ctx.drawPolyDraw(r, 4); break;
      case EMR_POLYDRAW16: ctx.drawPolyDraw(r, 2); break;
      case EMR_SETWINDOWEXTEX:
      case EMR_SETWINDOWORGEX:
      case EMR_SETVIEWPORTEXTEX:
      case EMR_SETVIEWPORTORGEX:
      case EMR_SETMAPMODE:
      case EMR_SCALEVIEWPORTEXTEX:
      case EMR_SCALEWINDOWEXTEX: ctx.mapping(r); break;
      case EMR_SETBRUSHORGEX: ctx.setBrushOrg(r); break;
      case EMR_SETPOLYFILLMODE:
      case EMR_SETROP2:
      case EMR_SETTEXTALIGN:
      case EMR_SETTEXTCOLOR:
      case EMR_SETBKCOLOR:
      case EMR_OFFSETCLIPRGN:
      case EMR_MOVETOEX:
      case EMR_SETARCDIRECTION:
      case EMR_SETMITERLIMIT: ctx.simpleState(r); break;
      case EMR_INTERSECTCLIPRECT: {
        if (i + 1 < n && m_records[i + 1].type == EMR_EXTSELECTCLIPRGN && m_records[i + 1].data.size() >= 8 &&
            EmfReader(m_records[i + 1]).i32(4) == 5)
          break;
        clipSaveStep();
        ctx.intersectClipRect(r);
        break;
      }
      case EMR_EXTSELECTCLIPRGN:
        clipSaveStep();
        ctx.extSelectClipRgn(r);
        break;
      case EMR_SAVEDC:
        ctx.dropRegionClip();
        ctx.saveState();
        ++saveLevel;
        break;
      case EMR_RESTOREDC:
        ctx.dropRegionClip();
        ctx.popState();
        --saveLevel;
        deferred.clear();
        break;
      case EMR_SETWORLDTRANSFORM:
      case EMR_MODIFYWORLDTRANSFORM:
        if (ctx.state().pathFlags & (kPathEnded | kPathContent)) deferred.push_back(i);
        else transformRecord(r);
        break;
      case EMR_SELECTOBJECT: ctx.selectObject(r); break;
      case EMR_CREATEPEN:
      case EMR_CREATEBRUSHINDIRECT:
      case EMR_CREATEDIBPATTERNBRUSHPT:
      case EMR_EXTCREATEPEN:
      case EMR_EXTCREATEFONTINDIRECTW: ctx.createObject(r); break;
      case EMR_ANGLEARC: ctx.angleArc(r); break;
      case EMR_ELLIPSE:
      case EMR_RECTANGLE:
      case EMR_ROUNDRECT: ctx.box(r); break;
      case EMR_ARC:
      case EMR_CHORD:
      case EMR_PIE:
      case EMR_ARCTO: ctx.arcRecord(r); break;
      case EMR_LINETO: ctx.lineTo(r); break;
      case EMR_BEGINPATH: ctx.beginPath(r); break;
      case EMR_ENDPATH:
      case EMR_CLOSEFIGURE:
      case EMR_FILLPATH:
      case EMR_STROKEANDFILLPATH:
      case EMR_STROKEPATH:
      case EMR_SELECTCLIPPATH:
      case EMR_ABORTPATH: ctx.pathRecord(r); break;
      case EMR_FILLRGN: ctx.fillRgn(r); break;
      case EMR_BITBLT:
      case EMR_STRETCHBLT:
      case EMR_SETDIBITSTODEVICE:
      case EMR_STRETCHDIBITS: ctx.bitmapRecord(r); break;
      case EMR_EXTTEXTOUTA: ctx.textOut(r, 1); break;
      case EMR_EXTTEXTOUTW: ctx.textOut(r, 2); break;
      default: break;  // the rest has no effect
    }
    const bool pathOpen = ctx.state().pathFlags != 0;
    const bool nextBegins = i + 1 < n && m_records[i + 1].type == EMR_BEGINPATH;
    if (pathOpen && !nextBegins) continue;
    while (!deferred.empty()) {
      const size_t k = deferred.front();
      deferred.pop_front();
      transformRecord(m_records[k]);
    }
  }
  ctx.finish();
  if (clipSaveOpen) target->restoreDevice(false);
}

}  // namespace QelRender_EMF
