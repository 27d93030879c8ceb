#pragma once

#include <string>

namespace kv5 {

// The folder where the user's running manager publishes what its local clients need (its
// token, its address) and holds its instance lock, and the rule by which the manager and
// its clients trust what they find there. The manager (server and app) and the client
// library use this one rule, so that both always agree on the folder.
//
// $XDG_RUNTIME_DIR/KV5Manager when XDG_RUNTIME_DIR is absolute. Without it the folder would
// be /tmp/KV5Manager-<euid>, which any account can create first: that name is used only
// while it is missing or a real folder of this user; otherwise everyone of this user turns
// to one folder in the user's cache instead,
// ${XDG_CACHE_HOME:-$HOME/.cache}/KV5Manager/run-<hostname> (the host's name, as a home
// may be shared by several machines, each with its own manager).
//
// Trusted means: seen without following a link, of the right type, owned by the effective
// user, with no permission bit for the group or others. Anything else is another account's
// doing or an accident, and neither its token is shown nor its address believed.
class UserRuntimeFolder {
public:
    enum class Trust { Trusted, Missing, Untrusted };

    struct Choice {
        std::string folder;
        // Why the usual folder was passed over for the fallback; empty when it was not.
        std::string fallbackReason;
    };

    static Choice Choose();
    static std::string Folder() { return Choose().folder; }

    // The folder or file at `path` by the rule above; `reason` says why it is not trusted
    // (it is missing, a link, another user's, open to others).
    static Trust CheckFolder(const std::string& path, std::string& reason);
    static Trust CheckFile(const std::string& path, std::string& reason);

    // Whether a manager holds its instance lock in `folder`: a client's proof that the
    // token and address it reads there are not the leftovers of a manager that has ended.
    // False, with the reason, when nobody holds it or there is no trusted lock file.
    static bool LockHeld(const std::string& folder, std::string& reason);

    // "uid 1000 (till)": an owner as a person reads it.
    static std::string OwnerName(unsigned uid);
};

}  // namespace kv5
