// The beacon text as typed or pasted: HexValue and DecodeBeacon on any text,
// in locales with different separators and digits.

#include "decoder/decode_beacon.h"
#include "decoder/frame_layout.h"
#include "decoder/hex_value.h"
#include "decoder/power_modes.h"
#include "decoder/value_text_table.h"
#include "fuzz_check.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <cstdint>

namespace {

/// Separators of every kind: point and comma, a narrow no-break space for
/// grouping (French) and Arabic-Indic digits with their own separators.
const std::array<QLocale, 5> &Locales()
{
    static const std::array<QLocale, 5> locales{
        QLocale::c(),
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::French, QLocale::France),
        QLocale(QLocale::Arabic, QLocale::Egypt),
    };
    return locales;
}

/// The locale of the inputs' decoding. Which value text a field shows depends
/// on the input only through v, so every locale's texts for all 256 values
/// are checked once at start (see LLVMFuzzerInitialize) and the inputs run
/// in one locale: switching locales between inputs would rebuild the
/// decoder's text table every time and slow the run down a hundredfold.
/// TARNEL_FUZZ_LOCALE chooses it ("de_DE"); the default is en_US.
const QLocale &InputLocale()
{
    static const QLocale locale(qEnvironmentVariable("TARNEL_FUZZ_LOCALE", QStringLiteral("en_US")));
    return locale;
}

/// The value of one hexadecimal digit, or -1: its place in the digit row.
int DigitValue(QChar c)
{
    if (c.unicode() >= 128)
        return -1;
    return int(QStringView(u"0123456789ABCDEF").indexOf(c.toUpper()));
}

bool IsSkipped(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

/// The laws of HexValue on the two characters of a field that follow from
/// its description alone.
void CheckTwoCharacters(QStringView field)
{
    const qint32 v = HexValue(field);
    const auto shown = [field] { return Shown(field); };
    FUZZ_CHECK(v >= 0 && v <= 255, shown());
    if (field.isEmpty()) {
        FUZZ_CHECK(v == 0, shown());
        return;
    }
    const int first = DigitValue(field[0]);
    if (field.size() == 1) {
        FUZZ_CHECK(v == qMax(first, 0), shown());
        return;
    }
    const int second = DigitValue(field[1]);
    if (first >= 0 && second >= 0)
        FUZZ_CHECK(v == first * 16 + second, shown());
    else if (first >= 0)
        FUZZ_CHECK(v == first, shown()); // "7G" and "7 " read as 7, "0X" as 0
    else if (IsSkipped(field[0]))
        FUZZ_CHECK(v == qMax(second, 0), shown()); // " 7" reads as 7
    else
        FUZZ_CHECK(v == 0, shown()); // "G7", "0X", "&H" and the like
}

/// Upper- or lower-cases each UTF-16 unit on its own, so no position moves.
QString MapCase(QStringView text, bool upper)
{
    QString mapped(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        mapped[i] = upper ? text[i].toUpper() : text[i].toLower();
    return mapped;
}

bool SameFrame(const BeaconFrame &a, const BeaconFrame &b)
{
    return a.Values == b.Values && a.StatusCaption == b.StatusCaption && a.StatusColour == b.StatusColour
        && a.Complete == b.Complete;
}

/// A value text: ASCII digits in any locale, the locale's separators, exactly
/// two decimals, grouping from 1000 on, and the number one of the 256 steps
/// of its scaling.
void CheckValueText(const QString &text, const QLocale &locale, bool voltage, QStringView input)
{
    const auto detail = [&] { return Shown(input) + " gives " + Shown(text) + " in " + qPrintable(locale.name()); };
    // The number is read from the digits alone: the last two are the decimals.
    QByteArray digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += char(c.unicode());
        else
            FUZZ_CHECK(locale.groupSeparator().contains(c) || locale.decimalPoint().contains(c), detail());
    }
    FUZZ_CHECK(digits.size() >= 3, detail());
    const double value = digits.toLongLong() / 100.0;
    const double top = voltage ? 5.0 : 1600.0;
    FUZZ_CHECK(value >= 0.0 && value <= top, detail());

    const QString point = locale.decimalPoint();
    FUZZ_CHECK(text.count(point) == 1, detail());
    const qsizetype decimals = text.size() - (text.indexOf(point) + point.size());
    FUZZ_CHECK(decimals == 2, detail());
    FUZZ_CHECK(text.back().isDigit() && text[text.size() - 2].isDigit(), detail());
    FUZZ_CHECK(text.contains(locale.groupSeparator()) == (value >= 1000.0), detail());

    const long v = std::lround(value / top * 255.0);
    FUZZ_CHECK(v >= 0 && v <= 255, detail());
    const double exact = voltage ? VoltageScaling(int(v)) : CurrentScaling(int(v));
    FUZZ_CHECK(std::fabs(exact - value) <= 0.005 + 1e-9, detail());
}

/// Plain decimal digits, no leading zero, a minus sign only where allowed.
void CheckInteger(const QString &text, int low, int high, QStringView input)
{
    const auto detail = [&] { return Shown(input) + " gives " + Shown(text); };
    const bool negative = text.startsWith(u'-');
    const QStringView digits = QStringView(text).mid(negative ? 1 : 0);
    FUZZ_CHECK(!digits.isEmpty() && digits.size() <= 3, detail());
    for (const QChar c : digits)
        FUZZ_CHECK(c >= u'0' && c <= u'9', detail());
    FUZZ_CHECK(digits.size() == 1 || digits[0] != u'0', detail());
    const int value = text.toInt();
    FUZZ_CHECK(value >= low && value <= high, detail());
    FUZZ_CHECK(!(negative && value == 0), detail());
}

void CheckFrame(QStringView text, const QLocale &locale)
{
    const auto input = [text] { return Shown(text); };
    const BeaconFrame frame = DecodeBeacon(text, locale);

    for (const NumericField &field : NumericFields) {
        const QString &value = frame.Values[std::size_t(field.valueField)];
        switch (field.conversion) {
        case FieldConversion::Voltage: CheckValueText(value, locale, true, text); break;
        case FieldConversion::Current: CheckValueText(value, locale, false, text); break;
        case FieldConversion::Counter: CheckInteger(value, 0, 255, text); break;
        case FieldConversion::Temperature: CheckInteger(value, -128, 127, text); break;
        }
    }

    // Mode and heater: a table text or "...", and the status follows the mode.
    const QString &mode = frame.Values[PowerModeValueField];
    const QChar modeCharacter = text.size() >= PowerModePosition ? text[PowerModePosition - 1] : QChar();
    const PowerModeRow *row = nullptr;
    for (const PowerModeRow &r : PowerMode)
        row = modeCharacter == r.character ? &r : row;
    if (row) {
        FUZZ_CHECK(mode == QLatin1StringView(row->levelText), input());
        FUZZ_CHECK(frame.StatusCaption == QLatin1StringView(row->caption), input());
        FUZZ_CHECK(frame.StatusColour == row->colour, input());
    } else {
        FUZZ_CHECK(mode == u"...", input());
        FUZZ_CHECK(frame.StatusCaption.isEmpty(), input());
        FUZZ_CHECK(!frame.StatusColour, input());
    }
    const QString &heater = frame.Values[HeaterValueField];
    const QChar heaterCharacter = text.size() >= HeaterPosition ? text[HeaterPosition - 1] : QChar();
    FUZZ_CHECK(heater == (heaterCharacter == u'0' ? u"Battery Heater OFF"
                          : heaterCharacter == u'1' ? u"Battery Heater ON"
                                                    : u"..."),
               input());

    // Complete: 26 or more characters once leading and trailing spaces go.
    const auto notSpace = [](QChar c) { return c != u' '; };
    const auto first = std::find_if(text.begin(), text.end(), notSpace);
    const auto last = std::find_if(text.rbegin(), std::make_reverse_iterator(first), notSpace).base();
    FUZZ_CHECK(frame.Complete == (last - first >= FrameLength), input());

    // Characters past the 26th are never read.
    const BeaconFrame cut = DecodeBeacon(text.left(FrameLength), locale);
    FUZZ_CHECK(cut.Values == frame.Values && cut.StatusCaption == frame.StatusCaption
                   && cut.StatusColour == frame.StatusColour,
               input());

    // Upper and lower case give the same frame.
    FUZZ_CHECK(SameFrame(DecodeBeacon(MapCase(text, true), locale), frame), input());
    FUZZ_CHECK(SameFrame(DecodeBeacon(MapCase(text, false), locale), frame), input());

    // Each numeric field reads its own two characters and nothing else.
    for (const NumericField &field : NumericFields) {
        const QStringView own = FieldCharacters(text.left(FrameLength), field.position, 2);
        CheckTwoCharacters(own);
        const QString alone = QString(field.position - 1, u'Z') + own.toString();
        FUZZ_CHECK(DecodeBeacon(alone, locale).Values[std::size_t(field.valueField)]
                       == frame.Values[std::size_t(field.valueField)],
                   input());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    for (const QLocale &locale : Locales()) {
        for (int v = 0; v < 256; ++v) {
            const QString field = QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
            const BeaconFrame frame = DecodeBeacon(field + field, locale);
            CheckValueText(frame.Values[0], locale, true, field);
            CheckValueText(frame.Values[1], locale, false, field);
        }
    }
    return 0;
}

/// The first byte's top bit chooses how the other bytes become text (see
/// TextFromBytes). The text is decoded whole: the input box holds up to 26
/// units, DecodeBeacon accepts any text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool utf16 = (data[0] & 0x80) != 0;
    const QString text = TextFromBytes(reinterpret_cast<const char *>(data + 1), size - 1, utf16);

    // HexValue takes any text: prefixes and skipped characters do not depend
    // on case, and any digit run wraps instead of overflowing.
    const qint32 any = HexValue(text);
    FUZZ_CHECK(HexValue(MapCase(text, true)) == any, Shown(text));
    FUZZ_CHECK(HexValue(MapCase(text, false)) == any, Shown(text));

    CheckFrame(text, InputLocale());
    return 0;
}
