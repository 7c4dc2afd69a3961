#include "kept_groove_style.h"

#include <QApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace Viewkit {

namespace {

bool Whole(double v) { return std::abs(v - std::round(v)) < 1e-9; }

// Device pixels kept around the groove: a line along its edge, smoothed, reaches past it, and the
// raster engine lays a line cut by the device's edge otherwise than one cut by a clip. The room
// stops where the device does, so the kept drawing is cut as the bar's own would be.
constexpr int kSpill = 8;

// Whether every pixel of a part of a premultiplied image is opaque.
bool Opaque(const QImage& image, const QRect& part) {
  for (int y = part.top(); y <= part.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = part.left(); x <= part.right(); ++x)
      if (qAlpha(row[x]) != 255) return false;
  }
  return true;
}

// The palette's colours as a key: every bar has a palette of its own, equal in colours to the
// others' but with a cache key of its own. A palette with a brush other than a colour is known by
// its cache key.
QString PaletteKey(const QPalette& palette) {
  QString key;
  key.reserve(int(QPalette::NColorGroups) * int(QPalette::NColorRoles) * 9);
  for (int g = 0; g < QPalette::NColorGroups; ++g)
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const QBrush& brush = palette.brush(QPalette::ColorGroup(g), QPalette::ColorRole(r));
      if (brush.style() != Qt::SolidPattern && brush.style() != Qt::NoBrush)
        return QStringLiteral("k%1").arg(palette.cacheKey());
      key += QString::number(brush.color().rgba(), 16);
      key += QLatin1Char(',');
    }
  return key;
}

class KeptGrooveStyle : public QProxyStyle {
public:
  explicit KeptGrooveStyle(QStyle* base) : QProxyStyle(base) {}

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarGroove) ||
        !DrawKeptGroove(*bar, painter, widget)) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    // The slider and the arrows over the groove, as the base style lays them.
    QStyleOptionSlider rest(*bar);
    rest.subControls &= ~SC_ScrollBarGroove;
    if (rest.subControls) QProxyStyle::drawComplexControl(control, &rest, painter, widget);
  }

private:
  // Copies the groove, drawing it first where it is not kept; false where the painter is turned,
  // sheared or off the device's pixel grid (the base style then draws the bar itself).
  bool DrawKeptGroove(const QStyleOptionSlider& bar, QPainter* painter, const QWidget* widget) const {
    const QTransform t = painter->deviceTransform();
    const double ratio = t.m11();
    if (t.type() > QTransform::TxScale || !(ratio > 0) || t.m22() != ratio || bar.rect.isEmpty()) return false;
    const QPointF at = t.map(QPointF(bar.rect.topLeft()));
    const QPaintDevice* target = painter->paintEngine() ? painter->paintEngine()->paintDevice() : nullptr;
    if (!Whole(at.x()) || !Whole(at.y()) || !target || target->devType() != QInternal::Image) return false;
    const QImage& device = *static_cast<const QImage*>(target);
    const int x = int(std::lround(at.x())), y = int(std::lround(at.y()));
    const int w = int(std::ceil(bar.rect.width() * ratio - 1e-9)), h = int(std::ceil(bar.rect.height() * ratio - 1e-9));
    const int left = std::clamp(x, 0, kSpill), top = std::clamp(y, 0, kSpill);
    const int right = std::clamp(device.width() - x - w, 0, kSpill), bottom = std::clamp(device.height() - y - h, 0, kSpill);
    // What the groove's pixels depend on: its size and scale, the room to the device's edges, the
    // colours, the state.
    const QString key = QStringLiteral("formpen-groove-%1x%2@%3-%4,%5,%6,%7-%8-%9")
                            .arg(bar.rect.width())
                            .arg(bar.rect.height())
                            .arg(ratio, 0, 'g', 17)
                            .arg(left)
                            .arg(top)
                            .arg(right)
                            .arg(bottom)
                            .arg(PaletteKey(bar.palette))
                            .arg(QStringLiteral("%1-%2-%3-%4")
                                     .arg(uint(bar.state))
                                     .arg(uint(bar.activeSubControls))
                                     .arg(int(bar.orientation))
                                     .arg(int(bar.direction)));
    const QPointF room(left / ratio, top / ratio);
    QPixmap groove;
    if (!QPixmapCache::find(key, &groove)) {
      QImage image(left + w + right, top + h + bottom, QImage::Format_ARGB32_Premultiplied);
      if (image.isNull()) return false;
      image.setDevicePixelRatio(ratio);
      image.fill(Qt::transparent);
      QStyleOptionSlider part(bar);
      part.subControls = SC_ScrollBarGroove;
      QPainter p(&image);
      // The bar's own rectangle clips it, as it clips a paint of the bar.
      p.translate(room - QPointF(bar.rect.topLeft()));
      p.setClipRect(bar.rect);
      QProxyStyle::drawComplexControl(CC_ScrollBar, &part, &p, widget);
      p.end();
      // An opaque groove is copied in place of what lies under it: the raster engine blends
      // other images through its pool of threads as it fills.
      if (Opaque(image, QRect(left, top, w, h))) image = image.copy(left, top, w, h).convertToFormat(QImage::Format_RGB32);
      groove = QPixmap::fromImage(std::move(image));
      QPixmapCache::insert(key, groove);
    }
    if (groove.hasAlphaChannel()) {
      painter->drawPixmap(QPointF(bar.rect.topLeft()) - room, groove);
    } else {
      painter->save();
      painter->setCompositionMode(QPainter::CompositionMode_Source);
      painter->drawPixmap(bar.rect.topLeft(), groove);
      painter->restore();
    }
    return true;
  }
};

}  // namespace

void KeepScrollBarGroove(QScrollBar* bar) {
  // One style for every bar of the application, made again for a later application.
  static QPointer<QStyle> shared;
  if (!shared) {
    QStyle* app = QApplication::style();
    QStyle* base = app ? QStyleFactory::create(app->name()) : nullptr;
    if (!base) return;
    shared = new KeptGrooveStyle(base);
    shared->setParent(qApp);
  }
  bar->setStyle(shared);
}

}  // namespace Viewkit
