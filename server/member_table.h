#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kv5 {

// The automation members the manager offers, as data: dispatch, the transport's "describe",
// the client library and kv5ctl all read this one table, so a member is written down once.
// Plain C++ so that client programs can link it without Qt.

// How an argument travels. Numbers are 32-bit on the transport; `truncate16` marks those
// of which the engine sees only the low 16 bits.
enum class ValueType {
    Long,    // 32-bit signed
    Double,  // an automation date: days since 30 December 1899, the fraction the time
    Text,    // UTF-8 on the transport, Windows-1251 inside the manager
};

struct ParamInfo {
    std::string_view name;
    ValueType type;
    bool out = false;
    bool truncate16 = false;
};

// How an engine result becomes the status code and the out value.
enum class ResultKind {
    Flag,     // non-zero: S_OK, zero: E_FAIL (16-bit result)
    Flag32,   // the same on a 32-bit result
    Amount,   // out value set; E_FAIL when negative
    Total,    // out value set; always S_OK
    Text,     // out value set; E_FAIL without it when empty
    AnyText,  // out value set, also when empty; S_OK
    Field,    // out value set; S_OK
    None,     // S_OK whatever the engine said
    Special,  // the member says itself (Init, LockPrinter, ...)
};

enum class MemberKind { Method, Property };

// What a member does to the port, which decides what it may do while another client holds
// the port's lock: a member that changes the device, or the state the port's clients share,
// is refused to everybody but the holder, so that it cannot cancel or mix into the holder's
// check; reads go on.
enum class DeviceAccess {
    Own,        // the object's own attachment and the lock itself
    Reads,      // changes nothing on the device or in what the port's clients share
    Changes,    // the device's state, a document, the port's shared settings or queue
    Forwarded,  // a legacy member: as the device object's member it forwards to
};

struct MemberInfo {
    std::int32_t dispid;
    std::string_view name;
    MemberKind kind;
    std::span<const ParamInfo> params;  // in order, the out parameter (if any) last
    ResultKind result;
    std::string_view help;
    DeviceAccess access = DeviceAccess::Forwarded;
};

struct InterfaceInfo {
    std::string_view name;  // "IKorvel5"
    std::string_view help;
    std::span<const std::string_view> progids;
    std::span<const MemberInfo> members;
};

class MemberTable {
public:
    // The device automation object's interface.
    static const InterfaceInfo& Korvel5();
    // The legacy application interface "KV5Manager.Application": plain numbers and texts
    // instead of status codes. A property has one parameter, its value, marked out: read with
    // no argument, written with one.
    static const InterfaceInfo& Application();
    // The interface behind a program id; nullptr for one the manager does not serve.
    static const InterfaceInfo* ForProgId(std::string_view progid);
    // By name (exact case) or by dispid; nullptr when there is none.
    static const MemberInfo* Find(const InterfaceInfo& itf, std::string_view name);
    static const MemberInfo* Find(const InterfaceInfo& itf, std::int32_t dispid);
    // The out parameter, if the member has one.
    static const ParamInfo* OutParam(const MemberInfo& member);
    // How many in-parameters a call passes.
    static std::size_t InCount(const MemberInfo& member);
};

// The fixed identifiers of the classes and the type library, chosen once: the class
// registration names them, and a client starts only a manager registered under them.
namespace classids {
inline constexpr const char* kKorvel5 = "{B4A9ADB2-ACC1-4477-BC4E-35854094EF99}";
inline constexpr const char* kApplication = "{BF60FC0A-3E6C-4D70-88F2-035AE9BC466B}";
inline constexpr const char* kTypeLibrary = "{27C540E7-96AD-47DB-A4E0-8038F3C4E012}";
inline constexpr const char* kAppId = "{986D3497-089E-4751-B6D4-19DECB373086}";
}  // namespace classids

// Status codes as clients see them: unsigned 32-bit numbers.
namespace hresult {
inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kFail = 0x80004005;
inline constexpr std::uint32_t kInvalidArg = 0x80070057;
inline constexpr std::uint32_t kOutOfMemory = 0x8007000E;
inline constexpr std::uint32_t kSynchTimeout = 0x8004E006;
// "S_OK", "E_FAIL", ...; the number in hexadecimal for one without a name.
std::string_view Name(std::uint32_t hr);

struct Named {
    std::uint32_t hr;
    std::string_view name;
};
// Every code the manager names, so that a client in another language can learn them from
// the manager itself instead of keeping its own copy.
std::span<const Named> All();
}  // namespace hresult

}  // namespace kv5
