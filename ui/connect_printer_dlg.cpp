/*
 * Asks for the port, the cashier's name and the password needed to connect to the register. The
 * caller writes the public members before showing the dialog; the first show copies them into the
 * fields, and accept copies the fields back once all three pass their limits. Cancelling leaves
 * the members as the caller set them. A port given by the caller is fixed, while an empty one
 * makes the dialog ask `listPorts_` for a list to choose from.
 */
#include "connect_printer_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <array>

#include "app_icons.h"
#include "dialog_units.h"
#include "help_window.h"

namespace kv5 {
namespace {

// Asking for the ports may take a moment on a machine with many of them.
class WaitCursor {
public:
    // Override cursors form a stack, so each set needs its restore. Doing it in the destructor
    // keeps the pair matched even when the lister throws.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The first port offered when the person has to choose.
const QString kFirstPort = QStringLiteral("COM1");

// Created without a parent, like the other widgets here; the layout it is added to gives it one,
// which then owns it.
QLineEdit* NewEdit(const DialogUnits& units) {
    auto* edit = new QLineEdit;
    edit->setMinimumWidth(units.X(86));
    return edit;
}

QLabel* NewLabel(const QString& text, QWidget* buddy, const DialogUnits& units) {
    auto* label = new QLabel(text);
    // The buddy is what the label's & letter moves the focus to.
    label->setBuddy(buddy);
    label->setMinimumWidth(units.X(111));
    return label;
}

QPushButton* NewButton(const QString& text, const DialogUnits& units) {
    auto* button = new QPushButton(text);
    // Otherwise a focused button would take over as the default, and Enter would press it instead
    // of OK.
    button->setAutoDefault(false);
    button->setMinimumSize(units.Size(50, 14));
    return button;
}

// The limit holds for what the person types; a longer text the caller gave stays whole
// (cutting it would hide what was given) until it has been shortened below the limit.
void LimitWhenFits(QLineEdit* edit, int limit) {
    // setMaxLength cuts a text that is too long, hence the length test first. With a limit of 8, a
    // given text of 10 characters is left alone at 10 and 9, and the limit takes hold at 8. The
    // second test spares repeated calls as typing goes on.
    if (edit->text().size() <= limit && edit->maxLength() != limit) {
        edit->setMaxLength(limit);
    }
}

}  // namespace

// Builds and wires the widgets but leaves the fields empty, because the caller sets the members
// after construction; showEvent fills them.
CConnectPrinterDlg::CConnectPrinterDlg(int cashierLimit, PortLister listPorts, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint |
                         Qt::WindowStaysOnTopHint),
      cashierLimit_(cashierLimit),
      listPorts_(std::move(listPorts)) {
    setWindowTitle(QStringLiteral("Підключення до ЕККР"));
    setWindowIcon(ApplicationIcon());
    help::SetTopic(this, help::kConnectDialog);
    help::InstallHelpKey(this);
    const DialogUnits units(font());

    port_ = new QComboBox;
    port_->setEditable(false);
    port_->setMinimumWidth(units.X(86));
    port_->setMaxVisibleItems(8);
    cashier_ = NewEdit(units);
    password_ = NewEdit(units);
    password_->setEchoMode(QLineEdit::Password);
    connect(cashier_, &QLineEdit::textChanged, this,
            [this] { LimitWhenFits(cashier_, cashierLimit_); });
    connect(password_, &QLineEdit::textChanged, this,
            [this] { LimitWhenFits(password_, kPasswordLimit); });

    auto* icon = new QLabel;
    icon->setPixmap(ApplicationIcon().pixmap(units.Size(20, 20)));
    icon->setFixedSize(units.Size(20, 20));
    auto* prompt = new QLabel(QStringLiteral(
        "Виберіть комунікаційний порт, до якого підлюченний ЕККР, та введіть ім'я та пароль "
        "касира"));
    prompt->setWordWrap(true);
    prompt->setMinimumWidth(units.X(190));
    auto* header = new QHBoxLayout;
    header->addWidget(icon, 0, Qt::AlignTop);
    header->addSpacing(units.X(7));
    header->addWidget(prompt, 1);

    auto* group = new QGroupBox(QStringLiteral("Підключення"));
    auto* fields = new QGridLayout(group);
    fields->addWidget(NewLabel(QStringLiteral("&Комунікаційний порт:"), port_, units), 0, 0);
    fields->addWidget(port_, 0, 1);
    fields->addWidget(NewLabel(QStringLiteral("&Ім'я касира:"), cashier_, units), 1, 0);
    fields->addWidget(cashier_, 1, 1);
    fields->addWidget(NewLabel(QStringLiteral("&Пароль касира:"), password_, units), 2, 0);
    fields->addWidget(password_, 2, 1);
    fields->setColumnStretch(1, 1);

    auto* ok = NewButton(QStringLiteral("&OK"), units);
    ok->setDefault(true);
    auto* cancel = NewButton(QStringLiteral("&Відміна"), units);
    auto* helpButton = NewButton(QStringLiteral("&Допомога"), units);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(helpButton);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(group);
    layout->addLayout(buttons);

    // The tab order is set after the layouts have put the widgets into the dialog, since Qt can
    // only chain widgets of the same window.
    setTabOrder(port_, cashier_);
    setTabOrder(cashier_, password_);
    setTabOrder(password_, ok);
    setTabOrder(ok, cancel);
    setTabOrder(cancel, helpButton);

    connect(ok, &QPushButton::clicked, this, &CConnectPrinterDlg::accept);
    // Goes straight to the base class: there is nothing to undo, as the members are written in
    // accept alone.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, [this] { help::ShowFor(this); });

    // The larger of the two in each direction, so a wide font or a long translation is not
    // squeezed into the nominal size.
    resize(units.Size(231, 128).expandedTo(sizeHint()));
}

CConnectPrinterDlg::~CConnectPrinterDlg() = default;

void CConnectPrinterDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Filled on the first show only: hiding and showing the dialog again keeps what was typed, and
    // does not pick up members changed in between.
    if (!filled_) {
        filled_ = true;
        FillFields();
    }
}

void CConnectPrinterDlg::FillFields() {
    cashier_->setText(m_strCashier);
    password_->setText(m_strPassword);
    // The textChanged handlers do not cover this case: setting an empty text on an empty field
    // sends no signal, and the limit would be missing until the first keystroke.
    LimitWhenFits(cashier_, cashierLimit_);
    LimitWhenFits(password_, kPasswordLimit);

    // The members stay as the caller wrote them until OK: Cancel must give them back.
    QString wanted = m_strPortName;
    port_->clear();
    if (wanted.isEmpty()) {
        QStringList names;
        if (listPorts_) {
            const WaitCursor waiting;
            names = listPorts_();
        }
        // Plain text order, so COM10 comes before COM2.
        names.sort(Qt::CaseSensitive);
        port_->addItems(names);
        port_->setEnabled(true);
        // Just a preselection: if the list has no such entry, findText returns -1 and no port is
        // chosen.
        wanted = kFirstPort;
    } else {
        port_->addItem(wanted);
        // The caller's port is shown as the sole entry and cannot be changed; the machine is not
        // asked whether it exists.
        port_->setEnabled(false);
    }
    // Only the very entry: a prefix would pick COM10 on a machine without COM1.
    port_->setCurrentIndex(port_->findText(wanted, Qt::MatchExactly));

    // Focus goes to the first field that can be edited: the port when there is a choice, the
    // cashier's name when the port is fixed.
    for (QWidget* field : std::array<QWidget*, 3>{port_, cashier_, password_}) {
        if (field->isEnabled()) {
            field->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

void CConnectPrinterDlg::accept() {
    // With nothing selected the port is empty, which passes the check, so the caller can get an
    // empty name back after OK.
    const QString port = port_->currentIndex() >= 0 ? port_->currentText() : QString();
    const QString cashier = cashier_->text();
    const QString password = password_->text();
    // Evaluation stops at the first value that is too long, so one message appears at a time. No
    // member is written before all three have passed, so a refused OK leaves the caller's values
    // intact.
    if (!CheckLimit(port_, port, kPortLimit) || !CheckLimit(cashier_, cashier, cashierLimit_) ||
        !CheckLimit(password_, password, kPasswordLimit)) {
        return;
    }
    m_strPortName = port;
    m_strCashier = cashier;
    m_strPassword = password;
    QDialog::accept();
}

// Returns at once, while the message is still open; a false result makes accept leave the dialog
// up. A value exactly at the limit passes.
bool CConnectPrinterDlg::CheckLimit(QWidget* field, const QString& value, int limit) {
    if (value.size() <= limit) {
        return true;
    }
    // Shown without blocking: the dialog itself may be waited on without a modal loop.
    auto* box = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(),
                                QStringLiteral("Enter no more than %1 characters.").arg(limit),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Closing the message would otherwise leave the focus to the window system; this puts it back
    // on the field at fault. With the field as context, the connection ends if the field is
    // destroyed first.
    connect(box, &QMessageBox::finished, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    box->open();
    field->setFocus(Qt::OtherFocusReason);
    return false;
}

}  // namespace kv5
