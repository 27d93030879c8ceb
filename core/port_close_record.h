#pragma once

#include <cstdint>
#include <string>

namespace kv5 {

// When each device line was last closed, kept in a small file per device so that the pause
// the device needs after its line drops is waited by whoever opens it next (the manager,
// kv5ctl's own engine, a test), not by the program that closes it and may simply exit.
//
// The files live in $XDG_RUNTIME_DIR/KV5Manager/ports (folder 0700, files 0600): the
// runtime folder is the user's alone and is emptied at boot, so a stamp never outlives the
// clock it was taken on. Without a usable runtime folder nothing is noted and the closer
// keeps the pause itself, as before.
class PortCloseRecord {
public:
    // folder: where the stamps live; empty: the standard one below XDG_RUNTIME_DIR.
    explicit PortCloseRecord(const std::string& folder);

    // The folder in use; empty when there is none (XDG_RUNTIME_DIR unset or relative).
    const std::string& Folder() const { return folder_; }

    // The device a port path leads to, symbolic links resolved, so that two names of one
    // tty share one record; the path as given when it does not resolve.
    static std::string DevicePathOf(const std::string& path);
    // The stamp's file for a device: always directly inside Folder(), whatever the path holds.
    std::string FileOf(const std::string& devicePath) const;

    // Notes that the device's line was closed now. False when it could not be noted: the
    // caller must then keep the line down itself.
    bool NoteClosed(const std::string& devicePath) const;
    // What is left of pauseMs since the device's line was last closed: 0 without a record,
    // all of it for a record that cannot be trusted (unreadable, garbage, in the future).
    int RemainingMs(const std::string& devicePath, int pauseMs) const;

    // The stamps' clock in nanoseconds: CLOCK_BOOTTIME, the same in every process and
    // untouched when the wall clock is set.
    static std::int64_t Now();

private:
    static std::string FileNameOf(const std::string& devicePath);
    bool EnsureFolders() const;

    std::string folder_;
    // The runtime folder's KV5Manager, made before folder_ when the standard one is used.
    std::string parent_;
};

}  // namespace kv5
