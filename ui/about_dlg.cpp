/*
 * Builds the about dialog once, in the constructor, from the settings store and the application's
 * version. Settings are trimmed, and an empty one changes what is shown: the maker's notice falls
 * back to the product name, the web link becomes a link to the help, and the contacts are hidden
 * when neither mail address is set. AddLink makes all three links, and Build then tests their URLs
 * to choose between these cases.
 */
#include "about_dlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QVBoxLayout>

#include "app_icons.h"
#include "cj_hyper_link.h"
#include "config_store.h"
#include "dialog_units.h"
#include "help_window.h"
#include "ui_text.h"

namespace kv5 {

namespace {

constexpr unsigned kVersionFormat = 4023;
constexpr int kVersionParts = 4;
constexpr const char* kMailScheme = "mailto:";
// What a box of a default install says where a dealer's settings would be.
constexpr const char* kProductName = "KV5Manager";
constexpr const char* kHelpLinkText = "Допомога KV5Manager";
constexpr const char* kHelpLinkTip = "Відкриває допомогу програми";

// A setting, or the product's own text when the setting is left empty.
QString OrDefault(const QString& setting, const char* fallback) {
    // A setting of nothing but blanks counts as empty.
    const QString trimmed = setting.trimmed();
    return trimmed.isEmpty() ? QString::fromUtf8(fallback) : trimmed;
}

// One part of a version: its leading digits ("3-beta" is 3); 0 when it has none.
QString VersionPart(const QString& part) {
    // Static, so the pattern is compiled once; blanks before the digits are let through.
    static const QRegularExpression leadingDigits(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch match = leadingDigits.match(part);
    bool ok = false;
    // Digits too many for 64 bits clear ok and give 0. Going through a number also drops leading
    // zeros: 007 becomes 7.
    const qulonglong value = match.hasMatch() ? match.captured(1).toULongLong(&ok) : 0;
    return QString::number(ok ? value : 0);
}

// A mail address is shown without its scheme and opened with it.
QString MailTarget(const QString& address) {
    // An empty address stays empty instead of becoming a bare scheme, since Build takes an empty
    // URL to mean that no address is set. A scheme already there, in whatever case, is not added
    // twice.
    if (address.isEmpty() || address.startsWith(QLatin1String(kMailScheme), Qt::CaseInsensitive)) {
        return address;
    }
    return QLatin1String(kMailScheme) + address;
}

QString MailText(const QString& address) {
    // The counterpart of MailTarget: cuts the seven characters of the scheme, however they are
    // cased, so that the person sees the address alone.
    return address.startsWith(QLatin1String(kMailScheme), Qt::CaseInsensitive)
               ? address.mid(static_cast<qsizetype>(qstrlen(kMailScheme)))
               : address;
}

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Several of these texts come from settings; as plain text, a < or & in them is shown as it
    // stands and not taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(const ConfigStore& store, QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Про центр керування ЕККР \"Корвел\""));
    setWindowIcon(ApplicationIcon());
    Build(store);
}

QString CAboutDlg::VersionLine(const QString& version) {
    const QString format = UiString(kVersionFormat);
    if (version.trimmed().isEmpty()) {
        // Without a version the placeholder is removed, so that no %s is left to be seen. The
        // replacement works in place, hence the copy of the constant format.
        return QString(format).replace(QLatin1String("%s"), QString());
    }
    const QStringList given = version.trimmed().split(QLatin1Char('.'));
    QStringList parts;
    // Always four parts, joined by commas: 3.1-beta becomes 3,1,0,0, and a fifth part is dropped.
    for (int i = 0; i < kVersionParts; ++i) {
        parts << (i < given.size() ? VersionPart(given[i]) : QStringLiteral("0"));
    }
    return QString(format).replace(QLatin1String("%s"), parts.join(QLatin1Char(',')));
}

void CAboutDlg::Build(const ConfigStore& store) {
    const DialogUnits units(font());

    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(QSize(32, 32)));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* text = new QVBoxLayout;
    text->addWidget(WrappedLabel(
        QStringLiteral("Центр керування фіскальними ЕККР \"Корвел\" всіх модіфікацій"), this));
    auto* version = new QLabel(VersionLine(QCoreApplication::applicationVersion()), this);
    // The object names set here and on the links and the frame let code find these widgets with
    // findChild.
    version->setObjectName(QStringLiteral("version"));
    version->setTextFormat(Qt::PlainText);
    text->addWidget(version);
    text->addWidget(WrappedLabel(
        OrDefault(store.ReadConfigString(ConfigStore::kMakerNotice), kProductName), this));
    CCJHyperLink* web = AddLink(QStringLiteral("webAddress"),
                                store.ReadConfigString(ConfigStore::kWebAddress), false);
    // Tests the link and not the setting, so a web address of blanks alone, trimmed by AddLink,
    // also leads here.
    if (web->URL().isEmpty()) {
        // No maker's site: the program's own help is where the person learns more.
        web->setText(QString::fromUtf8(kHelpLinkText));
        web->SetAction([] { help::ShowTopic(0); },  // the contents

                       QString::fromUtf8(kHelpLinkTip));
    }
    text->addWidget(web);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);

    // The contacts sit in an etched frame, each label beside its address.
    auto* contacts = new QFrame(this);
    contacts->setObjectName(QStringLiteral("contacts"));
    contacts->setFrameShape(QFrame::Box);
    contacts->setFrameShadow(QFrame::Sunken);
    // Given the frame as parent, the grid becomes its layout, and widgets added to it become
    // children of the frame.
    auto* grid = new QGridLayout(contacts);
    grid->addWidget(WrappedLabel(store.ReadConfigString(ConfigStore::kContactLabel), contacts), 0,
                    0);
    grid->addWidget(WrappedLabel(QStringLiteral("По вопросах придбання звертайтеся:"), contacts), 1,
                    0);
    CCJHyperLink* mail1 = AddLink(QStringLiteral("mailAddress1"),
                                  store.ReadConfigString(ConfigStore::kMailAddress1), true);
    CCJHyperLink* mail2 = AddLink(QStringLiteral("mailAddress2"),
                                  store.ReadConfigString(ConfigStore::kMailAddress2), true);
    // AddLink made the links children of the dialog; adding them to the grid moves them into the
    // frame, so they are hidden together with it.
    grid->addWidget(mail1, 0, 1);
    grid->addWidget(mail2, 1, 1);
    // The two columns share the width in the ratio 144 to 115, labels to addresses.
    grid->setColumnStretch(0, 144);
    grid->setColumnStretch(1, 115);
    // Labels beside no address would send the person nowhere.
    contacts->setVisible(!mail1->URL().isEmpty() || !mail2->URL().isEmpty());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("&OK"));
    ok->setDefault(true);
    // Sizes are converted through units built on the dialog's font, so they follow it. They are
    // minimums, which leaves room for longer texts.
    ok->setMinimumSize(units.Size(50, 16));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    // Created last, when its parts are ready; it takes over the top layout, which had no parent
    // until now.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(contacts);
    layout->addWidget(buttons);
    setMinimumWidth(units.X(283));
}

CCJHyperLink* CAboutDlg::AddLink(const QString& name, const QString& address, bool mail) {
    auto* link = new CCJHyperLink(this);
    link->setObjectName(name);
    // Text and target come from the same trimmed address, so a blank setting leaves both empty.
    // The dialog owns the link; the caller only places it.
    const QString trimmed = address.trimmed();
    link->setText(mail ? MailText(trimmed) : trimmed);
    link->SetURL(mail ? MailTarget(trimmed) : trimmed);
    return link;
}

}  // namespace kv5
