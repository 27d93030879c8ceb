#include "interface_description.h"

#include <QJsonArray>
#include <QString>

#include <string_view>

namespace kv5 {

namespace {

template <class E>
struct Named {
    E value;
    const char* name;
};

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

template <class E, std::size_t N>
QString NameIn(const Named<E> (&table)[N], E value) {
    for (const Named<E>& entry : table) {
        if (entry.value == value) {
            return QString::fromLatin1(entry.name);
        }
    }
    return {};
}

QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QJsonObject ParamJson(const ParamInfo& p) {
    return {
        {QStringLiteral("name"), Text(p.name)},
        {QStringLiteral("type"), NameIn(kTypeNames, p.type)},
        {QStringLiteral("direction"), p.out ? QStringLiteral("out") : QStringLiteral("in")},
        {QStringLiteral("truncate16"), p.truncate16},
    };
}

QJsonObject HresultsJson() {
    QJsonObject hresults;
    for (const hresult::Named& code : hresult::All()) {
        hresults.insert(Text(code.name), static_cast<qint64>(code.hr));
    }
    return hresults;
}

}  // namespace

QJsonObject InterfaceDescription::MemberJson(const MemberInfo& member) {
    QJsonArray params;
    for (const ParamInfo& p : member.params) {
        params.append(ParamJson(p));
    }
    return {
        {QStringLiteral("dispid"), static_cast<qint64>(member.dispid)},
        {QStringLiteral("name"), Text(member.name)},
        {QStringLiteral("kind"), NameIn(kMemberKindNames, member.kind)},
        {QStringLiteral("params"), params},
        {QStringLiteral("result"), NameIn(kResultNames, member.result)},
        {QStringLiteral("help"), Text(member.help)},
        {QStringLiteral("access"), NameIn(kAccessNames, member.access)},
    };
}

QJsonObject InterfaceDescription::ToJson(const InterfaceInfo& itf) {
    QJsonArray progids;
    for (const std::string_view id : itf.progids) {
        progids.append(Text(id));
    }
    QJsonArray members;
    for (const MemberInfo& m : itf.members) {
        members.append(MemberJson(m));
    }
    QJsonObject json{
        {QStringLiteral("interface"), Text(itf.name)},
        {QStringLiteral("help"), Text(itf.help)},
        {QStringLiteral("progids"), progids},
        {QStringLiteral("members"), members},
    };
    json.insert(QStringLiteral("hresults"), HresultsJson());
    return json;
}

}  // namespace kv5
