#include "info_window/link_launch.h"

#include <QDesktopServices>
#include <QUrl>

void OpenLink(const QString &link)
{
    qsizetype first = 0;
    qsizetype end = link.size();
    while (first < end && link.at(first) == u' ')
        ++first;
    while (end > first && link.at(end - 1) == u' ')
        --end;
    QDesktopServices::openUrl(QUrl(link.mid(first, end - first)));
}

void SendMail(const QString &address)
{
    // Parsed as a whole, in tolerant mode: blanks become %20 instead of being
    // trimmed away as QUrl::fromUserInput would do at both ends.
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + address, QUrl::TolerantMode));
}
