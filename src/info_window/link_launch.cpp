#include "info_window/link_launch.h"

#include "decoder/trim_spaces.h"

#include <QDesktopServices>
#include <QUrl>

void OpenLink(const QString &link)
{
    QDesktopServices::openUrl(QUrl(TrimSpaces(link).toString()));
}

void SendMail(const QString &address)
{
    // Parsed as a whole, in tolerant mode: blanks become %20 instead of being
    // trimmed away as QUrl::fromUserInput would do at both ends.
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + address, QUrl::TolerantMode));
}
