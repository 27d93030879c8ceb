#pragma once

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace kv5 {

class ConfigStore;

// The options page: whether the engines write protocol logs, after how many days old logs
// go, and whether a manager started by a client shows its tray icon.
//
// It reads the store once, when built, and writes only on "Встановити": leaving the page or
// hiding the window keeps what is typed but stores nothing. The fields are named "saveToLog",
// "keepDays", "apply" and "showTrayIcon".
class CPreferencesDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr std::uint32_t kFewestDays = 2;
    static constexpr std::uint32_t kMostDays = 4096;
    // What the page shows for a stored count of days it cannot use.
    static constexpr std::uint32_t kDefaultDays = 3;

    enum class Days { Valid, NotANumber, OutOfRange };

    explicit CPreferencesDlg(ConfigStore& store, QWidget* parent = nullptr);

    // Checks the days and writes all three values; false, after telling the person and with
    // nothing written, when the days are not a number from 2 to 4096.
    bool Apply();

protected:
    // Enter in a field of the page does what "Встановити" does, rather than reach the main
    // window's default button, which would hide the window and leave the typed value unsaved.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Build();
    void Load();
    Days ReadDays(std::uint32_t& days) const;
    void Refuse(Days problem);

    ConfigStore& store_;
    QCheckBox* saveToLog_ = nullptr;
    QLineEdit* keepDays_ = nullptr;
    QPushButton* apply_ = nullptr;
    QCheckBox* showTrayIcon_ = nullptr;
};

}  // namespace kv5
