#include "decoder/decode_beacon.h"

#include "decoder/frame_layout.h"
#include "decoder/hex_value.h"
#include "decoder/power_modes.h"
#include "decoder/trim_spaces.h"
#include "decoder/value_text_table.h"

namespace {

const QString &NotDecoded()
{
    static const QString text = QStringLiteral("...");
    return text;
}

/// Decimal texts of the counters (0..255) and of the temperature byte
/// (-128..127, at index v): locale-free plain digits.
struct IntegerTexts
{
    std::array<QString, 256> counter;
    std::array<QString, 256> temperature;

    IntegerTexts()
    {
        for (int v = 0; v < 256; ++v) {
            counter[std::size_t(v)] = QString::number(v);
            temperature[std::size_t(v)] = QString::number(v <= 127 ? v : v - 256);
        }
    }
};

const IntegerTexts &Integers()
{
    static const IntegerTexts texts;
    return texts;
}

/// The power modes' texts as QStrings, made once: a beacon then copies
/// shared strings instead of building new ones.
struct PowerModeTexts
{
    std::array<QString, PowerMode.size()> level;
    std::array<QString, PowerMode.size()> caption;

    PowerModeTexts()
    {
        for (std::size_t i = 0; i < PowerMode.size(); ++i) {
            level[i] = QString::fromLatin1(PowerMode[i].levelText);
            caption[i] = QString::fromLatin1(PowerMode[i].caption);
        }
    }
};

const PowerModeTexts &ModeTexts()
{
    static const PowerModeTexts texts;
    return texts;
}

/// The raw value v of a numeric field. Two characters read as at most 0xFF;
/// the mask only makes the table index safe by construction.
int RawValue(QStringView beacon, int position)
{
    return HexValue(FieldCharacters(beacon, position, 2)) & 0xFF;
}

} // namespace

QStringView FieldCharacters(QStringView beacon, int position, int length)
{
    const qsizetype start = position - 1;
    if (start >= beacon.size())
        return {};
    return beacon.mid(start, qMin<qsizetype>(length, beacon.size() - start));
}

BeaconFrame DecodeBeacon(QStringView beacon, const QLocale &locale)
{
    const QStringView text = beacon.left(FrameLength);
    const ValueTextTable &scaled = ValueTextTable::For(locale);
    const IntegerTexts &integers = Integers();

    BeaconFrame frame;
    for (const NumericField &field : NumericFields) {
        const int v = RawValue(text, field.position);
        QString &out = frame.Values[std::size_t(field.valueField)];
        switch (field.conversion) {
        case FieldConversion::Voltage: out = scaled.Voltage(v); break;
        case FieldConversion::Current: out = scaled.Current(v); break;
        case FieldConversion::Counter: out = integers.counter[std::size_t(v)]; break;
        case FieldConversion::Temperature: out = integers.temperature[std::size_t(v)]; break;
        }
    }

    const QStringView mode = FieldCharacters(text, PowerModePosition, 1);
    frame.Values[PowerModeValueField] = NotDecoded();
    for (std::size_t i = 0; i < PowerMode.size(); ++i) {
        if (!mode.isEmpty() && mode[0] == PowerMode[i].character) {
            frame.Values[PowerModeValueField] = ModeTexts().level[i];
            frame.StatusCaption = ModeTexts().caption[i];
            frame.StatusColour = PowerMode[i].colour;
            break;
        }
    }

    const QStringView heater = FieldCharacters(text, HeaterPosition, 1);
    static const QString heaterOff = QStringLiteral("Battery Heater OFF");
    static const QString heaterOn = QStringLiteral("Battery Heater ON");
    frame.Values[HeaterValueField] = heater == u"0" ? heaterOff
                                   : heater == u"1" ? heaterOn
                                                    : NotDecoded();

    frame.Complete = TrimSpaces(beacon).size() >= FrameLength;
    return frame;
}

BeaconFrame DecodeBeacon(QStringView beacon)
{
    return DecodeBeacon(beacon, QLocale());
}
