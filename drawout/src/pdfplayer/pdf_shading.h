// Shadings of the PDF page player (private to drawout): the object library's shading read
// once into ramps' worth of data, drawn with the device's two-colour ramps.
#pragma once
#include <string>
#include <vector>

#include "pdf_operators.h"

namespace QXPDFNS {
class QXPDFShading;
class QXPDFPageImpl;
}  // namespace QXPDFNS

namespace QelRender_PDF {

class PdfShading : public QXRCObject {
  QX_DECLARE_TYPE_INFO(PdfShading, QXRCObject, 0x7D5325BAu)
public:
  struct Stop {
    float t;
    QXColor colour;
  };
  struct Vertex {
    int flag = 0;
    float x = 0, y = 0;
    QXColor colour;
  };

  // Types 2 to 7 are drawn (patches as lattices of points on their surfaces); others draw
  // nothing.
  PdfShading(QXPDFNS::QXPDFShading* shading, QXPDFNS::QXPDFPageImpl* context);
  int getType() const { return m_type; }
  bool isDrawn() const { return m_type >= 2 && m_type <= 7; }
  // Paints into the area (the /BBox instead when there is one) at the opacity; points and
  // radii scaled by the scale. Meshes are divided no finer than the device shows: pixel is
  // a device pixel in the units painted (after the scale), 0 for one unit.
  void paint(RenderDevice* d, const PdfBox& area, float opacity, float scale, float pixel = 0) const;
  // A device pixel in the units of a space that toPage maps onto the page (the shortest
  // length a pixel takes there, whichever way it runs); the device's own pixel when it tells
  // one, else a point.
  static float pixelIn(RenderDevice* d, const QXTransMatrix& toPage);
  std::string describe() const;
  // A stroke pattern of the end colours (axial and radial only); false when the device refuses.
  bool registerStroke(RenderDevice* d, const UnicodeString& name, const QXTransMatrix& m) const;

  // Whether stop m lies on the colour line between stops g and k (within 2 a channel).
  static bool onLine(const Stop& m, const Stop& g, const Stop& k);

private:
  void paintAxial(RenderDevice* d, const PdfBox& area, float opacity, float s) const;
  // A lattice of rows of perRow points, each cell as two triangles; with a bleed, the first
  // triangle of an opaque cell reaches that share of the cell back over the cells drawn
  // before it, so that no smoothed edge of theirs shows between them.
  void paintLattice(RenderDevice* d, const std::vector<Vertex>& lattice, int perRow, float opacity, float s,
                    float bleed = 0) const;
  void paintTriangle(RenderDevice* d, const Vertex& a, const Vertex& b, const Vertex& c, float opacity,
                     const Vertex* next, bool nextFirst, float s) const;
  void paintTriangle(RenderDevice* d, const Vertex& a, const Vertex& b, const Vertex& c, float opacity,
                     const std::vector<const Vertex*>& outline) const;
  // A triangle of three colours that no single ramp shows, as strips across the way its colour
  // changes least, each one ramp along it: enough strips that the colour changes by less than a
  // level across each, none narrower than a pixel, at most the given number and no more than
  // the cells of colour given over the bands along a strip (each opaque strip reaching a pixel
  // back over the one before), inside the outline.
  void paintSubdivided(RenderDevice* d, const Vertex& a, const Vertex& b, const Vertex& c, float opacity,
                       int most, double cells, float pixel, const std::vector<const Vertex*>& outline) const;

  int m_type = 0;
  bool m_hasBBox = false;
  PdfBox m_bbox;
  QXColor m_background;
  float m_coords[6] = {0, 0, 0, 0, 0, 0};  // axial x0 y0 x1 y1; radial x0 y0 r0 x1 y1 r1
  bool m_extendStart = false, m_extendEnd = false;
  std::vector<Stop> m_stops;
  std::vector<Vertex> m_vertices;
  int m_perRow = 0;
  // Patch meshes: one lattice of m_patchSteps + 1 points a row for each patch (at most 12
  // steps, fewer for meshes of many patches, so that a mesh paints a bounded number of cells).
  int m_patchSteps = 12;
  std::vector<std::vector<Vertex>> m_patches;
};

class PdfRenderShading : public PdfRenderOperator {
  QX_DECLARE_TYPE_INFO(PdfRenderShading, PdfRenderOperator, 0x8A2782B6u)
public:
  QXPtr<PdfShading> shading;
  float alpha = 1;
  PdfBox target;
  float scale = 1;
  std::string blendMode = "Normal";
  std::string transparencyCS;
  QXPtr<PdfSoftMask> softMask;

  bool hasBlending() const override { return blendMode != "Normal" || softMask; }
  bool hasBlendMode() const override { return blendMode != "Normal"; }
  void render(RenderDevice* d, const Context& c) override;
  std::string describe() const override;
};

}  // namespace QelRender_PDF
