/*
 * Returns KV5CLIENT_VERSION, fixed when the library is built.
 */
#include "kv5/client/version.h"

namespace kv5::client {

std::string_view Version() {
    return KV5CLIENT_VERSION;
}

}  // namespace kv5::client
