#pragma once

#include <QString>
#include <QSystemTrayIcon>

#include <functional>

namespace kv5 {

class ConfigStore;

// The manager's icon in the desktop's notification area: the way in to its hidden window.
// A click with either button asks for the menu; other clicks (a double click among them)
// do nothing of their own.
class CTrayIcon {
public:
    explicit CTrayIcon(std::function<void()> menuRequested);
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Whether the manager wants an icon at all: always when started by hand; when started by
    // a client, only while "ShowSystemTrayIcon" is not 0. Read once, at start.
    static bool Wanted(bool startedByAutomation, const ConfigStore& store);
    // The tooltip: the notification area kept at most 63 characters of it.
    static QString TipText();

    // False, and nothing counted, when the desktop has no notification area or the icon is
    // there already.
    bool Add();
    // False when no icon of ours is there.
    bool Remove();
    // Icons added and not yet removed: 0 or 1.
    int Count() const { return count_; }

private:
    QSystemTrayIcon icon_;
    std::function<void()> menuRequested_;
    int count_ = 0;
};

}  // namespace kv5
