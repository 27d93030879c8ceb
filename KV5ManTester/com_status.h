#pragma once

#include <kv5/client/error.h>

#include <cstdint>
#include <string>

namespace kv5::tester {

// Status codes the tester names, as the automation layer of the desktop knows them.
namespace hr {
inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kFail = 0x80004005;
inline constexpr std::uint32_t kUnexpected = 0x8000FFFF;
inline constexpr std::uint32_t kAccessDenied = 0x80070005;
inline constexpr std::uint32_t kOutOfMemory = 0x8007000E;
inline constexpr std::uint32_t kInvalidArg = 0x80070057;
inline constexpr std::uint32_t kServerUnavailable = 0x800706BA;
inline constexpr std::uint32_t kDisconnected = 0x80010108;
inline constexpr std::uint32_t kTimeout = 0x8001011F;
inline constexpr std::uint32_t kMemberNotFound = 0x80020003;
inline constexpr std::uint32_t kBadParamCount = 0x8002000E;
inline constexpr std::uint32_t kClassNotRegistered = 0x80040154;
}  // namespace hr

// The description of a status code for the error boxes. A code without a description of
// its own is shown by its name and number, so that a box is never left out.
std::string DescribeStatus(std::uint32_t status);
// "S_OK", "E_FAIL", ... or the number in hexadecimal.
std::string StatusName(std::uint32_t status);
// The status a failure of the client library stands for.
std::uint32_t StatusOf(const client::Error& error);

}  // namespace kv5::tester
