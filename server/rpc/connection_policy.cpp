/*
 * Decides whether a connection request may proceed. The allowed origins are normalised once on
 * construction and the request's origin on each check, so both sides compare in the same form.
 * Check tests the origin first and the token only after that.
 */
#include "connection_policy.h"

#include <QUrlQuery>

#include "auth_token.h"

namespace kv5 {

ConnectionPolicy::ConnectionPolicy(std::string token, const QStringList& allowedOrigins)
    : token_(std::move(token)) {
    for (const QString& origin : allowedOrigins) {
        origins_.append(Normalised(origin));
    }
}

QString ConnectionPolicy::Normalised(const QString& origin) {
    QString text = origin.trimmed().toLower();
    while (text.endsWith(u'/')) {
        text.chop(1);
    }
    return text;
}

bool ConnectionPolicy::OriginAllowed(const QString& origin) const {
    return origin.isEmpty() || origins_.contains(Normalised(origin));
}

QString ConnectionPolicy::PresentedToken(const QNetworkRequest& request) {
    const QString header = QString::fromLatin1(request.rawHeader("Authorization")).trimmed();
    if (!header.isEmpty()) {
        const QString scheme = QStringLiteral("Bearer ");
        // Another scheme counts as no token, even if the query carries one: a header that is
        // present is never bypassed.
        if (!header.startsWith(scheme, Qt::CaseInsensitive)) {
            return {};
        }
        return header.mid(scheme.size()).trimmed();
    }
    return QUrlQuery(request.url()).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
}

ConnectionPolicy::Verdict ConnectionPolicy::Check(const QNetworkRequest& request,
                                                  const QString& origin) const {
    // A foreign origin gets the same verdict whether its token is right or wrong.
    if (!OriginAllowed(origin)) {
        return Verdict::ForeignOrigin;
    }
    const QString presented = PresentedToken(request);
    if (presented.isEmpty()) {
        return Verdict::NoToken;
    }
    return AuthToken::Matches(token_, presented.toStdString()) ? Verdict::Allowed
                                                               : Verdict::WrongToken;
}

}  // namespace kv5
