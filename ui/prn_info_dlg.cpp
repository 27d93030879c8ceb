/*
 * Shows a printer's record in two lists, one of fiscal data and one of tax rates, in a dialog that
 * closes itself after a countdown. The constructor copies the record into the lists, turning
 * device codes into words on the way. The first showing starts a timer; each tick lowers the
 * seconds left and rewrites the button's text, and at zero the dialog accepts itself. Pressing
 * that button, closing the dialog or destroying it stops the same timer.
 */
#include "prn_info_dlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <array>

#include "app_icons.h"
#include "auto_size_list_ctrl.h"
#include "dialog_units.h"
#include "help_window.h"
#include "printer_info.h"
#include "ui_text.h"

namespace kv5 {
namespace {

// A one-letter code of the device and the string that says it to the person.
struct Translation {
    char code;
    unsigned id;
};

// Codes missing from this table fall back to the constant after it: 'X' gives string 1010, while
// 'O' gives 1012.
constexpr std::array kKeyPositions{
    Translation{'P', 1009},
    Translation{'R', 1008},
    Translation{'X', 1010},
    Translation{'Z', 1011},
};
constexpr unsigned kKeyOff = 1012;  // "O", and whatever else the device may report

constexpr std::array kTaxTypes{
    Translation{'0', 1005},
    Translation{'1', 1006},
    Translation{'2', 1007},
};
// Used for a rate whose type is none of '0', '1' and '2'.
constexpr unsigned kTaxNotSet = 4009;

// The table is a template parameter because the two arrays differ in size, four rows and three.
// The first row with the code wins; without a match the string of the fallback id is returned.
QString Translate(char code, const auto& table, unsigned otherwise) {
    for (const Translation& row : table) {
        if (row.code == code) {
            return UiString(row.id);
        }
    }
    return UiString(otherwise);
}

struct FiscalRow {
    unsigned label;
    QString value;
};

// The order here is the order on screen. The array's size is part of the return type, so it must
// change with the rows: one row too many does not compile, one too few leaves a last row with
// label 0 and no value.
std::array<FiscalRow, 11> FiscalRows(const CPrinterInfo& info) {
    return {{
        {4002, FromWin1251(info.SerialNumber)},
        {4003, FromWin1251(info.FiscalNumber)},
        {4004, FromWin1251(info.Owner)},
        {4005, FromWin1251(info.DeviceDate)},
        {4006, FromWin1251(info.DeviceTime)},
        {4018, FromWin1251(info.MoneyName)},
        {4019, QString::number(info.DecPointPosition)},
        {4020, FromWin1251(info.MoneyDate)},
        {4017, QString::number(info.MaxArticles)},
        {4021, FromWin1251(info.SoftwareVersion)},
        {4022, FromWin1251(info.SoftwareDate)},
    }};
}

// Appends a row, and gives it its value only when the label went in.
void AppendRow(CAutoSizeListCtrl* list, unsigned label, const QString& value) {
    const int row = list->InsertItem(list->rowCount(), UiString(label));
    if (row >= 0) {
        list->SetItemText(row, 1, value);
    }
}

// The columns must exist before the rows that fill them. The key position is not among the fiscal
// rows; it is added last, because its code has to be translated.
void FillFiscalList(CAutoSizeListCtrl* list, const CPrinterInfo& info) {
    list->InsertColumn(0, UiString(4000), 100);
    list->InsertColumn(1, UiString(4001), 100);
    for (const FiscalRow& row : FiscalRows(info)) {
        AppendRow(list, row.label, row.value);
    }
    list->AutoSizeColumns();
    AppendRow(list, 4007, Translate(info.KeyPosition, kKeyPositions, kKeyOff));
    // The key's word was written after the row's own fitting: fit once more, so it is not cut.
    list->AutoSizeColumns();
}

void FillTaxList(CAutoSizeListCtrl* list, const CPrinterInfo& info) {
    struct Column {
        unsigned heading;
        int width;
    };
    constexpr std::array kColumns{Column{1013, 30}, Column{1014, 120}, Column{1015, 80},
                                  Column{1016, 100}};
    for (int i = 0; i < static_cast<int>(kColumns.size()); ++i) {
        list->InsertColumn(i, UiString(kColumns[i].heading), kColumns[i].width);
    }
    // One string holds the letters of all the rates: rate 0 takes its first character, rate 1 its
    // second. Past its end mid returns an empty string, so the label would be blank.
    const QString letters = UiString(1017);
    for (int i = 0; i < static_cast<int>(info.TaxRates.size()); ++i) {
        const CPrinterInfo::TaxRate& rate = info.TaxRates[static_cast<std::size_t>(i)];
        const int row = list->InsertItem(i, letters.mid(i, 1));
        if (row < 0) {
            // The letter and the rate share the index, so a row that did not go in does not shift
            // the letters of later ones.
            continue;
        }
        list->SetItemText(row, 1, Translate(rate.Type, kTaxTypes, kTaxNotSet));
        list->SetItemText(row, 2, FromWin1251(rate.RatePercent));
        list->SetItemText(row, 3, FromWin1251(rate.Date));
    }
    list->AutoSizeColumns();
}

// The widgets are made without a parent; they get one when the row is added to the dialog's
// layout, which then owns them through the dialog.
QHBoxLayout* HeaderRow(const QString& text, const DialogUnits& units) {
    auto* icon = new QLabel;
    icon->setPixmap(ApplicationIcon().pixmap(units.Size(20, 20)));
    icon->setFixedSize(units.Size(21, 20));
    auto* caption = new QLabel(text);
    caption->setWordWrap(true);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(units.X(37));
    row->addWidget(caption, 1);
    return row;
}

// Adding the list to the group's layout makes the group its parent; the group itself is adopted by
// the layout it is put in.
QGroupBox* ListGroup(const QString& title, CAutoSizeListCtrl* list) {
    auto* group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(list);
    return group;
}

}  // namespace

CPrnInfoDlg::CPrnInfoDlg(const CPrinterInfo* info, QWidget* owner, std::chrono::milliseconds tick)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint |
                         Qt::WindowStaysOnTopHint),
      tick_(tick) {
    setWindowTitle(QStringLiteral("Інформація з ЕККР"));
    setWindowIcon(ApplicationIcon());
    help::SetTopic(this, help::kPrinterInfoDialog);
    help::InstallHelpKey(this);
    const DialogUnits units(font());

    fiscal_ = new CAutoSizeListCtrl;
    taxes_ = new CAutoSizeListCtrl;
    auto* ok = new QPushButton(QStringLiteral("&OK"));
    ok->setDefault(true);
    auto* helpButton = new QPushButton(QStringLiteral("&Допомога"));
    helpButton->setAutoDefault(false);
    // The text is a pattern, not yet what the person reads: %d is replaced by the seconds left.
    countdown_ =
        new QPushButton(QStringLiteral("Вікно закриється за %d секунд. Нажміть &тут для відміни."));
    // Without this the button would take over Enter while it has the focus; now Enter still
    // presses OK.
    countdown_->setAutoDefault(false);
    for (QPushButton* button : {ok, helpButton}) {
        button->setMinimumSize(units.Size(50, 14));
    }
    countdown_->setMinimumSize(units.Size(267, 14));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(helpButton);
    buttons->addStretch(1);
    buttons->addWidget(countdown_);
    buttons->addSpacing(units.X(6));
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(
        HeaderRow(QStringLiteral("Інформація, яка отримана з підлюченого ЕККР."), units));
    // The lists keep the proportions of their groups (148 to 98) when the window grows.
    layout->addWidget(ListGroup(QStringLiteral("Фіскальна інформація"), fiscal_), 148);
    layout->addWidget(ListGroup(QStringLiteral("Інформація по податкових ставках"), taxes_), 98);
    layout->addLayout(buttons);

    // The tab order can only be set between widgets of one window, so this has to follow the
    // layouts that adopt them.
    setTabOrder(fiscal_, taxes_);
    setTabOrder(taxes_, ok);
    setTabOrder(ok, helpButton);
    setTabOrder(helpButton, countdown_);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(helpButton, &QPushButton::clicked, this, [this] { help::ShowFor(this); });
    // Stops the closing for good: the dialog then stays until the person ends it, and the button
    // has nothing left to offer.
    connect(countdown_, &QPushButton::clicked, this, [this] {
        StopCountdown();
        countdown_->hide();
    });

    // The pattern must be saved before the next line overwrites the button's text with a number.
    countdownFormat_ = countdown_->text();
    countdown_->setText(Countdown());
    // The record is only borrowed while the dialog is made: everything is copied now.
    if (info != nullptr) {
        // A null record leaves both lists empty, without even columns; the dialog still opens and
        // counts down.
        FillFiscalList(fiscal_, *info);
        FillTaxList(taxes_, *info);
        // Twelve and eight rows: the person should read them all without scrolling.
        fiscal_->setMinimumSize(fiscal_->FittingSize());
        taxes_->setMinimumSize(taxes_->FittingSize());
    }
    // Takes the larger width and the larger height separately: 650 by 490 with a hint of 600 by
    // 520 gives 650 by 520. It comes last because the lists' minimum sizes enter the hint.
    resize(units.Size(433, 300).expandedTo(sizeHint()));
}

CPrnInfoDlg::~CPrnInfoDlg() {
    // Covers a dialog destroyed without passing through done, for instance together with its
    // owner.
    StopCountdown();
}

// OK, Escape, the close box and the countdown's own end all pass through here, so no tick can
// follow the result.
void CPrnInfoDlg::done(int result) {
    StopCountdown();
    QDialog::done(result);
}

void CPrnInfoDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The ten seconds are the person's to read: they start when the window appears, once.
    if (!event->spontaneous() && !started_) {
        started_ = true;
        // The countdown counts ticks, not clock time, so a shorter tick makes the same number of
        // steps run faster.
        timerId_ = startTimer(tick_);
    }
}

void CPrnInfoDlg::timerEvent(QTimerEvent* event) {
    // Timers of the base class go on to it. The test for 0 keeps a stopped countdown from
    // matching.
    if (event->timerId() != timerId_ || timerId_ == 0) {
        QDialog::timerEvent(event);
        return;
    }
    // With 1 left, this tick shows 0, stops the timer and accepts; with 2 left it only shows 1.
    --secondsLeft_;
    countdown_->setText(Countdown());
    if (secondsLeft_ <= 0) {
        StopCountdown();
        accept();
    }
}

// May be called repeatedly: the id is cleared after the first stop. The last tick relies on this,
// since accept leads to done, which stops again.
void CPrnInfoDlg::StopCountdown() {
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

QString CPrnInfoDlg::Countdown() const {
    // Replaces in a copy, so that the saved pattern keeps its %d for the next tick.
    return QString(countdownFormat_).replace(QStringLiteral("%d"), QString::number(secondsLeft_));
}

}  // namespace kv5
