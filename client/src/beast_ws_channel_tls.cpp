/*
 * Instantiates the channel's members for WebSocket over TLS on TCP.
 */
#include "beast_ws_channel_impl.h"

namespace kv5::client {

template class BeastWsChannel<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace kv5::client
