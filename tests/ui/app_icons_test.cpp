/*
 * Renders the program's icons and its banner and examines the pixmaps that come out. The tests go
 * through the icon makers, ask for several sizes and screen scales, and compare device pixels with
 * logical ones; HasPicture() tells a drawn picture from a blank one of the right size. They run on
 * the UiTest fixture because pixmaps need a running GUI application.
 */
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app_icons.h"
#include "ui_test.h"

namespace kv5 {
namespace {

using IconsTest = test::UiTest;

// Keeps the function that makes the icon, not the icon itself: the table below is set up at
// namespace scope, before a test has its application.
struct NamedIcon {
    std::string name;
    std::function<QIcon()> make;
};

const NamedIcon kIcons[] = {
    {"application", ApplicationIcon},
    {"connections", ConnectionsIcon},
    {"options", OptionsIcon},
};

// Drawn means: some pixel is not transparent.
bool HasPicture(const QPixmap& pixmap) {
    // One known format makes the alpha test hold for any source; a format without alpha becomes
    // fully opaque and counts as drawn. A null pixmap has no rows and gives false.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(IconsTest, EveryIconIsDrawnAtEverySizeAsked) {
    for (const NamedIcon& icon : kIcons) {
        for (const int side : {16, 22, 32, 48, 64, 256}) {
            SCOPED_TRACE(icon.name + " at " + std::to_string(side));
            const QPixmap pixmap = icon.make().pixmap(QSize(side, side));
            ASSERT_FALSE(pixmap.isNull());
            EXPECT_EQ(pixmap.size(), QSize(side, side));
            EXPECT_TRUE(HasPicture(pixmap));
        }
    }
}

// At scale 2.0 a 32 by 32 icon must come as 64 by 64 device pixels yet still measure 32 by 32 in
// the layout.
TEST_F(IconsTest, ScaledScreensGetTheIconAtTheirOwnPixels) {
    for (const NamedIcon& icon : kIcons) {
        SCOPED_TRACE(icon.name);
        const QPixmap pixmap = icon.make().pixmap(QSize(32, 32), 2.0);
        EXPECT_EQ(pixmap.size(), QSize(64, 64));
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(32, 32));
    }
}

// Images are compared by content, so two makers returning the same drawing would fail here.
TEST_F(IconsTest, EachIconIsItsOwnPicture) {
    const QImage application = ApplicationIcon().pixmap(32).toImage();
    const QImage connections = ConnectionsIcon().pixmap(32).toImage();
    const QImage options = OptionsIcon().pixmap(32).toImage();
    EXPECT_NE(application, connections);
    EXPECT_NE(application, options);
    EXPECT_NE(connections, options);
}

TEST_F(IconsTest, BannerIs208By25LogicalPixelsOnEveryScale) {
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const QPixmap banner = Banner(ratio);
        // A fractional scale cannot cover 25 logical pixels exactly: within one device pixel.
        EXPECT_NEAR(banner.deviceIndependentSize().width(), 208, 1 / ratio);
        // At 1.5 the height would be 37.5 pixels; 37 or 38 whole ones give about 24.67 or 25.33,
        // inside the tolerance of 0.67.
        EXPECT_NEAR(banner.deviceIndependentSize().height(), 25, 1 / ratio);
        EXPECT_EQ(banner.devicePixelRatio(), ratio);
        EXPECT_TRUE(HasPicture(banner));
    }
    // Called without a ratio, the banner must have the exact logical size, with no tolerance.
    EXPECT_EQ(Banner().deviceIndependentSize(), QSizeF(208, 25));
}

}  // namespace
}  // namespace kv5
