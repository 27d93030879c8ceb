/*
 * Builds the tester's window and turns its buttons into jobs for the worker thread. A handler
 * refuses while a job runs, asks for a host and port if it needs them, and passes a lambda to
 * Launch. While the job runs, its replies, prompts and progress arrive as signals and its boxes
 * are queued; OnScenarioFinished then wakes the buttons and shows the boxes. The device object in
 * held_ outlives single jobs and is created and released inside them, because both are calls to
 * the manager. Closing the window takes the same road when an object is held.
 */
#include "tester_dlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "enter_port_dlg.h"
#include "help_window.h"
#include "scenario_worker.h"

namespace kv5::tester {

namespace {

constexpr int kMaxCommand = 100;

// The texts that differ between the program and the manager's copy.
struct FlavourTexts {
    const char* caption;
    const char* boxTitle;
};

FlavourTexts TextsOf(Flavour flavour) {
    if (flavour == Flavour::Standalone) {
        return {"Тестування підключення до KV5Manager", "KV5ManTester"};
    }
    return {"Тестування підключеня крізь COM IKorvel5", "KV5ManagerPlus"};
}

QMessageBox::Icon IconOf(BoxKind kind) {
    switch (kind) {
        case BoxKind::Information:
            return QMessageBox::Information;
        case BoxKind::Warning:
            return QMessageBox::Warning;
        case BoxKind::Plain:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

CTesterDlg::CTesterDlg(Flavour flavour, TesterSettings settings,
                       std::unique_ptr<DeviceFactory> factory, const QIcon& icon, QWidget* parent)
    : QDialog(parent),
      flavour_(flavour),
      settings_(std::move(settings)),
      factory_(std::move(factory)),
      worker_(new ScenarioWorker(this)) {
    setWindowTitle(QString::fromUtf8(TextsOf(flavour).caption));
    setWindowIcon(icon);
    // Its own task-bar button, no close box: "Закінчити" or Escape end it.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    BuildLayout(icon);
    // The worker emits its signals on this thread, so these slots may touch widgets directly.
    connect(worker_, &ScenarioWorker::replyReceived, this, &CTesterDlg::InsertReply);
    connect(worker_, &ScenarioWorker::boxAsked, this, [this](int kind, const QString& text) {
        // Just queued: showing a box starts an event loop of its own, which is left until the
        // scenario has ended.
        boxes_.append({static_cast<BoxKind>(kind), text});
    });
    connect(worker_, &ScenarioWorker::finished, this, &CTesterDlg::OnScenarioFinished);
    connect(worker_, &ScenarioWorker::personAsked, this, [this](const QString& text, bool open) {
        // The closing note empties the text, and ShowState then drops the prompt's line from the
        // indicator.
        asked_ = open ? text : QString();
        ShowState();
    });
    connect(worker_, &ScenarioWorker::progressMade, this,
            [this](int done, int total, const QString& text) {
                progress_->setRange(0, total);
                progress_->setValue(done);
                progress_->setFormat(text);
                progress_->show();
            });
    presenter_ = [this](BoxKind kind, const QString& text) { ShowBox(kind, text); };
    help::SetTopic(this, help::kTester);
    help::InstallHelpKey(this);
    // Comes last, since it needs the worker, the button lists and the indicator that BuildLayout
    // makes.
    ShowState();
}

CTesterDlg::~CTesterDlg() {
    // The window is going: nothing more of the worker reaches it, and a held object is
    // released on the worker too, since its release is a call to the manager.
    worker_->disconnect(this);
    if (!worker_->Busy() && held_.object) {
        worker_->Start([this](ScenarioSink&) { held_.object.reset(); });
    }
    // Deleted by hand, not left to the parent: its destructor waits for the running job, which
    // uses held_, settings_ and factory_. The base class would delete its children only after
    // those members were gone.
    delete worker_;
}

void CTesterDlg::BuildLayout(const QIcon& icon) {
    auto* top = new QHBoxLayout;
    if (flavour_ == Flavour::ManagerCopy) {
        auto* picture = new QLabel(this);
        picture->setPixmap(icon.pixmap(20, 20));
        top->addWidget(picture);
    }
    top->addWidget(
        AddButton(QStringLiteral("Підключитися до ЕККР"), "connectButton", &CTesterDlg::OnConnect));
    top->addWidget(AddConnectedButton(QStringLiteral("Показати номер COM-порта"),
                                      "portNumberButton", &CTesterDlg::OnPortNumber));
    top->addStretch(1);
    top->addWidget(AddConnectedButton(QStringLiteral("Відключитися від ЕККР"), "disconnectButton",
                                      &CTesterDlg::OnDisconnect));

    auto* group =
        new QGroupBox(QStringLiteral("Спілкування з ЕККР повідомленнями рівня протоколу"), this);
    command_ = new QLineEdit(group);
    command_->setObjectName(QStringLiteral("commandEdit"));
    command_->setMaxLength(kMaxCommand);
    QPushButton* send =
        AddConnectedButton(QStringLiteral("Відіслати"), "sendButton", &CTesterDlg::OnSend);
    // AddButton makes the window the parent, so the button is moved into the group whose grid
    // holds it.
    send->setParent(group);
    // Enter in the command field sends the command. The other buttons have autoDefault off, so
    // focus on one of them does not take this role away.
    send->setDefault(true);
    replies_ = new QPlainTextEdit(group);
    replies_->setObjectName(QStringLiteral("repliesEdit"));
    replies_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Команда"), group), 0, 0);
    grid->addWidget(command_, 0, 1);
    grid->addWidget(send, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Відповіді ЕККР"), group), 1, 0, 1, 3);
    grid->addWidget(replies_, 2, 0, 1, 3);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(AddConnectedButton(QStringLiteral("Кофігурація ЕККР"), "configButton",
                                         &CTesterDlg::OnConfiguration));
    bottom->addWidget(AddConnectedButton(QStringLiteral("Друк тестового чека"), "testCheckButton",
                                         &CTesterDlg::OnTestCheck));
    bottom->addWidget(AddButton(QStringLiteral("Підключення - друк - відключення"), "runButton",
                                &CTesterDlg::OnConnectPrintDisconnect));
    if (flavour_ == Flavour::Standalone) {
        // The standalone window has no picture, so the row holds connect at 0, port number at 1
        // and the stretch at 2; index 3 puts this button between the stretch and the disconnect
        // button.
        top->insertWidget(
            3, AddButton(QStringLiteral("Вкл/Выкл тест"), "onOffButton", &CTesterDlg::OnOnOffTest));
    } else {
        // The copy's "Lock" never had an action of its own, and the stress test of fifty
        // logins does not belong behind a button of that name inside the manager that the
        // tills are using: it stays, greyed, without effect.
        auto* lock = new QPushButton(QStringLiteral("Lock"), this);
        lock->setObjectName(QStringLiteral("lockButton"));
        // It is left out of buttons_ on purpose of staying grey: ShowState would enable it again
        // after a scenario.
        lock->setEnabled(false);
        bottom->addWidget(lock);
    }
    bottom->addStretch(1);
    auto* finish = new QPushButton(QStringLiteral("Закінчити"), this);
    finish->setObjectName(QStringLiteral("finishButton"));
    finish->setAutoDefault(false);
    connect(finish, &QPushButton::clicked, this, &CTesterDlg::accept);
    // In buttons_ but not in connectedButtons_: it rests while a scenario runs and works without a
    // connection. Its accept ends in done, which releases a held object first.
    buttons_.append(finish);
    bottom->addWidget(finish);

    indicator_ = new QLabel(this);
    indicator_->setObjectName(QStringLiteral("connectionIndicator"));
    indicator_->setWordWrap(true);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("onOffProgress"));
    progress_->setTextVisible(true);
    progress_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(indicator_);
    layout->addWidget(group, 1);
    layout->addWidget(progress_);
    layout->addLayout(bottom);
    resize(760, 440);
}

QPushButton* CTesterDlg::AddButton(const QString& text, const char* name,
                                   void (CTesterDlg::*slot)()) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, slot);
    buttons_.append(button);
    return button;
}

QPushButton* CTesterDlg::AddConnectedButton(const QString& text, const char* name,
                                            void (CTesterDlg::*slot)()) {
    QPushButton* button = AddButton(text, name, slot);
    // The button is now in both lists: buttons_ makes it rest during a scenario, this one makes it
    // rest without a connection.
    connectedButtons_.append(button);
    return button;
}

void CTesterDlg::ShowState() {
    const bool busy = worker_->Busy();
    for (QPushButton* button : buttons_) {
        // Idle and unconnected, the connect, run, on/off and finish buttons work; with an object
        // held the others join them; while busy none does.
        button->setEnabled(!busy && (Connected() || !connectedButtons_.contains(button)));
    }
    QString text = Connected()
                       ? QStringLiteral("Підключено: COM%1 на %2").arg(held_.port).arg(connectedTo_)
                       : QStringLiteral("Не підключено: натисніть «Підключитися до ЕККР»");
    if (!asked_.isEmpty()) {
        text += QStringLiteral("\nМенеджер чекає на відповідь людини біля свого екрана: %1")
                    .arg(asked_);
    }
    indicator_->setText(text);
}

bool CTesterDlg::Busy() const {
    return worker_->Busy();
}

bool CTesterDlg::AskPort(QString& host, std::int32_t& port) {
    // The dialog starts from the remembered port. When it is cancelled, host and port keep the
    // caller's values.
    CEnterPortDlg ask(flavour_, held_.port, QStringLiteral("\\\\localhost"), this);
    if (ask.exec() != QDialog::Accepted) {
        return false;
    }
    host = ask.Host();
    port = ask.Port();
    return true;
}

// Callers must have checked Busy first. A refusal by Start is not looked at here, and the wait
// cursor would then be set twice for one restore.
void CTesterDlg::Launch(std::function<bool(const ScenarioContext&)> scenario) {
    worker_->Start([this, scenario = std::move(scenario)](ScenarioSink& sink) {
        const ScenarioContext context{flavour_, settings_, *factory_, sink};
        // The scenario's result is dropped; what the person should learn travels through the sink.
        scenario(context);
    });
    // Once it runs: the buttons rest while the worker is busy.
    SetResting(true);
}

void CTesterDlg::OnScenarioFinished() {
    SetResting(false);
    progress_->hide();
    while (!boxes_.isEmpty()) {
        // Taken off the list before it is shown, because the box runs a nested event loop during
        // which this list may be reached again.
        const auto [kind, text] = boxes_.takeFirst();
        presenter_(kind, text);
    }
    if (ending_) {
        ending_ = false;
        // The close that done() put off. The base is called directly, as the object has been
        // released by now.
        QDialog::done(endResult_);
    }
    emit scenarioFinished();
}

void CTesterDlg::SetResting(bool resting) {
    // Cleared at both ends of a scenario, so a prompt with no closing note does not stay on the
    // indicator.
    asked_.clear();
    ShowState();
    if (resting) {
        // Qt keeps override cursors on a stack, so each call with true needs exactly one with
        // false.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void CTesterDlg::OnConnect() {
    if (Busy()) {
        return;
    }
    QString host;
    std::int32_t port = 0;
    if (!AskPort(host, port)) {
        // The old object goes even when the person thinks better of a new one.
        Launch([this](const ScenarioContext&) {
            held_.object.reset();
            return true;
        });
        return;
    }
    // Set before the outcome is known; ShowState shows the host only while an object is held.
    connectedTo_ = host;
    Launch([this, host = host.toStdString(), port](const ScenarioContext& c) {
        return Connect(c, held_, host, port);
    });
}

void CTesterDlg::OnDisconnect() {
    // The buttons already rest in these cases, but the handlers are public and can be called
    // without them. The jobs of the handlers below dereference held_.object, so the test must
    // stay.
    if (Busy() || !held_.object) {
        return;
    }
    Launch([this](const ScenarioContext&) {
        held_.object.reset();
        return true;
    });
}

void CTesterDlg::OnPortNumber() {
    if (Busy() || !held_.object) {
        return;
    }
    Launch([this](const ScenarioContext& c) { return ShowPortNumber(c, *held_.object); });
}

void CTesterDlg::OnSend() {
    if (Busy() || !held_.object) {
        return;
    }
    // The command is read here and copied into the job, since widgets may not be touched from the
    // worker thread.
    Launch([this, command = command_->text().toStdString()](const ScenarioContext& c) {
        return SendCommand(c, *held_.object, command);
    });
}

void CTesterDlg::OnConfiguration() {
    if (Busy() || !held_.object) {
        return;
    }
    Launch([this](const ScenarioContext& c) { return ShowConfiguration(c, *held_.object); });
}

void CTesterDlg::OnTestCheck() {
    if (Busy() || !held_.object) {
        return;
    }
    Launch([this](const ScenarioContext& c) { return PrintTestCheck(c, *held_.object); });
}

void CTesterDlg::OnConnectPrintDisconnect() {
    if (Busy()) {
        return;
    }
    // Gets the context alone, so this scenario neither needs nor changes the object in held_.
    Launch([](const ScenarioContext& c) { return ConnectPrintDisconnect(c); });
}

void CTesterDlg::OnOnOffTest() {
    // The manager's copy has no button for this test, and a direct call is turned away as well.
    if (Busy() || flavour_ != Flavour::Standalone) {
        return;
    }
    QString host;
    std::int32_t port = 0;
    const bool asked = AskPort(host, port);
    if (asked) {
        // Prepares the bar before the first report arrives: with 50 passes it reads "0 / 50" until
        // progressMade replaces the text.
        progress_->setRange(0, settings_.onOffPasses);
        progress_->setValue(0);
        progress_->setFormat(QStringLiteral("%v / %m"));
        progress_->show();
    }
    Launch([this, asked, host = host.toStdString(), port](const ScenarioContext& c) {
        // Cancelling the port dialog still runs a job, which drops the old object and reports the
        // end through OnOffFinished.
        if (!asked) {
            held_.object.reset();
            OnOffFinished(c.sink);
            return true;
        }
        return OnOffTest(c, held_, host, port);
    });
}

void CTesterDlg::done(int result) {
    // Escape and the finish button both come through here, so the window cannot be closed by them
    // while a scenario runs.
    if (Busy()) {
        return;
    }
    if (!held_.object) {
        QDialog::done(result);
        return;
    }
    // The object is released on the worker; the window ends once that is over.
    ending_ = true;
    // Kept until OnScenarioFinished, which closes the window with this result once the release job
    // is over.
    endResult_ = result;
    Launch([this](const ScenarioContext&) {
        held_.object.reset();
        return true;
    });
}

void CTesterDlg::InsertReply(const QString& text) {
    // The text goes in at the field's cursor, and the line end that the sink leaves off is added
    // here.
    replies_->insertPlainText(text + QLatin1Char('\n'));
}

void CTesterDlg::ShowBox(BoxKind kind, const QString& text) {
    QMessageBox box(IconOf(kind), QString::fromUtf8(TextsOf(flavour_).boxTitle), text,
                    QMessageBox::Ok, this);
    // Blocks until the person answers, so queued boxes appear one after another.
    box.exec();
}

}  // namespace kv5::tester
