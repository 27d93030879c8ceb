#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace kv5 {

// The small window without buttons that tells the person what the device is doing:
// connecting, printing a check line by line, printing a report. Only RefreshStatus
// touches the screen.
class CStatusDialog : public QDialog {
    Q_OBJECT
public:
    explicit CStatusDialog(QWidget* owner = nullptr);
    ~CStatusDialog() override;

    // Sets the three texts and refreshes.
    void ShowStatusText(const QString& operation, const QString& goods, const QString& amount);
    // Loads the operation text from the string table, empties the other two, refreshes.
    void ShowStatusMessage(unsigned messageId);
    // Writes the texts into their fields, hides the fields whose text is empty, centres the
    // window on its owner (the screen when the owner is hidden) and shows it at once.
    void RefreshStatus();

    QString m_strOperation;
    QString m_strGoods;
    QString m_strAmount;

    QLabel* OperationField() const { return operation_; }
    QLabel* GoodsField() const { return goods_; }
    QLabel* AmountField() const { return amount_; }

private:
    QLabel* operation_ = nullptr;
    QLabel* goods_ = nullptr;
    QLabel* amount_ = nullptr;
};

}  // namespace kv5
