#include "history/frame_values.h"

#include "decoder/decode_beacon.h"
#include "decoder/frame_layout.h"
#include "decoder/hex_value.h"
#include "decoder/value_text_table.h"
#include "decoder/value_field_names.h"

namespace {

/// The raw value of a field whose characters are all there and all
/// hexadecimal digits.
std::optional<int> RawValue(QStringView beacon, int position, int length)
{
    const QStringView characters = FieldCharacters(beacon, position, length);
    if (characters.size() != length)
        return std::nullopt;
    for (const QChar c : characters) {
        if (!IsHexDigit(c))
            return std::nullopt;
    }
    return HexValue(characters);
}

double Converted(FieldConversion conversion, int v)
{
    switch (conversion) {
    case FieldConversion::Voltage: return VoltageScaling(v);
    case FieldConversion::Current: return CurrentScaling(v);
    case FieldConversion::Counter: return v;
    case FieldConversion::Temperature: return v <= 127 ? v : v - 256;
    }
    return v;
}

/// A one-digit field whose digit is at most highest.
std::optional<double> DigitValue(QStringView beacon, int position, int highest)
{
    const std::optional<int> v = RawValue(beacon, position, 1);
    if (!v || *v > highest)
        return std::nullopt;
    return *v;
}

constexpr int HighestPowerLevel = 3;
constexpr int HighestHeaterState = 1;

constexpr std::array<ValueKind, ValueFieldCount> Kinds = [] {
    std::array<ValueKind, ValueFieldCount> kinds{};
    kinds.fill(ValueKind::Whole);
    for (const NumericField &field : NumericFields) {
        if (field.conversion == FieldConversion::Voltage || field.conversion == FieldConversion::Current)
            kinds[std::size_t(field.valueField)] = ValueKind::Scaled;
    }
    return kinds;
}();

} // namespace

FrameValues ValuesOfBeacon(QStringView beacon)
{
    const QStringView text = beacon.left(FrameLength);
    FrameValues values;
    for (const NumericField &field : NumericFields) {
        if (const std::optional<int> v = RawValue(text, field.position, 2))
            values[std::size_t(field.valueField)] = Converted(field.conversion, *v);
    }
    values[PowerModeValueField] = DigitValue(text, PowerModePosition, HighestPowerLevel);
    values[HeaterValueField] = DigitValue(text, HeaterPosition, HighestHeaterState);
    return values;
}

ValueKind KindOfValueField(int valueField)
{
    return Kinds[std::size_t(valueField)];
}

QString ValueFieldTitle(int valueField)
{
    const ValueFieldName &name = ValueFieldNames[std::size_t(valueField)];
    QString title = QString::fromUtf8(name.caption).trimmed();
    if (const QString unit = QString::fromUtf8(name.unit); !unit.isEmpty())
        title += QStringLiteral(" [") + unit + u']';
    return title;
}
