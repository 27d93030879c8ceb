#include "screenshot_scene.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "about_dlg.h"
#include "auto_size_list_ctrl.h"
#include "background_question.h"
#include "client_object.h"
#include "connect_printer_dlg.h"
#include "event_pump.h"
#include "help_window.h"
#include "kv5_manager_dlg.h"
#include "number_format.h"
#include "object_factory.h"
#include "port_windows.h"
#include "preferences_dlg.h"
#include "prn_info_dlg.h"
#include "statistics_dlg.h"
#include "status_dialog.h"
#include "string_table.h"
#include "ui_text.h"

namespace kv5::shots {

namespace {

constexpr int kTillPort = 3;
constexpr int kOfficePort = 4;
constexpr const char* kPassword = "0000000000";
// The question an engine asks when the register does not answer.
constexpr unsigned kNoAnswerText = 1003;
constexpr unsigned kPrintingCheckText = 3002;
// How long the ports may take to let go of their lines at the end (each waits 2.5 s after
// closing, as a real serial line needs).
constexpr std::chrono::seconds kRetireBound(20);

// One line of the check in the status window's picture.
struct CheckLine {
    const char* name;
    std::int32_t quantity;  // pieces, or thousandths for divisible goods
    std::int32_t price;     // kopecks
    std::int32_t divisible;
};

constexpr CheckLine kCheckLines[] = {
    {"Молоко 2,5% 1л", 3, 1050, 0},
    {"Сир твердий", 1500, 1999, 1},
};

// The about box's settings, as a dealer would fill them in.
struct AboutSetting {
    ConfigStore::StringValue value;
    const char* text;
};

const AboutSetting kAboutSettings[] = {
    {ConfigStore::kWebAddress, "https://korvel.example.ua"},
    {ConfigStore::kMailAddress1, "support@korvel.example.ua"},
    {ConfigStore::kMailAddress2, "sales@korvel.example.ua"},
    {ConfigStore::kMakerNotice, "© ПрАТ \"Зелмар\", Київ, 2024"},
    {ConfigStore::kContactLabel, "З технічних питань звертайтеся:"},
};

std::runtime_error Failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}

QString ScratchPath(const QTemporaryDir& scratch) {
    if (!scratch.isValid()) {
        throw Failure(QStringLiteral("no scratch folder: %1").arg(scratch.errorString()));
    }
    return scratch.path();
}

std::string ScratchFile(const QTemporaryDir& scratch, const char* name) {
    return (ScratchPath(scratch) + QLatin1Char('/') + QLatin1String(name)).toStdString();
}

// The shown window of type T that satisfies `fits`; nullptr while there is none.
template <class T, class Fits>
T* ShownWindow(Fits fits) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<T*>(widget);
        if (window != nullptr && window->isVisible() && fits(*window)) {
            return window;
        }
    }
    return nullptr;
}

template <class T>
T* ShownWindow() {
    return ShownWindow<T>([](const T&) { return true; });
}

// Waits for the shown window of type T that satisfies `fits`.
template <class T, class Fits>
T* AwaitWindow(Fits fits, std::string_view what) {
    T* found = nullptr;
    PumpUntil([&] { return (found = ShownWindow<T>(fits)) != nullptr; }, what);
    return found;
}

template <class T>
T* AwaitWindow(std::string_view what) {
    return AwaitWindow<T>([](const T&) { return true; }, what);
}

bool Scrolls(const QAbstractScrollArea& list, Qt::Orientation direction) {
    const QScrollBar* bar =
        direction == Qt::Vertical ? list.verticalScrollBar() : list.horizontalScrollBar();
    return bar->maximum() > bar->minimum();
}

// Makes a window that the person may resize as large as it takes for its lists to show every
// row and column without scrolling, within `limit`: the picture should show the whole of
// what the device told, not half a row at the bottom.
void GrowUntilListsFit(QWidget* window, QSize limit) {
    constexpr int kStep = 8;
    const QList<QTableView*> lists = window->findChildren<QTableView*>();
    for (;;) {
        Settle();
        QSize grow(0, 0);
        for (const QAbstractScrollArea* list : lists) {
            if (Scrolls(*list, Qt::Horizontal)) {
                grow.setWidth(kStep);
            }
            if (Scrolls(*list, Qt::Vertical)) {
                grow.setHeight(kStep);
            }
        }
        const QSize next = (window->size() + grow).boundedTo(limit);
        if (grow.isNull() || next == window->size()) {
            return;
        }
        window->resize(next);
    }
}

std::vector<AutomationValue> InitArgs(int port, const char* cashier, bool showWindows,
                                      const char* program) {
    return {std::int32_t{port}, std::string(cashier), std::string(kPassword),
            std::int32_t{showWindows ? 1 : 0}, std::string(program)};
}

std::int32_t NumberOf(const InvokeResult& result, std::string_view member) {
    if (!result.value.has_value() || !std::holds_alternative<std::int32_t>(*result.value)) {
        throw std::runtime_error(std::string(member) + " gave no number");
    }
    return std::get<std::int32_t>(*result.value);
}

}  // namespace

ScreenshotScene::ScreenshotScene(const QString& folder, const std::string& simPath)
    : scratch_(QDir::tempPath() + QStringLiteral("/kv5-screenshots-XXXXXX")),
      tillDevice_(simPath, ScratchPath(scratch_).toStdString(), "till", "KV-620"),
      officeDevice_(simPath, ScratchPath(scratch_).toStdString(), "office", "KV-610"),
      store_(ScratchPath(scratch_) + QStringLiteral("/KV5Manager.conf")),
      camera_(folder) {
    FillConfiguration();
    factory_ = std::make_unique<ObjectFactory>([this] { return QuietSettings(); },
                                               PortWindows::FactoryOn(bridge_));

    ManagerWindowContext context;
    context.startedByAutomation = false;
    context.store = &store_;
    context.fillConnectionList = [this](std::vector<ConnectionRow>& rows) {
        factory_->Ports().FillConnectionList(rows);
    };
    // The pictures never end the manager; its window is ended with the scene.
    context.endManager = [] {};
    window_ = std::make_unique<CKV5ManagerDlg>(std::move(context));
    bridge_.SetOwner(window_.get());
}

ScreenshotScene::~ScreenshotScene() {
    try {
        EndPorts();
    } catch (...) {
        // The ports end with the factory all the same, only without a bound.
    }
    factory_.reset();
    window_.reset();
}

void ScreenshotScene::FillConfiguration() {
    for (const AboutSetting& setting : kAboutSettings) {
        if (!store_.WriteConfigString(setting.value.section, setting.value.name,
                                      QString::fromUtf8(setting.text))) {
            throw Failure(QStringLiteral("cannot write %1").arg(store_.Path()));
        }
    }
    // What the options page shows: logs on, kept for a month.
    if (!store_.WriteConfigInt(ConfigStore::kSaveToLog, 1) ||
        !store_.WriteConfigInt(ConfigStore::kKeepLogFiles, 30)) {
        throw Failure(QStringLiteral("cannot write %1").arg(store_.Path()));
    }
}

// The engines see the two registers as COM3 and COM4 and write no protocol logs: the
// pictures leave nothing behind.
EngineSettings ScreenshotScene::QuietSettings() const {
    EngineSettings settings;
    settings.saveToLog = false;
    settings.logDirectory = ScratchFile(scratch_, "logs");
    settings.ports = {{kTillPort, tillDevice_.LinkPath()}, {kOfficePort, officeDevice_.LinkPath()}};
    return settings;
}

void ScreenshotScene::ShootAll() {
    ConnectTill();
    ConnectOffice();
    PrintCheckLines();
    ShootMainWindow();
    ShootTrayMenu();
    ShootAbout();
    ShootRetryQuestion();
    ShootConnectDialog();
    ShootHelp();
    Finish();
}

// The till's program connects with its windows on: the engine shows the information dialog
// before Init returns, counting down.
void ScreenshotScene::ConnectTill() {
    till_ = std::make_unique<ClientObject>(*factory_);
    const ClientObject::Pending init =
        till_->Start("Init", InitArgs(kTillPort, "Іванова", true, "Каса 1"));
    CPrnInfoDlg* info = nullptr;
    PumpUntil(
        [&] {
            info = ShownWindow<CPrnInfoDlg>();
            return info != nullptr || init.Answered();
        },
        "the information dialog");
    if (info == nullptr) {
        init.Wait();
        throw std::runtime_error("Init on COM3 showed no information dialog");
    }
    if (info->FiscalList()->rowCount() == 0 || info->TaxList()->rowCount() == 0) {
        throw std::runtime_error("the information dialog shows empty lists");
    }
    GrowUntilListsFit(info, info->size() * 3 / 2);
    camera_.Shoot(info, QStringLiteral("printer-info.png"));
    info->accept();
    init.Wait();
}

// The office's program works without windows and holds its port's lock.
void ScreenshotScene::ConnectOffice() {
    office_ = std::make_unique<ClientObject>(*factory_);
    office_->Call("Init", InitArgs(kOfficePort, "Петренко", false, "Бухгалтерія"));
    office_->Call("LockPrinter", {std::int32_t{1000}});
}

// A check with two lines on the till: the status window shows the last line and the sum.
void ScreenshotScene::PrintCheckLines() {
    till_->Call("OpenCheck", {std::string("Відділ 1")});
    std::int32_t total = 0;
    for (const CheckLine& line : kCheckLines) {
        const InvokeResult result = till_->Call(
            "FiscalLineEx",
            {std::string(line.name), line.quantity, line.price, line.divisible, std::int32_t{1},
             std::int32_t{0}, std::int32_t{0}, std::int32_t{0}, std::string(), std::int32_t{0}});
        total += NumberOf(result, "FiscalLineEx");
    }
    const QString lastGoods = QString::fromUtf8(kCheckLines[std::size(kCheckLines) - 1].name);
    const QString amount =
        QStringLiteral("Сумма: %1").arg(QString::fromStdString(NumberFormat::Money(total)));
    // The window's last refresh is posted to the main thread after the line's answer.
    CStatusDialog* status = AwaitWindow<CStatusDialog>(
        [&](const CStatusDialog& window) {
            return window.OperationField()->text() == UiString(kPrintingCheckText) &&
                   window.GoodsField()->text().contains(lastGoods) &&
                   window.AmountField()->text() == amount;
        },
        "the status window of the check's last line");
    camera_.Shoot(status, QStringLiteral("status-check.png"));
}

void ScreenshotScene::ShootMainWindow() {
    window_->ShowManagerWindow();
    window_->Tabs()->setCurrentIndex(0);
    window_->ConnectionsPage()->Refresh();
    if (window_->ConnectionsPage()->List()->rowCount() < 2) {
        throw std::runtime_error("the connections list does not show both ports");
    }
    camera_.Shoot(window_.get(), QStringLiteral("main-connections.png"));
    window_->Tabs()->setCurrentIndex(1);
    camera_.Shoot(window_.get(), QStringLiteral("main-options.png"));
    window_->Tabs()->setCurrentIndex(0);
}

void ScreenshotScene::ShootTrayMenu() {
    const std::unique_ptr<QMenu> menu = window_->BuildTrayMenu();
    menu->popup(window_->geometry().center());
    camera_.Shoot(menu.get(), QStringLiteral("tray-menu.png"));
    menu->close();
}

void ScreenshotScene::ShootAbout() {
    window_->ShowAbout();
    CAboutDlg* about = window_->AboutBox();
    if (about == nullptr) {
        throw std::runtime_error("the about box did not open");
    }
    camera_.Shoot(about, QStringLiteral("about.png"));
    about->accept();
}

// The question of a port whose register does not answer, as the engine asks it.
void ScreenshotScene::ShootRetryQuestion() {
    PortWindows windows(bridge_, kTillPort, QuietSettings().ports);
    const BackgroundQuestion question(
        bridge_, [&windows] { windows.AskRetry(StringTable::Text(kNoAnswerText)); });
    const QString caption = QStringLiteral("KV5ManagerPlus: COM%1").arg(kTillPort);
    QMessageBox* box = AwaitWindow<QMessageBox>(
        [&](const QMessageBox& b) { return b.windowTitle() == caption; }, "the Retry question");
    camera_.Shoot(box, QStringLiteral("retry-question.png"));
    if (QAbstractButton* cancel = box->button(QMessageBox::Cancel)) {
        cancel->click();
    } else {
        box->reject();
    }
    PumpUntil([&] { return question.Finished(); }, "the Retry question to be answered");
}

// The connect dialog of a program that named no port: the person has picked the till's
// port from the list and typed the cashier's name.
void ScreenshotScene::ShootConnectDialog() {
    PortWindows windows(bridge_, 0, QuietSettings().ports);
    ConnectRequest request;
    const BackgroundQuestion question(bridge_,
                                      [&windows, &request] { windows.ConnectDialog(request); });
    CConnectPrinterDlg* dialog = AwaitWindow<CConnectPrinterDlg>("the connect dialog");
    Settle();
    auto* ports = dialog->findChild<QComboBox*>();
    const int till =
        ports != nullptr ? ports->findText(QStringLiteral("COM%1").arg(kTillPort)) : -1;
    if (till < 0) {
        throw std::runtime_error("the connect dialog does not list COM3");
    }
    ports->setCurrentIndex(till);
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
        if (field->echoMode() == QLineEdit::Normal) {
            field->setText(QStringLiteral("Іванова"));
        } else {
            field->setFocus();  // the password comes next
        }
    }
    camera_.Shoot(dialog, QStringLiteral("connect-dialog.png"));
    dialog->reject();
    PumpUntil([&] { return question.Finished(); }, "the connect dialog to be cancelled");
}

void ScreenshotScene::ShootHelp() {
    help::ShowTopic(help::kMainWindow);
    QWidget* help = help::CurrentWindow();
    camera_.Shoot(help, QStringLiteral("help.png"));
    if (help != nullptr) {
        help->close();
    }
}

// The programs end their work as they would: the check is cancelled, the lock given back.
void ScreenshotScene::Finish() {
    till_->Call("AbortCheck");
    office_->Call("UnlockPrinter");
    till_->Call("Done");
    office_->Call("Done");
    PumpUntil([] { return ShownWindow<CStatusDialog>() == nullptr; }, "the status window to close");
}

void ScreenshotScene::EndPorts() {
    till_.reset();
    office_.reset();
    // Nobody answers any more: a port still waiting for a person goes on without one.
    bridge_.Close();
    if (factory_ != nullptr) {
        factory_->Ports().RetireAll();
        factory_->Ports().WaitRetired(kRetireBound);
    }
}

}  // namespace kv5::shots
