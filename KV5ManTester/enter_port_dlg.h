#pragma once

#include <QDialog>

#include <cstdint>

#include "tester_settings.h"

class QLineEdit;

namespace kv5::tester {

// Asks for the manager's computer and the device's COM port. A wrong value keeps the
// dialog open with the validation message, and the field to mend it gets the focus.
class CEnterPortDlg : public QDialog {
    Q_OBJECT
public:
    CEnterPortDlg(Flavour flavour, std::int32_t port, const QString& host,
                  QWidget* parent = nullptr);

    std::int32_t Port() const;
    QString Host() const;
    QLineEdit* PortField() const { return port_; }
    QLineEdit* HostField() const { return host_; }

    void accept() override;

private:
    bool Refuse(QLineEdit* field, const std::string& message);

    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
};

}  // namespace kv5::tester
