/*
 * Checks the help window from three sides: which embedded page a topic opens, whether the pages
 * hold the right texts and working links, and how the window behaves with history, keys and modal
 * dialogs. The topic table feeds the page tests, and small helpers turn a page address into a
 * resource path, its raw HTML and its links. The window tests ask for help through the help
 * functions, fetch the current window with Help() and pump events until a page or an activation
 * arrives. The help window is shared by the whole program, so the fixture closes it after each
 * test.
 */
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "help_browser_window.h"
#include "help_window.h"
#include "ui_test.h"

namespace kv5 {
namespace {

// A topic, and texts of its window that the page must quote exactly as the window shows them.
struct TopicCase {
    unsigned topic;
    std::vector<const char*> texts;
};

// Built on the first call and shared by the tests after that. A new topic needs a row here, a page
// of its own and a link from the contents page, because the link test compares the number of
// embedded pages with the size of this table.
const std::vector<TopicCase>& TopicCases() {
    static const std::vector<TopicCase> cases = {
        {help::kMainWindow,
         {"Центр керування ЕККР \"Корвел\"", "Сховати", "Допомога", "Керування ЕККР Корвел-5",
          "Керування програмою", "Про програму", "Вихід з програми",
          "Про Центр керуваня ЕККР Корвел-5..."}},
        {help::kConnectionsPage,
         {"Стан підключень до ЕККР", "ЭККР та програми, яки зараз підключені", "COM Порт",
          "Серійний номер ЕККР", "Програма, що підключена", "« LOCKED»", "НЕВІДОМИЙ", "Відновити"}},
        {help::kConnectDialog,
         {"Підключення до ЕККР",
          "Комунікаційний порт:", "Ім'я касира:", "Пароль касира:", "Відміна", "Допомога",
          "Неправильний номер порта: потрібне число, більше 0.", "З'єднання з ЕККР"}},
        {help::kOptionsPage,
         {"Опції програми", "Журнальний файл", "«Створювати журнальні файли »",
          "* Опція встане до дії після наступного підключення до ЕККР",
          "Автоматично видаляти журнальні файли старіші за ", "днів.", "від 2 до 4096",
          "Встановити", "«Параметри »", "Виводити ікону на System Tray",
          "Enter an integer between 2 and 4096."}},
        {help::kPrinterInfoDialog,
         {"Інформація з ЕККР", "Фіскальна інформація", "Інформація по податкових ставках",
          "Вікно закриється за 10 секунд. Нажміть тут для відміни.", "РЕЄСТРАЦІЯ", "ВІДКЛЮЧЕННЯ",
          "Не встановлений", "Дата реєстрації"}},
        {help::kStatusWindow,
         {"З'єднання з ЕККР", "Відкривання чека для відділка:", "Друкування чека...",
          "Закривання чека...", "Відміна чека...", "Друкування Z-звіту...",
          "Кол-во:", "Цена:", "Сумма:", "F1"}},
        {help::kTester,
         {"Тестування підключення до KV5Manager", "Підключитися до ЕККР",
          "Показати номер COM-порта", "Відключитися від ЕККР", "Відіслати", "Кофігурація ЕККР",
          "Друк тестового чека", "Підключення - друк - відключення", "Вкл/Выкл тест", "Закінчити",
          "Не підключено"}},
    };
    return cases;
}

// Turns a qrc address into the form QFile and QDir accept: qrc:/dir/page.html#part becomes
// :/dir/page.html. Only the path is used, so a fragment does not get in the way.
QString ResourcePath(const QUrl& page) {
    return QLatin1Char(':') + page.path();
}

// Gives the HTML source, not the rendered text. A page that cannot be opened gives an empty
// string, so the searches made in it fail the test.
QString RawPage(const QUrl& page) {
    QFile file(ResourcePath(page));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Collects the href values in page order, repeats included. Only values in double quotes are
// found, so a page that used single quotes would seem to have no links.
QStringList Links(const QString& html) {
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    QStringList links;
    for (const QRegularExpressionMatch& match : href.globalMatch(html)) {
        links.append(match.captured(1));
    }
    return links;
}

// Every help page built into the program, as the window would address it.
std::vector<QUrl> EmbeddedPages() {
    const QUrl contents = help::ContentsPage();  // also brings the pages in
    std::vector<QUrl> pages;
    // Removing the file name leaves the folder of the contents page, so the pages are looked for
    // beside it and not in subfolders.
    const QDir folder(ResourcePath(contents.adjusted(QUrl::RemoveFilename)));
    for (const QString& name : folder.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        // The bare file name is resolved against the contents address, which gives it the same
        // scheme and folder and lets it be compared with the addresses the help functions return.
        pages.push_back(contents.resolved(QUrl(name)));
    }
    return pages;
}

class HelpWindowTest : public test::UiTest {
protected:
    void TearDown() override {
        // The help window belongs to no test, so one left open would carry its page and history
        // into the next test. It is closed before the base fixture's teardown.
        if (QWidget* window = help::CurrentWindow()) {
            window->close();
        }
        test::UiTest::TearDown();
    }

    // Null when no help window is open, and also when the current window is of another class.
    static HelpBrowserWindow* Help() {
        return qobject_cast<HelpBrowserWindow*>(help::CurrentWindow());
    }

    // A button's key presses the button a moment later, as a click would look.
    static bool ShowsSoon(HelpBrowserWindow* window, const QUrl& page) {
        return test::PumpUntil([window, &page] { return window->Page() == page; });
    }

    // Activation is granted by the window system some time after the request, so events are pumped
    // until it arrives. False means it did not come in time.
    static bool BecomesActive(QWidget* window) {
        window->activateWindow();
        return test::PumpUntil([window] { return QApplication::activeWindow() == window; });
    }
};

TEST_F(HelpWindowTest, EveryTopicOpensItsOwnTitledPage) {
    // The set starts with the contents page, so a topic that merely fell back to the contents
    // would be reported as sharing a page.
    QSet<QUrl> seen{help::ContentsPage()};
    for (const TopicCase& c : TopicCases()) {
        SCOPED_TRACE(c.topic);
        help::ShowTopic(c.topic);
        HelpBrowserWindow* window = Help();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->Page(), help::PageFor(c.topic));
        EXPECT_FALSE(seen.contains(window->Page())) << "two topics share a page";
        seen.insert(window->Page());
        EXPECT_FALSE(window->PageTitle().isEmpty());
        EXPECT_TRUE(window->windowTitle().startsWith(window->PageTitle()));
        EXPECT_FALSE(window->Browser()->toPlainText().trimmed().isEmpty());
    }
}

TEST_F(HelpWindowTest, PagesQuoteTheWindowsOwnTexts) {
    for (const TopicCase& c : TopicCases()) {
        // The search runs over the raw source, so a quoted text has to stand there in one piece: a
        // tag or a line break inside it would make the check fail.
        const QString page = RawPage(help::PageFor(c.topic));
        for (const char* text : c.texts) {
            EXPECT_TRUE(page.contains(QString::fromUtf8(text)))
                << "page of topic " << c.topic << " lacks: " << text;
        }
    }
}

TEST_F(HelpWindowTest, NoTopicOrAnUnknownOneOpensTheContents) {
    QWidget plain;
    // Four ways to ask without a usable topic: the number 0, a number with no page, no widget at
    // all, and a widget on which no topic was set.
    const std::vector<std::function<void()>> asks = {
        [] { help::ShowTopic(0); },
        [] { help::ShowTopic(help::kTopicBase + 999); },
        [] { help::ShowFor(nullptr); },
        [&plain] { help::ShowFor(&plain); },
    };
    for (const auto& ask : asks) {
        ask();
        ASSERT_NE(Help(), nullptr);
        EXPECT_EQ(Help()->Page(), help::ContentsPage());
        EXPECT_FALSE(Help()->PageTitle().isEmpty());
        Help()->Open(help::PageFor(help::kOptionsPage));  // away, so the next ask must return
    }
}

TEST_F(HelpWindowTest, TopicComesFromTheNearestWindowThatHasOne) {
    QWidget window;
    // The tree is window > page > field, with beside directly under window. The lookup climbs from
    // the widget through its parents, so field finds the topic of page while beside finds that of
    // window.
    auto* page = new QWidget(&window);
    auto* field = new QLineEdit(page);
    auto* beside = new QLineEdit(&window);
    help::SetTopic(&window, help::kMainWindow);
    help::SetTopic(page, help::kConnectionsPage);

    EXPECT_EQ(help::TopicOf(field), help::kConnectionsPage);
    EXPECT_EQ(help::TopicOf(page), help::kConnectionsPage);
    EXPECT_EQ(help::TopicOf(beside), help::kMainWindow);
    // Setting 0 takes the topic away, so the lookup from field passes page and reaches window;
    // once window is cleared too, the answer is 0.
    help::SetTopic(page, 0);
    EXPECT_EQ(help::TopicOf(field), help::kMainWindow);
    help::SetTopic(&window, 0);
    EXPECT_EQ(help::TopicOf(field), 0u);
    EXPECT_EQ(help::TopicOf(nullptr), 0u);
}

TEST_F(HelpWindowTest, HelpKeyOpensTheTopicOfThePartInFocus) {
    QDialog dialog;
    auto* page = new QWidget(&dialog);
    auto* inPage = new QLineEdit(page);
    auto* outside = new QLineEdit(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(page);
    layout->addWidget(outside);
    (new QVBoxLayout(page))->addWidget(inPage);
    help::SetTopic(&dialog, help::kMainWindow);
    help::SetTopic(page, help::kOptionsPage);
    help::InstallHelpKey(&dialog);
    help::InstallHelpKey(&dialog);  // twice must not make the key ambiguous
    dialog.show();
    ASSERT_TRUE(BecomesActive(&dialog));

    inPage->setFocus();
    QTest::keyClick(inPage, Qt::Key_F1);
    ASSERT_NE(Help(), nullptr);
    EXPECT_TRUE(Help()->isVisible());
    EXPECT_EQ(Help()->Page(), help::PageFor(help::kOptionsPage));

    // Opening the help may have taken the activation from the dialog, and a shortcut fires only in
    // the active window, so the dialog is activated again before the second key.
    ASSERT_TRUE(BecomesActive(&dialog));
    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_F1);
    EXPECT_EQ(Help()->Page(), help::PageFor(help::kMainWindow));
}

TEST_F(HelpWindowTest, AskingAgainBringsBackTheOneWindow) {
    help::ShowTopic(help::kConnectDialog);
    // A QPointer turns null if its window is deleted, so a window that was replaced and not reused
    // makes the comparison below fail without touching freed memory.
    QPointer<HelpBrowserWindow> first = Help();
    first->showMinimized();
    help::ShowTopic(help::kPrinterInfoDialog);

    EXPECT_EQ(Help(), first.data());
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Adds 1 for each top-level widget that is a help window, hidden ones included, so a
        // second window would be counted even if it were not on screen.
        windows += qobject_cast<HelpBrowserWindow*>(w) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(first->Page(), help::PageFor(help::kPrinterInfoDialog));
}

TEST_F(HelpWindowTest, BackForwardAndContentsWalkTheHistory) {
    help::ShowTopic(help::kConnectDialog);
    help::ShowTopic(help::kOptionsPage);
    HelpBrowserWindow* window = Help();
    // The history is now connect dialog, options page, with the options page current: there is
    // something behind it and nothing ahead. Back and forward below move between these two.
    EXPECT_FALSE(window->ForwardButton()->isEnabled());
    ASSERT_TRUE(window->BackButton()->isEnabled());

    window->BackButton()->click();
    EXPECT_EQ(window->Page(), help::PageFor(help::kConnectDialog));
    ASSERT_TRUE(window->ForwardButton()->isEnabled());
    window->ForwardButton()->click();
    EXPECT_EQ(window->Page(), help::PageFor(help::kOptionsPage));
    window->ContentsButton()->click();
    EXPECT_EQ(window->Page(), help::ContentsPage());

    // The keys, as the person presses them, whatever part of the window has the focus.
    window->Browser()->setFocus();
    ASSERT_TRUE(BecomesActive(window));
    // The key goes to the native window and not to a chosen widget, so it takes the route a typed
    // key takes and the shortcut has to work with the focus in the text browser.
    QTest::keyClick(window->windowHandle(), Qt::Key_Left, Qt::AltModifier);
    // The contents button added a step to the history after the options page, so one step back is
    // the options page again.
    EXPECT_TRUE(ShowsSoon(window, help::PageFor(help::kOptionsPage)));
    QTest::keyClick(window->windowHandle(), Qt::Key_Home, Qt::AltModifier);
    EXPECT_TRUE(ShowsSoon(window, help::ContentsPage()));
}

TEST_F(HelpWindowTest, LinksStayInsideTheEmbeddedPages) {
    help::ShowTopic(0);
    HelpBrowserWindow* window = Help();
    // The signal is emitted directly, as a click on the link would do. The address is relative and
    // carries a fragment, so the page has to resolve it, and the comparison leaves the fragment
    // out.
    emit window->Browser()->anchorClicked(QUrl(QStringLiteral("options_page.html#apply")));
    EXPECT_EQ(window->Page().adjusted(QUrl::RemoveFragment), help::PageFor(help::kOptionsPage));

    const QUrl before = window->Page();
    // Three kinds of target to refuse: a web address, a file on the disk, and a relative name with
    // no embedded page behind it. The window has to stay on the page it showed.
    for (const char* elsewhere : {"https://example.com/", "file:///etc/passwd", "missing.html"}) {
        emit window->Browser()->anchorClicked(QUrl(QString::fromLatin1(elsewhere)));
        EXPECT_EQ(window->Page(), before) << elsewhere;
    }
}

TEST_F(HelpWindowTest, EscapeClosesTheHelp) {
    help::ShowTopic(help::kMainWindow);
    QPointer<HelpBrowserWindow> window = Help();
    ASSERT_TRUE(BecomesActive(window));
    QTest::keyClick(window->Browser(), Qt::Key_Escape);
    test::LeftOverWindows();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(help::CurrentWindow(), nullptr);
}

TEST_F(HelpWindowTest, EveryLinkOfEveryPageLeadsToAnEmbeddedPage) {
    const std::vector<QUrl> pages = EmbeddedPages();
    // One page for each topic plus the contents page: 7 topics make 8 pages. A page with no topic,
    // or a topic whose page was not built in, upsets the count.
    ASSERT_EQ(pages.size(), TopicCases().size() + 1);
    QSet<QUrl> linkedFromContents;
    for (const QUrl& page : pages) {
        const QStringList links = Links(RawPage(page));
        EXPECT_FALSE(links.isEmpty()) << page.toString().toStdString() << " leads nowhere";
        for (const QString& link : links) {
            SCOPED_TRACE(page.toString().toStdString() + " -> " + link.toStdString());
            // Links are resolved as the browser would do it, against the page they stand on. The
            // scheme check then catches a full address that leads out of the program.
            const QUrl target = page.resolved(QUrl(link));
            EXPECT_EQ(target.scheme(), QStringLiteral("qrc"));
            EXPECT_TRUE(QFile::exists(ResourcePath(target)));
            if (target.hasFragment()) {
                // A link such as options_page.html#apply needs name="apply" in the target page;
                // without it the page would open but not scroll to the place.
                const QString anchor = QStringLiteral("name=\"%1\"").arg(target.fragment());
                EXPECT_TRUE(RawPage(target).contains(anchor));
            }
            if (page == help::ContentsPage()) {
                // The fragment is dropped so that a link to a section counts as a link to its
                // page.
                linkedFromContents.insert(target.adjusted(QUrl::RemoveFragment));
            }
        }
    }
    for (const TopicCase& c : TopicCases()) {
        EXPECT_TRUE(linkedFromContents.contains(help::PageFor(c.topic))) << c.topic;
    }
}

// A modal window blocks every other window: the help asked from it must still be usable,
// and must not vanish with it.
TEST_F(HelpWindowTest, HelpFromAModalDialogWorksAndOutlivesIt) {
    auto dialog = std::make_unique<QDialog>();
    help::SetTopic(dialog.get(), help::kConnectDialog);
    bool movedWhileModal = false;
    // The answerer has to exist before exec(), which does not return until the dialog closes. Its
    // function runs inside the modal loop, and that is where the help must prove usable.
    test::DialogAnswerer answerer([&movedWhileModal](QDialog* modal) {
        help::ShowFor(modal);
        HelpBrowserWindow* window = Help();
        // Through the window system, as a person's key would come: a blocked window drops it.
        if (BecomesActive(window)) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Home, Qt::AltModifier);
            movedWhileModal = ShowsSoon(window, help::ContentsPage());
        }
        // Accepted even when the help could not be activated, so that exec() returns and the test
        // fails on the flag instead of hanging.
        modal->accept();
    });
    dialog->exec();
    ASSERT_TRUE(answerer.answered());
    EXPECT_TRUE(movedWhileModal);

    // Deleting the dialog would take the help window along if it were still the dialog's child.
    dialog.reset();
    ASSERT_NE(Help(), nullptr);
    EXPECT_TRUE(Help()->isVisible());
    EXPECT_EQ(Help()->Page(), help::ContentsPage());
}

// A dialog opened over another: when the inner one closes, the help must stay usable under
// the outer one that still blocks everything else.
TEST_F(HelpWindowTest, HelpMovesToTheModalDialogStillUp) {
    QDialog outer;
    bool usableUnderOuter = false;
    test::DialogAnswerer outerAnswer([&usableUnderOuter](QDialog* modal) {
        {
            // The block destroys the inner dialog before the help is tried, so the help can no
            // longer lean on it and only the outer dialog is still modal.
            QDialog inner(modal);
            help::SetTopic(&inner, help::kPrinterInfoDialog);
            test::DialogAnswerer innerAnswer([](QDialog* top) {
                help::ShowFor(top);
                top->accept();
            });
            inner.exec();
        }
        HelpBrowserWindow* window = Help();
        if (window != nullptr && BecomesActive(window)) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Home, Qt::AltModifier);
            usableUnderOuter = ShowsSoon(window, help::ContentsPage());
        }
        // Outside the condition, so that the outer exec() ends whatever happened to the help
        // window.
        modal->accept();
    });
    outer.exec();
    EXPECT_TRUE(usableUnderOuter);
    EXPECT_NE(Help(), nullptr);
}

}  // namespace
}  // namespace kv5
