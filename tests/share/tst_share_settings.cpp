#include "records/settings_file.h"
#include "share/server_url.h"
#include "share/share_settings.h"
#include "share/share_settings_file.h"
#include "share/station_position.h"

#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Everything a post needs, sharing on: each test changes one entry.
ShareSettingsText Complete()
{
    ShareSettingsText text;
    text.Enabled = true;
    text.CallSign = QStringLiteral("DL1ABC");
    text.Latitude = QStringLiteral("49.73145");
    text.Longitude = QStringLiteral("8.95564");
    text.ServerUrl = QStringLiteral("db.example.org/api/telemetry/");
    text.NoradId = QStringLiteral("40000");
    return text;
}

QList<ShareField> FieldsOf(const ShareSettingsParse &parse)
{
    QList<ShareField> fields;
    for (const ShareFieldProblem &problem : parse.Problems)
        fields << problem.Field;
    return fields;
}

using Fields = QList<ShareField>;

} // namespace

class TestShareSettings : public QObject
{
    Q_OBJECT

private slots:
    void locatorIsCentreOfItsSquare_data();
    void locatorIsCentreOfItsSquare();
    void malformedLocatorIsRefused_data();
    void malformedLocatorIsRefused();
    void positionEntries_data();
    void positionEntries();
    void singleEntry_data();
    void singleEntry();
    void sharingOnNeedsEveryEntry();
    void messagesNameTheirField();

    void newInstallationSharesNothing();
    void storedSettingsReadBack_data();
    void storedSettingsReadBack();
    void handEditedEntryIsRefusedOnLoad();
    void settingsFileOpenedOnlyWhenRegular_data();
    void settingsFileOpenedOnlyWhenRegular();
};

void TestShareSettings::locatorIsCentreOfItsSquare_data()
{
    QTest::addColumn<QString>("locator");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");

    // Field 20 x 10 degrees, square 2 x 1, subsquare 2/24 x 1/24, extended
    // square 2/240 x 1/240, counted from 180 W and 90 S.
    QTest::newRow("field only: JN is 0..20 E, 40..50 N") << "JN" << 45.0 << 10.0;
    QTest::newRow("square JN49: 49.5 N 9.0 E") << "JN49" << 49.5 << 9.0;
    QTest::newRow("subsquare JN49hr") << "JN49hr" << 49 + 17.0 / 24 + 1.0 / 48 << 8 + 7.0 / 12 + 1.0 / 24;
    QTest::newRow("west of Greenwich: IO91wm") << "IO91wm" << 51 + 12.0 / 24 + 1.0 / 48 << -2 + 22.0 / 12 + 1.0 / 24;
    QTest::newRow("south-west corner of the globe: AA00aa") << "AA00aa" << -90 + 1.0 / 48 << -180 + 1.0 / 24;
    QTest::newRow("north-east corner of the globe: RR99xx") << "RR99xx" << 90 - 1.0 / 48 << 180 - 1.0 / 24;
    QTest::newRow("extended square JN49hr35")
        << "JN49hr35" << 49 + 17.0 / 24 + 5.0 / 240 + 1.0 / 480 << 8 + 7.0 / 12 + 3.0 / 120 + 1.0 / 240;
    QTest::newRow("any case, blanks around") << " jn49HR " << 49 + 17.0 / 24 + 1.0 / 48 << 8 + 7.0 / 12 + 1.0 / 24;
}

void TestShareSettings::locatorIsCentreOfItsSquare()
{
    QFETCH(QString, locator);
    QFETCH(double, latitude);
    QFETCH(double, longitude);

    const std::optional<StationPosition> position = PositionOfLocator(locator);
    QVERIFY(position);
    QVERIFY2(std::abs(position->Latitude - latitude) < 1e-9, qPrintable(QString::number(position->Latitude, 'f', 9)));
    QVERIFY2(std::abs(position->Longitude - longitude) < 1e-9,
             qPrintable(QString::number(position->Longitude, 'f', 9)));

    // Through the settings, the locator is kept for the window.
    ShareSettingsText text = Complete();
    text.Latitude.clear();
    text.Longitude.clear();
    text.Locator = locator;
    const ShareSettingsParse parse = ParseShareSettings(text);
    QVERIFY(parse.Ok());
    QCOMPARE(parse.Settings.Locator, locator.trimmed().toUpper());
    QVERIFY(std::abs(parse.Settings.Position->Latitude - latitude) < 1e-9);
}

void TestShareSettings::malformedLocatorIsRefused_data()
{
    QTest::addColumn<QString>("locator");

    QTest::newRow("one character") << "J";
    QTest::newRow("odd length") << "JN4";
    QTest::newRow("field letter past R") << "SN49";
    QTest::newRow("digit where the field is") << "9N49";
    QTest::newRow("letter where the square is") << "JNA9";
    QTest::newRow("subsquare letter past X") << "JN49yr";
    QTest::newRow("letter in the extended square") << "JN49hr3a";
    QTest::newRow("ten characters") << "JN49hr35aa";
    QTest::newRow("blank inside") << "JN 49";
}

void TestShareSettings::malformedLocatorIsRefused()
{
    QFETCH(QString, locator);

    QVERIFY(!PositionOfLocator(locator));
    ShareSettingsText text = Complete();
    text.Latitude.clear();
    text.Longitude.clear();
    text.Locator = locator;
    const ShareSettingsParse parse = ParseShareSettings(text);
    QCOMPARE(FieldsOf(parse), Fields{ShareField::Locator});
    QVERIFY(!parse.Settings.Ready());
}

void TestShareSettings::positionEntries_data()
{
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("locator");
    QTest::addColumn<Fields>("refused");

    QTest::newRow("the limits themselves") << "90" << "-180" << "" << Fields{};
    QTest::newRow("south and west, signed") << "-33.5" << "-70.25" << "" << Fields{};
    QTest::newRow("decimal comma") << "49,73145" << "8,95564" << "" << Fields{};
    QTest::newRow("latitude past the pole") << "90.000001" << "8" << "" << Fields{ShareField::Latitude};
    QTest::newRow("longitude past 180") << "49" << "-180.1" << "" << Fields{ShareField::Longitude};
    QTest::newRow("exponent") << "4.9e1" << "8" << "" << Fields{ShareField::Latitude};
    QTest::newRow("not a number") << "nan" << "inf" << "" << Fields{ShareField::Latitude, ShareField::Longitude};
    QTest::newRow("hemisphere letter") << "49.7N" << "8.9" << "" << Fields{ShareField::Latitude};
    QTest::newRow("two decimal points") << "49.7.1" << "8.9" << "" << Fields{ShareField::Latitude};
    QTest::newRow("latitude without longitude") << "49" << "" << "" << Fields{ShareField::Longitude};
    QTest::newRow("degrees and a locator at once") << "49" << "8" << "JN49" << Fields{ShareField::Locator};
}

void TestShareSettings::positionEntries()
{
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    QFETCH(QString, locator);
    QFETCH(Fields, refused);

    ShareSettingsText text = Complete();
    text.Latitude = latitude;
    text.Longitude = longitude;
    text.Locator = locator;
    const ShareSettingsParse parse = ParseShareSettings(text);
    QCOMPARE(FieldsOf(parse), refused);
    QCOMPARE(parse.Settings.Ready(), refused.isEmpty());
    if (refused.isEmpty()) {
        QCOMPARE(parse.Settings.Position->Latitude, QString(latitude).replace(u',', u'.').toDouble());
        QCOMPARE(parse.Settings.Position->Longitude, QString(longitude).replace(u',', u'.').toDouble());
        // What the window shows again reads back to the same place.
        const ShareSettingsParse again = ParseShareSettings(TextOfShareSettings(parse.Settings));
        QCOMPARE(again.Settings.Position->Latitude, parse.Settings.Position->Latitude);
        QCOMPARE(again.Settings.Position->Longitude, parse.Settings.Position->Longitude);
    }
}

void TestShareSettings::singleEntry_data()
{
    QTest::addColumn<ShareField>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept"); // as the window shows it again; empty: refused

    const ShareField call = ShareField::CallSign;
    QTest::newRow("call sign: plain") << call << "DL1ABC" << "DL1ABC";
    QTest::newRow("call sign: lower case is kept in upper case") << call << " dl1abc " << "DL1ABC";
    QTest::newRow("call sign: prefix and suffix") << call << "EA8/DL1ABC/P" << "EA8/DL1ABC/P";
    QTest::newRow("call sign: no digit") << call << "ABCDEF" << "";
    QTest::newRow("call sign: no letter") << call << "12345" << "";
    QTest::newRow("call sign: blank inside") << call << "DL1 ABC" << "";
    QTest::newRow("call sign: slash at the end") << call << "DL1ABC/" << "";
    QTest::newRow("call sign: two slashes") << call << "DL1ABC//P" << "";
    QTest::newRow("call sign: letter outside ASCII") << call << QStringLiteral("DL1\u00c4BC") << "";
    QTest::newRow("call sign: seventeen characters") << call << "VP2E/DL1ABC/PORTA" << "";
    QTest::newRow("call sign: empty while sharing is on") << call << "" << "";

    const ShareField url = ShareField::ServerUrl;
    QTest::newRow("URL: no scheme is https") << url << "db.example.org/api/telemetry/"
                                             << "https://db.example.org/api/telemetry/";
    QTest::newRow("URL: no scheme with a port is https") << url << "db.example.org:8443/t"
                                                         << "https://db.example.org:8443/t";
    QTest::newRow("URL: https typed") << url << "HTTPS://db.example.org/" << "https://db.example.org/";
    QTest::newRow("URL: http only when typed") << url << "http://127.0.0.1:8080/t" << "http://127.0.0.1:8080/t";
    QTest::newRow("URL: ftp") << url << "ftp://db.example.org/" << "";
    QTest::newRow("URL: file") << url << "file:///etc/passwd" << "";
    QTest::newRow("URL: javascript") << url << "javascript:alert(1)" << "";
    QTest::newRow("URL: mailto") << url << "mailto:someone@example.org" << "";
    QTest::newRow("URL: credentials in the address") << url << "https://user:secret@db.example.org/" << "";
    QTest::newRow("URL: scheme without a host") << url << "https://" << "";
    QTest::newRow("URL: https without slashes") << url << "https:db.example.org" << "";

    const ShareField norad = ShareField::NoradId;
    QTest::newRow("NORAD ID: five digits, blanks around") << norad << " 40000 " << "40000";
    QTest::newRow("NORAD ID: nine digits") << norad << "999999999" << "999999999";
    QTest::newRow("NORAD ID: zero") << norad << "0" << "";
    QTest::newRow("NORAD ID: negative") << norad << "-5" << "";
    QTest::newRow("NORAD ID: letters") << norad << "4000a" << "";
    QTest::newRow("NORAD ID: ten digits") << norad << "1234567890" << "";
}

void TestShareSettings::singleEntry()
{
    QFETCH(ShareField, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    const QMap<ShareField, QString ShareSettingsText::*> entries{
        {ShareField::CallSign, &ShareSettingsText::CallSign},
        {ShareField::ServerUrl, &ShareSettingsText::ServerUrl},
        {ShareField::NoradId, &ShareSettingsText::NoradId},
    };
    QString ShareSettingsText::*entry = entries.value(field);
    ShareSettingsText text = Complete();
    text.*entry = typed;
    const ShareSettingsParse parse = ParseShareSettings(text);
    QCOMPARE(TextOfShareSettings(parse.Settings).*entry, kept);
    QCOMPARE(FieldsOf(parse), kept.isEmpty() ? Fields{field} : Fields{});
    QCOMPARE(parse.Settings.Ready(), !kept.isEmpty());
}

void TestShareSettings::sharingOnNeedsEveryEntry()
{
    ShareSettingsText text;
    const ShareSettingsParse off = ParseShareSettings(text);
    QVERIFY(off.Ok());
    QVERIFY(!off.Settings.Ready());

    text.Enabled = true;
    const ShareSettingsParse on = ParseShareSettings(text);
    QCOMPARE(FieldsOf(on),
             (Fields{ShareField::CallSign, ShareField::Locator, ShareField::ServerUrl, ShareField::NoradId}));
    QVERIFY(!on.Settings.Ready());
}

void TestShareSettings::messagesNameTheirField()
{
    ShareSettingsText text = Complete();
    text.CallSign = QStringLiteral("?");
    text.Latitude = QStringLiteral("91");
    text.Longitude = QStringLiteral("181");
    text.ServerUrl = QStringLiteral("ftp://x.org/");
    text.NoradId = QStringLiteral("x");
    QStringList messages;
    for (const ShareFieldProblem &problem : ParseShareSettings(text).Problems)
        messages << problem.Message.section(u':', 0, 0);
    QCOMPARE(messages, (QStringList{"Call sign", "Latitude", "Longitude", "Server URL", "NORAD ID"}));
}

void TestShareSettings::newInstallationSharesNothing()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const ShareSettingsParse loaded = LoadShareSettings(settings);
    QVERIFY(loaded.Ok());
    QVERIFY(!loaded.Settings.Enabled);
    QVERIFY(!loaded.Settings.Ready());
    // The build's defaults, whatever this build set them to.
    QCOMPARE(loaded.Settings.ServerUrl, ServerUrlOfText(DefaultShareSettingsText().ServerUrl).Url);
    QCOMPARE(QString::number(loaded.Settings.NoradId),
             DefaultShareSettingsText().NoradId.isEmpty() ? QStringLiteral("0") : DefaultShareSettingsText().NoradId);
}

void TestShareSettings::storedSettingsReadBack_data()
{
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("locator");

    QTest::newRow("position in degrees") << "-49.731452" << "8.95564" << "";
    QTest::newRow("position as a locator") << "" << "" << "JN49HR";
}

void TestShareSettings::storedSettingsReadBack()
{
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    QFETCH(QString, locator);

    ShareSettingsText text = Complete();
    text.ServerUrl = QStringLiteral("http://127.0.0.1:8080/t");
    text.Latitude = latitude;
    text.Longitude = longitude;
    text.Locator = locator;
    const ShareSettingsParse typed = ParseShareSettings(text);
    QVERIFY(typed.Ok());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        SaveShareSettings(settings, typed.Settings);
    }
    QSettings settings(path, QSettings::IniFormat);
    const ShareSettingsParse loaded = LoadShareSettings(settings);
    QVERIFY(loaded.Ok());
    QVERIFY(loaded.Settings.Ready());
    QCOMPARE(loaded.Settings.CallSign, typed.Settings.CallSign);
    QCOMPARE(loaded.Settings.Position->Latitude, typed.Settings.Position->Latitude);
    QCOMPARE(loaded.Settings.Position->Longitude, typed.Settings.Position->Longitude);
    QCOMPARE(loaded.Settings.Locator, locator);
    QCOMPARE(loaded.Settings.ServerUrl.toString(), QStringLiteral("http://127.0.0.1:8080/t"));
    QCOMPARE(loaded.Settings.NoradId, 40000);
}

void TestShareSettings::handEditedEntryIsRefusedOnLoad()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        SaveShareSettings(settings, ParseShareSettings(Complete()).Settings);
        settings.setValue(QStringLiteral("share/serverUrl"), QStringLiteral("javascript:alert(1)"));
    }
    QSettings settings(path, QSettings::IniFormat);
    const ShareSettingsParse loaded = LoadShareSettings(settings);
    QCOMPARE(FieldsOf(loaded), Fields{ShareField::ServerUrl});
    QVERIFY(loaded.Settings.ServerUrl.isEmpty());
    QVERIFY(!loaded.Settings.Ready());
}

void TestShareSettings::settingsFileOpenedOnlyWhenRegular_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem"); // how the refusal ends; empty: read

    QTest::newRow("missing: the defaults") << "missing" << "";
    QTest::newRow("a regular file: read") << "file" << "";
    QTest::newRow("a FIFO: refused at once") << "fifo" << " cannot be used: it is a pipe (FIFO), not a regular file.";
    QTest::newRow("a folder: refused") << "folder" << " cannot be used: it is a folder, not a regular file.";
    QTest::newRow("a link to a FIFO: refused") << "link to fifo" << " cannot be used: it is a pipe (FIFO), not a regular file.";
}

void TestShareSettings::settingsFileOpenedOnlyWhenRegular()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString path = SettingsFilePath();
    qputenv("XDG_CONFIG_HOME", before);
    QCOMPARE(path, config.filePath(QStringLiteral("tarnel-1/tarnel-decoder.conf")));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    const QByteArray name = QFile::encodeName(path);
    if (kind == QStringLiteral("file")) {
        QSettings written(path, QSettings::NativeFormat);
        written.setValue(QStringLiteral("share/callSign"), QStringLiteral("DL1ABC"));
    } else if (kind == QStringLiteral("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == QStringLiteral("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QStringLiteral("link to fifo")) {
        const QByteArray fifo = QFile::encodeName(config.filePath(QStringLiteral("fifo")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QCOMPARE(::symlink(fifo.constData(), name.constData()), 0);
    }

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const ShareSettingsFile file = OpenShareSettingsFile();
    qputenv("XDG_CONFIG_HOME", before);
    if (problem.isEmpty()) {
        QCOMPARE(file.Problem, QString());
        QVERIFY(file.Settings);
        QCOMPARE(LoadShareSettingsText(*file.Settings).CallSign,
                 kind == QStringLiteral("file") ? QStringLiteral("DL1ABC") : QString());
    } else {
        QVERIFY(!file.Settings);
        QCOMPARE(file.Problem, QStringLiteral("The sharing settings file %1%2").arg(path, problem));
    }
}

QTEST_GUILESS_MAIN(TestShareSettings)
#include "tst_share_settings.moc"
