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
//
// Beside these, for the reader of a generated help: the interface's "note"; per member
// "statuses", and where it is documented "doc", "resultDoc", "statusNote", "needs" and
// "example" (a call as Name(args)); and "paramDocs", one a parameter in the order of
// "params": {"name", "unit", "range", "values": [{"value": 0, "meaning": ...}], "note"},
// the texts empty where nothing is written down.
//    "hresults": {"S_OK": 0, "E_FAIL": 2147500037, ...}}
//
// type: "long", "double" (an automation date) or "text"; result: "flag", "flag32",
// "amount", "total", "text", "anyText", "field", "none" or "special"; hresults: every
// status code an answer's "hrName" may name, unsigned.
class InterfaceDescription {
public:
    static QJsonObject ToJson(const InterfaceInfo& itf);

private:
    static QJsonObject MemberJson(const InterfaceInfo& itf, const MemberInfo& member);
};

}  // namespace kv5
