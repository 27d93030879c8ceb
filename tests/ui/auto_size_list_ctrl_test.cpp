/*
 * Checks how the list control sizes its columns. The two static formulas, character width from
 * font figures and least column width from a character count, are tested with plain numbers first.
 * The fixture then builds a real two-column list and compares its column widths with what those
 * formulas give for the texts put in, through explicit fitting and through inserting and removing
 * rows.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>

#include "auto_size_list_ctrl.h"
#include "qstring_printer.h"
#include "ui_test.h"

namespace kv5 {
namespace {

// The formula takes only numbers, so this is a plain TEST without a widget or the UI fixture. For
// one character of width 7, 7 and half of it make 10.5, kept as 10.
TEST(AutoSizeListCtrlTest, MinimumWidthIsHalfAgainTheCharacters) {
    struct Case {
        int longest, charWidth, width;
    };
    const Case cases[] = {
        {20, 6, 180},  // 120 and half of it
        {0, 6, 0},     // an empty list asks for nothing
        {1, 7, 10},    // the half is rounded down
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CAutoSizeListCtrl::MinimumWidth(c.longest, c.charWidth), c.width)
            << c.longest << " x " << c.charWidth;
    }
}

// An average above zero is used as it is. Otherwise half the height without its sign is taken, so
// -13 gives 6, and when that too comes to 0 the answer is 12. A width of 0 would make every least
// column width 0.
TEST(AutoSizeListCtrlTest, CharacterWidthFallsBackToHalfTheHeightThenTwelve) {
    struct Case {
        int average, height, width;
    };
    const Case cases[] = {
        {6, -13, 6},  // the font's own average wins
        {0, -13, 6},  // a character height given negative
        {-1, 13, 6},  // a nonsense average counts as none
        {0, 1, 12},   // half of 1 is nothing
        {0, 0, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CAutoSizeListCtrl::CharWidthOf(c.average, c.height), c.width)
            << c.average << ", " << c.height;
    }
}

class AutoSizeListTest : public test::UiTest {
protected:
    // The base comes first, since a widget cannot be made without the application.
    void SetUp() override {
        UiTest::SetUp();
        list_ = std::make_unique<CAutoSizeListCtrl>();
        list_->InsertColumn(0, QStringLiteral("Поле"), 1);
        list_->InsertColumn(1, QStringLiteral("Значення"), 1);
    }
    // The list goes before the base fixture is taken down, while what a widget needs is still
    // there.
    void TearDown() override {
        list_.reset();
        UiTest::TearDown();
    }

    std::unique_ptr<CAutoSizeListCtrl> list_;
};

// The longest texts stand in different rows: 40 letters in row 1 for the first column, 20 in row 0
// for the second. Looking at one row only would fail one of the two checks.
TEST_F(AutoSizeListTest, EveryColumnFitsItsLongestText) {
    const QString twenty(20, QLatin1Char('i'));  // narrow letters: the platform alone would cut
    list_->InsertItem(0, QStringLiteral("short"));
    list_->SetItemText(0, 1, twenty);
    list_->InsertItem(1, twenty + twenty);
    list_->SetItemText(1, 1, QStringLiteral("x"));
    list_->AutoSizeColumns();

    const QFontMetrics metrics(list_->font());
    // The control must measure with the font it really uses, or the limits below would mean
    // nothing.
    EXPECT_EQ(list_->CharWidth(),
              CAutoSizeListCtrl::CharWidthOf(metrics.averageCharWidth(), metrics.height()));
    EXPECT_GE(list_->columnWidth(0), CAutoSizeListCtrl::MinimumWidth(40, list_->CharWidth()));
    EXPECT_GE(list_->columnWidth(1), CAutoSizeListCtrl::MinimumWidth(20, list_->CharWidth()));
}

TEST_F(AutoSizeListTest, InsertingAndRemovingRowsRefitsAtOnce) {
    const QString longText(30, QLatin1Char('W'));
    list_->InsertItem(0, longText);  // no explicit fitting
    // The least width for 30 characters serves both ways: the column must reach it with the row in
    // and fall below it once the row is gone.
    const int least = CAutoSizeListCtrl::MinimumWidth(30, list_->CharWidth());
    EXPECT_GE(list_->columnWidth(0), least);

    list_->removeRow(0);
    EXPECT_LT(list_->columnWidth(0), least);
}

// With no rows the least width by characters is 0, so the heading alone decides.
TEST_F(AutoSizeListTest, AnEmptyListKeepsTheHeadingsWidth) {
    list_->AutoSizeColumns();
    for (int column = 0; column < 2; ++column) {
        EXPECT_GE(list_->columnWidth(column), list_->horizontalHeader()->sectionSizeHint(column))
            << column;
    }
}

// The order matters: row 1 is refused while the list is empty, whereas row 0, right at its end, is
// accepted. After that the valid cells are row 0 with columns 0 and 1.
TEST_F(AutoSizeListTest, CellsOutsideTheListAreRefused) {
    EXPECT_EQ(list_->InsertItem(1, QStringLiteral("beyond the end")), -1);
    EXPECT_EQ(list_->InsertItem(0, QStringLiteral("first")), 0);
    EXPECT_FALSE(list_->SetItemText(0, 2, QStringLiteral("no column")));
    EXPECT_FALSE(list_->SetItemText(1, 0, QStringLiteral("no row")));
    EXPECT_TRUE(list_->SetItemText(0, 1, QStringLiteral("value")));
    EXPECT_EQ(list_->ItemText(0, 1), QStringLiteral("value"));
}

}  // namespace
}  // namespace kv5
