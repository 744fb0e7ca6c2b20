#include "decoder/frame_fields.h"

#include "decoder/hex_value.h"
#include "decoder/power_modes.h"
#include "decoder/value_text_table.h"

#include <algorithm>

namespace {

// A power level is stored as its digit, which is its row in PowerMode.
constexpr bool ModesInDigitOrder()
{
    for (std::size_t i = 0; i < PowerMode.size(); ++i) {
        if (PowerMode[i].character != char16_t(u'0' + i))
            return false;
    }
    return true;
}
static_assert(ModesInDigitOrder(), "a power mode's row must be its digit");

} // namespace

QStringView FieldCharacters(QStringView beacon, int position, int length)
{
    const qsizetype start = position - 1;
    if (start >= beacon.size())
        return {};
    return beacon.mid(start, qMin<qsizetype>(length, beacon.size() - start));
}

FrameFields ReadFrameFields(QStringView beacon)
{
    const QStringView text = beacon.left(FrameLength);
    FrameFields fields;
    for (const NumericField &field : NumericFields) {
        const QStringView characters = FieldCharacters(text, field.position, NumericFieldLength);
        const auto at = std::size_t(field.valueField);
        // Two characters read as at most 0xFF; the mask only makes the
        // value a safe table index by construction.
        fields.Raw[at] = HexValue(characters) & 0xFF;
        fields.Known[at] = characters.size() == NumericFieldLength
                        && std::all_of(characters.begin(), characters.end(), IsHexDigit);
    }

    const QStringView mode = FieldCharacters(text, PowerModePosition, 1);
    for (std::size_t i = 0; i < PowerMode.size(); ++i) {
        if (!mode.isEmpty() && mode[0] == PowerMode[i].character) {
            fields.Raw[PowerModeValueField] = int(i);
            fields.Known[PowerModeValueField] = true;
        }
    }

    const QStringView heater = FieldCharacters(text, HeaterPosition, 1);
    fields.Known[HeaterValueField] = heater == u"0" || heater == u"1";
    fields.Raw[HeaterValueField] = heater == u"1" ? 1 : 0;
    return fields;
}

double FieldNumber(FieldConversion conversion, int raw)
{
    switch (conversion) {
    case FieldConversion::Voltage: return VoltageScaling(raw);
    case FieldConversion::Current: return CurrentScaling(raw);
    case FieldConversion::Counter: return raw;
    case FieldConversion::Temperature: return raw <= 127 ? raw : raw - 256;
    }
    return raw;
}
