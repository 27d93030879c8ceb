/*
 * Collects the bytes of an HTTP upgrade request until the blank line that ends its head, checks
 * the head and builds the answer. Append gathers and bounds the bytes, then hands the head once to
 * Parse, which either stores the request, origin and key and gives Ready, or goes through Refuse
 * to Bad with an HTTP answer stored. Both outcomes are final. Accepted has meaning only after
 * Ready, since it needs the key that Parse kept.
 */
#include "ws_handshake.h"

#include <QCryptographicHash>
#include <QList>
#include <QUrl>

namespace kv5 {

namespace {

constexpr char kEndOfHead[] = "\r\n\r\n";
constexpr qsizetype kEndOfHeadSize = 4;
constexpr char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr qsizetype kKeyBytes = 16;

struct StatusRow {
    int status;
    const char* text;
};
constexpr StatusRow kStatuses[] = {
    {400, "Bad Request"},
    {403, "Forbidden"},
    {405, "Method Not Allowed"},
    {426, "Upgrade Required"},
    {431, "Request Header Fields Too Large"},
};

const char* StatusText(int status) {
    for (const StatusRow& row : kStatuses) {
        if (row.status == status) {
            return row.text;
        }
    }
    return "Error";
}

// Content-Length counts the body with its added newline: "not an HTTP request" is 19 characters,
// so the header says 20. extraHeader comes without a line end.
QByteArray Response(int status, const char* reason, const char* extraHeader) {
    QByteArray body = QByteArray(reason) + "\n";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + StatusText(status) +
                     "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
    if (extraHeader != nullptr) {
        out += QByteArray(extraHeader) + "\r\n";
    }
    return out + "\r\n" + body;
}

// Whether a comma-separated header value lists the token, in any case.
bool Lists(const QByteArray& value, const QByteArray& token) {
    for (const QByteArray& item : value.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

WsHandshake::State WsHandshake::Append(const QByteArray& bytes) {
    if (state_ != State::Incomplete) {
        return state_;
    }
    // The end mark may be split between two reads, so the search steps back over the last three
    // old bytes. With 10 bytes held, ending in CR LF CR, and one LF arriving, it starts at 7 and
    // finds the mark there.
    const qsizetype searchFrom = std::max<qsizetype>(0, head_.size() - (kEndOfHeadSize - 1));
    head_.append(bytes);
    const qsizetype end = head_.indexOf(kEndOfHead, searchFrom);
    if (end < 0) {
        if (static_cast<std::size_t>(head_.size()) > kMaxHeadBytes) {
            return Refuse(431, "the request's head is too long");
        }
        return state_;
    }
    // Only the head is measured, so frames sent right behind it do not push a short request over
    // the limit.
    if (static_cast<std::size_t>(end) > kMaxHeadBytes) {
        return Refuse(431, "the request's head is too long");
    }
    // Set before Parse, because a refusal there clears it again.
    rest_ = head_.mid(end + kEndOfHeadSize);
    head_.truncate(end);
    state_ = Parse(head_);
    head_.clear();
    return state_;
}

// When Parse calls this, its head argument is head_ itself, which is emptied here, so nothing may
// read that argument afterwards.
WsHandshake::State WsHandshake::Refuse(int status, const char* reason, const char* extraHeader) {
    refusal_ = Response(status, reason, extraHeader);
    head_.clear();
    rest_.clear();
    state_ = State::Bad;
    return state_;
}

WsHandshake::State WsHandshake::Parse(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> start = lines.front().trimmed().split(' ');
    if (start.size() != 3 || !start[2].startsWith("HTTP/")) {
        return Refuse(400, "not an HTTP request");
    }
    if (start[0] != "GET") {
        return Refuse(405, "only GET opens a WebSocket", "Allow: GET");
    }
    if (start[2] != "HTTP/1.1" || !start[1].startsWith('/')) {
        return Refuse(400, "a WebSocket is opened with GET /path HTTP/1.1");
    }
    // The host is a placeholder: it makes a whole URL out of the path and query, so that QUrl can
    // check them.
    QNetworkRequest request(QUrl::fromEncoded("ws://localhost" + start[1], QUrl::StrictMode));
    if (!request.url().isValid()) {
        return Refuse(400, "the request's path is not a URL path");
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // Covers a missing colon (-1), an empty name (0) and continuation lines that begin with a
        // blank. An empty line has no colon, so front() is not reached on it.
        if (colon <= 0 || line.front() == ' ' || line.front() == '\t') {
            return Refuse(400, "a header line is not NAME: VALUE");
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        const QByteArray before = request.rawHeader(name);
        // Repeated headers are one list; a repeated Authorization then matches no token.
        request.setRawHeader(name, before.isEmpty() ? value : before + ", " + value);
    }
    if (!Lists(request.rawHeader("Upgrade"), "websocket") ||
        !Lists(request.rawHeader("Connection"), "upgrade")) {
        return Refuse(426, "only WebSocket connections are served here", "Upgrade: websocket");
    }
    if (request.rawHeader("Sec-WebSocket-Version") != "13") {
        return Refuse(426, "WebSocket version 13 is spoken here", "Sec-WebSocket-Version: 13");
    }
    // A key sent twice has become "a, b" by now, and the strict decoding fails on the comma.
    key_ = request.rawHeader("Sec-WebSocket-Key");
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(key_, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeyBytes) {
        return Refuse(400, "Sec-WebSocket-Key is not 16 bytes in base64");
    }
    origin_ = QString::fromUtf8(request.rawHeader("Origin"));
    request_ = request;
    return State::Ready;
}

QByteArray WsHandshake::Accepted() const {
    // The key is hashed as the text the client sent, not as its 16 decoded bytes; the client
    // computes the same value and compares.
    const QByteArray accept =
        QCryptographicHash::hash(key_ + kGuid, QCryptographicHash::Sha1).toBase64();
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           accept + "\r\n\r\n";
}

QByteArray WsHandshake::Forbidden() {
    return Response(403, "this page's origin may not open a connection", nullptr);
}

}  // namespace kv5
