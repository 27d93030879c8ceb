/*
 * Checks the settings page against a configuration store: what it shows on opening, what the days
 * field accepts, and what the Apply button writes. A test stores its values before it builds the
 * page, because the controls are already filled in once the constructor is done. It then changes
 * the controls, presses Apply and reads the store again. PressApply tells the two outcomes apart:
 * the text of a message box means refusal, an empty string means the values were taken.
 */
#include "preferences_dlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <cstdint>
#include <optional>

#include "windows_test_support.h"

namespace kv5 {
namespace {

// Handed to the store as the default, so a value that was not written reads as this. It is neither
// 0 nor 1 and lies far above 4096, so it can't be mistaken for a flag or a day count the page
// accepts.
constexpr std::uint32_t kUnwritten = 0xDEADBEEF;

// The controls are found by object name, so those names are part of what the page must keep:
// findChild gives nullptr for a name that has changed, and the helpers' callers use the pointer
// unchecked.
class PreferencesTest : public test::WindowsTest {
protected:
    // An empty optional stores nothing, which leaves the value absent rather than zero. A failed
    // ASSERT here ends this helper but not the test that called it.
    void Store(const ConfigStore::IntValue& value, std::optional<std::uint32_t> v) {
        if (v) {
            ASSERT_TRUE(store_.WriteConfigInt(value, *v));
        }
    }
    std::uint32_t Stored(const ConfigStore::IntValue& value) const {
        return store_.ReadConfigInt(value.section, value.name, kUnwritten);
    }

    QCheckBox* SaveToLog(CPreferencesDlg& page) const {
        return page.findChild<QCheckBox*>(QStringLiteral("saveToLog"));
    }
    QLineEdit* Days(CPreferencesDlg& page) const {
        return page.findChild<QLineEdit*>(QStringLiteral("keepDays"));
    }
    QCheckBox* ShowTray(CPreferencesDlg& page) const {
        return page.findChild<QCheckBox*>(QStringLiteral("showTrayIcon"));
    }
    // Presses "Встановити"; the text of the box it brought up, closed again ("" for none).
    QString PressApply(CPreferencesDlg& page) const {
        // click() runs the page's handler before it returns, so a box brought up by the press can
        // be looked for at once. This relies on the handler not waiting for the box to be
        // answered.
        page.findChild<QPushButton*>(QStringLiteral("apply"))->click();
        QMessageBox* box = test::ShownBox();
        if (box == nullptr) {
            return {};
        }
        // Copied before the box is closed, so that the result does not depend on the box outliving
        // accept().
        const QString text = box->text();
        box->accept();
        return text;
    }
};

// One row of the table below: the stored values, where an empty one is absent from the store, and
// then the state the controls must show for them.
struct ShownCase {
    const char* name;
    std::optional<std::uint32_t> saveToLog, keepDays, showTray;
    bool logTicked;
    const char* days;
    bool trayTicked;
};

// With nothing stored, logging is off, the tray icon is on and the days are 3. A flag is ticked by
// any value but 0, as 7 and 5 show. Days from 1 to 4096 appear as stored, while 0, 5000 and
// 0xFFFFFFFF fall back to 3.
TEST_F(PreferencesTest, ShowsTheStoredValuesByTheReadRules) {
    const ShownCase cases[] = {
        {"nothing stored", {}, {}, {}, false, "3", true},
        {"flags other than 1 tick", 7, 2, 5, true, "2", true},
        {"tray icon off", 1, 4096, 0, true, "4096", false},
        {"1 day is shown as stored", 1, 1, 1, true, "1", true},
        {"0 days", 1, 0, 1, true, "3", true},
        {"more than 4096 days", 1, 5000, 1, true, "3", true},
        {"-1 as stored by hand", 1, 0xFFFFFFFF, 1, true, "3", true},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder and store for each round, so that a value left out of one case is really absent
        // and not a remnant of the case before.
        test::TempFolder folder("kv5-prefs");
        ConfigStore store(QString::fromStdString(folder.PathOf("KV5Manager.conf")));
        if (c.saveToLog)
            store.WriteConfigInt(ConfigStore::kSaveToLog, *c.saveToLog);
        if (c.keepDays)
            store.WriteConfigInt(ConfigStore::kKeepLogFiles, *c.keepDays);
        if (c.showTray)
            store.WriteConfigInt(ConfigStore::kShowSystemTrayIcon, *c.showTray);
        CPreferencesDlg page(store);
        EXPECT_EQ(SaveToLog(page)->isChecked(), c.logTicked);
        EXPECT_EQ(Days(page)->text(), QString::fromLatin1(c.days));
        EXPECT_EQ(Days(page)->isEnabled(), c.logTicked) << "the days only matter with logs";
        EXPECT_EQ(ShowTray(page)->isChecked(), c.trayTicked);
    }
}

TEST_F(PreferencesTest, TheLogBoxGreysTheDaysFieldWhichKeepsItsValue) {
    Store(ConfigStore::kSaveToLog, 1);
    Store(ConfigStore::kKeepLogFiles, 9);
    CPreferencesDlg page(store_);
    // click() toggles: the box opens ticked from the stored 1, so this press unticks it and the
    // second one ticks it again.
    SaveToLog(page)->click();
    EXPECT_FALSE(Days(page)->isEnabled());
    EXPECT_EQ(Days(page)->text(), QStringLiteral("9"));
    SaveToLog(page)->click();
    EXPECT_TRUE(Days(page)->isEnabled());
}

TEST_F(PreferencesTest, TheDaysFieldTakesOnlyDigitsFromTheKeyboard) {
    // The days field is enabled just while logging is on, and a disabled field takes no typing.
    Store(ConfigStore::kSaveToLog, 1);
    CPreferencesDlg page(store_);
    // The field opens with the default 3, which would otherwise stay in front of the typed digits.
    Days(page)->clear();
    QTest::keyClicks(Days(page), QStringLiteral("1a-2 "));
    EXPECT_EQ(Days(page)->text(), QStringLiteral("12"));
}

struct RefusedCase {
    const char* typed;
    const char* message;
};

// Two kinds of refusal: text that is no whole number, such as "12a" or "1 2", and a number outside
// 2 to 4096. A minus sign and a number too long for an integer type belong to the second kind, so
// "-5" and the row of nines get the range message.
TEST_F(PreferencesTest, ABadDayCountIsRefusedAndNothingIsWritten) {
    const RefusedCase cases[] = {
        {"", "Enter an integer."},
        {"12a", "Enter an integer."},
        {"1 2", "Enter an integer."},
        {"1", "Enter an integer between 2 and 4096."},
        {"4097", "Enter an integer between 2 and 4096."},
        {"-5", "Enter an integer between 2 and 4096."},
        {"99999999999999999999999", "Enter an integer between 2 and 4096."},
    };
    // The same page serves all the cases, so it must stay usable after a refusal.
    CPreferencesDlg page(store_);
    SaveToLog(page)->setChecked(true);
    page.show();
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // Pasted text is not filtered by the keyboard's rules.
        Days(page)->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(PressApply(page), QString::fromLatin1(c.message));
        // Asked of the page and not of the application, so the window need not be the active one.
        EXPECT_EQ(page.focusWidget(), Days(page)) << "the focus goes back to the field";
        // All three values are looked at, because a bad day count must stop the two flags from
        // being written as well.
        EXPECT_EQ(Stored(ConfigStore::kKeepLogFiles), kUnwritten);
        EXPECT_EQ(Stored(ConfigStore::kSaveToLog), kUnwritten) << "no value is written";
        EXPECT_EQ(Stored(ConfigStore::kShowSystemTrayIcon), kUnwritten);
    }
}

// Reading accepts 1 but applying starts at 2, so a page nobody has touched can still be refused.
// The stored 1 stays.
TEST_F(PreferencesTest, OneStoredDayIsRefusedWhenAppliedUnchanged) {
    Store(ConfigStore::kSaveToLog, 1);
    Store(ConfigStore::kKeepLogFiles, 1);
    CPreferencesDlg page(store_);
    EXPECT_EQ(PressApply(page), QStringLiteral("Enter an integer between 2 and 4096."));
    EXPECT_EQ(Stored(ConfigStore::kKeepLogFiles), 1u);
}

TEST_F(PreferencesTest, ApplyWritesAllThreeValues) {
    // The page writes the state of the box and not the number it was read from: 5 shows as a tick
    // and goes back as 1.
    Store(ConfigStore::kSaveToLog, 5);
    Store(ConfigStore::kShowSystemTrayIcon, 0);
    CPreferencesDlg page(store_);
    Days(page)->setText(QStringLiteral("30"));
    ShowTray(page)->setChecked(true);
    EXPECT_EQ(PressApply(page), QString());
    EXPECT_EQ(Stored(ConfigStore::kSaveToLog), 1u) << "a flag is written as 0 or 1";
    EXPECT_EQ(Stored(ConfigStore::kKeepLogFiles), 30u);
    EXPECT_EQ(Stored(ConfigStore::kShowSystemTrayIcon), 1u);
}

TEST_F(PreferencesTest, AGreyedDaysFieldIsStillCheckedAndWritten) {
    Store(ConfigStore::kSaveToLog, 1);
    CPreferencesDlg page(store_);
    SaveToLog(page)->setChecked(false);
    // setText works on a greyed field too. The bad count refuses the whole press, so the unticked
    // log box is not written and the store keeps its 1.
    Days(page)->setText(QStringLiteral("4097"));
    EXPECT_EQ(PressApply(page), QStringLiteral("Enter an integer between 2 and 4096."));
    EXPECT_EQ(Stored(ConfigStore::kSaveToLog), 1u);

    Days(page)->setText(QStringLiteral("10"));
    EXPECT_EQ(PressApply(page), QString());
    EXPECT_EQ(Stored(ConfigStore::kSaveToLog), 0u);
    EXPECT_EQ(Stored(ConfigStore::kKeepLogFiles), 10u);
}

TEST_F(PreferencesTest, OnlyApplyWrites) {
    {
        // The inner block destroys the page before the store is read, so a write made on hiding or
        // in the destructor would be noticed as well.
        CPreferencesDlg page(store_);
        SaveToLog(page)->setChecked(true);
        Days(page)->setText(QStringLiteral("20"));
        ShowTray(page)->setChecked(false);
        page.show();
        page.hide();
    }
    EXPECT_EQ(Stored(ConfigStore::kSaveToLog), kUnwritten);
    EXPECT_EQ(Stored(ConfigStore::kKeepLogFiles), kUnwritten);
    EXPECT_EQ(Stored(ConfigStore::kShowSystemTrayIcon), kUnwritten);
}

}  // namespace
}  // namespace kv5
