#pragma once

#include <QByteArray>

#include "ws_protocol.h"

namespace kv5 {

// The frames this server sends: whole, and never masked, as a server's frames must be.
class WsFrameWriter {
public:
    static QByteArray Frame(ws::Opcode opcode, const QByteArray& payload);
    // A close frame: the code, then the reason cut to what a control frame holds, at a
    // character's boundary.
    static QByteArray Close(ws::CloseCode code, const QString& reason);
};

}  // namespace kv5
