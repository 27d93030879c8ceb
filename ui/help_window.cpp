/*
 * Maps numeric help topics to embedded HTML pages and shows them in one shared help window. A
 * topic is stored as a property on a widget; a lookup climbs the parents from the widget in focus
 * until it finds one, then the page table turns it into an address. The help key and direct calls
 * both end in ShowTopic(), which creates the window or reuses the open one.
 */
#include "help_window.h"

#include <QApplication>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QVariant>

#include <algorithm>
#include <iterator>

#include "help_browser_window.h"

// Resources of a static library are only linked in when something names their initialiser,
// and the name must be declared outside any namespace.
static void InitHelpPages() {
    Q_INIT_RESOURCE(kv5_help);
}

namespace kv5::help {

namespace {

constexpr const char* kTopicProperty = "kv5HelpTopic";
constexpr const char* kHelpKeyName = "kv5HelpKey";
constexpr const char* kPagesRoot = "qrc:/help/";
constexpr const char* kContentsFile = "index.html";

struct TopicPage {
    unsigned topic;
    const char* file;
};

constexpr TopicPage kPages[] = {
    {kMainWindow, "main_window.html"},
    {kConnectionsPage, "connections_page.html"},
    {kConnectDialog, "connect_dialog.html"},
    {kOptionsPage, "options_page.html"},
    {kPrinterInfoDialog, "printer_info_dialog.html"},
    {kStatusWindow, "status_window.html"},
    {kTester, "tester.html"},
};

QUrl PageUrl(const char* file) {
    // The static runs the registration once, before the first address is handed out; the browser
    // ignores pages it cannot find among the resources.
    static const bool initialised = (InitHelpPages(), true);
    (void)initialised;
    return QUrl(QString::fromLatin1(kPagesRoot) + QString::fromLatin1(file));
}

QPointer<HelpBrowserWindow>& Window() {
    // The window deletes itself on close, which nulls this pointer, so the next request builds a
    // new one.
    static QPointer<HelpBrowserWindow> window;
    return window;
}

}  // namespace

void SetTopic(QWidget* window, unsigned topic) {
    if (window == nullptr) {
        return;
    }
    // An empty value removes the property, so that the parents' topic applies again.
    window->setProperty(kTopicProperty, topic != 0 ? QVariant(topic) : QVariant());
}

unsigned TopicOf(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        bool ok = false;
        // A widget without the property yields an invalid variant, so ok is false and the climb
        // goes on, past a dialog into its owner.
        const unsigned topic = w->property(kTopicProperty).toUInt(&ok);
        if (ok && topic != 0) {
            return topic;
        }
    }
    return 0;
}

QUrl PageFor(unsigned topic) {
    const auto* found =
        std::find_if(std::begin(kPages), std::end(kPages),
                     [topic](const TopicPage& page) { return page.topic == topic; });
    // Topic 131211 (131072 + 139) gives options_page.html; 0 matches no row and gives index.html.
    return PageUrl(found != std::end(kPages) ? found->file : kContentsFile);
}

QUrl ContentsPage() {
    return PageUrl(kContentsFile);
}

QWidget* CurrentWindow() {
    return Window().data();
}

void ShowTopic(unsigned topic) {
    QPointer<HelpBrowserWindow>& window = Window();
    if (window.isNull()) {
        window = new HelpBrowserWindow(ContentsPage());
    }
    // Changing the owner hides the window, so this precedes the call that shows and activates it.
    window->BelongTo(QApplication::activeModalWidget());
    window->Open(PageFor(topic));
    window->BringToFront();
}

void ShowFor(const QWidget* from) {
    ShowTopic(TopicOf(from));
}

void InstallHelpKey(QWidget* window) {
    if (window == nullptr ||
        window->findChild<QShortcut*>(kHelpKeyName, Qt::FindDirectChildrenOnly) != nullptr) {
        return;  // a second shortcut on the same key would make both ambiguous, and dead
    }
    auto* key = new QShortcut(QKeySequence::HelpContents, window);
    key->setObjectName(kHelpKeyName);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, [window] {
        const QWidget* focus = window->focusWidget();
        ShowFor(focus != nullptr ? focus : window);
    });
}

}  // namespace kv5::help
