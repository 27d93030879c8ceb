#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLineEdit;

namespace kv5 {

// The dialog in which the person chooses the device's port and types the cashier's name
// and password, when the program that connects did not give them.
//
// The caller writes the three members, shows the dialog (open() or exec()) and, after OK,
// reads them back; the fields are filled from the members when the dialog is first shown.
// Cancel, Escape and the close box leave the members as the caller wrote them.
class CConnectPrinterDlg : public QDialog {
    Q_OBJECT
public:
    // Names of the serial ports that exist ("COM1".."COM24"), in any order: asked only when
    // the caller gave no port.
    using PortLister = std::function<QStringList()>;

    static constexpr int kPortLimit = 5;
    static constexpr int kPasswordLimit = 10;

    // `cashierLimit`: 9 for protocol family 1 and before the first connection, else 4.
    CConnectPrinterDlg(int cashierLimit, PortLister listPorts, QWidget* owner = nullptr);
    ~CConnectPrinterDlg() override;

    QString m_strPortName;
    QString m_strCashier;
    QString m_strPassword;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Fill, check and read are members so that the layout code stays apart from them.
    void FillFields();
    bool CheckLimit(QWidget* field, const QString& value, int limit);

    int cashierLimit_;
    PortLister listPorts_;
    bool filled_ = false;
    QComboBox* port_ = nullptr;
    QLineEdit* cashier_ = nullptr;
    QLineEdit* password_ = nullptr;
};

}  // namespace kv5
