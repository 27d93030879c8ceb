#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>

#include <functional>
#include <memory>

#include "device_object.h"
#include "scenario_sink.h"
#include "tester_scenarios.h"
#include "tester_settings.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kv5::tester {

class ScenarioWorker;

// The connection tester's window: connects to a manager's Korvel5 object and exercises it.
// Every scenario runs on the worker thread with the busy cursor shown and the buttons
// resting; the boxes it asks for follow in order once it has ended. A line under the
// buttons tells whether it is connected, and to what, and while a call waits for the
// manager's person, what the manager asks; the buttons that need a connection rest without
// one. The on/off test shows its passes on a bar while it runs.
class CTesterDlg : public QDialog {
    Q_OBJECT
public:
    using BoxPresenter = std::function<void(BoxKind, const QString&)>;

    CTesterDlg(Flavour flavour, TesterSettings settings, std::unique_ptr<DeviceFactory> factory,
               const QIcon& icon, QWidget* parent = nullptr);
    ~CTesterDlg() override;

    Flavour GetFlavour() const { return flavour_; }
    bool Busy() const;
    // On the window's thread, between scenarios.
    bool Connected() const { return held_.object != nullptr; }
    std::int32_t RememberedPort() const { return held_.port; }
    // Shows a box; tests put a recorder here.
    void SetBoxPresenter(BoxPresenter presenter) { presenter_ = std::move(presenter); }
    QPlainTextEdit* Replies() const { return replies_; }
    QLabel* Indicator() const { return indicator_; }
    QProgressBar* Progress() const { return progress_; }
    QLineEdit* Command() const { return command_; }

    // The buttons.
    void OnConnect();
    void OnDisconnect();
    void OnPortNumber();
    void OnSend();
    void OnConfiguration();
    void OnTestCheck();
    void OnConnectPrintDisconnect();
    void OnOnOffTest();

    void done(int result) override;

signals:
    // A scenario has ended and its boxes have been shown.
    void scenarioFinished();

private:
    void BuildLayout(const QIcon& icon);
    QPushButton* AddButton(const QString& text, const char* name, void (CTesterDlg::*slot)());
    bool AskPort(QString& host, std::int32_t& port);
    void Launch(std::function<bool(const ScenarioContext&)> scenario);
    void OnScenarioFinished();
    void InsertReply(const QString& text);
    void ShowBox(BoxKind kind, const QString& text);
    void SetResting(bool resting);
    // Each button as the connection and a running scenario allow, and the indicator's text.
    void ShowState();
    QPushButton* AddConnectedButton(const QString& text, const char* name,
                                    void (CTesterDlg::*slot)());

    Flavour flavour_;
    TesterSettings settings_;
    std::unique_ptr<DeviceFactory> factory_;
    HeldDevice held_;
    ScenarioWorker* worker_ = nullptr;
    QLineEdit* command_ = nullptr;
    QPlainTextEdit* replies_ = nullptr;
    QList<QPushButton*> buttons_;
    QList<QPushButton*> connectedButtons_;  // of buttons_: those that need a connection
    QLabel* indicator_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QString connectedTo_;  // the host of the held object, as typed
    QString asked_;        // what the manager's person is asked while a call waits
    QList<QPair<BoxKind, QString>> boxes_;
    BoxPresenter presenter_;
    bool ending_ = false;
    int endResult_ = 0;
};

}  // namespace kv5::tester
