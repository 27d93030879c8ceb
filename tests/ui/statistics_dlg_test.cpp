/*
 * Checks the page that lists open ports with their devices and clients, with no device behind it.
 * The fixture's port manager supplies the rows through a filler callback; the tests attach, detach
 * or lock clients and compare what the table then shows. In the base fixture nothing tells the
 * page of a change, so it moves only when shown or refreshed. The derived fixture wires the
 * manager's change listener to the page's notifier; those refreshes come through the event loop,
 * so the tests wait for them.
 */
#include "statistics_dlg.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "code_page.h"
#include "kv5_core.h"
#include "kv5_port_descriptor.h"
#include "kv5_port_manager.h"
#include "test_settings.h"
#include "windows_test_support.h"

namespace kv5 {
namespace {

// Engines that never reach a device: the table and its rows are all the page needs.
CKV5PortManager::EngineFactory QuietEngines() {
    return [](int port) { return std::make_unique<CKV5Core>(test::QuietSettings(), port); };
}

// Client names go to the manager as Windows-1251 bytes, while the literals here are UTF-8. A
// Cyrillic name is converted before it is attached; plain "A" is the same bytes in both.
std::string Win1251(const char* utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

using Rows = std::vector<std::vector<QString>>;

// Copies the table's texts row by row, so that a test can compare the whole list with one literal.
Rows Shown(const QTableWidget& list) {
    Rows rows;
    for (int r = 0; r < list.rowCount(); ++r) {
        std::vector<QString> row;
        for (int c = 0; c < list.columnCount(); ++c) {
            // QTableWidget gives null for a cell that was never set; it counts as empty text here.
            const QTableWidgetItem* item = list.item(r, c);
            row.push_back(item != nullptr ? item->text() : QString());
        }
        rows.push_back(row);
    }
    return rows;
}

class StatisticsTest : public test::WindowsTest {
protected:
    CKV5PortManager ports_{QuietEngines()};
    // Reads ports_ anew at each call, so every rebuild of the page sees the clients attached at
    // that moment.
    CStatisticsDlg::Filler fill_ = [this](std::vector<ConnectionRow>& rows) {
        ports_.FillConnectionList(rows);
    };
};

TEST_F(StatisticsTest, TheListHasItsThreeColumnsAndLooksLikeAReport) {
    CStatisticsDlg page(fill_);
    QTableWidget* list = page.List();
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("COM Порт"));
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), QStringLiteral("Серійний номер ЕККР"));
    EXPECT_EQ(list->horizontalHeaderItem(2)->text(), QStringLiteral("Програма, що підключена"));
    EXPECT_FALSE(list->horizontalHeader()->sectionsClickable());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->rowCount(), 0) << "no open ports";
}

TEST_F(StatisticsTest, ShowsEveryPortItsDeviceAndItsClients) {
    ports_.AttachClient(3, "A");
    ports_.AttachClient(3, "B");
    ports_.AttachClient(4, Win1251("Каса"));
    ports_.AttachClient(4, Win1251("Каса"));
    CKV5PortDescriptor* five = ports_.AttachClient(5, "").descriptor;
    // Locked before the page is built, because in this fixture a later change would not reach it.
    ASSERT_TRUE(five->TryLock(1, "A"));

    CStatisticsDlg page(fill_);
    const QString unknown = QStringLiteral("НЕВІДОМИЙ");
    // Only a port's first row carries the port and device; its other clients leave both blank, so
    // the order of rows has meaning. The same name attached twice gives two rows, and the empty
    // name on port 5 is shown as the unknown word.
    const Rows expected = {
        {"COM3", unknown, "A"},
        {"", "", "B"},
        {"COM4", unknown, QStringLiteral("Каса")},
        {"", "", QStringLiteral("Каса")},
        {"COM5 LOCKED", unknown, unknown},
    };
    EXPECT_EQ(Shown(*page.List()), expected);
}

// A port whose register's line is lost does not pass for a connected one.
TEST_F(StatisticsTest, APortWithALostLineSaysSoBesideItsDevice) {
    // The fifth value of a row is the state of the line, in Windows-1251 too. The page joins it to
    // the serial number with a dash; the third row has none and shows its number alone.
    const std::string state = Win1251("немає зв'язку (Input/output error (EIO))");
    CStatisticsDlg page([&](std::vector<ConnectionRow>& rows) {
        rows.push_back({3, "COM3", "6200000001", "A", state});
        rows.push_back({3, "", "", "B"});
        rows.push_back({4, "COM4", "6200000002", "C"});
    });
    const QTableWidget& list = *page.List();
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.item(0, 1)->text(),
              QStringLiteral("6200000001 — немає зв'язку (Input/output error (EIO))"));
    // The cause is long and its column narrow: the whole cell is one hover away, as any is.
    EXPECT_EQ(list.item(0, 1)->toolTip(), list.item(0, 1)->text());
    EXPECT_EQ(list.item(0, 0)->text(), QStringLiteral("COM3"));
    EXPECT_EQ(list.item(2, 1)->text(), QStringLiteral("6200000002"));
    EXPECT_EQ(list.item(2, 1)->toolTip(), QStringLiteral("6200000002"));
}

TEST_F(StatisticsTest, TheListIsRebuiltWhenShownAndOnRefresh) {
    ports_.AttachClient(3, "A");
    CStatisticsDlg page(fill_);
    page.show();
    ports_.AttachClient(3, "B");
    EXPECT_EQ(page.List()->rowCount(), 1) << "nobody told the page";
    page.hide();
    ports_.AttachClient(7, "C");
    page.show();
    // A, B and C: B came while the page was visible, C while it was hidden, and this one rebuild
    // picks up both.
    EXPECT_EQ(page.List()->rowCount(), 3) << "being shown again is a refresh";

    ports_.DetachClient(7, "C");
    // The button is found by its object name, and findChild gives null if none matches, so the
    // page must keep the name "refresh".
    page.findChild<QPushButton*>(QStringLiteral("refresh"))->click();
    EXPECT_EQ(page.List()->rowCount(), 2);
    ports_.DetachClient(3, "B");
    ports_.DetachClient(3, "A");
    page.Refresh();
    EXPECT_EQ(page.List()->rowCount(), 0);
}

// The page told by the port manager itself, as the main window wires it.
class FollowingStatisticsTest : public StatisticsTest {
protected:
    FollowingStatisticsTest() {
        // The listener calls whatever changed_ holds at the time, so it can be set before any page
        // exists and Follow can put a page's notifier in later.
        ports_.SetChangeListener([this] { changed_(); });
    }
    // The ports end here, while changed_ still exists. The base's ports_ is destroyed after this
    // class's members, so a change reported then would call a function that is gone.
    ~FollowingStatisticsTest() override { ports_.RetireAll(); }

    void Follow(const CStatisticsDlg& page) {
        const std::function<void()> notify = page.ChangeNotifier();
        changed_ = notify;
    }

    // Waits for the rows rather than comparing at once, since the refresh comes after the call
    // that caused it.
    static bool ShowsSoon(const QTableWidget& list, const Rows& expected) {
        return test::SpinUntil([&] { return Shown(list) == expected; });
    }

    // Does nothing until Follow is called; an empty std::function would throw when the listener
    // called it.
    std::function<void()> changed_ = [] {};
};

TEST_F(FollowingStatisticsTest, AShownPageFollowsClientsAndLocksUnasked) {
    CStatisticsDlg page(fill_);
    Follow(page);
    page.show();
    const QString unknown = QStringLiteral("НЕВІДОМИЙ");

    CKV5PortDescriptor* three = ports_.AttachClient(3, "A").descriptor;
    EXPECT_TRUE(ShowsSoon(*page.List(), {{"COM3", unknown, "A"}})) << "a client attached";
    ports_.AttachClient(3, "B");
    EXPECT_TRUE(ShowsSoon(*page.List(), {{"COM3", unknown, "A"}, {"", "", "B"}}));

    ASSERT_TRUE(three->TryLock(1, "A"));
    EXPECT_TRUE(ShowsSoon(*page.List(), {{"COM3 LOCKED", unknown, "A"}, {"", "", "B"}}))
        << "the lock was taken";
    // Given back on the port's strand, as a login does.
    three->Submit([three](CKV5Core&) { three->Unlock(1); }).get();
    // The get() above has waited for the unlock itself, so only the page's refresh is still to
    // come.
    EXPECT_TRUE(ShowsSoon(*page.List(), {{"COM3", unknown, "A"}, {"", "", "B"}}))
        << "the lock was given back on another thread";

    // A held the row with the port and device; once it leaves, B's row must take those cells over.
    ports_.DetachClient(3, "A");
    EXPECT_TRUE(ShowsSoon(*page.List(), {{"COM3", unknown, "B"}})) << "a client detached";
    ports_.DetachClient(3, "B");
    EXPECT_TRUE(ShowsSoon(*page.List(), {})) << "the port ended";
}

TEST_F(FollowingStatisticsTest, AHiddenPageWaitsUntilItIsShown) {
    int fills = 0;
    CStatisticsDlg page([&](std::vector<ConnectionRow>& rows) {
        ++fills;
        fill_(rows);
    });
    Follow(page);
    // Making the page may already fill the table, so later counts are compared with this one and
    // not with zero.
    const int built = fills;
    ports_.AttachClient(3, "A");
    // Lets a queued refresh run; without this the unchanged count would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(fills, built) << "no work for a page nobody sees";
    EXPECT_EQ(page.List()->rowCount(), 0);
    page.show();
    EXPECT_EQ(page.List()->rowCount(), 1);
}

// Changes come in bursts (a till's call attaches, locks and unlocks within milliseconds),
// from several threads at once; the page reads the table once for the lot.
TEST_F(FollowingStatisticsTest, ABurstOfChangesCostsOneRefresh) {
    std::atomic<int> fills{0};
    CStatisticsDlg page([&](std::vector<ConnectionRow>& rows) {
        ++fills;
        fill_(rows);
    });
    page.show();
    const std::function<void()> notify = page.ChangeNotifier();
    const int shown = fills.load();
    {
        // The threads join at the end of this block, and the event loop does not run meanwhile.
        // All 4 x 100 = 400 notifications are therefore made before the page can refresh.
        std::vector<std::jthread> sources;
        for (int t = 0; t < 4; ++t) {
            sources.emplace_back([&] {
                for (int i = 0; i < 100; ++i) {
                    notify();
                }
            });
        }
    }
    ASSERT_TRUE(test::SpinUntil([&] { return fills.load() > shown; }));
    // Gives a surplus refresh its chance to run, so that the exact count below would catch it.
    QCoreApplication::processEvents();
    EXPECT_EQ(fills.load(), shown + 1);

    notify();
    EXPECT_TRUE(test::SpinUntil([&] { return fills.load() == shown + 2; }))
        << "a change after the refresh gets one of its own";
}

TEST_F(FollowingStatisticsTest, TheNotifierOutlivesThePage) {
    std::function<void()> notify;
    {
        CStatisticsDlg page(fill_);
        page.show();
        notify = page.ChangeNotifier();
        notify();  // still queued when the page goes
    }
    // The second case: the call at the end of the block was made while the page lived, this one
    // after it has gone.
    notify();
    QCoreApplication::processEvents();
    SUCCEED() << "nothing ran for the page that has gone";
}

TEST_F(FollowingStatisticsTest, TheSelectionStaysWithItsClients) {
    ports_.AttachClient(3, "A");
    ports_.AttachClient(3, "B");
    ports_.AttachClient(3, "B");
    CStatisticsDlg page(fill_);
    Follow(page);
    page.show();
    QTableWidget* list = page.List();
    list->selectRow(2);  // the second of the two "B"s
    // Sorted, so that the comparison does not depend on the order in which the selection model
    // lists the rows.
    auto selected = [list] {
        std::vector<int> rows;
        for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };

    // The rows become C, A, B, B, so the selected second "B" moves from index 2 to 3; the first
    // "B", now at 2, must not take its place.
    ports_.AttachClient(2, "C");  // a row above it
    ASSERT_TRUE(test::SpinUntil([&] { return list->rowCount() == 4; }));
    EXPECT_EQ(selected(), std::vector<int>{3});

    list->selectRow(1);  // "A"
    ports_.DetachClient(3, "A");
    ASSERT_TRUE(test::SpinUntil([&] { return list->rowCount() == 3; }));
    // The rows are now C, B, B; the selection must not pass to the "B" that has moved into row 1.
    EXPECT_EQ(selected(), std::vector<int>{}) << "the selected client left";
}

TEST_F(StatisticsTest, TheColumnsShareTheWidthMeasuredAtTheFirstShow) {
    CStatisticsDlg page(fill_);
    page.resize(600, 400);
    page.show();
    QTableWidget* list = page.List();
    // The three widths add up to three pixels less than three thirds, so they fit the viewport.
    // With 598 pixels a third is 199, and the columns get 168, 198 and 228, or 594 together.
    const int third = list->viewport()->width() / 3;
    EXPECT_EQ(list->columnWidth(0), third - 31);
    EXPECT_EQ(list->columnWidth(1), third - 1);
    EXPECT_EQ(list->columnWidth(2), third + 29);

    list->setColumnWidth(0, 50);
    page.hide();
    page.resize(900, 400);
    page.show();
    EXPECT_EQ(list->columnWidth(0), 50) << "measured once; later widths are the person's";
}

}  // namespace
}  // namespace kv5
