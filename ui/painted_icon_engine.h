#pragma once

#include <QIconEngine>

#include <functional>

namespace kv5 {

// An icon drawn by a function at exactly the size asked for, so that it stays sharp at every
// size and screen scale instead of being scaled from a few stored pictures.
class PaintedIconEngine : public QIconEngine {
public:
    // Draws the picture into `area` (a square). `detailed` is false for the small sizes, where
    // fine strokes would only blur the shape.
    using Painter = std::function<void(QPainter& painter, const QRectF& area, bool detailed)>;

    explicit PaintedIconEngine(Painter painter);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;

    // Below this many device pixels the picture is drawn without its fine details.
    static constexpr int kDetailFrom = 24;

private:
    Painter painter_;
};

}  // namespace kv5
