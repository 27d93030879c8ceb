/*
 * Builds the JSON description of an interface from the member table and the documentation kept
 * beside it. ToJson adds the interface's own texts, program ids, status codes and version around
 * an array of members, and MemberJson makes each member from its table row, its parameters and its
 * documentation. Enum values are turned into their wire names through small constant tables.
 */
#include "interface_description.h"

#include <QJsonArray>
#include <QString>

#include <span>
#include <string_view>

#include "kv5_version.h"
#include "member_docs.h"

namespace kv5 {

namespace {

// One row of a wire-name table; being a template, it lets a single lookup, NameIn, serve every
// enum below.
template <class E>
struct Named {
    E value;
    const char* name;
};

// Clients see these strings, so changing one changes the interface. An enum value added without a
// row here would be described with an empty name.
constexpr Named<ValueType> kTypeNames[] = {
    {ValueType::Long, "long"},
    {ValueType::Double, "double"},
    {ValueType::Text, "text"},
};

constexpr Named<ResultKind> kResultNames[] = {
    {ResultKind::Flag, "flag"},   {ResultKind::Flag32, "flag32"}, {ResultKind::Amount, "amount"},
    {ResultKind::Total, "total"}, {ResultKind::Text, "text"},     {ResultKind::AnyText, "anyText"},
    {ResultKind::Field, "field"}, {ResultKind::None, "none"},     {ResultKind::Special, "special"},
};

constexpr Named<DeviceAccess> kAccessNames[] = {
    {DeviceAccess::Own, "own"},
    {DeviceAccess::Reads, "reads"},
    {DeviceAccess::Changes, "changes"},
    {DeviceAccess::Forwarded, "forwarded"},
};

constexpr Named<MemberKind> kMemberKindNames[] = {
    {MemberKind::Method, "method"},
    {MemberKind::Property, "property"},
};

// A linear search, with N deduced from the array so that no table needs a separate length. A value
// without a row gives an empty string, not an error.
template <class E, std::size_t N>
QString NameIn(const Named<E> (&table)[N], E value) {
    for (const Named<E>& entry : table) {
        if (entry.value == value) {
            return QString::fromLatin1(entry.name);
        }
    }
    return {};
}

// The length is passed explicitly because a string_view need not end in a NUL.
QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QJsonArray ValuesJson(std::span<const ValueMeaning> values) {
    QJsonArray json;
    for (const ValueMeaning& v : values) {
        json.append(QJsonObject{{QStringLiteral("value"), static_cast<qint64>(v.value)},
                                {QStringLiteral("meaning"), Text(v.meaning)}});
    }
    return json;
}

QJsonObject ParamJson(const ParamInfo& p) {
    return {
        {QStringLiteral("name"), Text(p.name)},
        {QStringLiteral("type"), NameIn(kTypeNames, p.type)},
        {QStringLiteral("direction"), p.out ? QStringLiteral("out") : QStringLiteral("in")},
        {QStringLiteral("truncate16"), p.truncate16},
    };
}

// Beside the parameter rather than inside it: clients compare a parameter's object as a
// whole, and a parameter's object keeps the four fields it always had.
QJsonObject ParamDocJson(const MemberInfo& member, const ParamInfo& p) {
    const ParamDoc* doc = MemberDocs::For(member, p);
    // Stands in for a parameter without documentation, so its object has the same five keys with
    // empty contents. It must live as long as the reference d that may be bound to it.
    const ParamDoc none{};
    const ParamDoc& d = doc != nullptr ? *doc : none;
    return {
        {QStringLiteral("name"), Text(p.name)},   {QStringLiteral("unit"), Text(d.unit)},
        {QStringLiteral("range"), Text(d.range)}, {QStringLiteral("values"), ValuesJson(d.values)},
        {QStringLiteral("note"), Text(d.note)},
    };
}

// The documentation beside the member's one-line help; members without a row get none.
void InsertDoc(QJsonObject& json, const InterfaceInfo& itf, const MemberInfo& member) {
    // Inserted before the lookup, so each member has "statuses", while the keys below appear only
    // for a documented one.
    json.insert(QStringLiteral("statuses"), Text(MemberDocs::Statuses(itf, member)));
    const MemberDoc* doc = MemberDocs::For(itf, member);
    if (doc == nullptr) {
        return;
    }
    json.insert(QStringLiteral("doc"), Text(doc->purpose));
    json.insert(QStringLiteral("resultDoc"), Text(doc->result));
    json.insert(QStringLiteral("statusNote"), Text(doc->statuses));
    json.insert(QStringLiteral("needs"), Text(doc->needs));
    json.insert(QStringLiteral("example"), Text(doc->example));
}

QJsonObject HresultsJson() {
    QJsonObject hresults;
    for (const hresult::Named& code : hresult::All()) {
        // Widened to 64 bits so that failure codes stay positive: 2147500037 is beyond the range
        // of a 32-bit signed int.
        hresults.insert(Text(code.name), static_cast<qint64>(code.hr));
    }
    return hresults;
}

}  // namespace

QJsonObject InterfaceDescription::MemberJson(const InterfaceInfo& itf, const MemberInfo& member) {
    // Both arrays are filled in the same loop, out-parameters included, so entry i of "paramDocs"
    // belongs to entry i of "params".
    QJsonArray params;
    QJsonArray paramDocs;
    for (const ParamInfo& p : member.params) {
        params.append(ParamJson(p));
        paramDocs.append(ParamDocJson(member, p));
    }
    QJsonObject json{
        {QStringLiteral("dispid"), static_cast<qint64>(member.dispid)},
        {QStringLiteral("name"), Text(member.name)},
        {QStringLiteral("kind"), NameIn(kMemberKindNames, member.kind)},
        {QStringLiteral("params"), params},
        {QStringLiteral("result"), NameIn(kResultNames, member.result)},
        {QStringLiteral("help"), Text(member.help)},
        {QStringLiteral("access"), NameIn(kAccessNames, member.access)},
    };
    json.insert(QStringLiteral("paramDocs"), paramDocs);
    InsertDoc(json, itf, member);
    return json;
}

// The order of the insertions does not matter to the output, as QJsonObject keeps its keys sorted.
QJsonObject InterfaceDescription::ToJson(const InterfaceInfo& itf) {
    QJsonArray progids;
    for (const std::string_view id : itf.progids) {
        progids.append(Text(id));
    }
    QJsonArray members;
    for (const MemberInfo& m : itf.members) {
        members.append(MemberJson(itf, m));
    }
    QJsonObject json{
        {QStringLiteral("interface"), Text(itf.name)},
        {QStringLiteral("help"), Text(itf.help)},
        {QStringLiteral("note"), Text(MemberDocs::InterfaceNote(itf))},
        {QStringLiteral("progids"), progids},
        {QStringLiteral("members"), members},
    };
    json.insert(QStringLiteral("hresults"), HresultsJson());
    // A client learns here, before its first call, whether this manager is new enough for it.
    json.insert(QStringLiteral("version"), Text(kVersion));
    return json;
}

}  // namespace kv5
