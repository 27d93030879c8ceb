/*
 * Checks the about box from the outside: a test fills store_ with settings or leaves them out,
 * builds a CAboutDlg on that store, then reads its labels and links or clicks them. Links are
 * found by object name, and a UrlRecorder notes the addresses they open, so tests can compare
 * text, target and order. The application version is shared by the whole process, so the fixture
 * saves it before a test and puts it back afterwards. Settings and version are set before the box
 * is built, and the box is shown before anything depends on visibility or mouse clicks.
 */
#include "about_dlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QtTest/QTest>

#include "cj_hyper_link.h"
#include "help_browser_window.h"
#include "help_window.h"
#include "windows_test_support.h"

namespace kv5 {
namespace {

class AboutTest : public test::WindowsTest {
protected:
    // The base fixture goes first; the version is saved before a test body can change it.
    void SetUp() override {
        WindowsTest::SetUp();
        version_ = QCoreApplication::applicationVersion();
    }
    // Without this the version set by one test would still be in force for the tests that run
    // after it in the same process.
    void TearDown() override {
        QCoreApplication::setApplicationVersion(version_);
        WindowsTest::TearDown();
    }

    // Gives null when the box has no CCJHyperLink with that object name.
    static CCJHyperLink* Link(const QDialog& box, const char* name) {
        return box.findChild<CCJHyperLink*>(QString::fromLatin1(name));
    }

    // The three addresses are stored in different forms on purpose: a web address without a
    // scheme, a bare mail address, and one that already carries "mailto:". Call it before building
    // the box that is to show them.
    void WriteAddresses() {
        store_.WriteConfigString(ConfigStore::kWebAddress.section, ConfigStore::kWebAddress.name,
                                 QStringLiteral("www.korvel.example"));
        store_.WriteConfigString(ConfigStore::kMailAddress1.section,
                                 ConfigStore::kMailAddress1.name,
                                 QStringLiteral("sale@korvel.example"));
        store_.WriteConfigString(ConfigStore::kMailAddress2.section,
                                 ConfigStore::kMailAddress2.name,
                                 QStringLiteral("mailto:help@korvel.example"));
    }

private:
    // The version found at SetUp(), written back by TearDown().
    QString version_;
};

// The expected line holds Cyrillic text and is read as UTF-8, while the version is plain Latin-1.
struct VersionCase {
    const char* version;
    const char* line;
};

// Parts are split at the dots: missing ones become 0 and a fifth is dropped. Only the leading
// digits of a part count, so "2.0.1-beta.7" gives 2, 0, 1 (from "1-beta") and 7, and the "x" of
// "x.2" gives 0. An empty version leaves the label alone, without zeros.
TEST_F(AboutTest, TheVersionLineHasFourNumbers) {
    const VersionCase cases[] = {
        {"1.2.3.4", "Версія: 1,2,3,4"},
        {"0.1.0", "Версія: 0,1,0,0"},
        {"5", "Версія: 5,0,0,0"},
        {"2.0.1-beta.7", "Версія: 2,0,1,7"},
        {"1.2.3.4.5", "Версія: 1,2,3,4"},
        {"x.2", "Версія: 0,2,0,0"},
        {"", "Версія: "},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(CAboutDlg::VersionLine(QString::fromLatin1(c.version)), QString::fromUtf8(c.line))
            << c.version;
    }
}

TEST_F(AboutTest, ShowsTheProgramsVersionAndTheSettings) {
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    WriteAddresses();
    store_.WriteConfigString(QStringLiteral("About"), QStringLiteral("MakerNotice"),
                             QStringLiteral("Виробник: Корвел"));
    store_.WriteConfigString(QStringLiteral("About"), QStringLiteral("ContactLabel"),
                             QStringLiteral("Технічна підтримка:"));
    CAboutDlg box(store_);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Про центр керування ЕККР \"Корвел\""));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("version"))->text(),
              QStringLiteral("Версія: 0,1,0,0"));
    // The fixed texts are looked for among all labels, so neither their order nor their object
    // names matter here.
    QStringList texts;
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        texts << label->text();
    }
    for (const QString& expected :
         {QStringLiteral("Центр керування фіскальними ЕККР \"Корвел\" всіх модіфікацій"),
          QStringLiteral("Виробник: Корвел"), QStringLiteral("Технічна підтримка:"),
          QStringLiteral("По вопросах придбання звертайтеся:")}) {
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
    }

    // The text is what the user reads, the url what the link holds and shows as its tool tip.
    struct LinkCase {
        const char* name;
        QString text;
        QString url;
    };
    // The first mail address gains "mailto:" in its url only; the second, stored with the prefix,
    // loses it in its text only. The web address stays without a scheme in both.
    const LinkCase links[] = {
        {"webAddress", "www.korvel.example", "www.korvel.example"},
        {"mailAddress1", "sale@korvel.example", "mailto:sale@korvel.example"},
        {"mailAddress2", "help@korvel.example", "mailto:help@korvel.example"},
    };
    for (const LinkCase& c : links) {
        SCOPED_TRACE(c.name);
        CCJHyperLink* link = Link(box, c.name);
        // Stops here when the link is missing, since the lines below dereference it.
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(), c.text);
        EXPECT_EQ(link->URL(), c.url);
        EXPECT_EQ(link->toolTip(), c.url);
    }
}

// A default install has no [About] settings: the box still says what the program is, which
// version runs, and where to learn more, rather than show blank lines and an empty frame.
TEST_F(AboutTest, WithoutSettingsShowsTheProductsOwnNameVersionAndHelp) {
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0"));
    // Web addresses are recorded so that a help link going out to the browser would be noticed;
    // the list is expected to stay empty.
    test::UrlRecorder desktop({QStringLiteral("http"), QStringLiteral("https")});
    CAboutDlg box(store_);
    // Child widgets report themselves visible only once their window is shown, and the checks
    // below filter on that.
    box.show();
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("version"))->text(),
              QStringLiteral("Версія: 1,1,0,0"));
    QStringList texts;
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        // A label with a picture has an empty text and would look like a blank line, so it is left
        // out, as are hidden labels.
        if (label->isVisible() && label->pixmap().isNull()) {
            texts << label->text();
        }
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("KV5Manager"))) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(QString())) << "no blank line";
    EXPECT_FALSE(box.findChild<QWidget*>(QStringLiteral("contacts"))->isVisible())
        << "no frame of labels without addresses";

    // With no web address stored, the same link offers the program's own help instead.
    CCJHyperLink* link = Link(box, "webAddress");
    EXPECT_EQ(link->text(), QStringLiteral("Допомога KV5Manager"));
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(desktop.opened.isEmpty());
    // The cast gives null when the current help window is of another kind, which the next line
    // catches.
    auto* help = qobject_cast<HelpBrowserWindow*>(help::CurrentWindow());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->Page(), help::ContentsPage());
    // The help window is not part of the box, so it is closed here rather than left open for later
    // tests.
    help->close();
}

// Only the left button follows a link: the right click on the second mail address neither opens it
// nor marks it visited.
TEST_F(AboutTest, AClickOnALinkOpensItsAddress) {
    WriteAddresses();
    test::UrlRecorder desktop({QStringLiteral("http"), QStringLiteral("mailto")});
    CAboutDlg box(store_);
    box.show();
    QTest::mouseClick(Link(box, "mailAddress1"), Qt::LeftButton);
    QTest::mouseClick(Link(box, "webAddress"), Qt::LeftButton);
    QTest::mouseClick(Link(box, "mailAddress2"), Qt::RightButton);
    EXPECT_EQ(desktop.opened, (QStringList{QStringLiteral("mailto:sale@korvel.example"),
                                           QStringLiteral("http://www.korvel.example")}));
    EXPECT_TRUE(Link(box, "webAddress")->Visited());
    EXPECT_FALSE(Link(box, "mailAddress2")->Visited());
    EXPECT_EQ(test::ShownBox(), nullptr);
}

TEST_F(AboutTest, ALinkThatCannotBeOpenedSaysSo) {
    WriteAddresses();
    // The recorder takes the address but reports failure, as a desktop without a mail program
    // would.
    test::UrlRecorder desktop({QStringLiteral("mailto")}, /*fail=*/true);
    CAboutDlg box(store_);
    box.show();
    EXPECT_FALSE(Link(box, "mailAddress1")->Open());
    // Open() has already returned while the report is still up, so the message does not block and
    // the test can read it and close it.
    QMessageBox* report = test::ShownBox();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->text().contains(QStringLiteral("mailto:sale@korvel.example")));
    report->accept();
    // A failed attempt must not mark the link as visited.
    EXPECT_FALSE(Link(box, "mailAddress1")->Visited());
}

// No addresses are written here, so the mail link is empty. Open() returns false just as for a
// failure, and the absence of a message is what tells the two apart.
TEST_F(AboutTest, AnEmptyAddressOpensNothing) {
    test::UrlRecorder desktop({QStringLiteral("http"), QStringLiteral("mailto")});
    CAboutDlg box(store_);
    box.show();
    EXPECT_FALSE(Link(box, "mailAddress1")->Open());
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_EQ(test::ShownBox(), nullptr) << "nothing to open is not a failure";
}

}  // namespace
}  // namespace kv5
