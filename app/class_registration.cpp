/*
 * Registers the manager for the current user by writing four text files (an ini of class ids, a
 * desktop entry, a systemd socket and a service unit) and removes them again. Places derives the
 * paths from the environment, the text methods build the contents from a Server without touching
 * the disk, and Write and Remove go through the files. One file's failure does not stop the
 * others: the messages collect in the caller's vector and the result turns false.
 */
#include "class_registration.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace kv5 {

namespace {

namespace fs = std::filesystem;

constexpr const char* kVendorFolder = "Zelmar (JSC)";
constexpr const char* kProductFolder = "KV5Manager";

struct ProgId {
    const char* name;
    const char* description;
    const char* classId;
    const char* currentVersion;  // for a version-independent id; nullptr otherwise
};

constexpr ProgId kProgIds[] = {
    {"KV5Manager.Korvel5.1", "Korvel5 Class", ClassRegistration::kKorvel5ClassId, nullptr},
    {"KV5Manager.Korvel5", "Korvel5 Class", ClassRegistration::kKorvel5ClassId,
     "KV5Manager.Korvel5.1"},
    {"KV5Manager.Application", "KV5Manager Application", ClassRegistration::kApplicationClassId,
     nullptr},
};

// The XDG rules accept only absolute paths, so a relative value counts as unset. With
// XDG_DATA_HOME unset and HOME=/home/till the data folder is /home/till/.local/share. An empty
// path means that neither variable helped, and callers must test for it.
fs::path XdgFolder(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return fs::path(home) / underHome;
    }
    return {};
}

// systemd and desktop files both take a double-quoted word with backslash escapes.
std::string Quoted(const std::string& text) {
    // For example, a"b becomes "a\"b"; spaces need no escape inside the quotes.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Writes a temporary file beside the target and renames it over, so a reader finds the old text or
// the new one, never half of it. The same folder keeps the rename within one file system, and the
// process id keeps two managers from sharing a temporary file. A folder that could not be created
// shows up as a failed write.
bool WriteWhole(const fs::path& path, const std::string& text, std::string& failure) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path temp = path.string() + ".new." + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushed before the test, since an error such as a full disk may appear only when the
        // buffer is written. The enclosing block then closes the file before the rename.
        out.flush();
        if (!out) {
            failure = "cannot write " + temp.string();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        failure = "cannot replace " + path.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

bool RemoveFile(const fs::path& path, std::vector<std::string>& failures) {
    std::error_code ec;
    // A file that is not there sets no error, so removing twice succeeds.
    fs::remove(path, ec);
    if (ec) {
        failures.push_back("cannot remove " + path.string() + ": " + ec.message());
        return false;
    }
    return true;
}

// Our own folders go when they are empty; fs::remove refuses a folder that is not.
void RemoveIfEmpty(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec)) {
        fs::remove(folder, ec);
    }
}

}  // namespace

// Paths stay empty when their base folder is unknown; Write reports those as failures, Remove
// passes over them.
ClassRegistration::Places ClassRegistration::Places::FromEnvironment() {
    const fs::path data = XdgFolder("XDG_DATA_HOME", ".local/share");
    const fs::path config = XdgFolder("XDG_CONFIG_HOME", ".config");
    Places places;
    if (!data.empty()) {
        places.classes = data / kVendorFolder / kProductFolder / "classes.ini";
        places.desktopEntry = data / "applications" / "kv5managerplus.desktop";
    }
    if (!config.empty()) {
        places.socketUnit = config / "systemd" / "user" / "kv5manager.socket";
        places.serviceUnit = config / "systemd" / "user" / "kv5manager.service";
    }
    return places;
}

std::string ClassRegistration::ClassesText(const Server& server) {
    std::string text =
        "; Written by KV5ManagerPlus -Regserver and at every start by hand; removed by\n"
        "; -Unregserver. Clients start Server with -Embedding to create these objects.\n"
        "[KV5Manager]\nTypeLib=";
    text += std::string(kTypeLibraryId) + "\nAppID=" + kAppId + "\n";
    // Each section repeats the server's path, so a client can start it from the one section it
    // looks up. The endpoint line is left out when there is none.
    for (const ProgId& id : kProgIds) {
        text += std::string("\n[") + id.name + "]\nDescription=" + id.description +
                "\nCLSID=" + id.classId + "\n";
        if (id.currentVersion != nullptr) {
            text += std::string("CurVer=") + id.currentVersion + "\n";
        }
        text += "Server=" + server.path + "\n";
        if (!server.endpoint.empty()) {
            text += "Endpoint=" + server.endpoint + "\n";
        }
    }
    return text;
}

std::string ClassRegistration::SocketUnitText(const Server& server) {
    return "[Unit]\n"
           "Description=KV5Manager automation socket (Korvel fiscal register manager)\n"
           "\n"
           "[Socket]\n"
           "ListenStream=" +
           server.listenStream +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=sockets.target\n";
}

// Requires and After bring the socket up first even when the service is started directly.
std::string ClassRegistration::ServiceUnitText(const Server& server) {
    return "[Unit]\n"
           "Description=KV5Manager, the Korvel fiscal register manager\n"
           "Requires=kv5manager.socket\n"
           "After=kv5manager.socket\n"
           "\n"
           "[Service]\n"
           "ExecStart=" +
           Quoted(server.path) + " -Automation\n";
}

std::string ClassRegistration::DesktopEntryText(const Server& server) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=KV5Manager\n"
           "GenericName=Fiscal register manager\n"
           "Comment=Lets cash-register programs drive Korvel fiscal registers\n"
           "Exec=" +
           Quoted(server.path) +
           "\n"
           "Terminal=false\n"
           "Categories=Office;Finance;\n";
}

bool ClassRegistration::Write(const Server& server, std::vector<std::string>& failures) const {
    struct File {
        const fs::path& path;
        std::string text;
    };
    // Without a listen stream both unit texts are empty, which the loop below takes as an order to
    // delete those files.
    const bool socket = !server.listenStream.empty();
    const File files[] = {
        {places_.classes, ClassesText(server)},
        {places_.desktopEntry, DesktopEntryText(server)},
        {places_.socketUnit, socket ? SocketUnitText(server) : std::string()},
        {places_.serviceUnit, socket ? ServiceUnitText(server) : std::string()},
    };
    bool ok = true;
    for (const File& file : files) {
        std::string failure;
        if (file.path.empty()) {
            failures.push_back("no XDG data or configuration folder for the registration");
            ok = false;
        } else if (file.text.empty()) {
            // A port chosen at each start cannot be listened on in advance: no socket unit,
            // and none left from an earlier registration pointing elsewhere.
            ok = RemoveFile(file.path, failures) && ok;
        } else if (!WriteWhole(file.path, file.text, failure)) {
            failures.push_back(failure);
            ok = false;
        }
    }
    return ok;
}

bool ClassRegistration::Remove(std::vector<std::string>& failures) const {
    bool ok = true;
    for (const fs::path* path :
         {&places_.classes, &places_.desktopEntry, &places_.socketUnit, &places_.serviceUnit}) {
        if (!path->empty()) {
            // The removal stands before && ok, so an earlier failure does not short-circuit it and
            // leave the remaining files behind.
            ok = RemoveFile(*path, failures) && ok;
        }
    }
    if (!places_.classes.empty()) {
        // The product folder goes first, since the vendor folder can be empty only after that.
        // Either one stays if it holds anything else.
        RemoveIfEmpty(places_.classes.parent_path());
        RemoveIfEmpty(places_.classes.parent_path().parent_path());
    }
    return ok;
}

}  // namespace kv5
