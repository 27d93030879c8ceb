/*
 * Checks the printer information dialog in two respects: how a printer's record becomes the rows
 * of two lists, and how the countdown on its button closes it. The list tests build the dialog
 * from a sample record and compare whole columns, so the order of the rows counts as much as their
 * texts. The countdown tests pass a tick of a few milliseconds to the constructor and keep the
 * event loop running, because the count moves on there. The dialog's result then tells how it
 * ended: Accepted when the count ran out, Rejected when it was dismissed.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

#include "auto_size_list_ctrl.h"
#include "code_page.h"
#include "help_window.h"
#include "mnemonics.h"
#include "printer_info.h"
#include "prn_info_dlg.h"
#include "qstring_printer.h"
#include "ui_test.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;

// The record holds Windows-1251 bytes, while the literals here are UTF-8. Plain digits and dates
// are the same in both, so just the Cyrillic texts of the sample pass through this.
std::string Win1251(const char* utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

// A record in which every fiscal field has a value of its own, so that two swapped rows would show
// up in the comparison.
CPrinterInfo SampleInfo() {
    CPrinterInfo info;
    info.SerialNumber = Win1251("ПБ40001234");
    info.FiscalNumber = "3000123456";
    info.Owner = Win1251("ТОВ \"Ромашка\"");
    info.DeviceDate = "03/15/24";
    info.DeviceTime = "10:20:30";
    info.MoneyName = Win1251("ГРН");
    info.DecPointPosition = 2;
    info.MoneyDate = "01/01/04";
    info.MaxArticles = 5000;
    info.SoftwareVersion = "3.07";
    info.SoftwareDate = "11/02/09";
    info.KeyPosition = 'R';
    // The type codes '0', '1' and '2' appear in the tax list as "Вкладений", "Накладений" and
    // "Податок на прибуток (з виграшу)". The percent column is expected to read like the last
    // string, with its decimal point.
    info.TaxRates[0] = {"01/01/11", '0', "2000", "20.00"};
    info.TaxRates[1] = {"02/02/12", '1', "2000", "20.00"};
    info.TaxRates[2] = {"03/03/13", '2', "0700", "07.00"};
    return info;  // the other five are not programmed
}

// The texts of one column from top to bottom. A list without rows gives an empty result.
QStringList Column(const CAutoSizeListCtrl* list, int column) {
    QStringList texts;
    for (int row = 0; row < list->rowCount(); ++row) {
        texts << list->ItemText(row, column);
    }
    return texts;
}

QStringList Headings(const CAutoSizeListCtrl* list) {
    QStringList texts;
    for (int column = 0; column < list->columnCount(); ++column) {
        texts << list->horizontalHeaderItem(column)->text();
    }
    return texts;
}

// The ampersand makes the letter after it the button's Alt key and is part of what text() returns,
// so it belongs in the expected string.
QString CountdownText(int seconds) {
    return QStringLiteral("Вікно закриється за %1 секунд. Нажміть &тут для відміни.").arg(seconds);
}

using PrnInfoDlgTest = test::UiTest;

TEST_F(PrnInfoDlgTest, FiscalListShowsTheRecordInItsOrder) {
    const CPrinterInfo info = SampleInfo();
    const CPrnInfoDlg dlg(&info);
    const CAutoSizeListCtrl* list = dlg.FiscalList();

    EXPECT_EQ(Headings(list), (QStringList{"Поле", "Значення"}));
    // The labels are compared letter for letter, so a change of spelling in the dialog has to be
    // made here too.
    EXPECT_EQ(Column(list, 0), (QStringList{
                                   "Серійний (заводськи) номер ЕККР",
                                   "Фіскальный номер ЕККР",
                                   "Підприємство-володар",
                                   "Дата, встановлена в ЕККР",
                                   "Час, втановлений в ЕККР",
                                   "Грошова одиниця",
                                   "Позиція дес. крапки у грошовій одиниці",
                                   "Дата програмування грошової одиниці",
                                   "Максимальна кількість артикулів",
                                   "Версія програмного забезпечення ЕККР",
                                   "Дата створення програмного забезпечення ЕККР",
                                   "Позиція ключа в ЕККР",
                               }));
    // The Cyrillic values must come back from Windows-1251 as Unicode, the numbers 2 and 5000 as
    // plain digits, and the key code 'R' as a word.
    EXPECT_EQ(Column(list, 1), (QStringList{
                                   "ПБ40001234",
                                   "3000123456",
                                   "ТОВ \"Ромашка\"",
                                   "03/15/24",
                                   "10:20:30",
                                   "ГРН",
                                   "2",
                                   "01/01/04",
                                   "5000",
                                   "3.07",
                                   "11/02/09",
                                   "РЕЄСТРАЦІЯ",
                               }));
}

TEST_F(PrnInfoDlgTest, KeyPositionIsTranslated) {
    // Four capital letters have a text of their own. 'O', a zero byte and the lower-case 'r' all
    // give "ВІДКЛЮЧЕННЯ", so an unset code reads as switched off and case matters.
    const std::pair<char, QString> cases[] = {
        {'P', "ПРОГРАМУВАННЯ"}, {'R', "РЕЄСТРАЦІЯ"},   {'X', "X-ЗВІТ"},      {'Z', "Z-ЗВІТ"},
        {'O', "ВІДКЛЮЧЕННЯ"},   {'\0', "ВІДКЛЮЧЕННЯ"}, {'r', "ВІДКЛЮЧЕННЯ"},
    };
    for (const auto& [key, shown] : cases) {
        CPrinterInfo info = SampleInfo();
        info.KeyPosition = key;
        const CPrnInfoDlg dlg(&info);
        // Row 11 is the last of the twelve fiscal rows, counted from 0. The code is printed as a
        // number on failure because a zero byte has no visible form.
        EXPECT_EQ(dlg.FiscalList()->ItemText(11, 1), shown) << static_cast<int>(key);
    }
}

// There are eight rows however many rates are programmed. The five that the sample leaves out show
// "Не встановлений", with the percent and the date left empty.
TEST_F(PrnInfoDlgTest, TaxListShowsEightRatesByLetter) {
    const CPrinterInfo info = SampleInfo();
    const CPrnInfoDlg dlg(&info);
    const CAutoSizeListCtrl* list = dlg.TaxList();

    EXPECT_EQ(Headings(list), (QStringList{"Ставка", "Тип", "Відсоток", "Дата реєстрації"}));
    EXPECT_EQ(Column(list, 0), (QStringList{"А", "Б", "В", "Г", "Д", "Е", "Ж", "З"}));
    EXPECT_EQ(Column(list, 1),
              (QStringList{"Вкладений", "Накладений", "Податок на прибуток (з виграшу)",
                           "Не встановлений", "Не встановлений", "Не встановлений",
                           "Не встановлений", "Не встановлений"}));
    EXPECT_EQ(Column(list, 2), (QStringList{"20.00", "20.00", "07.00", "", "", "", "", ""}));
    EXPECT_EQ(Column(list, 3),
              (QStringList{"01/01/11", "02/02/12", "03/03/13", "", "", "", "", ""}));
}

// Every row and column is readable as the dialog opens, without scrolling.
TEST_F(PrnInfoDlgTest, OpensLargeEnoughToShowEveryRow) {
    const CPrinterInfo info = SampleInfo();
    CPrnInfoDlg dlg(&info);
    dlg.show();
    // The scroll bars' ranges depend on the final layout, so the events that follow show() are
    // handled before they are read. A maximum of 0 means there is nothing to scroll to.
    QCoreApplication::processEvents();
    for (const CAutoSizeListCtrl* list : {dlg.FiscalList(), dlg.TaxList()}) {
        EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    }
}

// A null record is allowed: both lists exist but have no rows. The title, the flags, the help
// topic and the Alt keys do not need a record, so they are checked here too.
TEST_F(PrnInfoDlgTest, WithoutARecordTheListsStayEmpty) {
    const CPrnInfoDlg dlg(nullptr);
    EXPECT_EQ(dlg.FiscalList()->rowCount(), 0);
    EXPECT_EQ(dlg.TaxList()->rowCount(), 0);
    // The button carries the full count of 10 before the dialog has been shown.
    EXPECT_EQ(dlg.CountdownButton()->text(), CountdownText(10));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Інформація з ЕККР"));
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(help::TopicOf(dlg.CountdownButton()), help::kPrinterInfoDialog);
    EXPECT_EQ(test::MnemonicProblems(dlg), QStringList()) << "each button its own Alt key";
}

TEST_F(PrnInfoDlgTest, CountdownClosesTheDialogByItself) {
    const CPrinterInfo info = SampleInfo();
    // At 5 ms a tick, the count from 10 to 0 takes about 50 ms instead of ten seconds.
    CPrnInfoDlg dlg(&info, nullptr, 5ms);
    // Nobody answers; only a broken countdown lets this guard end the wait.
    QTimer guard;
    guard.setSingleShot(true);
    // The guard rejects while the countdown accepts, so the result of exec() shows which of them
    // closed the dialog.
    QObject::connect(&guard, &QTimer::timeout, &dlg, &QDialog::reject);
    guard.start(test::kPatience);

    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.SecondsLeft(), 0);
    EXPECT_FALSE(dlg.CountingDown());
    EXPECT_EQ(dlg.CountdownButton()->text(), CountdownText(0));
}

TEST_F(PrnInfoDlgTest, CountdownStartsWhenShownAndCountsOnTheButton) {
    CPrnInfoDlg dlg(nullptr, nullptr, 20ms);
    EXPECT_FALSE(dlg.CountingDown());  // not before the person can see it
    dlg.show();
    EXPECT_TRUE(dlg.CountingDown());

    // Waits for the first tick to take the count below its starting value.
    ASSERT_TRUE(test::PumpUntil([&] { return dlg.SecondsLeft() < CPrnInfoDlg::kSeconds; }));
    // Compared with the count as it stands now and not with a fixed number, since more than one
    // tick may have passed on a slow machine.
    EXPECT_EQ(dlg.CountdownButton()->text(), CountdownText(dlg.SecondsLeft()));
    dlg.close();
}

TEST_F(PrnInfoDlgTest, AClickOnTheCountdownKeepsTheDialogOpen) {
    CPrnInfoDlg dlg(nullptr, nullptr, 20ms);
    dlg.show();
    // Lets at least three ticks go by, so that the click stops a countdown that is really under
    // way. The test is "7 or less" because the count may step past 7 between two looks.
    ASSERT_TRUE(test::PumpUntil([&] { return dlg.SecondsLeft() <= 7; }));

    dlg.CountdownButton()->click();

    EXPECT_FALSE(dlg.CountingDown());
    // isHidden() tells that the button itself was hidden; the dialog around it is still on the
    // screen.
    EXPECT_TRUE(dlg.CountdownButton()->isHidden());
    // The count is frozen by the click and not set back, so it must be the same after another
    // round of events.
    const int left = dlg.SecondsLeft();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.SecondsLeft(), left);
    dlg.close();
}

TEST_F(PrnInfoDlgTest, ClosingEndsTheCountdown) {
    CPrnInfoDlg dlg(nullptr, nullptr, 20ms);
    dlg.show();
    // Makes sure that there is a running countdown to end; without it the check after reject()
    // would prove nothing.
    ASSERT_TRUE(dlg.CountingDown());
    dlg.reject();
    EXPECT_FALSE(dlg.CountingDown());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace kv5
