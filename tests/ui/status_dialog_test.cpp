/*
 * Checks the status window, which shows an operation, goods and an amount in three fields. Its
 * texts arrive in three ways: all together, by a message number that sets the operation alone, or
 * written straight into the members and then refreshed. The remaining tests cover it as a window:
 * its flags and focus, its help page and where it is placed. Each test makes its own dialog.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest/QTest>

#include <memory>

#include "help_browser_window.h"
#include "help_window.h"
#include "qstring_printer.h"
#include "status_dialog.h"
#include "ui_test.h"

namespace kv5 {
namespace {

using StatusDialogTest = test::UiTest;

TEST_F(StatusDialogTest, AFieldShowsOnlyWhenItHasText) {
    struct Case {
        const char* operation;
        const char* goods;
        const char* amount;
    };
    // All three texts, the operation alone, the goods alone, and none. One dialog goes through
    // them in turn, so a text left over from the case before would show.
    const Case cases[] = {
        {"Друкування чека...", "\"Хліб\" - Кол-во: 3, Цена: 7.00", "Сумма: 21.00"},
        {"Відкривання чека для відділка:Відділ 1", "", ""},
        {"", "\"\" - Кол-во: 1, Цена: 0.00", ""},
        {"", "", ""},
    };
    CStatusDialog status;
    // Fills every field first, so that the size kept for comparison is the one with all three
    // visible.
    status.ShowStatusText(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"));
    const QSize size = status.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        status.ShowStatusText(c.operation, c.goods, c.amount);

        // Holds for the last case too: with no text at all the window itself stays up.
        EXPECT_TRUE(status.isVisible());
        EXPECT_EQ(status.OperationField()->text(), QString(c.operation));
        EXPECT_EQ(status.GoodsField()->text(), QString(c.goods));
        EXPECT_EQ(status.AmountField()->text(), QString(c.amount));
        EXPECT_EQ(status.OperationField()->isVisible(), *c.operation != '\0');
        EXPECT_EQ(status.GoodsField()->isVisible(), *c.goods != '\0');
        EXPECT_EQ(status.AmountField()->isVisible(), *c.amount != '\0');
        EXPECT_EQ(status.size(), size);  // a hidden field leaves its room
    }
}

TEST_F(StatusDialogTest, AMessageByNumberEmptiesTheOtherTexts) {
    CStatusDialog status;
    status.ShowStatusText(QStringLiteral("Друкування чека..."), QStringLiteral("\"Хліб\""),
                          QStringLiteral("Сумма: 7.00"));

    // The three texts set above make the clearing visible; on a new dialog the goods and amount
    // would be empty anyway.
    status.ShowStatusMessage(3003);

    EXPECT_EQ(status.m_strOperation, QStringLiteral("Закривання чека..."));
    EXPECT_EQ(status.OperationField()->text(), QStringLiteral("Закривання чека..."));
    EXPECT_TRUE(status.m_strGoods.isEmpty());
    EXPECT_TRUE(status.m_strAmount.isEmpty());
    EXPECT_FALSE(status.GoodsField()->isVisible());
    EXPECT_FALSE(status.AmountField()->isVisible());
}

TEST_F(StatusDialogTest, TextsWrittenDirectlyShowOnRefresh) {
    CStatusDialog status;
    status.ShowStatusMessage(3002);
    status.m_strGoods = QStringLiteral("<b>Хліб</b> & Co");  // device text, not markup
    status.m_strAmount = QStringLiteral("Сумма: 12.50");

    // Writing a member does not touch its field; that happens in RefreshStatus.
    EXPECT_FALSE(status.GoodsField()->isVisible());
    status.RefreshStatus();

    EXPECT_TRUE(status.GoodsField()->isVisible());
    EXPECT_EQ(status.GoodsField()->text(), QStringLiteral("<b>Хліб</b> & Co"));
    // A QLabel left at its default format would detect the tags and draw the name in bold.
    EXPECT_EQ(status.GoodsField()->textFormat(), Qt::PlainText);
    EXPECT_EQ(status.AmountField()->text(), QStringLiteral("Сумма: 12.50"));
}

TEST_F(StatusDialogTest, ShowsWithoutCaptionAndWithoutTakingTheFocus) {
    CStatusDialog status;
    const Qt::WindowFlags flags = status.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // The window type is a value spread over several bits, not a single flag, so it is masked out
    // and compared whole.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(status.isVisible());  // made hidden

    status.ShowStatusMessage(3001);

    EXPECT_TRUE(status.isVisible());
    EXPECT_TRUE(status.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_NE(QApplication::activeWindow(), &status);
}

// The window takes no input, but once the person has clicked it F1 says what it shows.
TEST_F(StatusDialogTest, F1OpensTheStatusWindowsOwnHelpPage) {
    CStatusDialog status;
    status.ShowStatusText(QStringLiteral("Друкування чека..."), QStringLiteral("\"Хліб\""),
                          QStringLiteral("Сумма: 7.00"));
    // Showing the window does not activate it, so the test does so itself, as a click would.
    // Activation takes effect through the event loop, hence the wait before the key is sent.
    status.activateWindow();
    ASSERT_TRUE(test::PumpUntil([&] { return QApplication::activeWindow() == &status; }));
    QTest::keyClick(&status, Qt::Key_F1);
    auto* help = qobject_cast<HelpBrowserWindow*>(help::CurrentWindow());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->Page(), help::PageFor(help::kStatusWindow));
    EXPECT_NE(help::PageFor(help::kStatusWindow), help::ContentsPage()) << "a page of its own";
    // Closed here so that the help window does not stay open into the next test.
    help->close();
}

TEST_F(StatusDialogTest, CentresOnTheOwnerWhileItIsShown) {
    QWidget owner;
    owner.setGeometry(100, 120, 800, 500);
    owner.show();
    {
        CStatusDialog status(&owner);
        status.ShowStatusMessage(3005);
        // A distance of 2 allows one pixel each way, since the centre of an odd size is rounded.
        // The frames are compared, so window borders count on both sides.
        EXPECT_LE(
            (status.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(),
            2);
    }
    owner.hide();
    CStatusDialog status(&owner);
    status.ShowStatusMessage(3006);
    // With its owner hidden the dialog goes to the middle of the owner's screen, measured without
    // the space kept for panels and taskbars.
    const QRect screen = owner.screen()->availableGeometry();
    EXPECT_LE((status.frameGeometry().center() - screen.center()).manhattanLength(), 2);
}

}  // namespace
}  // namespace kv5
