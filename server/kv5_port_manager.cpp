/*
 * Gives all clients of a port number one shared engine: the first AttachClient builds the
 * descriptor, later ones join it, and the DetachClient that brings the count to 0 retires it. A
 * retired descriptor moves from table_ to retired_ until its strand has ended, while releasing_
 * keeps its release signal for the next engine on that port. These three containers are touched
 * only under guard_. Long waits run on vectors swapped out of retired_, and attaching, detaching
 * and retiring report the change after the guard is dropped.
 */
#include "kv5_port_manager.h"

#include <algorithm>
#include <utility>

#include "string_table.h"

namespace kv5 {

namespace {

constexpr unsigned kUnknown = 107;  // "НЕВІДОМИЙ"

const std::string& OrUnknown(const std::string& text) {
    return text.empty() ? StringTable::Text(kUnknown) : text;
}

}  // namespace

CKV5PortManager::CKV5PortManager(EngineFactory factory) : factory_(std::move(factory)) {}

CKV5PortManager::EngineFactory CKV5PortManager::FactoryOf(std::function<EngineSettings()> settings,
                                                          EngineUi* ui) {
    return [settings = std::move(settings), ui](int portNumber) {
        // Settings are read anew for each engine, so a change reaches the next engine built and
        // not those already running. Every engine from this factory shares the one ui pointer and
        // does not own it.
        return std::make_unique<CKV5Core>(settings ? settings() : EngineSettings{}, portNumber, ui);
    };
}

CKV5PortManager::EngineFactory CKV5PortManager::FactoryOf(std::function<EngineSettings()> settings,
                                                          UiFactory ui) {
    return [settings = std::move(settings), ui = std::move(ui)](int portNumber) {
        EngineSettings engineSettings = settings ? settings() : EngineSettings{};
        std::unique_ptr<EngineUi> own = ui ? ui(portNumber, engineSettings) : nullptr;
        // Here each engine owns its UI. The settings are moved away only now, after the UI maker
        // has seen them.
        return std::make_unique<CKV5Core>(std::move(engineSettings), portNumber, std::move(own));
    };
}

CKV5PortManager::~CKV5PortManager() {
    RetireAll();
    // Destroying the retired descriptors joins their strands, however long their devices
    // take; the engines end side by side, each on its own strand. Outside the guard, in case
    // a last job still reaches for the table.
    std::vector<std::unique_ptr<CKV5PortDescriptor>> ending;
    {
        std::lock_guard lock(guard_);
        ending.swap(retired_);
    }
    ending.clear();
}

CKV5PortManager::Attachment CKV5PortManager::AttachClient(int portNumber,
                                                          const std::string& clientName) {
    Attachment attachment{};
    {
        std::lock_guard lock(guard_);
        // Sweeping first drops signals that are already set, so a new engine is not handed a
        // predecessor that has finished.
        SweepLocked();
        bool created = false;
        auto entry = table_.find(portNumber);
        if (entry == table_.end()) {
            const auto releasing = releasing_.find(portNumber);
            auto predecessor = releasing != releasing_.end() ? releasing->second : nullptr;
            auto descriptor = std::make_unique<CKV5PortDescriptor>(portNumber, factory_(portNumber),
                                                                   std::move(predecessor));
            // Set before the descriptor enters the table, since other threads can find it there as
            // soon as the guard is dropped.
            descriptor->SetChangeListener([this] { NotifyChanged(); });
            entry = table_.emplace(portNumber, std::move(descriptor)).first;
            created = true;
        }
        // Counted under the same guard as the lookup, so a DetachClient on another thread cannot
        // retire the port in between. The table keeps ownership; the attachment carries a plain
        // pointer.
        entry->second->AddClient(clientName);
        attachment = {entry->second.get(), created};
    }
    NotifyChanged();
    return attachment;
}

bool CKV5PortManager::DetachClient(int portNumber, const std::string& clientName) {
    bool ended = false;
    {
        std::lock_guard lock(guard_);
        const auto entry = table_.find(portNumber);
        if (entry == table_.end()) {
            return false;
        }
        // With two clients, the first detach leaves 1 and the port stays; the second leaves 0 and
        // retires it. RetireLocked erases the entry, so the iterator must not be used afterwards.
        if (entry->second->RemoveClient(clientName) == 0) {
            RetireLocked(entry);
            SweepLocked();
            ended = true;
        }
    }
    NotifyChanged();
    return ended;
}

void CKV5PortManager::FillConnectionList(std::vector<ConnectionRow>& rows) const {
    std::lock_guard lock(guard_);
    for (const auto& [portNumber, descriptor] : table_) {
        AppendRows(*descriptor, rows);
    }
}

std::vector<PortUse> CKV5PortManager::PortsInUse() const {
    std::lock_guard lock(guard_);
    std::vector<PortUse> ports;
    ports.reserve(table_.size());
    for (const auto& [portNumber, descriptor] : table_) {
        ports.push_back({portNumber, descriptor->ClientCount(), descriptor->CheckOpen()});
    }
    return ports;
}

void CKV5PortManager::AppendRows(const CKV5PortDescriptor& port,
                                 std::vector<ConnectionRow>& rows) const {
    const int number = port.PortNumber();
    std::string name = "COM" + std::to_string(number);
    if (port.LockCount() > 0) {
        name += " LOCKED";
    }
    const std::vector<std::string> clients = port.ClientNames();
    const std::string first = clients.empty() ? std::string() : clients.front();
    // The first row carries the port, serial number and first client; the others only their
    // client. COM3, locked, with clients A and B gives "COM3 LOCKED", serial, A and then two empty
    // texts and B. A port with no names still gets one row.
    rows.push_back({number, std::move(name), OrUnknown(port.SerialNumber()), OrUnknown(first)});
    for (std::size_t i = 1; i < clients.size(); ++i) {
        rows.push_back({number, {}, {}, OrUnknown(clients[i])});
    }
}

void CKV5PortManager::RetireAll() {
    bool retired = false;
    {
        std::lock_guard lock(guard_);
        retired = !table_.empty();
        while (!table_.empty()) {
            RetireLocked(table_.begin());
        }
    }
    if (retired) {
        NotifyChanged();
    }
}

bool CKV5PortManager::WaitRetired(std::chrono::milliseconds bound) {
    // Waited for outside the guard, so that other ports are served meanwhile.
    std::vector<std::unique_ptr<CKV5PortDescriptor>> waiting;
    {
        std::lock_guard lock(guard_);
        waiting.swap(retired_);
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::vector<std::unique_ptr<CKV5PortDescriptor>> unfinished;
    for (auto& descriptor : waiting) {
        // One deadline serves all descriptors: with a bound of 5000 ms, if the first takes 3000
        // the second has 2000 left. Once time is up, the rest are still polled with 0.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!descriptor->WaitRetired(std::max(left, std::chrono::milliseconds(0)))) {
            unfinished.push_back(std::move(descriptor));
        }
    }
    waiting.clear();
    std::lock_guard lock(guard_);
    for (auto& descriptor : unfinished) {
        // Appended rather than swapped back, because other ports may have been retired during the
        // wait; the result counts those too.
        retired_.push_back(std::move(descriptor));
    }
    SweepLocked();
    return retired_.empty();
}

void CKV5PortManager::NotifyChanged() const {
    if (changed_) {
        changed_();
    }
}

void CKV5PortManager::RetireLocked(
    std::map<int, std::unique_ptr<CKV5PortDescriptor>>::iterator entry) {
    // Moved out before the erase, which would otherwise destroy the descriptor and join its strand
    // while guard_ is held.
    std::unique_ptr<CKV5PortDescriptor> descriptor = std::move(entry->second);
    table_.erase(entry);
    descriptor->Retire();
    // May replace an older signal for the same port. That is enough, because this descriptor's
    // strand began by waiting for the older one, up to kPredecessorWait.
    releasing_[descriptor->PortNumber()] = descriptor->Released();
    retired_.push_back(std::move(descriptor));
}

void CKV5PortManager::SweepLocked() {
    std::erase_if(retired_, [](const auto& descriptor) {
        // A bound of 0 makes this a poll, so a descriptor is destroyed here only when its strand
        // has ended and the guard is not held for a device.
        return descriptor->WaitRetired(std::chrono::milliseconds(0));
    });
    std::erase_if(releasing_, [](const auto& entry) { return entry.second->IsSet(); });
}

}  // namespace kv5
