#include "help_browser_window.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app_icons.h"

namespace kv5 {

namespace {

constexpr QSize kInitialSize(720, 560);
const char* const kTitleSuffix = " — Допомога KV5Manager";

// Only the embedded pages are ever shown: the help must work without a network and must
// not hand addresses to other programs.
bool IsEmbeddedPage(const QUrl& url) {
    return url.scheme() == QLatin1String("qrc") && QFile::exists(QLatin1Char(':') + url.path());
}

}  // namespace

HelpBrowserWindow::HelpBrowserWindow(QUrl contents)
    : QWidget(nullptr, Qt::Window), contents_page_(std::move(contents)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The manager lives on with all its windows hidden: closing the help must not end it.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowIcon(ApplicationIcon());
    resize(kInitialSize);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    back_ = AddButton(bar, QStyle::SP_ArrowBack, QStringLiteral("Назад"), QKeySequence::Back);
    forward_ =
        AddButton(bar, QStyle::SP_ArrowForward, QStringLiteral("Вперед"), QKeySequence::Forward);
    contents_ = AddButton(bar, QStyle::SP_DirHomeIcon, QStringLiteral("Зміст"),
                          QKeySequence(Qt::ALT | Qt::Key_Home));
    barLayout->addStretch();

    browser_ = new QTextBrowser(this);
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(browser_);

    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(contents_, &QToolButton::clicked, this, [this] { Open(contents_page_); });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpBrowserWindow::FollowLink);
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpBrowserWindow::UpdateTitle);
    browser_->installEventFilter(this);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // The help key inside the help leads to its contents.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { Open(contents_page_); });
}

HelpBrowserWindow::~HelpBrowserWindow() {
    if (QWidget* owner = parentWidget()) {
        owner->removeEventFilter(this);
    }
}

QToolButton* HelpBrowserWindow::AddButton(QWidget* bar, QStyle::StandardPixmap picture,
                                          const QString& text, const QKeySequence& key) {
    auto* button = new QToolButton(bar);
    button->setIcon(style()->standardIcon(picture));
    button->setText(text);
    button->setToolTip(text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) +
                       QLatin1Char(')'));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setShortcut(key);
    bar->layout()->addWidget(button);
    return button;
}

void HelpBrowserWindow::Open(const QUrl& page) {
    if (!IsEmbeddedPage(page)) {
        return;
    }
    if (browser_->source() == page) {
        return;
    }
    browser_->setSource(page);
}

void HelpBrowserWindow::BringToFront() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void HelpBrowserWindow::BelongTo(QWidget* modal) {
    QWidget* const owner = modal != nullptr ? modal->window() : nullptr;
    if (owner == parentWidget() || owner == this) {
        return;
    }
    if (QWidget* previous = parentWidget()) {
        previous->removeEventFilter(this);
    }
    const bool wasVisible = isVisible();
    const QRect place = geometry();
    // Changing the parent hides the window; it stays a window of its own all the same.
    setParent(owner, windowFlags() | Qt::Window);
    if (owner != nullptr) {
        owner->installEventFilter(this);
    }
    if (wasVisible) {
        setGeometry(place);
        show();
    }
}

bool HelpBrowserWindow::eventFilter(QObject* watched, QEvent* event) {
    // The text view claims Alt+Home for its cursor; here the key means the contents page.
    if (watched == browser_ && event->type() == QEvent::ShortcutOverride &&
        QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()) == contents_->shortcut()) {
        event->ignore();
        return true;
    }
    // The owner hides when its modal run ends and is often deleted right after: move on to
    // the modal window still up, or stand alone, before the owner takes the help with it.
    if (watched == parentWidget() && event->type() == QEvent::Hide && !event->spontaneous()) {
        QWidget* next = QApplication::activeModalWidget();
        BelongTo(next == watched ? nullptr : next);
    }
    return QWidget::eventFilter(watched, event);
}

QUrl HelpBrowserWindow::Page() const {
    return browser_->source();
}

QString HelpBrowserWindow::PageTitle() const {
    return browser_->documentTitle();
}

void HelpBrowserWindow::FollowLink(const QUrl& link) {
    Open(browser_->source().resolved(link));
}

void HelpBrowserWindow::UpdateTitle() {
    setWindowTitle(browser_->documentTitle() + QString::fromUtf8(kTitleSuffix));
}

}  // namespace kv5
