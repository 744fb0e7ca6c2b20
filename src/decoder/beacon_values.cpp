/*
 * Turns a beacon's raw field bytes into numbers and tells how each value field is written. A table
 * built at compile time from NumericFields gives each value field index its conversion; fields
 * without one pass their raw digit through unchanged. ValuesOfFields leaves fields that are not
 * known empty, and a field is Scaled only where its conversion is voltage or current.
 */
#include "decoder/beacon_values.h"

#include "decoder/value_text_table.h"

namespace {

/// The conversion of each numeric value field; the power level and heater
/// are read as their digit.
constexpr std::array<std::optional<FieldConversion>, ValueFieldCount> Conversions = [] {
    std::array<std::optional<FieldConversion>, ValueFieldCount> conversions{};
    for (const NumericField &field : NumericFields)
        conversions[std::size_t(field.valueField)] = field.conversion;
    return conversions;
}();

constexpr bool IsScaled(const std::optional<FieldConversion> &conversion)
{
    return conversion == FieldConversion::Voltage || conversion == FieldConversion::Current;
}

} // namespace

FrameValues ValuesOfFields(const FrameFields &fields)
{
    FrameValues values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!fields.Known[i])
            continue;
        const int raw = fields.Raw[i];
        values[i] = Conversions[i] ? FieldNumber(*Conversions[i], raw) : double(raw);
    }
    return values;
}

FrameValues ValuesOfBeacon(QStringView beacon)
{
    return ValuesOfFields(ReadFrameFields(beacon));
}

std::optional<FieldConversion> ConversionOfValueField(int valueField)
{
    return Conversions[std::size_t(valueField)];
}

ValueKind KindOfValueField(int valueField)
{
    return IsScaled(Conversions[std::size_t(valueField)]) ? ValueKind::Scaled : ValueKind::Whole;
}

QString PlainValueText(int valueField, double value)
{
    if (KindOfValueField(valueField) == ValueKind::Scaled)
        return ValueTextTable::Format(value, QLocale::c(), Grouping::None);
    // Whole fields are written through a qint64 cast, which truncates toward zero, so 2.7 would
    // read "2".
    return QString::number(qint64(value));
}
