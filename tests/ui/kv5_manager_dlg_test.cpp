/*
 * Tests the manager's main window with its tabs, tray menu, about box and exit question. The
 * window reaches the rest of the program only through the callbacks in ManagerWindowContext, so
 * most tests hand it a small Manager record that supplies rows, ports and the client answer and
 * counts the requests to end. A test sets up the record and the store, builds the window with
 * MakeWindow, acts through menus, keys or buttons, then reads the widgets and the counters. One
 * test wires in a real CKV5PortManager to check that the list follows changes without being asked
 * to refresh.
 */
#include "kv5_manager_dlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidgetAction>
#include <QtTest/QTest>

#include <memory>
#include <optional>
#include <vector>

#include "about_dlg.h"
#include "code_page.h"
#include "connect_printer_dlg.h"
#include "help_browser_window.h"
#include "help_window.h"
#include "kv5_core.h"
#include "kv5_port_descriptor.h"
#include "kv5_port_manager.h"
#include "mnemonics.h"
#include "preferences_dlg.h"
#include "statistics_dlg.h"
#include "test_settings.h"
#include "tray_icon.h"
#include "windows_test_support.h"

namespace kv5 {
namespace {

// What the window asks of the manager, and what it told it.
struct Manager {
    bool legacyClient = false;
    // Counts the calls of clientsConnected. One attempt to leave or close is expected to ask once,
    // so the decision rests on a single answer.
    int legacyAsks = 0;
    int ends = 0;
    std::vector<ConnectionRow> rows;
    std::vector<PortUse> ports;
};

// The callbacks refer to manager_ in the fixture and the context points at store_. The tests hold
// their windows in local variables, which are gone before the fixture's members are.
class ManagerWindowTest : public test::WindowsTest {
protected:
    // The callbacks capture the fixture and read manager_ when they are called, so a test may
    // change the rows, ports or client flag after the window is built and the window sees the
    // change the next time it asks.
    std::unique_ptr<CKV5ManagerDlg> MakeWindow(bool startedByAutomation = false) {
        ManagerWindowContext context;
        context.startedByAutomation = startedByAutomation;
        context.store = &store_;
        context.fillConnectionList = [this](std::vector<ConnectionRow>& rows) {
            // Appends copies and leaves what the caller already has in rows, so the caller decides
            // whether to start from an empty list.
            rows.insert(rows.end(), manager_.rows.begin(), manager_.rows.end());
        };
        context.clientsConnected = [this] {
            ++manager_.legacyAsks;
            return manager_.legacyClient;
        };
        context.portsInUse = [this] { return manager_.ports; };
        context.endManager = [this] { ++manager_.ends; };
        return std::make_unique<CKV5ManagerDlg>(std::move(context));
    }

    // Turns a menu into a list that can be compared in one go: "-" for a separator, "[banner]" for
    // an action that carries a widget, and the text for the rest. Order and repeats are kept.
    static QStringList Items(const QMenu& menu) {
        QStringList items;
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                items << QStringLiteral("-");
            } else if (qobject_cast<const QWidgetAction*>(action) != nullptr) {
                items << QStringLiteral("[banner]");
            } else {
                items << action->text();
            }
        }
        return items;
    }

    // Compares the whole text, any mnemonic ampersand included, and returns the first match, or
    // null if there is none.
    static QAction* Item(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    Manager manager_;
};

TEST_F(ManagerWindowTest, IsBuiltHiddenWithItsTwoPages) {
    auto window = MakeWindow();
    EXPECT_FALSE(window->isVisible()) << "never shown at start";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Центр керування ЕККР \"Корвел\""));
    QTabWidget* tabs = window->Tabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Підключення"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Опції програми"));
    EXPECT_EQ(tabs->widget(0), window->ConnectionsPage());
    EXPECT_EQ(tabs->widget(1), window->OptionsPage());
    auto* tester = window->findChild<QPushButton*>(QStringLiteral("testerButton"));
    ASSERT_NE(tester, nullptr);
    EXPECT_EQ(tester->text(), QStringLiteral("Тестування &підключення"));

    window->ShowManagerWindow();
    // Asked only after the window is shown: a child of a hidden window reports itself not visible
    // anyway, so an earlier check would prove nothing.
    EXPECT_FALSE(tester->isVisible()) << "the tester comes later";
    auto* hide = window->findChild<QPushButton*>(QStringLiteral("hideButton"));
    EXPECT_TRUE(hide->isDefault());
    EXPECT_EQ(hide->nextInFocusChain(), window->findChild<QPushButton*>("helpButton"))
        << "Tab goes from \"Сховати\" to \"Допомога\"";
}

struct TrayCase {
    const char* name;
    bool automation;
    // Empty means the setting is missing, which differs from a stored 0: for a client-started
    // manager a missing value still gives an icon, and only 0 turns it off.
    std::optional<std::uint32_t> showTrayIcon;
    bool wanted;
};

TEST_F(ManagerWindowTest, WantsATrayIconUnlessAClientStartedItWithTheIconOff) {
    const TrayCase cases[] = {
        {"by hand", false, {}, true},
        {"by hand, icon off", false, 0, true},
        {"by a client", true, {}, true},
        {"by a client, icon on", true, 5, true},
        {"by a client, icon off", true, 0, false},
    };
    for (const TrayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is kept from one case to the next, so each case has to set its own value.
        // Without the clearing branch, "by a client" would read the 0 left by "by hand, icon off"
        // and want no icon.
        if (c.showTrayIcon) {
            store_.WriteConfigInt(ConfigStore::kShowSystemTrayIcon, *c.showTrayIcon);
        } else {
            // An empty value reads as a missing one.
            store_.WriteConfigString(QStringLiteral("CurrentConfig"),
                                     QStringLiteral("ShowSystemTrayIcon"), QString());
        }
        auto window = MakeWindow(c.automation);
        EXPECT_EQ(window->TrayWanted(), c.wanted);
        EXPECT_EQ(CTrayIcon::Wanted(c.automation, store_), c.wanted);
        // HasTrayIcon is checked only where no icon is wanted; where one is wanted, whether it can
        // appear also depends on the desktop having a tray.
        if (!c.wanted) {
            EXPECT_FALSE(window->HasTrayIcon());
        }
    }
}

TEST_F(ManagerWindowTest, TheTrayTipIsTheProductName) {
    EXPECT_EQ(CTrayIcon::TipText(), QStringLiteral("Керування ЕККР Корвел-5"));
}

TEST_F(ManagerWindowTest, TheTrayMenuOffersExitOnlyToAManagerStartedByHand) {
    const QStringList common = {QStringLiteral("[banner]"), QStringLiteral("-"),
                                QStringLiteral("Керування програмою"),
                                QStringLiteral("Про програму")};
    const QStringList byHandItems =
        common + QStringList{QStringLiteral("-"), QStringLiteral("Вихід з програми")};
    auto byHand = MakeWindow(false);
    // The menu is a temporary that lives to the end of this statement, long enough for Items to
    // copy the texts out of it.
    EXPECT_EQ(Items(*byHand->BuildTrayMenu()), byHandItems);
    auto byClient = MakeWindow(true);
    EXPECT_EQ(Items(*byClient->BuildTrayMenu()), common);
}

TEST_F(ManagerWindowTest, TheTrayMenuShowsTheWindowAndTheAboutBox) {
    auto window = MakeWindow();
    std::unique_ptr<QMenu> menu = window->BuildTrayMenu();
    Item(*menu, QStringLiteral("Керування програмою"))->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());

    Item(*menu, QStringLiteral("Про програму"))->trigger();
    ASSERT_NE(window->AboutBox(), nullptr);
    EXPECT_TRUE(window->AboutBox()->isVisible());
    EXPECT_EQ(window->AboutBox()->windowModality(), Qt::WindowModal);
    Item(*menu, QStringLiteral("Про програму"))->trigger();
    EXPECT_EQ(window->findChildren<CAboutDlg*>().size(), 1) << "one about box at a time";
    window->AboutBox()->accept();
    EXPECT_EQ(manager_.ends, 0);
}

TEST_F(ManagerWindowTest, TheBannerOpensTheMakersWebAddressOrTheHelp) {
    // Collects the https addresses handed to the desktop in opened, so the test can tell whether
    // the banner led to the web or to the help. It has to exist before the banner is triggered.
    test::UrlRecorder desktop({QStringLiteral("https")});
    auto window = MakeWindow();
    std::unique_ptr<QMenu> menu = window->BuildTrayMenu();
    EXPECT_EQ(menu->actions().front()->toolTip(), QStringLiteral("Допомога KV5Manager"));
    menu->actions().front()->trigger();
    EXPECT_TRUE(desktop.opened.isEmpty()) << "no address set: nothing goes to the desktop";
    auto* help = qobject_cast<HelpBrowserWindow*>(help::CurrentWindow());
    ASSERT_NE(help, nullptr) << "no address set: the help opens";
    EXPECT_EQ(help->Page(), help::PageFor(help::kMainWindow));
    help->close();

    store_.WriteConfigString(QStringLiteral("About"), QStringLiteral("WebAddress"),
                             QStringLiteral("https://korvel.example/"));
    // The menu is built afresh after the address is stored, so that the tip and the action are
    // made with the new setting.
    menu = window->BuildTrayMenu();
    EXPECT_EQ(menu->actions().front()->toolTip(), QStringLiteral("https://korvel.example/"));
    menu->actions().front()->trigger();
    EXPECT_EQ(desktop.opened, QStringList{QStringLiteral("https://korvel.example/")});
}

struct ExitCase {
    const char* name;
    bool clients;
    // The first number of an entry is the port and the flag says whether a check is open there, so
    // {5, 1, true} must bring COM5 into the question and {3, 2, false} must keep COM3 out of it.
    std::vector<PortUse> ports;
    QStringList told;     // in the question, in this order
    QStringList notTold;  // nowhere in it
};

// "Вихід з програми" cancels every open check: while programs still work with a register it
// asks first, and says which port's check would go.
TEST_F(ManagerWindowTest, ExitAsksFirstWhileProgramsWorkAndNamesOpenChecks) {
    const ExitCase cases[] = {
        {"no client", false, {}, {}, {}},
        {"clients, no check",
         true,
         {{3, 1, false}},
         {"Програми ще працюють з ЕККР", "Вийти?"},
         {"COM3", "анульовано"}},
        {"a check open on COM5",
         true,
         {{3, 2, false}, {5, 1, true}},
         {"Програми ще працюють з ЕККР", "COM5", "анульовано", "Вийти?"},
         {"COM3"}},
    };
    for (const ExitCase& c : cases) {
        for (const bool leave : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (leave ? ", leaving" : ", staying"));
            // Starts the counters from zero for each round; otherwise an exit counted in an
            // earlier round would be added to this one. It comes before the window is built and
            // asks anything.
            manager_ = Manager{};
            manager_.legacyClient = c.clients;
            manager_.ports = c.ports;
            auto window = MakeWindow();
            std::unique_ptr<QMenu> menu = window->BuildTrayMenu();
            Item(*menu, QStringLiteral("Вихід з програми"))->trigger();
            QMessageBox* question = window->ExitQuestion();
            // With no clients there is no question to answer, so the leave flag has no effect:
            // both rounds expect the manager to be ended at once.
            if (!c.clients) {
                EXPECT_EQ(question, nullptr) << "nobody to lose anything: no question";
                EXPECT_EQ(manager_.ends, 1);
                continue;
            }
            ASSERT_NE(question, nullptr);
            EXPECT_EQ(manager_.ends, 0) << "not before the answer";
            // Position of the last part found. Each search starts there, which is how the order is
            // checked: if "COM5" is found at 30, the next part is sought from 30 on. A missing
            // part gives -1 and fails, and max keeps the position at 30 for the parts after it.
            qsizetype at = 0;
            for (const QString& part : c.told) {
                const qsizetype found = question->text().indexOf(part, at);
                EXPECT_GE(found, at) << part.toStdString();
                at = std::max(at, found);
            }
            for (const QString& part : c.notTold) {
                EXPECT_FALSE(question->text().contains(part)) << part.toStdString();
            }
            // The default is to stay, so an Enter pressed without reading does not cancel an open
            // check.
            EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("&Не виходити"));
            if (leave) {
                // The button is found by its text, with the ampersand that marks its Alt key. If
                // the text changed, nothing would be clicked and the count of ends below would
                // show it.
                for (QAbstractButton* button : question->buttons()) {
                    if (button->text() == QStringLiteral("&Вийти")) {
                        button->click();
                    }
                }
            } else {
                QTest::keyClick(question, Qt::Key_Escape);
            }
            EXPECT_EQ(manager_.ends, leave ? 1 : 0);
            // Objects given to deleteLater are freed by an event that needs an event loop, and
            // none runs here. Sending these events by hand lets the answered question go before
            // the next line looks for it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(window->ExitQuestion(), nullptr) << "the question went with its answer";
            EXPECT_EQ(manager_.legacyAsks, 1) << "asked whether clients are there, once";
        }
    }
}

TEST_F(ManagerWindowTest, ShowingBringsTheWindowBackCentred) {
    auto window = MakeWindow();
    window->ShowManagerWindow();
    // Minimised and pushed into the corner, so that the second showing has two things to undo: the
    // state and the position.
    window->showMinimized();
    window->move(0, 0);
    window->ShowManagerWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    const QPoint centre = window->frameGeometry().center();
    const QPoint screen = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The distance is |dx| + |dy|. Two pixels are allowed, as halving odd sizes rounds each centre
    // to a whole pixel.
    EXPECT_LE((centre - screen).manhattanLength(), 2);
}

TEST_F(ManagerWindowTest, EnterHidesTheShownWindow) {
    auto window = MakeWindow();
    window->ShowManagerWindow();
    // Enter reaches the default button, which hides the window. Unlike Escape with no legacy
    // client, it must leave the manager running, hence the 0 ends.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(manager_.ends, 0);
}

struct ClosingCase {
    const char* name;
    bool legacyClient;
    bool ends;
};

TEST_F(ManagerWindowTest, EscapeAndTheCloseBoxEndTheManagerOnlyWithoutALegacyClient) {
    const ClosingCase cases[] = {
        {"no legacy client", false, true},
        {"a legacy client", true, false},
    };
    using Close = void (*)(CKV5ManagerDlg&);
    // The lambdas capture nothing, so they convert to the plain function pointer type and can sit
    // in a table. accept() is tried as well, because a dialog can be closed by code without a key
    // or the close box.
    const std::pair<const char*, Close> ways[] = {
        {"Escape", [](CKV5ManagerDlg& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](CKV5ManagerDlg& w) { w.close(); }},
        {"accept", [](CKV5ManagerDlg& w) { w.accept(); }},
    };
    for (const ClosingCase& c : cases) {
        for (const auto& [way, close] : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + way);
            manager_ = Manager{};
            manager_.legacyClient = c.legacyClient;
            auto window = MakeWindow();
            window->ShowManagerWindow();
            close(*window);
            // The window is hidden in both cases; what the legacy client changes is only whether
            // the manager ends as well.
            EXPECT_FALSE(window->isVisible());
            EXPECT_EQ(manager_.ends, c.ends ? 1 : 0);
            EXPECT_EQ(manager_.legacyAsks, 1);
        }
    }
}

TEST_F(ManagerWindowTest, ShowingTheWindowOrChoosingTheTabRefreshesTheList) {
    manager_.rows = {{3, "COM3", "SN1", "A"}};
    auto window = MakeWindow();
    auto* list = window->ConnectionsPage()->List();
    // The list is filled while the window is being built, before it is shown.
    EXPECT_EQ(list->rowCount(), 1);
    // The window starts with the general topic. Turning to a tab replaces it with the topic of
    // that page, so help asked from the window itself follows the visible page.
    EXPECT_EQ(help::TopicOf(window.get()), help::kMainWindow);

    // The row is added without telling the window, so it can appear only if showing the window
    // makes it ask for the rows again. The same holds for the third row and the change of tab.
    manager_.rows.push_back({4, "COM4", "SN2", "B"});
    window->ShowManagerWindow();
    EXPECT_EQ(list->rowCount(), 2) << "the window opened from the tray shows the tills now";

    window->Tabs()->setCurrentIndex(1);
    EXPECT_EQ(help::TopicOf(window.get()), help::kOptionsPage);
    manager_.rows.push_back({5, "COM5", "SN3", "C"});
    window->Tabs()->setCurrentIndex(0);
    EXPECT_EQ(help::TopicOf(window.get()), help::kConnectionsPage);
    EXPECT_EQ(list->rowCount(), 3) << "choosing the tab refreshes";
}

// The window as the manager wires it: the port manager tells the window of every change.
TEST_F(ManagerWindowTest, TheConnectionsPageFollowsThePortsWithoutRefreshBeingPressed) {
    // Declared before the window, so it is destroyed after it if the test leaves early. The
    // function makes an engine for a port number when the port manager needs one.
    CKV5PortManager ports(
        [](int port) { return std::make_unique<CKV5Core>(test::QuietSettings(), port); });
    ManagerWindowContext context;
    context.store = &store_;
    context.fillConnectionList = [&](std::vector<ConnectionRow>& rows) {
        ports.FillConnectionList(rows);
    };
    // The window hands over its callback through this function, and the port manager keeps it as
    // its change listener. No other line in the test connects the two.
    context.subscribeConnectionChanges = [&](std::function<void()> changed) {
        ports.SetChangeListener(std::move(changed));
    };
    auto window = std::make_unique<CKV5ManagerDlg>(std::move(context));
    window->ShowManagerWindow();
    const QTableWidget* list = window->ConnectionsPage()->List();
    // Reads the port column of the first row. The cell may not exist yet while the test is
    // polling, and then an empty text is returned.
    auto firstCell = [list] {
        const QTableWidgetItem* item = list->item(0, 0);
        return item != nullptr ? item->text() : QString();
    };
    // Column 2 holds the program names; one row stands for one client, so two programs on the same
    // port make two rows.
    auto clients = [list] {
        QStringList names;
        for (int r = 0; r < list->rowCount(); ++r) {
            names << list->item(r, 2)->text();
        }
        return names;
    };
    ASSERT_EQ(list->rowCount(), 0);

    // The expected names go from Kasa to Kasa, Sklad and then to Sklad alone. Each change is
    // awaited before the next one is made, so a missed update cannot be covered up by a later one.
    CKV5PortDescriptor* port = ports.AttachClient(3, "Kasa").descriptor;
    EXPECT_TRUE(test::SpinUntil([&] { return clients() == QStringList{"Kasa"}; }))
        << "a till that attached while the window was open";
    // The lock is taken and given back under the same number, 1. While it is held the port cell
    // carries the word LOCKED after the port name.
    ASSERT_TRUE(port->TryLock(1, "Kasa"));
    EXPECT_TRUE(test::SpinUntil([&] { return firstCell() == QStringLiteral("COM3 LOCKED"); }));
    port->Unlock(1);
    EXPECT_TRUE(test::SpinUntil([&] { return firstCell() == QStringLiteral("COM3"); }));
    ports.AttachClient(3, "Sklad");
    EXPECT_TRUE(test::SpinUntil([&] { return clients() == QStringList{"Kasa", "Sklad"}; }));
    ports.DetachClient(3, "Kasa");
    EXPECT_TRUE(test::SpinUntil([&] { return clients() == QStringList{"Sklad"}; }));

    // The window goes first while the port manager still has its callback, so the detach below
    // calls a listener whose window no longer exists. Processing events then delivers anything
    // that was queued for it.
    window.reset();
    ports.DetachClient(3, "Sklad");  // told to a window that has gone
    QCoreApplication::processEvents();
}

// A manager started by a till never shows its main window: its dialogs and boxes must not
// go over it in the screen's corner. Over a window the person can see they stay over it.
TEST_F(ManagerWindowTest, DialogsOfAHiddenWindowAreCentredOnTheScreen) {
    using Open = QWidget* (*)(CKV5ManagerDlg&);
    // Each function opens its dialog with the manager window as parent and returns it already
    // shown, so the loop can measure the place it took.
    const std::pair<const char*, Open> dialogs[] = {
        {"about box",
         [](CKV5ManagerDlg& w) -> QWidget* {
             w.ShowAbout();
             return w.AboutBox();
         }},
        {"error box",
         [](CKV5ManagerDlg& w) -> QWidget* {
             auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("KV5ManagerPlus"),
                                         QStringLiteral("Немає паперу"), QMessageBox::Ok, &w);
             // The box is deleted once it is closed, so the caller must not use the pointer after
             // close(). The same goes for the connect dialog below.
             box->setAttribute(Qt::WA_DeleteOnClose);
             box->show();
             return box;
         }},
        {"connect dialog",
         [](CKV5ManagerDlg& w) -> QWidget* {
             auto* dialog = new CConnectPrinterDlg(9, {}, &w);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->m_strPortName = QStringLiteral("COM3");
             dialog->show();
             return dialog;
         }},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool shown : {false, true}) {
        for (const auto& [name, open] : dialogs) {
            SCOPED_TRACE(std::string(name) + (shown ? ", window shown" : ", window never shown"));
            auto window = MakeWindow();
            if (shown) {
                window->ShowManagerWindow();
                // Moves the window into the corner, so that its centre and the centre of the
                // screen are different points and a dialog centred on the wrong one is noticed.
                window->move(screen.topLeft());
            }
            QWidget* dialog = open(*window);
            ASSERT_NE(dialog, nullptr);
            // A shown window is the reference for its dialogs; a window that was not shown has no
            // place the person knows, so the screen is the reference.
            const QPoint want = shown ? window->geometry().center() : screen.center();
            EXPECT_LE((dialog->geometry().center() - want).manhattanLength(), 2)
                << "at " << dialog->x() << "," << dialog->y();
            dialog->close();
        }
    }
}

// --- the keyboard

TEST_F(ManagerWindowTest, TabLeavesTheConnectionsListForItsButton) {
    manager_.rows = {{3, "COM3", "SN1", "A"}, {4, "COM4", "SN2", "B"}};
    auto window = MakeWindow();
    window->ShowManagerWindow();
    QTableWidget* list = window->ConnectionsPage()->List();
    list->setFocus();
    // The first cell is made current so that there is a next cell: a table that kept Tab for
    // itself would move there and hold the focus.
    list->setCurrentCell(0, 0);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(window->focusWidget(),
              window->ConnectionsPage()->findChild<QPushButton*>(QStringLiteral("refresh")))
        << "Tab goes to \"Відновити\", not to the next cell";
}

TEST_F(ManagerWindowTest, EnterInTheDaysFieldAppliesAndKeepsTheWindowShown) {
    auto window = MakeWindow();
    window->ShowManagerWindow();
    window->Tabs()->setCurrentIndex(1);
    auto* days = window->OptionsPage()->findChild<QLineEdit*>(QStringLiteral("keepDays"));
    auto* saveToLog = window->OptionsPage()->findChild<QCheckBox*>(QStringLiteral("saveToLog"));
    saveToLog->setChecked(true);
    days->setFocus();
    days->setText(QStringLiteral("30"));
    QTest::keyClick(days, Qt::Key_Return);
    // Hiding is what Enter does elsewhere in the window, so the options page has to take the key
    // before the default button gets it.
    EXPECT_TRUE(window->isVisible()) << "Enter in a field does not hide the window";
    EXPECT_EQ(store_.ReadConfigInt(ConfigStore::kKeepLogFiles), 30u) << "it applies";

    // A value the page refuses: the refusal, nothing written, the window still there.
    days->setText(QStringLiteral("1"));
    // The Enter of the number pad has a key code of its own, different from Return, so it is tried
    // too. The value 1 is below the lowest number of days allowed, 2, so the 30 stored before must
    // remain.
    QTest::keyClick(days, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(window->isVisible());
    QMessageBox* box = test::ShownBox();
    ASSERT_NE(box, nullptr);
    // The refusal has to be closed before the test goes on to type into the page again.
    box->accept();
    EXPECT_EQ(store_.ReadConfigInt(ConfigStore::kKeepLogFiles), 30u);

    // A check box is a field too.
    saveToLog->setFocus();
    saveToLog->setChecked(false);
    days->setText(QStringLiteral("40"));
    QTest::keyClick(saveToLog, Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    // One Enter applies the whole page: the cleared check box and the 40 typed into the other
    // field are both stored.
    EXPECT_EQ(store_.ReadConfigInt(ConfigStore::kSaveToLog), 0u);
    EXPECT_EQ(store_.ReadConfigInt(ConfigStore::kKeepLogFiles), 40u);
}

struct PageKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Ctrl+Tab and the rest turn the pages wherever the focus is: on the list, in a field of the
// options page, on the window's own buttons.
TEST_F(ManagerWindowTest, CtrlTabAndCtrlPageKeysTurnThePages) {
    // With Shift held Qt reports the Tab key as Key_Backtab, so the backward case uses that code
    // together with both modifiers.
    const PageKeyCase cases[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier},
        {"Ctrl+PgDn", Qt::Key_PageDown, Qt::ControlModifier},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl+PgUp", Qt::Key_PageUp, Qt::ControlModifier},
    };
    manager_.rows = {{3, "COM3", "SN1", "A"}};
    auto window = MakeWindow();
    window->ShowManagerWindow();
    // The keys belong to the window: it must be the one the person types into.
    window->activateWindow();
    ASSERT_TRUE(test::PumpUntil([&] { return QApplication::activeWindow() == window.get(); }));
    // For each page there is one widget on the page and one button of the window itself, which is
    // there whichever page is open. Only widgets on the visible page can take the focus, hence two
    // lists.
    QWidget* focusOnFirst[] = {window->ConnectionsPage()->List(),
                               window->findChild<QPushButton*>(QStringLiteral("hideButton"))};
    QWidget* focusOnSecond[] = {
        window->OptionsPage()->findChild<QLineEdit*>(QStringLiteral("keepDays")),
        window->findChild<QPushButton*>(QStringLiteral("helpButton"))};
    for (const PageKeyCase& c : cases) {
        for (int from : {0, 1}) {
            for (QWidget* focus : from == 0 ? focusOnFirst : focusOnSecond) {
                SCOPED_TRACE(std::string(c.name) + " from page " + std::to_string(from) +
                             " with the focus on " + focus->objectName().toStdString());
                window->Tabs()->setCurrentIndex(from);
                // A disabled widget does not take the focus, and the key would then be tried from
                // some other place.
                focus->setEnabled(true);
                focus->setFocus();
                QTest::keyClick(focus, c.key, c.modifiers);
                // From page 0 the answer is 1 and from page 1 it is 0, whichever way the key
                // turns, so the turning has to wrap round at both ends.
                EXPECT_EQ(window->Tabs()->currentIndex(), 1 - from) << "two pages: any turn flips";
                EXPECT_TRUE(window->isVisible());
            }
        }
    }
}

TEST_F(ManagerWindowTest, EveryButtonHasAnAltKeyOfItsOwn) {
    auto window = MakeWindow();
    EXPECT_EQ(test::MnemonicProblems(*window), QStringList()) << "the main window and its pages";
    window->ShowAbout();
    EXPECT_EQ(test::MnemonicProblems(*window->AboutBox()), QStringList()) << "the about box";
    window->AboutBox()->reject();
    // The exit question appears only while a client is connected; without this flag ExitProgram
    // would end the manager and there would be no box to examine.
    manager_.legacyClient = true;
    window->ExitProgram();
    ASSERT_NE(window->ExitQuestion(), nullptr);
    EXPECT_EQ(test::MnemonicProblems(*window->ExitQuestion()), QStringList())
        << "the exit question";
    window->ExitQuestion()->reject();
}

TEST_F(ManagerWindowTest, AProgramNameCutByItsColumnShowsWhole) {
    const std::string name = "Бухгалтерія підприємства, редакція 3.0.142 (обмін з ЕККР)";
    // The row carries the name in Windows-1251, while the tip is compared with the original UTF-8
    // text, so the test also shows that the window decodes the name.
    manager_.rows = {{3, "COM3", "SN1", CodePage::Utf8ToWin1251(name)}};
    auto window = MakeWindow();
    window->ShowManagerWindow();
    QTableWidget* list = window->ConnectionsPage()->List();
    ASSERT_EQ(list->rowCount(), 1);
    const QString whole = QString::fromStdString(name);
    // Makes sure the case is a real one: if the column were wide enough for the name, the tip
    // would not be needed and the check below would say little.
    ASSERT_GT(list->fontMetrics().horizontalAdvance(whole), list->columnWidth(2))
        << "the name is longer than its column";
    EXPECT_EQ(list->item(0, 2)->toolTip(), whole);
}

TEST_F(ManagerWindowTest, TheWindowsOwnMenuOpensTheAboutBox) {
    auto window = MakeWindow();
    std::unique_ptr<QMenu> menu = window->BuildWindowMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(),
              QStringLiteral("&Про Центр керуваня ЕККР Корвел-5..."));
    menu->actions().front()->trigger();
    ASSERT_NE(window->AboutBox(), nullptr);
    window->AboutBox()->reject();
}

TEST_F(ManagerWindowTest, IsNotFreeWhileABoxOfItsOwnIsOpen) {
    auto window = MakeWindow();
    // Records the signal with its flag from here on, after the window is built. It must be
    // attached before the first box opens, or the count of four at the end would be short.
    QSignalSpy changes(window.get(), &CKV5ManagerDlg::freeChanged);
    EXPECT_TRUE(window->IsFree());

    window->ShowAbout();
    EXPECT_FALSE(window->IsFree());
    window->AboutBox()->accept();
    EXPECT_TRUE(window->IsFree());

    // The options page's refusal counts as well.
    window->ShowManagerWindow();
    window->Tabs()->setCurrentIndex(1);
    // The value 1 is under the lower limit of 2, so applying it brings up the refusal box that
    // makes the window busy.
    window->OptionsPage()->findChild<QLineEdit*>(QStringLiteral("keepDays"))->setText("1");
    window->OptionsPage()->findChild<QPushButton*>(QStringLiteral("apply"))->click();
    EXPECT_FALSE(window->IsFree());
    QMessageBox* box = test::ShownBox();
    ASSERT_NE(box, nullptr);
    box->accept();
    EXPECT_TRUE(window->IsFree());

    // Two boxes give two signals each: false and true for the about box, then false and true for
    // the refusal. Showing the window and changing the tab must not add signals of their own.
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes[0][0].toBool(), false);
    EXPECT_EQ(changes[1][0].toBool(), true);
    EXPECT_EQ(changes[2][0].toBool(), false);
    EXPECT_EQ(changes[3][0].toBool(), true);
}

TEST_F(ManagerWindowTest, TheTrayMenuWorksWhileTheAboutBoxIsOpen) {
    auto window = MakeWindow();
    window->ShowAbout();
    window->ShowTrayMenu();
    QMenu* menu = nullptr;
    // The test has no pointer to the menu that was popped up, so it looks for a visible QMenu
    // among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<QMenu*>(w); shown != nullptr && shown->isVisible()) {
            menu = shown;
        }
    }
    ASSERT_NE(menu, nullptr);
    QAction* show = Item(*menu, QStringLiteral("Керування програмою"));
    // A real mouse click and not trigger(), because trigger() would run the action even if the
    // modal about box kept the mouse from the menu.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(show).center());
    EXPECT_TRUE(window->isVisible()) << "the box over the window does not block the menu";
    // Choosing from the menu leaves the about box open, so the window still counts as busy.
    EXPECT_FALSE(window->IsFree());
}

TEST_F(ManagerWindowTest, AnEndedWindowTakesTheAboutBoxAlong) {
    auto window = MakeWindow();
    window->ShowAbout();
    // No client is connected, so the exit goes through without a question although the about box
    // is open.
    window->ExitProgram();
    EXPECT_EQ(manager_.ends, 1);
    // The about box is a child of the window and is still open here, so it is destroyed together
    // with it.
    window.reset();
}

}  // namespace
}  // namespace kv5
