#include "kv5_manager_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "about_dlg.h"
#include "app_icons.h"
#include "config_store.h"
#include "dialog_units.h"
#include "help_window.h"
#include "kv5_port_manager.h"
#include "manager_tester.h"
#include "preferences_dlg.h"
#include "statistics_dlg.h"
#include "tray_icon.h"
#include "ui_text.h"
#include "window_placement.h"

namespace kv5 {

namespace {

// String numbers of the window's menus and tabs.
constexpr unsigned kAboutItem = 101;
constexpr unsigned kShowItem = 104;
constexpr unsigned kExitItem = 105;
constexpr unsigned kAboutTrayItem = 106;
constexpr unsigned kConnectionsTab = 110;
constexpr unsigned kOptionsTab = 112;

// The keys that turn the pages, as in every tabbed window: +1 the next page, -1 the one
// before, wrapping round.
struct PageKey {
    QKeyCombination key;
    int step;
};

constexpr PageKey kPageKeys[] = {
    {Qt::CTRL | Qt::Key_Tab, 1},
    {Qt::CTRL | Qt::Key_PageDown, 1},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
    {Qt::CTRL | Qt::Key_PageUp, -1},
};

bool DescendsFrom(const QWidget* widget, const QWidget* ancestor) {
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (w == ancestor) {
            return true;
        }
    }
    return false;
}

// The banner at the top of the tray menu, clickable like any other item of it.
QWidgetAction* BannerItem(QMenu* menu) {
    auto* item = new QWidgetAction(menu);
    const QPixmap banner = Banner();
    item->setIcon(QIcon(banner));
    auto* button = new QToolButton(menu);
    button->setIcon(QIcon(banner));
    button->setIconSize(banner.deviceIndependentSize().toSize());
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QObject::connect(button, &QToolButton::clicked, menu, [menu, item] {
        menu->close();
        item->trigger();
    });
    item->setDefaultWidget(button);
    return item;
}

}  // namespace

CKV5ManagerDlg::CKV5ManagerDlg(ManagerWindowContext context)
    : QDialog(nullptr), context_(std::move(context)) {
    Q_ASSERT(context_.store != nullptr);
    setWindowTitle(QStringLiteral("Центр керування ЕККР \"Корвел\""));
    setWindowIcon(ApplicationIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    help::SetTopic(this, help::kMainWindow);
    help::InstallHelpKey(this);
    BuildLayout();
    // Boxes opened over the window show and hide through the application, not through us.
    qApp->installEventFilter(this);
    DecideTray();
}

CKV5ManagerDlg::~CKV5ManagerDlg() {
    qApp->removeEventFilter(this);
    tray_.reset();
}

void CKV5ManagerDlg::BuildLayout() {
    const DialogUnits units(font());
    // Made in the order the Tab key visits them.
    auto* hide = new QPushButton(QStringLiteral("&Сховати"), this);
    auto* helpButton = new QPushButton(QStringLiteral("&Допомога"), this);
    tabs_ = new QTabWidget(this);
    statistics_ = new CStatisticsDlg(context_.fillConnectionList);
    if (context_.subscribeConnectionChanges) {
        context_.subscribeConnectionChanges(statistics_->ChangeNotifier());
    }
    preferences_ = new CPreferencesDlg(*context_.store);
    tabs_->addTab(statistics_, UiString(kConnectionsTab));
    tabs_->addTab(preferences_, UiString(kOptionsTab));
    // The connection tester is for service engineers, not cashiers: its button stays out of
    // sight until Ctrl+Shift+T shows and presses it.
    auto* tester = new QPushButton(QStringLiteral("Тестування &підключення"), this);
    tester->setObjectName(QStringLiteral("testerButton"));
    tester->hide();
    auto* testerKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+T")), this);
    connect(testerKey, &QShortcut::activated, tester, [tester] {
        tester->show();
        tester->click();
    });
    connect(tester, &QPushButton::clicked, this,
            [] { tester::OpenManagerTester(ApplicationIcon()); });

    hide->setObjectName(QStringLiteral("hideButton"));
    hide->setDefault(true);
    helpButton->setObjectName(QStringLiteral("helpButton"));
    for (QPushButton* button : {hide, helpButton}) {
        button->setMinimumSize(units.Size(50, 16));
    }
    tester->setMinimumSize(units.Size(105, 16));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(helpButton);
    buttons->addWidget(tester);
    buttons->addStretch(1);
    buttons->addWidget(hide);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);
    resize(sizeHint().expandedTo(units.Size(328, 274)));

    // Wherever the focus is in the window, not only on the tabs themselves.
    for (const PageKey& pageKey : kPageKeys) {
        auto* key = new QShortcut(QKeySequence(pageKey.key), this);
        connect(key, &QShortcut::activated, this, [this, step = pageKey.step] { TurnPage(step); });
    }

    connect(hide, &QPushButton::clicked, this, &CKV5ManagerDlg::HideManagerWindow);
    connect(helpButton, &QPushButton::clicked, this, [this] { help::ShowFor(this); });
    connect(tabs_, &QTabWidget::currentChanged, this, &CKV5ManagerDlg::OnTabChanged);
}

void CKV5ManagerDlg::DecideTray() {
    trayWanted_ = CTrayIcon::Wanted(context_.startedByAutomation, *context_.store);
    if (!trayWanted_ || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    tray_ = std::make_unique<CTrayIcon>([this] { ShowTrayMenu(); });
    // A desktop that refuses the icon leaves the manager without one; nobody is told.
    tray_->Add();
}

bool CKV5ManagerDlg::HasTrayIcon() const {
    return tray_ != nullptr && tray_->Count() > 0;
}

CAboutDlg* CKV5ManagerDlg::AboutBox() const {
    return about_.data();
}

bool CKV5ManagerDlg::CanExit() {
    if (context_.clientsConnected && context_.clientsConnected()) {
        HideManagerWindow();
        return false;
    }
    return true;
}

void CKV5ManagerDlg::ShowManagerWindow() {
    if (ended_) {
        return;
    }
    placement::CentreOnScreen(this);
    showNormal();
    raise();
    activateWindow();
}

void CKV5ManagerDlg::HideManagerWindow() {
    hide();
}

void CKV5ManagerDlg::ShowAbout() {
    if (ended_) {
        return;
    }
    if (about_ != nullptr) {
        about_->raise();
        about_->activateWindow();
        return;
    }
    about_ = new CAboutDlg(*context_.store, this);
    about_->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal, not a loop of its own: a device's prompts of other windows stay usable,
    // and the manager never ends from inside a nested loop.
    about_->open();
}

void CKV5ManagerDlg::ExitProgram() {
    if (ended_) {
        return;
    }
    if (!context_.clientsConnected || !context_.clientsConnected()) {
        End(QDialog::Accepted);
        return;
    }
    if (exitQuestion_ != nullptr) {
        exitQuestion_->raise();
        exitQuestion_->activateWindow();
        return;
    }
    // One click in the tray menu must not cancel a sale in progress: the person is told
    // what ending would cost and says so once more.
    const std::vector<PortUse> ports =
        context_.portsInUse ? context_.portsInUse() : std::vector<PortUse>{};
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), ExitQuestionText(ports),
                                QMessageBox::NoButton, this);
    QPushButton* leave = box->addButton(QStringLiteral("&Вийти"), QMessageBox::AcceptRole);
    QPushButton* stay = box->addButton(QStringLiteral("&Не виходити"), QMessageBox::RejectRole);
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, leave] {
        if (box->clickedButton() == leave) {
            End(QDialog::Accepted);
        }
    });
    exitQuestion_ = box;
    // Window-modal like the about box: the ports' own questions stay usable meanwhile.
    box->open();
}

QMessageBox* CKV5ManagerDlg::ExitQuestion() const {
    return exitQuestion_.data();
}

QString CKV5ManagerDlg::ExitQuestionText(const std::vector<PortUse>& ports) {
    QStringList lines{
        QStringLiteral("Програми ще працюють з ЕККР: після виходу вони втратять з'єднання.")};
    for (const PortUse& port : ports) {
        if (port.checkOpen) {
            lines << QStringLiteral("На порту COM%1 відкрито чек: його буде анульовано.")
                         .arg(port.portNumber);
        }
    }
    lines << QStringLiteral("Вийти?");
    return lines.join(QStringLiteral("\n\n"));
}

std::unique_ptr<QMenu> CKV5ManagerDlg::BuildTrayMenu() {
    auto menu = std::make_unique<QMenu>();
    QWidgetAction* banner = BannerItem(menu.get());
    const QString address = WebAddress();
    // Without a maker's site the banner opens the program's own help.
    const QString tip = address.isEmpty() ? QStringLiteral("Допомога KV5Manager") : address;
    banner->setToolTip(tip);
    banner->defaultWidget()->setToolTip(tip);
    connect(banner, &QAction::triggered, this, [this] { OpenWebAddress(); });
    menu->addAction(banner);
    menu->addSeparator();
    menu->addAction(UiString(kShowItem), this, &CKV5ManagerDlg::ShowManagerWindow);
    menu->addAction(UiString(kAboutTrayItem), this, &CKV5ManagerDlg::ShowAbout);
    // A manager started by a client ends with its last client, never from the menu.
    if (!context_.startedByAutomation) {
        menu->addSeparator();
        menu->addAction(UiString(kExitItem), this, &CKV5ManagerDlg::ExitProgram);
    }
    return menu;
}

void CKV5ManagerDlg::ShowTrayMenu() {
    if (trayMenu_ != nullptr) {
        trayMenu_->close();
    }
    QMenu* menu = BuildTrayMenu().release();
    // Owned by the window, so that a menu still open when the manager ends goes with it.
    menu->setParent(this, menu->windowFlags());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    trayMenu_ = menu;
    menu->popup(QCursor::pos());
}

std::unique_ptr<QMenu> CKV5ManagerDlg::BuildWindowMenu() {
    auto menu = std::make_unique<QMenu>();
    const QString about = UiString(kAboutItem);
    if (!about.isEmpty()) {
        menu->addAction(about, this, &CKV5ManagerDlg::ShowAbout);
    }
    return menu;
}

void CKV5ManagerDlg::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> built = BuildWindowMenu();
    if (built->isEmpty()) {
        return;
    }
    QMenu* menu = built.release();
    menu->setParent(this, menu->windowFlags());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool CKV5ManagerDlg::IsFree() const {
    return free_;
}

void CKV5ManagerDlg::accept() {
    if (CanExit()) {
        End(QDialog::Accepted);
    }
}

void CKV5ManagerDlg::reject() {
    if (CanExit()) {
        End(QDialog::Rejected);
    }
}

void CKV5ManagerDlg::closeEvent(QCloseEvent* event) {
    if (ended_ || CanExit()) {
        End(QDialog::Rejected);
        event->accept();
    } else {
        event->ignore();
    }
}

bool CKV5ManagerDlg::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        if (type == QEvent::Show) {
            PlaceOwnWindow(static_cast<QWidget*>(watched));
        }
        UpdateFree();
    }
    return QDialog::eventFilter(watched, event);
}

void CKV5ManagerDlg::PlaceOwnWindow(QWidget* window) const {
    // Menus and the status window place themselves; the dialogs and boxes would otherwise
    // go over this window even while it is hidden, in the corner of the screen.
    const Qt::WindowType kind = window->windowType();
    if (window != this && (kind == Qt::Dialog || kind == Qt::Window) &&
        DescendsFrom(window, this)) {
        placement::PlaceOverOwner(window);
    }
}

void CKV5ManagerDlg::TurnPage(int step) {
    const int count = tabs_->count();
    if (count > 0) {
        tabs_->setCurrentIndex(((tabs_->currentIndex() + step) % count + count) % count);
    }
}

void CKV5ManagerDlg::OnTabChanged(int index) {
    QWidget* page = tabs_->widget(index);
    if (page == nullptr) {
        return;
    }
    // The connections page refreshes itself as it is shown.
    help::SetTopic(this, help::TopicOf(page));
}

QString CKV5ManagerDlg::WebAddress() const {
    return context_.store->ReadConfigString(ConfigStore::kWebAddress).trimmed();
}

void CKV5ManagerDlg::OpenWebAddress() const {
    const QString address = WebAddress();
    if (address.isEmpty()) {
        help::ShowTopic(help::kMainWindow);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

void CKV5ManagerDlg::End(int result) {
    if (ended_) {
        return;
    }
    ended_ = true;
    if (trayMenu_ != nullptr) {
        trayMenu_->close();
    }
    QDialog::done(result);
    hide();
    if (context_.endManager) {
        context_.endManager();
    }
}

void CKV5ManagerDlg::UpdateFree() {
    const bool free = !HasOwnModalBox();
    if (free != free_) {
        free_ = free;
        emit freeChanged(free_);
    }
}

bool CKV5ManagerDlg::HasOwnModalBox() const {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [this](const QWidget* w) {
        return w != this && w->isVisible() && w->isModal() && DescendsFrom(w, this);
    });
}

}  // namespace kv5
