#include "info_window/info_texts.h"

#include "info_settings.h"

namespace {
// The version and its date belong to this release of the program, not to the
// build, so they are not taken from the project version.
constexpr char VersionNumber[] = "2.3";
constexpr char VersionDate[] = "13 August 2010";
} // namespace

QString InfoHomepage()
{
    return QString::fromUtf8(InfoSettings::Homepage);
}

QString InfoEmail()
{
    return QString::fromUtf8(InfoSettings::Email);
}

QString InfoAuthorCall()
{
    return QString::fromUtf8(InfoSettings::AuthorCall);
}

QString InfoCopyright()
{
    return QString::fromUtf8(InfoSettings::Copyright);
}

QString VersionLine()
{
    return QStringLiteral("Version ") + QLatin1String(VersionNumber) + QStringLiteral("    (")
        + QLatin1String(VersionDate) + QStringLiteral(")");
}
