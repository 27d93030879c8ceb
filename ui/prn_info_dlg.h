#pragma once

#include <QDialog>

#include <chrono>

class QPushButton;

namespace kv5 {

class CAutoSizeListCtrl;
class CPrinterInfo;

// What the manager has just read from the device, shown after a connection. It closes by
// itself after ten ticks of the countdown unless the person stops it.
class CPrnInfoDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSeconds = 10;

    // `info` may be null: the lists then stay empty. The dialog keeps no reference to it.
    // `tick` is one second; tests shorten it.
    explicit CPrnInfoDlg(const CPrinterInfo* info, QWidget* owner = nullptr,
                         std::chrono::milliseconds tick = std::chrono::seconds(1));
    ~CPrnInfoDlg() override;

    int SecondsLeft() const { return secondsLeft_; }
    bool CountingDown() const { return timerId_ != 0; }
    QPushButton* CountdownButton() const { return countdown_; }
    CAutoSizeListCtrl* FiscalList() const { return fiscal_; }
    CAutoSizeListCtrl* TaxList() const { return taxes_; }

    // Closing in any state ends the countdown.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void timerEvent(QTimerEvent* event) override;
    void StopCountdown();
    QString Countdown() const;

    std::chrono::milliseconds tick_;
    bool started_ = false;
    int secondsLeft_ = kSeconds;
    int timerId_ = 0;
    QString countdownFormat_;
    QPushButton* countdown_ = nullptr;
    CAutoSizeListCtrl* fiscal_ = nullptr;
    CAutoSizeListCtrl* taxes_ = nullptr;
};

}  // namespace kv5
