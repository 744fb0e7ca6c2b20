#include "share/share_settings.h"

#include "share/server_url.h"
#include "share_build_settings.h"

#include <QSettings>

#include <array>

namespace {

/// The names the messages start with, in ShareField order.
constexpr std::array<const char *, 6> FieldNames{"Call sign", "Latitude", "Longitude",
                                                 "Locator",   "Server URL", "NORAD ID"};

/// The catalogue has five-digit numbers and is moving to nine.
constexpr int NoradIdDigits = 9;
/// Long enough for a call sign with a prefix and a suffix ("VP2E/DL1ABC/P").
constexpr qsizetype CallSignMaxLength = 16;

ShareFieldProblem Problem(ShareField field, const QString &what)
{
    return {field, QStringLiteral("%1: %2").arg(QLatin1StringView(FieldNames[std::size_t(field)]), what)};
}

/// Letters and digits, with at least one of each, in parts joined by single
/// slashes ("EA8/DL1ABC/P"): what the source of a frame on the server is.
bool IsCallSign(const QString &callSign)
{
    if (callSign.size() < 3 || callSign.size() > CallSignMaxLength || callSign.startsWith(u'/')
        || callSign.endsWith(u'/') || callSign.contains(QStringLiteral("//")))
        return false;
    bool letter = false;
    bool digit = false;
    for (const QChar c : callSign) {
        if (c >= u'A' && c <= u'Z')
            letter = true;
        else if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c != u'/')
            return false;
    }
    return letter && digit;
}

/// Fills settings.Position from the texts, or adds why it cannot.
void ParsePosition(const ShareSettingsText &text, ShareSettingsParse &parse)
{
    const QString latitude = text.Latitude.trimmed();
    const QString longitude = text.Longitude.trimmed();
    const QString locator = text.Locator.trimmed().toUpper();
    if (!locator.isEmpty()) {
        if (!latitude.isEmpty() || !longitude.isEmpty()) {
            parse.Problems << Problem(ShareField::Locator,
                                      QStringLiteral("give either a locator or latitude and longitude, not both."));
            return;
        }
        parse.Settings.Position = PositionOfLocator(locator);
        if (parse.Settings.Position)
            parse.Settings.Locator = locator;
        else
            parse.Problems << Problem(ShareField::Locator,
                                      QStringLiteral("\"%1\" is not a Maidenhead locator of 2, 4, 6 or 8 characters "
                                                     "(such as JN49 or JN49hr).")
                                          .arg(locator));
        return;
    }
    if (latitude.isEmpty() && longitude.isEmpty()) {
        if (text.Enabled)
            parse.Problems << Problem(ShareField::Locator,
                                      QStringLiteral("sharing needs the station's position: a locator, or latitude "
                                                     "and longitude."));
        return;
    }
    const std::optional<double> north = DegreesOfText(latitude, LatitudeLimit);
    const std::optional<double> east = DegreesOfText(longitude, LongitudeLimit);
    if (!north)
        parse.Problems << Problem(ShareField::Latitude,
                                  QStringLiteral("give degrees from -90 (south) to 90 (north), such as 49.73145."));
    if (!east)
        parse.Problems << Problem(ShareField::Longitude,
                                  QStringLiteral("give degrees from -180 (west) to 180 (east), such as 8.95564."));
    if (north && east)
        parse.Settings.Position = StationPosition{*north, *east};
}

/// Where each text is stored, in the group "share"; the switch is stored
/// apart as a bool.
const QString EnabledKey = QStringLiteral("share/enabled");
struct StoredText
{
    const char *Key;
    QString ShareSettingsText::*Member;
};
constexpr StoredText StoredTexts[] = {
    {"share/callSign", &ShareSettingsText::CallSign},   {"share/latitude", &ShareSettingsText::Latitude},
    {"share/longitude", &ShareSettingsText::Longitude}, {"share/locator", &ShareSettingsText::Locator},
    {"share/serverUrl", &ShareSettingsText::ServerUrl}, {"share/noradId", &ShareSettingsText::NoradId},
};

} // namespace

bool ShareSettings::Ready() const
{
    return Enabled && !CallSign.isEmpty() && Position && ServerUrl.isValid() && !ServerUrl.isEmpty() && NoradId > 0;
}

ShareSettingsParse ParseShareSettings(const ShareSettingsText &text)
{
    ShareSettingsParse parse;
    parse.Settings.Enabled = text.Enabled;

    const QString callSign = text.CallSign.trimmed().toUpper();
    if (IsCallSign(callSign))
        parse.Settings.CallSign = callSign;
    else if (!callSign.isEmpty() || text.Enabled)
        parse.Problems << Problem(ShareField::CallSign,
                                  QStringLiteral("give the station's call sign: letters and digits, parts joined by "
                                                 "\"/\" (such as DL1ABC or EA8/DL1ABC)."));

    ParsePosition(text, parse);

    const ServerUrlAnswer server = ServerUrlOfText(text.ServerUrl);
    if (!server.Problem.isEmpty())
        parse.Problems << Problem(ShareField::ServerUrl, server.Problem);
    else if (server.Url.isEmpty() && text.Enabled)
        parse.Problems << Problem(ShareField::ServerUrl, QStringLiteral("sharing needs the telemetry server's address."));
    parse.Settings.ServerUrl = server.Url;

    const QString norad = text.NoradId.trimmed();
    bool digitsOnly = !norad.isEmpty() && norad.size() <= NoradIdDigits;
    for (const QChar c : norad)
        digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
    const int noradId = digitsOnly ? norad.toInt() : 0;
    if (noradId > 0)
        parse.Settings.NoradId = noradId;
    else if (!norad.isEmpty())
        parse.Problems << Problem(ShareField::NoradId,
                                  QStringLiteral("give the satellite's catalogue number, a whole number from 1."));
    else if (text.Enabled)
        parse.Problems << Problem(ShareField::NoradId, QStringLiteral("sharing needs the satellite's catalogue number."));
    return parse;
}

ShareSettingsText TextOfShareSettings(const ShareSettings &settings)
{
    ShareSettingsText text;
    text.Enabled = settings.Enabled;
    text.CallSign = settings.CallSign;
    if (!settings.Locator.isEmpty()) {
        text.Locator = settings.Locator;
    } else if (settings.Position) {
        text.Latitude = DegreesText(settings.Position->Latitude);
        text.Longitude = DegreesText(settings.Position->Longitude);
    }
    text.ServerUrl = settings.ServerUrl.toString();
    text.NoradId = settings.NoradId > 0 ? QString::number(settings.NoradId) : QString();
    return text;
}

ShareSettingsText DefaultShareSettingsText()
{
    ShareSettingsText text;
    text.ServerUrl = QString::fromUtf8(ShareBuildSettings::ServerUrl);
    text.NoradId = QString::fromUtf8(ShareBuildSettings::NoradId);
    return text;
}

ShareSettingsText LoadShareSettingsText(QSettings &settings)
{
    ShareSettingsText text = DefaultShareSettingsText();
    text.Enabled = settings.value(EnabledKey, text.Enabled).toBool();
    for (const StoredText &stored : StoredTexts) {
        QString &entry = text.*stored.Member;
        entry = settings.value(QLatin1StringView(stored.Key), entry).toString();
    }
    return text;
}

ShareSettingsParse LoadShareSettings(QSettings &settings)
{
    return ParseShareSettings(LoadShareSettingsText(settings));
}

void SaveShareSettings(QSettings &settings, const ShareSettings &shareSettings)
{
    const ShareSettingsText text = TextOfShareSettings(shareSettings);
    settings.setValue(EnabledKey, text.Enabled);
    for (const StoredText &stored : StoredTexts)
        settings.setValue(QLatin1StringView(stored.Key), text.*stored.Member);
}
