#pragma once

#include <QJsonObject>

#include "member_table.h"

namespace kv5 {

// The member table as the transport's "describe" returns it, so that clients in other
// languages (a web page, a script) can build their calls from the manager itself:
//
//   {"interface": "IKorvel5", "help": ..., "progids": [...],
//    "members": [{"dispid": 17, "name": "FiscalLine", "kind": "method",
//                 "params": [{"name": "Qty", "type": "long", "direction": "in",
//                             "truncate16": false}, ...],
//                 "result": "amount", "help": ...}, ...],
//    "hresults": {"S_OK": 0, "E_FAIL": 2147500037, ...}}
//
// type: "long", "double" (an automation date) or "text"; result: "flag", "flag32",
// "amount", "total", "text", "anyText", "field", "none" or "special"; hresults: every
// status code an answer's "hrName" may name, unsigned.
class InterfaceDescription {
public:
    static QJsonObject ToJson(const InterfaceInfo& itf);

private:
    static QJsonObject MemberJson(const MemberInfo& member);
};

}  // namespace kv5
