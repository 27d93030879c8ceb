/*
 * Wraps a system tray icon and passes the clicks that ask for a menu to a callback. Add and Remove
 * show and hide the icon and keep count_ in step, and the click handler consults that count before
 * calling out.
 */
#include "tray_icon.h"

#include <QObject>

#include "app_icons.h"
#include "config_store.h"
#include "ui_text.h"

namespace kv5 {

namespace {

constexpr unsigned kTip = 57344;
constexpr qsizetype kTipLimit = 63;

bool AsksForMenu(QSystemTrayIcon::ActivationReason reason) {
    return reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context;
}

}  // namespace

CTrayIcon::CTrayIcon(std::function<void()> menuRequested)
    : menuRequested_(std::move(menuRequested)) {
    icon_.setIcon(ApplicationIcon());
    icon_.setToolTip(TipText());
    QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // A click delivered while no icon is counted is dropped, and an empty
                         // callback is never called.
                         if (AsksForMenu(reason) && count_ > 0 && menuRequested_) {
                             menuRequested_();
                         }
                     });
}

CTrayIcon::~CTrayIcon() {
    // Does nothing if the icon was already removed, so an earlier call to Remove is harmless.
    Remove();
}

bool CTrayIcon::Wanted(bool startedByAutomation, const ConfigStore& store) {
    // When started by hand the setting is not read at all.
    return !startedByAutomation || store.ReadConfigInt(ConfigStore::kShowSystemTrayIcon) != 0;
}

QString CTrayIcon::TipText() {
    return UiString(kTip).left(kTipLimit);
}

bool CTrayIcon::Add() {
    // One icon: the notification area refuses a second one of the same id.
    if (count_ > 0 || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return false;
    }
    icon_.show();
    ++count_;
    return true;
}

bool CTrayIcon::Remove() {
    if (count_ == 0) {
        return false;
    }
    icon_.hide();
    --count_;
    return true;
}

}  // namespace kv5
