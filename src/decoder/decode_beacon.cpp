/*
 * Builds the window's texts for one beacon from its fields, read once. Numeric fields copy
 * prebuilt strings: voltages and currents from the locale's ValueTextTable, counters and
 * temperatures from 256-entry tables made on first use. The power mode and heater show "..." where
 * their character is not known.
 */
#include "decoder/decode_beacon.h"

#include "decoder/frame_fields.h"
#include "decoder/power_modes.h"
#include "decoder/trim_spaces.h"
#include "decoder/value_text_table.h"

namespace {

// A function-local static, built on first call and returned by reference, so every frame shares
// one string.
const QString &NotDecoded()
{
    static const QString text = QStringLiteral("...");
    return text;
}

/// Decimal texts of the counters and of the temperature byte by raw value
/// (0..255): locale-free plain digits.
struct IntegerTexts
{
    std::array<QString, 256> counter;
    std::array<QString, 256> temperature;

    IntegerTexts()
    {
        for (int v = 0; v < 256; ++v) {
            counter[std::size_t(v)] = QString::number(int(FieldNumber(FieldConversion::Counter, v)));
            temperature[std::size_t(v)] = QString::number(int(FieldNumber(FieldConversion::Temperature, v)));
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

} // namespace

BeaconFrame DecodeBeacon(QStringView beacon, const QLocale &locale)
{
    const ValueTextTable &scaled = ValueTextTable::For(locale);
    const IntegerTexts &integers = Integers();

    BeaconFrame frame;
    frame.Fields = ReadFrameFields(beacon);
    const FrameFields &fields = *frame.Fields;
    for (const NumericField &field : NumericFields) {
        const auto at = std::size_t(field.valueField);
        // Fields that are not known are not skipped here: their Raw byte is looked up like any
        // other, so it must lie in 0..255 to index the counter and temperature tables.
        const auto v = std::size_t(fields.Raw[at]);
        QString &out = frame.Values[at];
        switch (field.conversion) {
        case FieldConversion::Voltage: out = scaled.Voltage(int(v)); break;
        case FieldConversion::Current: out = scaled.Current(int(v)); break;
        case FieldConversion::Counter: out = integers.counter[v]; break;
        case FieldConversion::Temperature: out = integers.temperature[v]; break;
        }
    }

    // The default goes in first: an unknown mode keeps "...", and StatusColour stays empty so the
    // label keeps its colour.
    frame.Values[PowerModeValueField] = NotDecoded();
    if (fields.Known[PowerModeValueField]) {
        // Once Known is set, Raw is taken as a valid index into PowerMode and both text arrays.
        const auto mode = std::size_t(fields.Raw[PowerModeValueField]);
        frame.Values[PowerModeValueField] = ModeTexts().level[mode];
        frame.StatusCaption = ModeTexts().caption[mode];
        frame.StatusColour = PowerMode[mode].colour;
    }

    static const QString heaterOff = QStringLiteral("Battery Heater OFF");
    static const QString heaterOn = QStringLiteral("Battery Heater ON");
    // A known Raw of 1 reads as ON; any other known value reads as OFF.
    frame.Values[HeaterValueField] = !fields.Known[HeaterValueField] ? NotDecoded()
                                   : fields.Raw[HeaterValueField] == 1 ? heaterOn
                                                                        : heaterOff;

    // Completeness counts the trimmed text, so surrounding spaces do not make a short beacon reach
    // FrameLength.
    frame.Complete = TrimSpaces(beacon).size() >= FrameLength;
    return frame;
}

BeaconFrame DecodeBeacon(QStringView beacon)
{
    return DecodeBeacon(beacon, QLocale());
}
