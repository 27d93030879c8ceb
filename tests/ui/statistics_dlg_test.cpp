#include "statistics_dlg.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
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

std::string Win1251(const char* utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

using Rows = std::vector<std::vector<QString>>;

Rows Shown(const QTableWidget& list) {
    Rows rows;
    for (int r = 0; r < list.rowCount(); ++r) {
        std::vector<QString> row;
        for (int c = 0; c < list.columnCount(); ++c) {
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
    ASSERT_TRUE(five->TryLock());

    CStatisticsDlg page(fill_);
    const QString unknown = QStringLiteral("НЕВІДОМИЙ");
    const Rows expected = {
        {"COM3", unknown, "A"},
        {"", "", "B"},
        {"COM4", unknown, QStringLiteral("Каса")},
        {"", "", QStringLiteral("Каса")},
        {"COM5 LOCKED", unknown, unknown},
    };
    EXPECT_EQ(Shown(*page.List()), expected);
}

TEST_F(StatisticsTest, TheListChangesOnlyOnRefresh) {
    ports_.AttachClient(3, "A");
    CStatisticsDlg page(fill_);
    page.show();
    ports_.AttachClient(3, "B");
    ports_.AttachClient(7, "C");
    EXPECT_EQ(page.List()->rowCount(), 1);
    page.hide();
    page.show();
    EXPECT_EQ(page.List()->rowCount(), 1) << "being shown again is not a refresh";

    page.findChild<QPushButton*>(QStringLiteral("refresh"))->click();
    EXPECT_EQ(page.List()->rowCount(), 3);
    ports_.DetachClient(7, "C");
    ports_.DetachClient(3, "B");
    ports_.DetachClient(3, "A");
    page.Refresh();
    EXPECT_EQ(page.List()->rowCount(), 0);
}

TEST_F(StatisticsTest, TheColumnsShareTheWidthMeasuredAtTheFirstShow) {
    CStatisticsDlg page(fill_);
    page.resize(600, 400);
    page.show();
    QTableWidget* list = page.List();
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
