#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QMessageBox;
class QPushButton;
class QTabWidget;

namespace kv5 {

class CAboutDlg;
class ConfigStore;
class CPreferencesDlg;
class CStatisticsDlg;
class CTrayIcon;
struct ConnectionRow;
struct PortUse;

// What the main window needs of the running manager.
struct ManagerWindowContext {
    // Started by a client's activation: no exit item in the tray menu, and the tray icon
    // only when "ShowSystemTrayIcon" is not 0.
    bool startedByAutomation = false;
    // The per-user configuration: the options page, the tray setting, the about box's
    // addresses. Must outlive the window.
    ConfigStore* store = nullptr;
    // Appends the rows of the connections list (the port manager's FillConnectionList).
    std::function<void(std::vector<ConnectionRow>&)> fillConnectionList;
    // Hands over, once, what to call whenever those rows may have changed (the port
    // manager's change listener). The callback may be called from any thread, and stays
    // harmless after the window has gone. Empty: the list changes only when shown or on
    // "Відновити".
    std::function<void(std::function<void()> changed)> subscribeConnectionChanges;
    // Whether any client program holds an object: the window then only hides when asked to
    // close, so that Escape or the close box never cuts a till off in the middle of a
    // receipt; "Вихід з програми" still ends the manager. Empty: none ever does.
    std::function<bool()> clientsConnected;
    // The ports in use, with their clients and open checks (the port manager's PortsInUse):
    // what "Вихід з програми" warns would be lost. Empty: nothing is known of them.
    std::function<std::vector<PortUse>()> portsInUse;
    // Ends the manager; called once, when the window is ended.
    std::function<void()> endManager;
};

// The manager's main window and the owner of all its other windows: hidden almost all the
// time, reached through the tray icon's menu. Its two pages list the connected programs and
// edit the options.
class CKV5ManagerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CKV5ManagerDlg(ManagerWindowContext context);
    ~CKV5ManagerDlg() override;

    // The window may end: true without clients; with one it hides and says false.
    bool CanExit();

    // The tray menu's commands, also reachable from elsewhere (the show request of a second
    // start, tests).
    void ShowManagerWindow();  // "Керування програмою": normal size, centred, in front
    void HideManagerWindow();  // "Сховати", Enter
    void ShowAbout();          // "Про програму", the system menu's about item
    // "Вихід з програми": ends at once while no client holds an object; otherwise asks
    // first, naming the ports whose open check the end would cancel. Never asks CanExit.
    void ExitProgram();
    // The question asked then, while it is open; otherwise null.
    QMessageBox* ExitQuestion() const;
    // Its text for the ports in use.
    static QString ExitQuestionText(const std::vector<PortUse>& ports);

    bool HasTrayIcon() const;
    // Whether the start asked for a tray icon, whether or not the desktop has a place for it.
    bool TrayWanted() const { return trayWanted_; }
    // A new tray menu as ShowTrayMenu pops it up (for the tray, tests and screenshots).
    std::unique_ptr<QMenu> BuildTrayMenu();
    // Pops the tray menu up at the mouse, replacing one still open.
    void ShowTrayMenu();
    // The window's own menu (a right click on the window): the about item that the window
    // menu of the desktop no longer offers on most Linux desktops.
    std::unique_ptr<QMenu> BuildWindowMenu();
    QTabWidget* Tabs() const { return tabs_; }
    CStatisticsDlg* ConnectionsPage() const { return statistics_; }
    CPreferencesDlg* OptionsPage() const { return preferences_; }
    CAboutDlg* AboutBox() const;

    // No box of the manager's own open over the window: the manager may end by itself.
    bool IsFree() const;

    void accept() override;
    void reject() override;

signals:
    void freeChanged(bool free);

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void DecideTray();
    void OnTabChanged(int index);
    // Ctrl+Tab and its kin: `step` pages on (negative: back), wrapping round.
    void TurnPage(int step);
    // A dialog or box of ours that is about to show, placed where the person can see it.
    void PlaceOwnWindow(QWidget* window) const;
    // The maker's web address of the settings, empty when none is set.
    QString WebAddress() const;
    void OpenWebAddress() const;
    // Ends the window once: hides it and ends the manager.
    void End(int result);
    // Recounts the boxes of our own open over the window; says so when that changes.
    void UpdateFree();
    bool HasOwnModalBox() const;

    ManagerWindowContext context_;
    QTabWidget* tabs_ = nullptr;
    CStatisticsDlg* statistics_ = nullptr;
    CPreferencesDlg* preferences_ = nullptr;
    QPointer<CAboutDlg> about_;
    QPointer<QMenu> trayMenu_;
    QPointer<QMessageBox> exitQuestion_;
    std::unique_ptr<CTrayIcon> tray_;
    bool trayWanted_ = false;
    bool free_ = true;
    bool ended_ = false;
};

}  // namespace kv5
