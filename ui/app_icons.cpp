/*
 * Paints the program's pictures with QPainter: a cash register, a plug connection, a gear and a
 * text banner. Each icon function hands a drawing function to a PaintedIconEngine, so the picture
 * is a recipe run for a given rectangle rather than a stored bitmap. The drawing functions open a
 * GridScope first and then work in 64×64 grid units, back to front, with later shapes covering the
 * joins of earlier ones. Their `detailed` flag chooses between fine parts and a few broad shapes.
 * Banner reuses the register drawing and sets two runs of text beside it.
 */
#include "app_icons.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <array>

#include "painted_icon_engine.h"

namespace kv5 {

namespace {

// Every picture is drawn on a 64×64 grid and scaled to the square it is given.
constexpr qreal kGrid = 64.0;

// The manager's colours: the register's blue, its dark drawer and display, brass pins.
const QColor kBlueLight(0x42, 0xa5, 0xf5);
const QColor kBlue(0x1e, 0x88, 0xe5);
const QColor kBlueDark(0x15, 0x65, 0xc0);
const QColor kNavy(0x0d, 0x47, 0xa1);
const QColor kSlate(0x26, 0x32, 0x38);
const QColor kLcd(0xb9, 0xf6, 0xca);
const QColor kPaperEdge(0x90, 0xa4, 0xae);
const QColor kKey(0xe3, 0xf2, 0xfd);
const QColor kGreen(0x43, 0xa0, 0x47);
const QColor kGreenDark(0x2e, 0x7d, 0x32);
const QColor kBrass(0xfb, 0xc0, 0x2d);
const QColor kSteelLight(0x90, 0xa4, 0xae);
const QColor kSteel(0x54, 0x6e, 0x7a);
const QColor kSteelDark(0x37, 0x47, 0x4f);

// Maps the 64×64 grid onto `area` for as long as it lives.
class GridScope {
public:
    // The move comes before the scaling, so `area`'s corner is taken in the caller's units. For
    // the banner's 22-unit picture the factor is 22 / 64 = 0.34375, and grid point 64 lands on the
    // picture's far edge. A non-square area stretches the drawing, since the two axes scale
    // separately.
    GridScope(QPainter& painter, const QRectF& area) : painter_(painter) {
        painter_.save();
        painter_.translate(area.topLeft());
        painter_.scale(area.width() / kGrid, area.height() / kGrid);
    }
    // Restoring also drops the pen, brush and any rotation set inside the scope, so the caller's
    // painter comes back as it was. The painter must outlive the scope, which holds just a
    // reference.
    ~GridScope() { painter_.restore(); }
    GridScope(const GridScope&) = delete;
    GridScope& operator=(const GridScope&) = delete;

private:
    QPainter& painter_;
};

// `top` and `bottom` are in the painter's current units, here the grid's, so the shading scales
// with the shape. Beyond them the end colours continue.
QLinearGradient VerticalGradient(qreal top, qreal bottom, const QColor& from, const QColor& to) {
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

void DrawReceipt(QPainter& p, bool detailed) {
    // The torn top edge is what makes the strip read as a receipt even at 16 pixels.
    QPainterPath paper;
    // The strip ends at y = 24, the body's top edge. DrawBody paints later and covers the seam, so
    // the paper seems to come out of the register.
    paper.moveTo(13, 24);
    paper.lineTo(13, 7);
    const std::array<QPointF, 6> teeth = {QPointF(16, 3), QPointF(19, 7), QPointF(22, 3),
                                          QPointF(25, 7), QPointF(28, 3), QPointF(31, 7)};
    for (const QPointF& point : teeth) {
        paper.lineTo(point);
    }
    paper.lineTo(31, 24);
    paper.closeSubpath();
    p.setPen(QPen(kPaperEdge, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(paper);
    if (detailed) {
        p.setPen(QPen(kPaperEdge, 1.2, Qt::SolidLine, Qt::RoundCap));
        for (const qreal y : {11.0, 14.5, 18.0}) {
            // The last line stops at 23 instead of 27.5, like the short end of a paragraph. The
            // exact comparison holds because y comes from the same literal, 18.0.
            p.drawLine(QPointF(16.5, y), QPointF(y == 18.0 ? 23.0 : 27.5, y));
        }
    }
}

void DrawDisplay(QPainter& p, bool detailed) {
    p.setPen(Qt::NoPen);
    p.setBrush(kSlate);
    // The post spans y 20 to 26: the display, ending at 22, covers its top, and the body, starting
    // at 24, covers its foot. Both are painted after it, so no gap shows when the picture is
    // scaled.
    p.drawRect(QRectF(44, 20, 6, 6));  // the post
    p.drawRoundedRect(QRectF(34, 8, 27, 14), 2.5, 2.5);
    p.setBrush(kNavy.darker(160));
    p.drawRoundedRect(QRectF(36.5, 10.5, 22, 9), 1, 1);
    p.setBrush(kLcd);
    if (detailed) {
        // Three digits and a decimal point: the customer's total.
        for (const qreal x : {39.0, 44.5, 51.5}) {
            p.drawRect(QRectF(x, 12.5, 4, 5));
        }
        // The point sits between the second digit, which ends at 48.5, and the third, which starts
        // at 51.5. Its foot is at 17.5, level with the digits' own.
        p.drawRect(QRectF(49.2, 16.5, 1.2, 1));
    } else {
        p.drawRect(QRectF(39, 13, 17, 4));
    }
}

void DrawBody(QPainter& p, bool detailed) {
    const QPolygonF body({QPointF(9, 24), QPointF(55, 24), QPointF(60, 49), QPointF(4, 49)});
    p.setPen(QPen(kNavy, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(VerticalGradient(24, 49, kBlueLight, kBlueDark));
    p.drawPolygon(body);
    p.setPen(Qt::NoPen);
    p.setBrush(kKey);
    if (detailed) {
        p.drawRoundedRect(QRectF(11, 29, 14, 8), 1.5, 1.5);  // the cashier's own small screen
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                // Each row starts 0.8 further right, leaning with the body's slanted right side.
                // The last key, row 2 and column 3, starts at 30 + 18.6 + 1.6 = 50.2 and ends at
                // 54.8, still inside the body.
                p.drawRoundedRect(QRectF(30 + column * 6.2 + row * 0.8, 28.5 + row * 6, 4.6, 4),
                                  0.8, 0.8);
            }
        }
    } else {
        p.drawRect(QRectF(12, 30, 40, 4));
        p.drawRect(QRectF(11, 38, 42, 4));
    }
}

void DrawDrawer(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(VerticalGradient(49, 61, kNavy, kNavy.darker(130)));
    p.drawRoundedRect(QRectF(2, 49, 60, 12), 2.5, 2.5);
    p.setBrush(kSteelLight);
    p.drawRoundedRect(QRectF(24, 53, 16, 3.5), 1.5, 1.5);
}

// The order matters: the body hides the foot of the receipt and of the display's post, and the
// drawer then covers the lower half of the body's outline at y = 49.
void DrawRegister(QPainter& p, const QRectF& area, bool detailed) {
    GridScope grid(p, area);
    DrawReceipt(p, detailed);
    DrawDisplay(p, detailed);
    DrawBody(p, detailed);
    DrawDrawer(p);
}

// One half of the connection: a body with its cable leaving to the left.
void DrawConnector(QPainter& p, const QRectF& body, const QColor& colour, const QColor& dark,
                   qreal cableTo) {
    // The cable runs from the body's centre and is painted first, so the body hides its inner end
    // and the two join without a gap.
    p.setPen(QPen(dark, 6, Qt::SolidLine, Qt::RoundCap));
    const qreal cableFrom = body.center().x();
    p.drawLine(QPointF(cableFrom, body.center().y()), QPointF(cableTo, body.center().y()));
    p.setPen(QPen(dark, 1.5));
    p.setBrush(VerticalGradient(body.top(), body.bottom(), colour.lighter(125), colour));
    p.drawRoundedRect(body, 3.5, 3.5);
}

void DrawConnection(QPainter& p, const QRectF& area, bool detailed) {
    GridScope grid(p, area);
    // Drawn across the diagonal, where the longest plug fits the square.
    p.translate(kGrid / 2, kGrid / 2);
    p.rotate(-45);
    // Together with the two calls before it this turns the grid about its centre (32, 32) instead
    // of its corner. It must stay after the rotation.
    p.translate(-kGrid / 2, -kGrid / 2);
    // The cable ends, -5 and 69, lie outside the grid's 0 to 64 but inside the square once turned:
    // the diagonal is about 90 units long, so (-5, 32) lands near (6, 58).
    DrawConnector(p, QRectF(8, 22, 19, 20), kBlue, kNavy, -5);
    DrawConnector(p, QRectF(37, 22, 19, 20), kGreen, kGreenDark, 69);
    // The socket's holes and the pins that enter them.
    p.setPen(Qt::NoPen);
    if (detailed) {
        p.setBrush(kNavy);
        p.drawRect(QRectF(22, 26.5, 5, 3.5));
        p.drawRect(QRectF(22, 34, 5, 3.5));
    }
    p.setBrush(kBrass);
    // The pins start at 25, two units inside the left body's edge at 27, and end at the right
    // body's edge at 37. They are painted last, so their tips lie over the holes, which share
    // their heights.
    p.drawRect(QRectF(25, 26.5, 12, 3.5));
    p.drawRect(QRectF(25, 34, 12, 3.5));
}

void DrawGear(QPainter& p, const QRectF& area, bool detailed) {
    GridScope grid(p, area);
    const QPointF centre(kGrid / 2, kGrid / 2);
    constexpr int kTeeth = 8;
    QPainterPath gear;
    gear.addEllipse(centre, 21, 21);
    for (int tooth = 0; tooth < kTeeth; ++tooth) {
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(tooth * 360.0 / kTeeth);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(-5.5, -29, 11, 12), 2, 2);
        // A tooth reaches from 18 to 29 units off the centre, so its root lies within the disc of
        // radius 21. Uniting the shapes leaves a single outline; drawn separately, the pen would
        // trace the seams. Eight teeth stand 45 degrees apart.
        gear = gear.united(turn.map(shape));
    }
    QPainterPath hole;
    hole.addEllipse(centre, 8.5, 8.5);
    gear = gear.subtracted(hole);
    p.setPen(QPen(kSteelDark, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shading runs from the top tooth's tip, 32 - 29 = 3, to the bottom one's, 32 + 29 = 61.
    p.setBrush(VerticalGradient(3, 61, kSteelLight, kSteel));
    p.drawPath(gear);
    if (detailed) {
        p.setPen(QPen(kSteelLight.lighter(120), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 14.5, 14.5);
    }
}

QIcon PaintedIcon(PaintedIconEngine::Painter painter) {
    // QIcon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new PaintedIconEngine(std::move(painter)));
}

// The banner's text in its two weights: the device bold, the program plain.
constexpr const char* kBannerDevice = "Корвел-5";
constexpr const char* kBannerProduct = " · KV5Manager";
constexpr QSize kBannerSize(208, 25);

QFont BannerFont(bool bold, qreal pixelSize) {
    QFont font;
    font.setPixelSize(qRound(pixelSize));
    font.setBold(bold);
    return font;
}

// The runs are measured apart because bold and plain letters differ in width. Banner must draw
// with the same two fonts for the sum to hold.
qreal BannerTextWidth(qreal pixelSize) {
    return QFontMetricsF(BannerFont(true, pixelSize)).horizontalAdvance(kBannerDevice) +
           QFontMetricsF(BannerFont(false, pixelSize)).horizontalAdvance(kBannerProduct);
}

}  // namespace

QIcon ApplicationIcon() {
    return PaintedIcon(DrawRegister);
}

QIcon ConnectionsIcon() {
    return PaintedIcon(DrawConnection);
}

QIcon OptionsIcon() {
    return PaintedIcon(DrawGear);
}

QPixmap Banner() {
    // Without an application object there is no screen to ask, so the scale falls back to 1.
    return Banner(qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0);
}

QPixmap Banner(qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Whole device pixels, rounded up so that the picture never falls short of its place.
    QPixmap banner(qCeil(kBannerSize.width() * ratio), qCeil(kBannerSize.height() * ratio));
    // Set before the painter opens, so that all coordinates below are logical ones. At a ratio of
    // 1.25 the pixmap has 260×32 device pixels (31.25 rounded up), while drawing still uses
    // 208×25.
    banner.setDevicePixelRatio(ratio);
    banner.fill(Qt::transparent);
    QPainter p(&banner);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF whole(QPointF(0, 0), kBannerSize);
    QLinearGradient background(whole.topLeft(), whole.topRight());
    background.setColorAt(0, kNavy);
    background.setColorAt(1, kBlue);
    p.fillRect(whole, background);

    const QRectF picture(3, 1.5, 22, 22);
    // Detail depends on device pixels, not logical ones: at a ratio of 2 the 22-unit picture
    // counts as 44.
    DrawRegister(p, picture, picture.width() * ratio >= PaintedIconEngine::kDetailFrom);

    // Fonts differ between desktops: shrink the text until it fits rather than cut it.
    const QRectF textArea(picture.right() + 6, 0, whole.width() - picture.right() - 10,
                          whole.height());
    qreal pixelSize = 15;
    // The text has 208 - 25 - 10 = 173 units, which leaves 4 free at the right. Sizes go from 15
    // down to 8 in whole steps; 8 is taken even if the text is still too wide.
    while (pixelSize > 8 && BannerTextWidth(pixelSize) > textArea.width()) {
        pixelSize -= 1;
    }
    p.setPen(Qt::white);
    p.setFont(BannerFont(true, pixelSize));
    QRectF used;
    // `used` receives the rectangle the device name took up, and its width is where the product
    // name starts.
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, kBannerDevice, &used);
    p.setPen(kKey);
    p.setFont(BannerFont(false, pixelSize));
    p.drawText(textArea.adjusted(used.width(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               kBannerProduct);
    return banner;
}

}  // namespace kv5
