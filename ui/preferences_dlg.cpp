/*
 * Builds the options page, fills it from the configuration store and writes it back on request.
 * The constructor lays out the widgets first and then loads the stored values into them; after
 * that the store is only written. The button and the Enter key lead to the same saving step, which
 * checks the count of days first and writes the three values only if it passes. A rejected count
 * opens a message box and brings the person back to the field.
 */
#include "preferences_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app_icons.h"
#include "config_store.h"
#include "dialog_units.h"
#include "help_window.h"
#include "plain_label.h"

namespace kv5 {

namespace {

// The standard wording of a rejected number field, kept as the program always showed it.
struct Refusal {
    CPreferencesDlg::Days problem;
    // May hold %1 and %2, which RefusalText fills with the lowest and the highest accepted count.
    const char* text;
};

constexpr Refusal kRefusals[] = {
    {CPreferencesDlg::Days::NotANumber, "Enter an integer."},
    {CPreferencesDlg::Days::OutOfRange, "Enter an integer between %1 and %2."},
};

// A text without %1 is returned untouched, since QString::arg warns when it finds no place marker.
// For OutOfRange the first arg puts 2 in place of %1 and the second puts 4096 in place of %2.
QString RefusalText(CPreferencesDlg::Days problem) {
    for (const Refusal& refusal : kRefusals) {
        if (refusal.problem == problem) {
            const QString text = QString::fromLatin1(refusal.text);
            return text.contains(QLatin1String("%1"))
                       ? text.arg(CPreferencesDlg::kFewestDays).arg(CPreferencesDlg::kMostDays)
                       : text;
        }
    }
    // Reached only for Valid, which has no row; Apply calls Refuse only after a failed check.
    return {};
}

// The stored number may be anything: 0 means off, and another value, say 7, counts as on.
std::uint32_t AsFlag(std::uint32_t value) {
    return value != 0 ? 1 : 0;
}

}  // namespace

CPreferencesDlg::CPreferencesDlg(ConfigStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    help::SetTopic(this, help::kOptionsPage);
    Build();
    // Load writes into the widgets that Build creates, so it must come second.
    Load();
}

// The widgets and layouts end up owned by the page through Qt's parent chain, so the raw member
// pointers need no delete.
void CPreferencesDlg::Build() {
    const DialogUnits units(font());
    auto* page = new QGroupBox(QStringLiteral("Опції програми"), this);

    auto* icon = new QLabel(page);
    icon->setPixmap(OptionsIcon().pixmap(QSize(32, 32)));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto* intro = new QHBoxLayout;
    intro->addWidget(icon);
    intro->addWidget(
        PlainLabel(QStringLiteral("Тут Ви можете встановити різноманітні опції програми"), page,
                   true),
        1);

    // Made in the order the Tab key visits them: log box, days, "Встановити", tray box.
    auto* log = new QGroupBox(QStringLiteral("Журнальний файл"), page);
    saveToLog_ = new QCheckBox(QStringLiteral("Створювати &журнальні файли "), log);
    saveToLog_->setObjectName(QStringLiteral("saveToLog"));
    keepDays_ = new QLineEdit(log);
    keepDays_->setObjectName(QStringLiteral("keepDays"));
    // The pattern also accepts an empty text, so the field can be cleared while typing; ReadDays
    // then answers NotANumber.
    keepDays_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), keepDays_));
    keepDays_->setFixedWidth(units.X(40));
    apply_ = new QPushButton(QStringLiteral("Вс&тановити"), page);
    apply_->setObjectName(QStringLiteral("apply"));
    apply_->setMinimumSize(units.Size(50, 14));
    auto* tray = new QGroupBox(QStringLiteral("Параметри "), page);
    showTrayIcon_ = new QCheckBox(QStringLiteral("Виводити &ікону на System Tray"), tray);
    showTrayIcon_->setObjectName(QStringLiteral("showTrayIcon"));

    auto* days = new QHBoxLayout;
    days->addWidget(
        PlainLabel(QStringLiteral("Автоматично видаляти журнальні файли старіші за "), log, false));
    days->addWidget(keepDays_);
    days->addWidget(PlainLabel(QStringLiteral("днів."), log, false));
    days->addStretch(1);
    auto* logLayout = new QVBoxLayout(log);
    logLayout->addWidget(PlainLabel(
        QStringLiteral("Усі команди протокола, які передаються на ЕККР, та приймаються від нього, "
                       "можуть зберігатися у журнальному файлі. Файл взагалі має назву вида: "
                       "\"KV5ManagerPlus_<номер порта>_<дата підключення>.log\""),
        log, true));
    logLayout->addWidget(saveToLog_);
    QLabel* note = PlainLabel(
        QStringLiteral("* Опція встане до дії після наступного підключення до ЕККР"), log, true);
    note->setIndent(units.X(13));
    logLayout->addWidget(note);
    logLayout->addLayout(days);

    auto* trayLayout = new QVBoxLayout(tray);
    trayLayout->addWidget(PlainLabel(
        QStringLiteral("Ви можете вибирати, чи показувати ікону ціеї програми на System Tray, "
                       "якщо вона використовується іншою програмою за допомогою OLE або COM."),
        tray, true));
    trayLayout->addWidget(showTrayIcon_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(apply_);

    auto* inside = new QVBoxLayout(page);
    inside->addLayout(intro);
    inside->addWidget(log);
    inside->addWidget(tray);
    inside->addStretch(1);
    inside->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(page);

    // The count of days matters only while logs are written; it keeps its value meanwhile.
    connect(saveToLog_, &QCheckBox::toggled, keepDays_, &QWidget::setEnabled);
    // The result of Apply is dropped here: a refusal reaches the person through the message box.
    connect(apply_, &QPushButton::clicked, this, &CPreferencesDlg::Apply);
}

void CPreferencesDlg::Load() {
    std::uint32_t days = store_.ReadConfigInt(ConfigStore::kKeepLogFiles);
    // 1 is shown as stored, so that the person sees what the file holds, and refused on
    // "Встановити"; only numbers no engine would take are replaced.
    if (days == 0 || days > kMostDays) {
        days = kDefaultDays;
    }
    saveToLog_->setChecked(AsFlag(store_.ReadConfigInt(ConfigStore::kSaveToLog)) != 0);
    showTrayIcon_->setChecked(AsFlag(store_.ReadConfigInt(ConfigStore::kShowSystemTrayIcon)) != 0);
    keepDays_->setText(QString::number(days));
    // The toggled signal fires only on a change. The new check box starts unticked, so a stored 0
    // emits nothing and the field would stay enabled without this line.
    keepDays_->setEnabled(saveToLog_->isChecked());
}

bool CPreferencesDlg::Apply() {
    std::uint32_t days = 0;
    // The variable keeps its 0 unless the verdict is Valid, so the early return must stay ahead of
    // the writes. The check runs whether or not logging is ticked.
    const Days verdict = ReadDays(days);
    if (verdict != Days::Valid) {
        Refuse(verdict);
        return false;
    }
    // A failed write is not reported: the values are read again at the next start anyway.
    store_.WriteConfigInt(ConfigStore::kSaveToLog, saveToLog_->isChecked() ? 1 : 0);
    store_.WriteConfigInt(ConfigStore::kKeepLogFiles, days);
    store_.WriteConfigInt(ConfigStore::kShowSystemTrayIcon, showTrayIcon_->isChecked() ? 1 : 0);
    return true;
}

void CPreferencesDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, so that bit is masked out. With Ctrl, Shift
    // or Alt held the key goes to the base class instead.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        Apply();
        // Accepted even when Apply refused, or the key would travel on to the parent window.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Sets the count only when it returns Valid. An empty text gives NotANumber, "1" and "5000" give
// OutOfRange, and " +30 " is trimmed and gives 30.
CPreferencesDlg::Days CPreferencesDlg::ReadDays(std::uint32_t& days) const {
    // Typing lets only digits in, but a paste or a sign still reaches the field.
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
    const QString text = keepDays_->text().trimmed();
    if (!integer.match(text).hasMatch()) {
        return Days::NotANumber;
    }
    bool fits = false;
    // A signed 64-bit value keeps the minus sign, so "-5" compares as less than 2 instead of
    // wrapping round to a huge unsigned number.
    const qlonglong value = text.toLongLong(&fits);
    // Digits too many for any counter are still a number, only far out of range.
    if (!fits || value < kFewestDays || value > kMostDays) {
        return Days::OutOfRange;
    }
    // The value lies between 2 and 4096 here, so the cast loses nothing.
    days = static_cast<std::uint32_t>(value);
    return Days::Valid;
}

// Returns while the box is still open, so Apply has already answered false when the person reads
// the message.
void CPreferencesDlg::Refuse(Days problem) {
    const QString text = RefusalText(problem);
    keepDays_->setFocus();
    keepDays_->selectAll();
    // Window-modal, so that other windows of the manager (a device's prompts) stay usable.
    auto* box = new QMessageBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                                text, QMessageBox::Ok, this);
    // Nothing waits for the box or keeps a pointer to it, so it must delete itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the box hands the focus back, so the wrong value is selected again and typing
    // replaces it. With the field as context object, Qt drops the connection if the field is
    // destroyed first.
    connect(box, &QMessageBox::finished, keepDays_, [field = keepDays_] {
        field->setFocus();
        field->selectAll();
    });
    box->open();
}

}  // namespace kv5
