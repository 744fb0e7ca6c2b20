#include "share/server_url.h"

#include <QRegularExpression>

namespace {

/// A scheme as RFC 3986 writes it, and the colon after it. "host:8080" is
/// not one: a scheme is followed by something other than a port number.
const QRegularExpression &SchemePrefix()
{
    static const QRegularExpression prefix(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d+(?:[/?#]|$))"));
    return prefix;
}

} // namespace

ServerUrlAnswer ServerUrlOfText(QStringView text)
{
    QString typed = text.trimmed().toString();
    if (typed.isEmpty())
        return {};

    const QRegularExpressionMatch scheme = SchemePrefix().match(typed);
    if (!scheme.hasMatch()) {
        typed.prepend(QStringLiteral("https://"));
    } else {
        const QString name = scheme.captured(1).toLower();
        if (name != QStringLiteral("https") && name != QStringLiteral("http"))
            return {{}, QStringLiteral("\"%1:\" is not a web address: use https:// (or http://).").arg(name)};
    }

    const QUrl url(typed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {{}, QStringLiteral("This is not a web address with a server name.")};
    if (!url.userInfo().isEmpty())
        return {{}, QStringLiteral("A user name or password cannot be part of the address.")};
    if (url.hasFragment())
        return {{}, QStringLiteral("The address cannot end in a \"#\" part.")};
    return {url, {}};
}
