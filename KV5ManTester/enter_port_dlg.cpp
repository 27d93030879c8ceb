/*
 * Builds a small form for host and port and lets it close with success only when both values pass
 * the shared checks. The OK button leads to accept, which either hands on to QDialog::accept or
 * calls Refuse and leaves the dialog open. Port and Host read the fields directly, so their values
 * are checked only once the dialog was accepted.
 */
#include "enter_port_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "port_validation.h"

namespace kv5::tester {

CEnterPortDlg::CEnterPortDlg(Flavour flavour, std::int32_t port, const QString& host,
                             QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(flavour == Flavour::Standalone
                       ? QStringLiteral("Введіть ім'я сервера та номер COM-порту")
                       : QStringLiteral("Введіть ім'я сервера номер COM-порту"));
    // The parent given to each widget owns it, so the dialog deletes them and no destructor is
    // needed.
    host_ = new QLineEdit(host, this);
    host_->setObjectName(QStringLiteral("hostEdit"));
    port_ = new QLineEdit(QString::number(port), this);
    port_->setObjectName(QStringLiteral("portEdit"));
    // Digits only, as the field of the desktop's edit control with its number style.
    port_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), port_));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* yes = buttons->addButton(QStringLiteral("Так"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Скасувати"), QDialogButtonBox::RejectRole);
    yes->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEnterPortDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEnterPortDlg::reject);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Ім'я компьютера"), host_);
    form->addRow(QStringLiteral("Номер COM-порту"), port_);
    form->addRow(buttons);
    setMinimumWidth(flavour == Flavour::Standalone ? 400 : 420);
}

std::int32_t CEnterPortDlg::Port() const {
    return PortOf(port_->text().toStdString());
}

QString CEnterPortDlg::Host() const {
    return host_->text();
}

void CEnterPortDlg::accept() {
    // The port is checked first and each refusal returns, so with two wrong values the person sees
    // one message at a time.
    if (const auto error = PortError(port_->text().toStdString())) {
        Refuse(port_, *error);
        return;
    }
    if (const auto error = HostError(host_->text().toStdString())) {
        Refuse(host_, *error);
        return;
    }
    QDialog::accept();
}

bool CEnterPortDlg::Refuse(QLineEdit* field, const std::string& message) {
    // The box blocks until it is closed, so the focus and the selection are set after it and
    // typing replaces the wrong value.
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(message));
    field->setFocus();
    field->selectAll();
    return false;
}

}  // namespace kv5::tester
