#include "port_windows.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>

#include <array>
#include <utility>

#include "code_page.h"
#include "connect_printer_dlg.h"
#include "prn_info_dlg.h"
#include "serial_port_list.h"
#include "status_dialog.h"
#include "ui_bridge.h"
#include "ui_text.h"

namespace kv5 {

namespace {

struct IconRow {
    UiIcon icon;
    QMessageBox::Icon qt;
};

constexpr std::array kIcons{
    IconRow{UiIcon::Stop, QMessageBox::Critical},
    IconRow{UiIcon::Exclamation, QMessageBox::Warning},
    IconRow{UiIcon::Information, QMessageBox::Information},
    IconRow{UiIcon::Question, QMessageBox::Question},
};

QMessageBox::Icon QtIcon(UiIcon icon) {
    for (const IconRow& row : kIcons) {
        if (row.icon == icon) {
            return row.qt;
        }
    }
    return QMessageBox::NoIcon;
}

// What the box answers when the person closes it without a button, and what it counts as
// when nobody can answer: acknowledged for a plain box, Cancel for a question.
UiAnswer Fallback(UiButtons buttons) {
    return buttons == UiButtons::RetryCancel ? UiAnswer::Cancel : UiAnswer::Ok;
}

UiAnswer AnswerOf(int standardButton, UiButtons buttons) {
    switch (standardButton) {
        case QMessageBox::Retry:
            return UiAnswer::Retry;
        case QMessageBox::Cancel:
            return UiAnswer::Cancel;
        case QMessageBox::Ok:
            return UiAnswer::Ok;
        default:
            return Fallback(buttons);
    }
}

struct ButtonName {
    QMessageBox::StandardButton button;
    const char* text;
};

// The rest of the interface is Ukrainian whatever the desktop's language: so are the
// buttons of the engine's boxes.
constexpr std::array kButtonNames{
    ButtonName{QMessageBox::Ok, "&OK"},
    ButtonName{QMessageBox::Retry, "&Повторити"},
    ButtonName{QMessageBox::Cancel, "&Скасувати"},
};

void NameButtons(QMessageBox& box) {
    for (const ButtonName& name : kButtonNames) {
        if (QAbstractButton* button = box.button(name.button); button != nullptr) {
            button->setText(QString::fromUtf8(name.text));
        }
    }
}

// A window the strand waits on: in front of the others, deleted when it closes, and shown
// without modality so that the rest of the program stays usable meanwhile.
void ShowQuestion(QWidget* window, bool onTop) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::NonModal);
    if (onTop) {
        window->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QString ToQt(const std::string& win1251) {
    return FromWin1251(win1251);
}

std::string ToWin1251(const QString& text) {
    return CodePage::Utf8ToWin1251(text.toStdString());
}

}  // namespace

PortWindows::PortWindows(UiBridge& bridge, int portNumber, std::map<int, std::string> ports,
                         std::chrono::milliseconds infoTick)
    : bridge_(bridge),
      portNumber_(portNumber),
      ports_(std::move(ports)),
      infoTick_(infoTick),
      status_(std::make_shared<StatusWindow>()) {}

PortWindows::~PortWindows() {
    CloseStatus();
}

CKV5PortManager::UiFactory PortWindows::FactoryOn(UiBridge& bridge,
                                                  std::chrono::milliseconds infoTick) {
    return [&bridge, infoTick](int portNumber,
                               const EngineSettings& settings) -> std::unique_ptr<EngineUi> {
        return std::make_unique<PortWindows>(bridge, portNumber, settings.ports, infoTick);
    };
}

UiAnswer PortWindows::MessageBox(std::string_view text, UiIcon icon, UiButtons buttons,
                                 bool systemModal) {
    // Texts cross to the main thread as plain strings and become QStrings there: a QString
    // shared between threads counts its references inside Qt, where the thread sanitizer
    // cannot follow them.
    const std::string body(text);
    const int port = portNumber_;
    UiBridge& bridge = bridge_;
    const int answer = bridge_.Ask(
        [&bridge, body, port, icon, buttons,
         systemModal](const std::shared_ptr<UiBridge::Reply>& reply) -> QWidget* {
            // Several ports may ask at once: the caption says which one asks.
            const QString caption =
                QStringLiteral("%1: COM%2").arg(QCoreApplication::applicationName()).arg(port);
            auto* box = new QMessageBox(QtIcon(icon), caption, FromWin1251(body),
                                        buttons == UiButtons::RetryCancel
                                            ? QMessageBox::Retry | QMessageBox::Cancel
                                            : QMessageBox::StandardButtons(QMessageBox::Ok),
                                        bridge.Owner());
            NameButtons(*box);
            QObject::connect(box, &QMessageBox::finished, box, [reply, buttons](int result) {
                reply->Give(static_cast<int>(AnswerOf(result, buttons)));
            });
            ShowQuestion(box, systemModal);
            return box;
        },
        static_cast<int>(Fallback(buttons)));
    return static_cast<UiAnswer>(answer);
}

bool PortWindows::ConnectDialog(ConnectRequest& request) {
    UiBridge& bridge = bridge_;
    const std::map<int, std::string> ports = ports_;
    return bridge_.Ask(
               [&bridge, &request, ports](const std::shared_ptr<UiBridge::Reply>& reply) {
                   auto* dialog = new CConnectPrinterDlg(
                       static_cast<int>(request.cashierLimit),
                       [ports] {
                           QStringList names;
                           for (const std::string& name : SerialPortList::Existing(ports)) {
                               names << QString::fromStdString(name);
                           }
                           return names;
                       },
                       bridge.Owner());
                   dialog->m_strPortName = ToQt(request.portName);
                   dialog->m_strCashier = ToQt(request.cashier);
                   dialog->m_strPassword = ToQt(request.password);
                   // The request lives on the waiting strand: written only while it waits.
                   QObject::connect(dialog, &QDialog::finished, dialog,
                                    [dialog, reply, &request](int result) {
                                        const bool ok = result == QDialog::Accepted;
                                        if (ok && reply->Waiting()) {
                                            request.portName = ToWin1251(dialog->m_strPortName);
                                            request.cashier = ToWin1251(dialog->m_strCashier);
                                            request.password = ToWin1251(dialog->m_strPassword);
                                        }
                                        reply->Give(ok ? 1 : 0);
                                    });
                   ShowQuestion(dialog, true);
                   return static_cast<QWidget*>(dialog);
               },
               0) == 1;
}

void PortWindows::ShowStatus(const StatusTexts& texts) {
    UiBridge& bridge = bridge_;
    bridge_.Post([&bridge, status = status_, texts] {
        if (status->dialog == nullptr) {
            if (bridge.Closed()) {
                return;  // the manager is ending: no new windows
            }
            status->dialog = new CStatusDialog(bridge.Owner());
        }
        status->dialog->ShowStatusText(FromWin1251(texts.operation), FromWin1251(texts.goods),
                                       FromWin1251(texts.amount));
    });
}

void PortWindows::CloseStatus() {
    bridge_.Post([status = status_] { delete status->dialog.data(); });
}

void PortWindows::ShowPrinterInfo(const CPrinterInfo& info) {
    UiBridge& bridge = bridge_;
    const std::chrono::milliseconds tick = infoTick_;
    bridge_.Ask(
        [&bridge, &info, tick](const std::shared_ptr<UiBridge::Reply>& reply) {
            // The dialog copies what it shows while the strand still waits.
            auto* dialog = new CPrnInfoDlg(&info, bridge.Owner(), tick);
            QObject::connect(dialog, &QDialog::finished, dialog, [reply](int) { reply->Give(0); });
            ShowQuestion(dialog, true);
            return static_cast<QWidget*>(dialog);
        },
        0);
}

}  // namespace kv5
