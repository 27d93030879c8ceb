#include "painted_icon_engine.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <utility>

namespace kv5 {

namespace {
// Opacity of a greyed (disabled) icon.
constexpr qreal kDisabledOpacity = 0.4;
}  // namespace

PaintedIconEngine::PaintedIconEngine(Painter painter) : painter_(std::move(painter)) {}

void PaintedIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                              QIcon::State /*state*/) {
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0) {
        return;
    }
    const QRectF square(rect.x() + (rect.width() - side) / 2.0,
                        rect.y() + (rect.height() - side) / 2.0, side, side);
    // The detail depends on the pixels really covered, not on the logical size.
    const qreal devicePixels = side * painter->device()->devicePixelRatioF();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (mode == QIcon::Disabled) {
        painter->setOpacity(painter->opacity() * kDisabledOpacity);
    }
    painter_(*painter, square, devicePixels >= kDetailFrom);
    painter->restore();
}

QPixmap PaintedIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    QPixmap result(size);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return result;
}

QPixmap PaintedIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                        qreal /*scale*/) {
    // `size` already counts device pixels: draw at it rather than enlarging a smaller picture.
    return pixmap(size, mode, state);
}

QList<QSize> PaintedIconEngine::availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) {
    // Any size can be drawn; trays and window managers that pick from a list get the usual ones.
    return {QSize(16, 16), QSize(22, 22), QSize(24, 24),   QSize(32, 32),
            QSize(48, 48), QSize(64, 64), QSize(128, 128), QSize(256, 256)};
}

QIconEngine* PaintedIconEngine::clone() const {
    return new PaintedIconEngine(painter_);
}

QString PaintedIconEngine::key() const {
    return QStringLiteral("kv5painted");
}

}  // namespace kv5
