/*
 * Translates between client library errors, status codes and the words shown for them. StatusOf
 * picks a code for an error by its kind, and the two text functions look a code up in one table,
 * falling back to its number when it has no row. Nothing here keeps state.
 */
#include "com_status.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace kv5::tester {

namespace {

struct StatusText {
    std::uint32_t status;
    std::string_view name;
    std::string_view description;
};

// Each code StatusOf can return has a row here; a code added there without one would be shown as a
// bare number. The array size has to grow with the rows.
constexpr std::array<StatusText, 12> kStatuses{{
    {hr::kOk, "S_OK", "The operation completed successfully."},
    {hr::kFail, "E_FAIL", "Unspecified error"},
    {hr::kUnexpected, "E_UNEXPECTED", "Catastrophic failure"},
    {hr::kAccessDenied, "E_ACCESSDENIED", "Access is denied."},
    {hr::kOutOfMemory, "E_OUTOFMEMORY", "Not enough memory resources are available."},
    {hr::kInvalidArg, "E_INVALIDARG", "The parameter is incorrect."},
    {hr::kServerUnavailable, "RPC_S_SERVER_UNAVAILABLE", "The RPC server is unavailable."},
    {hr::kDisconnected, "RPC_E_DISCONNECTED",
     "The object invoked has disconnected from its clients."},
    {hr::kTimeout, "RPC_E_TIMEOUT", "This operation returned because the timeout period expired."},
    {hr::kMemberNotFound, "DISP_E_MEMBERNOTFOUND", "Member not found."},
    {hr::kBadParamCount, "DISP_E_BADPARAMCOUNT", "Invalid number of parameters."},
    {hr::kClassNotRegistered, "REGDB_E_CLASSNOTREG", "Class not registered"},
}};

// Null for an unknown status; otherwise the row lives as long as the program.
const StatusText* Find(std::uint32_t status) {
    for (const StatusText& row : kStatuses) {
        if (row.status == status) {
            return &row;
        }
    }
    return nullptr;
}

std::string Hex(std::uint32_t status) {
    // "0x", eight digits and the ending zero take 11 bytes, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

}  // namespace

std::string StatusName(std::uint32_t status) {
    const StatusText* row = Find(status);
    return row != nullptr ? std::string(row->name) : Hex(status);
}

std::string DescribeStatus(std::uint32_t status) {
    const StatusText* row = Find(status);
    if (row != nullptr) {
        return std::string(row->description);
    }
    // There is no row here, so StatusName gives the hexadecimal form: 0x80004001 becomes
    // "0x80004001 (2147500033)".
    return StatusName(status) + " (" + std::to_string(status) + ")";
}

std::uint32_t StatusOf(const client::Error& error) {
    using Kind = client::Error::Kind;
    // There is no default label, so a compiler that warns of unhandled enumerators can point out a
    // new Kind; until it has a case, it ends in the last return as kUnexpected.
    switch (error.GetKind()) {
        case Kind::Usage:
            return hr::kInvalidArg;
        case Kind::NoToken:
        case Kind::NotAuthorised:
        case Kind::Untrusted:  // what listens locally is another account's
            return hr::kAccessDenied;
        case Kind::Connect:
            return hr::kServerUnavailable;
        case Kind::Timeout:
            return hr::kTimeout;
        case Kind::Disconnected:
            return hr::kDisconnected;
        case Kind::Rpc:
            // Only code -32601 tells that the member is unknown; any other refusal of the request
            // is kUnexpected.
            return error.Code() == -32601 ? hr::kMemberNotFound : hr::kUnexpected;
        case Kind::ArgumentRejected:
            // The manager's -32602; 0 when the library refused the argument before sending.
            return error.Code() == -32602 ? hr::kBadParamCount : hr::kInvalidArg;
        case Kind::Protocol:
            return hr::kUnexpected;
    }
    return hr::kUnexpected;
}

}  // namespace kv5::tester
