/*
 * Holds one till's connection and device object and passes the outcome of calls to the call log.
 * Open makes the connection, then the object on it, then logs in; Reattach repeats the last two
 * steps, so it needs the connection Open made. A refusal arrives as a status and goes through
 * Record, while an exception from the client library goes through Lost.
 */
#include "till_session.h"

#include "kv5/client/error.h"

namespace kv5::bench {

TillSession::TillSession(std::string name, int port, CallLog& log,
                         std::chrono::milliseconds callBound)
    : name_(std::move(name)), port_(port), log_(log), callBound_(callBound) {}

bool TillSession::Open() {
    try {
        client::ConnectOptions options;
        options.callTimeout = callBound_;
        connection_ = std::make_unique<client::Connection>("", options);
        till_ = std::make_unique<client::Korvel5>(*connection_);
        return Login();
    } catch (const client::Error& e) {
        Lost("connect", e);
        return false;
    }
}

bool TillSession::Reattach() {
    try {
        till_ = std::make_unique<client::Korvel5>(*connection_);
        return Login();
    } catch (const client::Error& e) {
        Lost("create", e);
        return false;
    }
}

bool TillSession::Login() {
    return Record("Init", till_->Init(port_, kCashier, kPassword, 0, "kv5_soak " + name_));
}

void TillSession::Close() {
    // The object is missing when connecting failed or it was released, and then there is no Done
    // to send.
    if (till_ != nullptr) {
        try {
            Record("Done", till_->Done());
        } catch (const client::Error& e) {
            Lost("Done", e);
        }
    }
    // The object was built on the connection, so it goes first. Both go even when Done failed.
    till_.reset();
    connection_.reset();
}

bool TillSession::Record(const char* member, bool ok, const std::string& detail) {
    std::string text;
    if (!ok) {
        text = name_ + ": " + member + (detail.empty() ? "" : ": " + detail);
    }
    log_.Call(ok, text);
    return ok;
}

bool TillSession::Record(const char* member, const client::Status& status) {
    if (status.Ok()) {
        return Record(member, true);
    }
    std::string detail(status.Name());
    // Asked for before any other call, so that the message belongs to this failure. If it can't be
    // had, the status name stands alone.
    const client::Result<std::string> message = till_->GetLastErrorMessage();
    if (message.Ok() && message.value && !message.value->empty()) {
        detail += " (" + *message.value + ")";
    }
    return Record(member, false, detail);
}

void TillSession::Lost(const char* member, const client::Error& e) {
    const std::string text = name_ + ": " + member + ": " + e.what();
    // Time-outs are reported apart from calls that failed with an error.
    if (e.GetKind() == client::Error::Kind::Timeout) {
        log_.TimedOut(text);
    } else {
        log_.Call(false, text);
    }
}

void TillSession::FindNothingLeft() {
    const client::Result<std::int32_t> sum = till_->GetCheckSum();
    // A missing sum reads as -1, so it can't pass for the expected 0.
    Record("GetCheckSum", sum.Ok() && sum.value.value_or(-1) == 0,
           "the check of a holder that went shows a sum of " +
               std::to_string(sum.value.value_or(-1)) + " (" + std::string(sum.Name()) + ")");
}

std::string TillSession::LastErrorCode() {
    const client::Result<std::string> code = till_->GetLastErrorCode();
    return code.value.value_or("");
}

}  // namespace kv5::bench
