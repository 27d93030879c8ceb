#include "remote_activation.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>
#include <string_view>

#include "ascii_case.h"
#include "code_page.h"
#include "config_store.h"
#include "engine_ui.h"
#include "kv5/client/connection.h"
#include "kv5/client/endpoint.h"
#include "kv5/client/error.h"
#include "member_table.h"

namespace kv5 {

namespace {

using client::Error;

// What each way of failing to reach the other manager reads as, in the codes the boxes have
// always shown for a creation that failed.
struct KindStatus {
    Error::Kind kind;
    std::uint32_t status;
};

constexpr KindStatus kKindStatus[] = {
    {Error::Kind::Usage, hresult::kInvalidArg},
    {Error::Kind::NoToken, RemoteActivation::kAccessDenied},
    {Error::Kind::Connect, RemoteActivation::kServerUnavailable},
    {Error::Kind::NotAuthorised, RemoteActivation::kAccessDenied},
    {Error::Kind::Untrusted, RemoteActivation::kAccessDenied},
    {Error::Kind::Timeout, RemoteActivation::kTimeout},
    {Error::Kind::Disconnected, RemoteActivation::kCallFailed},
    {Error::Kind::Protocol, RemoteActivation::kCallFailed},
    {Error::Kind::Rpc, RemoteActivation::kClassNotRegistered},
    // The other manager's -32602 to a create: it knows no such program id.
    {Error::Kind::ArgumentRejected, RemoteActivation::kClassNotRegistered},
};

std::uint32_t StatusOf(const Error& e) {
    for (const KindStatus& row : kKindStatus) {
        if (row.kind == e.GetKind()) {
            return row.status;
        }
    }
    return hresult::kFail;
}

std::string Hex(const char* format, std::uint32_t status) {
    char text[96];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(status));
    return text;
}

// A manager of another version is told by its member table: every member this one forwards
// must be there under the same dispid, with the same parameters. One that has more at the
// end is newer and still serves.
bool SameInterface(const nlohmann::json& described) {
    const auto members = described.find("members");
    if (described.value("interface", std::string()) != "IKorvel5" || members == described.end() ||
        !members->is_array()) {
        return false;
    }
    for (const MemberInfo& ours : MemberTable::Korvel5().members) {
        const auto theirs =
            std::find_if(members->begin(), members->end(), [&](const nlohmann::json& m) {
                return m.is_object() && m.value("dispid", -1) == ours.dispid;
            });
        if (theirs == members->end() || theirs->value("name", std::string()) != ours.name ||
            !theirs->contains("params") || !(*theirs)["params"].is_array() ||
            (*theirs)["params"].size() != ours.params.size()) {
            return false;
        }
    }
    return true;
}

}  // namespace

RemoteLink::RemoteLink() = default;
RemoteLink::~RemoteLink() = default;

std::string RemoteActivation::TokenFor(const std::string& configFile, const std::string& host) {
    if (configFile.empty()) {
        return {};
    }
    std::string keys[2];
    try {
        const client::Endpoint where = client::Endpoint::Parse(host);
        keys[0] = where.HostPort();
        keys[1] = where.host;
    } catch (const Error&) {
        return {};
    }
    const QMap<QString, QString> entries =
        ConfigStore(QString::fromStdString(configFile))
            .ReadConfigSection(QString::fromLatin1(ConfigStore::kRemoteHostsSection));
    for (const std::string& key : keys) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (EqualsIgnoringAsciiCase(it.key().toStdString(), key) && !it.value().isEmpty()) {
                return it.value().toStdString();
            }
        }
    }
    return {};
}

void RemoteActivation::Box(EngineUi* ui, bool show, const std::string& text) {
    if (show && ui != nullptr) {
        ui->MessageBox(CodePage::Utf8ToWin1251(text), UiIcon::Stop, UiButtons::Ok, true);
    }
}

// 0 when the object is made; else the status the creation failed with.
std::uint32_t RemoteActivation::Connect(const Request& request, RemoteLink& link) {
    client::ConnectOptions options;
    options.token = TokenFor(request.configFile, request.host);
    options.configFile = request.configFile;
    options.connectTimeout = kConnectTimeout;
    options.callTimeout = kCallTimeout;
    // Another machine's manager is never started from here.
    options.startManager = false;
    try {
        link.connection = std::make_unique<client::Connection>(request.host, options);
        if (!SameInterface(link.connection->Describe("KV5Manager.Korvel5"))) {
            return kNoInterface;
        }
        link.object = link.connection->Create("KV5Manager.Korvel5");
        return hresult::kOk;
    } catch (const Error& e) {
        return StatusOf(e);
    }
}

std::shared_ptr<RemoteLink> RemoteActivation::Activate(const Request& request, EngineUi* ui) {
    const bool show = request.showBoxes;
    auto link = std::make_shared<RemoteLink>();
    try {
        const std::uint32_t status = Connect(request, *link);
        if (status != hresult::kOk) {
            // The request as a whole failed, and with it the one interface it asked for; both
            // boxes name the request's status.
            Box(ui, show, Hex("CoCreateInstanceEx failed: %x\n", status));
            Box(ui, show, Hex("Error connecting to KV5Manager server: %x\n", status));
            return nullptr;
        }
        std::vector<client::Value> init(request.init.begin(), request.init.end());
        if (!link->connection->Invoke(link->object, "Init", init).Ok()) {
            Box(ui, show, "m_iKorvel5->Init failed");
            return nullptr;
        }
        return link;
    } catch (const Error& e) {
        Box(ui, show,
            std::string("[ERROR] COM error while accessing the KV5Manager server: ") + e.what() +
                "\n");
    } catch (const std::bad_alloc&) {
        Box(ui, show, "[ERROR] Out of memory.");
    }
    return nullptr;
}

}  // namespace kv5
