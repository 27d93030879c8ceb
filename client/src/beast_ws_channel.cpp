/*
 * Opens a channel to an endpoint, over plain TCP or TLS as where.tls says. Connect runs before the
 * channel is returned, so a caller gets either an open channel or an exception.
 */
#include "beast_ws_channel_impl.h"

namespace kv5::client {

// The TLS channel is instantiated in beast_ws_channel_tls.cpp.
template class BeastWsChannel<beast::tcp_stream>;

std::unique_ptr<WsChannel> WsChannel::Open(const Endpoint& where, const std::string& token,
                                           const ConnectOptions& options, bool ownListener) {
    if (!where.tls) {
        auto channel = std::make_unique<PlainWsChannel>(nullptr);
        channel->Connect(where, token, options.connectTimeout, ownListener);
        return channel;
    }
    auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
    context->set_default_verify_paths();
    if (!options.caFile.empty()) {
        boost::system::error_code ec;
        // The file's certificates add to the system's default ones, they don't replace them. The
        // error_code overload lets a failure name the file.
        context->load_verify_file(options.caFile, ec);
        if (ec) {
            throw Error(Error::Kind::Usage,
                        "cannot read the certificates in " + options.caFile + ": " + ec.message());
        }
    }
    auto channel = std::make_unique<TlsWsChannel>(std::move(context));
    channel->Connect(where, token, options.connectTimeout, ownListener);
    return channel;
}

}  // namespace kv5::client
