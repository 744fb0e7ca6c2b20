#include "decoder/beacon_values.h"
#include "decoder/decode_beacon.h"
#include "decoder/hex_value.h"
#include "decoder/power_modes.h"
#include "decoder/value_text_table.h"

#include <QtTest>

namespace {

const QString Sample = QStringLiteral("C8331A007F6605010200B42DE6");

/// English value texts turned into German ones: in numbers, point and comma
/// swap roles.
QStringList ToGerman(QStringList values)
{
    for (QString &v : values) {
        if (v.isEmpty() || !v[0].isDigit())
            continue;
        for (QChar &c : v)
            c = c == u'.' ? u',' : c == u',' ? u'.' : c;
    }
    return values;
}

QStringList ValuesOf(const BeaconFrame &frame)
{
    return QStringList(frame.Values.begin(), frame.Values.end());
}

} // namespace

class TestDecodeBeacon : public QObject
{
    Q_OBJECT

private slots:
    void hexValue_data();
    void hexValue();
    void decode_data();
    void decode();
    void singleField_data();
    void singleField();
    void lowerCaseGivesSameFrame();
    void valueTextsAreAlwaysGrouped_data();
    void valueTextsAreAlwaysGrouped();
    void charactersPast26thAreNotRead();
    void numbersAgreeWithTexts_data();
    void numbersAgreeWithTexts();
};

void TestDecodeBeacon::hexValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("two zeros") << "00" << 0;
    QTest::newRow("upper FF") << "FF" << 255;
    QTest::newRow("lower ff") << "ff" << 255;
    QTest::newRow("single digit") << "B" << 11;
    QTest::newRow("digit then non-digit stops") << "7G" << 7;
    QTest::newRow("leading non-digit gives 0") << "G7" << 0;
    QTest::newRow("blank then digit") << " 9" << 9;
    QTest::newRow("digit then blank") << "9 " << 9;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("two blanks") << "  " << 0;
    QTest::newRow("prefix 0X alone") << "0X" << 0;
    QTest::newRow("prefix 0x alone") << "0x" << 0;
    QTest::newRow("prefix &H alone") << "&H" << 0;
    QTest::newRow("prefix &h alone") << "&h" << 0;
    QTest::newRow("prefix then digits") << "&hFf" << 255;
    QTest::newRow("blanks, tabs, line feeds skipped anywhere") << "1 \t\n2" << 0x12;
    QTest::newRow("carriage return is not skipped") << "1\r2" << 1;
    QTest::newRow("non-Latin digit stops") << QString::fromUtf8("3\u0663") << 3;
    QTest::newRow("long run wraps to 32 bits") << "1FFFFFFFF" << -1;
}

void TestDecodeBeacon::hexValue()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(HexValue(text), expected);
}

void TestDecodeBeacon::decode_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("colour"); // -1: none
    QTest::addColumn<bool>("complete");

    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QString dots = QStringLiteral("...");

    const QStringList sample{"3.92", "320.00", "640.00", "796.86", "0.00", "163.14", "5",
                             "Battery Capacity OK", "Battery Heater ON", "2", "0", "3.53",
                             "282.35", "-26"};
    QTest::newRow("sample, English") << en << Sample << sample << "NOMINAL MODE"
                                     << int(Colours::Green) << true;
    QTest::newRow("sample, German") << de << Sample << ToGerman(sample) << "NOMINAL MODE"
                                    << int(Colours::Green) << true;

    const QStringList allF{"5.00", "1,600.00", "1,600.00", "1,600.00", "1,600.00", "1,600.00",
                           "255", dots, dots, "255", "255", "5.00", "1,600.00", "-1"};
    QTest::newRow("26 F, English") << en << QString(26, u'F') << allF << "" << -1 << true;
    QTest::newRow("26 F, German") << de << QString(26, u'F') << ToGerman(allF) << "" << -1 << true;

    const QStringList zeros{"0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0",
                            "Battery Capacity OK", "Battery Heater OFF", "0", "0", "0.00",
                            "0.00", "0"};
    QTest::newRow("26 zeros") << en << QString(26, u'0') << zeros << "NOMINAL MODE"
                              << int(Colours::Green) << true;

    const QStringList justA{"0.20", "0.00", "0.00", "0.00", "0.00", "0.00", "0",
                            dots, dots, "0", "0", "0.00", "0.00", "0"};
    QTest::newRow("single character A") << en << "A" << justA << "" << -1 << false;
    QTest::newRow("single character A, German") << de << "A" << ToGerman(justA) << "" << -1 << false;
    QTest::newRow("empty text") << en << "" << QStringList{"0.00", "0.00", "0.00", "0.00", "0.00",
                                                          "0.00", "0", dots, dots, "0", "0",
                                                          "0.00", "0.00", "0"}
                                << "" << -1 << false;

    QStringList short25 = sample;
    short25[13] = "14"; // temperature from the 25th character "E" alone
    QTest::newRow("25 characters: incomplete, one-digit temperature")
        << en << Sample.left(25) << short25 << "NOMINAL MODE" << int(Colours::Green) << false;

    // The frame shifted one to the right: every field reads the character
    // before its own first one, field 0 just the one digit "C".
    QTest::newRow("blank first: incomplete, frame shifted")
        << en << (" " + Sample.left(25))
        << QStringList{"0.24", "821.96", "1,543.53", "43.92", "1,003.92", "307.45", "96",
                       dots, "Battery Heater OFF", "16", "32", "0.22", "414.12", "-34"}
        << "" << -1 << false;

    QStringList charging = sample;
    charging[7] = "Battery Charging";
    QTest::newRow("mode 3 charges on green")
        << en << QString(Sample).replace(14, 1, "3") << charging << "CHARGING BATTS"
        << int(Colours::Green) << true;
    QStringList emergency = sample;
    emergency[7] = "Critical Battery Capacity";
    QTest::newRow("mode 2 is an emergency on red")
        << en << QString(Sample).replace(14, 1, "2") << emergency << "EMERGENCY MODE"
        << int(Colours::Red) << true;
    QStringList powersafe = sample;
    powersafe[7] = "Low Battery Capacity";
    QTest::newRow("mode 1 is power-safe on yellow")
        << en << QString(Sample).replace(14, 1, "1") << powersafe << "POWERSAFE MODE"
        << int(Colours::Yellow) << true;
    QTest::newRow("trailing blanks do not count towards complete")
        << en << (Sample.left(25) + " ") << short25 << "NOMINAL MODE" << int(Colours::Green)
        << false;
}

void TestDecodeBeacon::decode()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, beacon);
    QFETCH(QStringList, values);
    QFETCH(QString, caption);
    QFETCH(int, colour);
    QFETCH(bool, complete);

    const BeaconFrame frame = DecodeBeacon(beacon, locale);
    QCOMPARE(ValuesOf(frame), values);
    QCOMPARE(frame.StatusCaption, caption);
    QCOMPARE(frame.StatusColour.has_value(), colour >= 0);
    if (colour >= 0)
        QCOMPARE(*frame.StatusColour, Colour(colour));
    QCOMPARE(frame.Complete, complete);
}

void TestDecodeBeacon::singleField_data()
{
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");

    const QString base = QString(26, u'0');
    auto with = [&](int position, const QString &chars) {
        return QString(base).replace(position - 1, chars.size(), chars);
    };
    QTest::newRow("temperature 80 is -128") << with(25, "80") << 13 << "-128";
    QTest::newRow("temperature 7F is 127") << with(25, "7F") << 13 << "127";
    QTest::newRow("temperature FF is -1") << with(25, "FF") << 13 << "-1";
    QTest::newRow("temperature 00 is 0") << with(25, "00") << 13 << "0";
    QTest::newRow("33 as voltage") << with(1, "33") << 0 << "1.00";
    QTest::newRow("33 as current") << with(3, "33") << 1 << "320.00";
    QTest::newRow("01 as voltage") << with(21, "01") << 11 << "0.02";
    QTest::newRow("01 as current") << with(23, "01") << 12 << "6.27";
    QTest::newRow("C8 as current is grouped") << with(9, "C8") << 3 << "1,254.90";
    QTest::newRow("mode 4 unknown") << with(15, "4") << 7 << "...";
    QTest::newRow("mode A unknown") << with(15, "A") << 7 << "...";
    QTest::newRow("mode blank unknown") << with(15, " ") << 7 << "...";
    QTest::newRow("heater 2 unknown") << with(16, "2") << 8 << "...";
    QTest::newRow("7G reads as 7") << with(19, "7G") << 10 << "7";
    QTest::newRow("G7 reads as 0") << with(19, "G7") << 10 << "0";
    QTest::newRow("counter without leading zeros") << with(13, "0A") << 6 << "10";
}

void TestDecodeBeacon::singleField()
{
    QFETCH(QString, beacon);
    QFETCH(int, field);
    QFETCH(QString, text);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(DecodeBeacon(beacon, en).Values[std::size_t(field)], text);
}

void TestDecodeBeacon::lowerCaseGivesSameFrame()
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const BeaconFrame upper = DecodeBeacon(Sample, en);
    const BeaconFrame lower = DecodeBeacon(Sample.toLower(), en);
    QCOMPARE(ValuesOf(lower), ValuesOf(upper));
    QCOMPARE(lower.StatusCaption, upper.StatusCaption);
    QCOMPARE(lower.StatusColour, upper.StatusColour);
    QCOMPARE(lower.Complete, upper.Complete);
}

void TestDecodeBeacon::valueTextsAreAlwaysGrouped_data()
{
    // The texts of C8 (1,254.90 mA), FF (1,600.00 mA) and 00 in each locale.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("texts");
    const auto texts = [](const char *group, const char *point) {
        const QString g = QString::fromUtf8(group);
        const QString p = QString::fromUtf8(point);
        return QStringList{"1" + g + "254" + p + "90", "1" + g + "600" + p + "00", "0" + p + "00"};
    };
    QTest::newRow("C locale still groups") << QLocale::c() << texts(",", ".");
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << texts(",", ".");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << texts(".", ",");
    QTest::newRow("French: narrow no-break space")
        << QLocale(QLocale::French, QLocale::France) << texts("\u202F", ",");
    QTest::newRow("Spanish groups four digits too") << QLocale(QLocale::Spanish, QLocale::Spain) << texts(".", ",");
    QTest::newRow("Polish groups four digits too: no-break space")
        << QLocale(QLocale::Polish, QLocale::Poland) << texts("\u00A0", ",");
    QTest::newRow("Portuguese groups four digits too")
        << QLocale(QLocale::Portuguese, QLocale::Portugal) << texts("\u00A0", ",");
    QTest::newRow("Egyptian Arabic: ASCII digits, Arabic separators")
        << QLocale(QLocale::Arabic, QLocale::Egypt) << texts("\u066C", "\u066B");
    QTest::newRow("Persian: ASCII digits") << QLocale(QLocale::Persian, QLocale::Iran) << texts("\u066C", "\u066B");
    QTest::newRow("Hindi") << QLocale(QLocale::Hindi, QLocale::India) << texts(",", ".");
    QTest::newRow("Bengali: ASCII digits") << QLocale(QLocale::Bengali, QLocale::Bangladesh) << texts(",", ".");
    QLocale noGrouping(QLocale::German, QLocale::Germany);
    noGrouping.setNumberOptions(QLocale::OmitGroupSeparator);
    QTest::newRow("grouping forced on") << noGrouping << texts(".", ",");
}

void TestDecodeBeacon::valueTextsAreAlwaysGrouped()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, texts);
    const QString beacon = QStringLiteral("00C8FF") + QString(20, u'0');
    const BeaconFrame frame = DecodeBeacon(beacon, locale);
    const QStringList shown{frame.Values[ValueField::PanelPlusZ], frame.Values[ValueField::PanelMinusZ],
                            frame.Values[ValueField::SolarCellVoltage]};
    QCOMPARE(shown, texts);
    // Whatever the locale, the cube reads the same current back from the text.
    QCOMPARE(ValueTextTable::Parse(shown[0], locale), 1254.90);
    QCOMPARE(ValueTextTable::Parse(shown[1], locale), 1600.0);
    // The window's default locale is what the one-argument form follows.
    QLocale::setDefault(locale);
    QCOMPARE(DecodeBeacon(beacon).Values[ValueField::PanelMinusZ], texts[1]);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestDecodeBeacon::charactersPast26thAreNotRead()
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const BeaconFrame frame = DecodeBeacon(Sample + "FFFF", en);
    QCOMPARE(ValuesOf(frame), ValuesOf(DecodeBeacon(Sample, en)));
}

void TestDecodeBeacon::numbersAgreeWithTexts_data()
{
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<QList<int>>("unknown");

    QTest::newRow("sample") << Sample << QList<int>{};
    QTest::newRow("26 F: mode and heater unknown")
        << QString(26, u'F') << QList<int>{ValueField::PowerLevel, ValueField::HeaterActive};
    QTest::newRow("lower case") << Sample.toLower() << QList<int>{};
    QTest::newRow("'7G' shows 7 but tells nothing") << QString(Sample).replace(0, 2, QStringLiteral("7G"))
                                                    << QList<int>{ValueField::SolarCellVoltage};
    QTest::newRow("blank inside a field") << QString(Sample).replace(2, 2, QStringLiteral(" 3"))
                                          << QList<int>{ValueField::PanelPlusZ};
    QTest::newRow("25 characters: the last field has one digit")
        << Sample.left(25) << QList<int>{ValueField::BatteryTemperature};
}

void TestDecodeBeacon::numbersAgreeWithTexts()
{
    QFETCH(QString, beacon);
    QFETCH(QList<int>, unknown);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const BeaconFrame frame = DecodeBeacon(beacon, en);
    const FrameValues numbers = ValuesOfBeacon(beacon);
    for (int field = 0; field < ValueFieldCount; ++field) {
        const QByteArray where = "value field " + QByteArray::number(field);
        const std::optional<double> number = numbers[std::size_t(field)];
        QVERIFY2(number.has_value() != unknown.contains(field), where);
        if (!number)
            continue;
        const QString &text = frame.Values[std::size_t(field)];
        if (field == ValueField::PowerLevel)
            QVERIFY2(text == QLatin1StringView(PowerMode[std::size_t(*number)].levelText), where);
        else if (field == ValueField::HeaterActive)
            QVERIFY2(text == (*number == 1 ? u"Battery Heater ON" : u"Battery Heater OFF"), where);
        else
            QVERIFY2(qAbs(ValueTextTable::Parse(text, en) - *number) < 0.005, where);
    }
}

QTEST_GUILESS_MAIN(TestDecodeBeacon)
#include "tst_decode_beacon.moc"
