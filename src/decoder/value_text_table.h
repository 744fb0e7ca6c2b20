#pragma once

#include "decoder/frame_layout.h"

#include <QLocale>
#include <QString>

#include <array>

/// Voltage scaling of a raw field value: v * 5 / 255 V, the product exact.
double VoltageScaling(int v);
/// Current scaling of a raw field value: v * 1.6 / 255 * 1000 mA, in that order.
double CurrentScaling(int v);

/// Whether value texts group the integer digits by three.
enum class Grouping { ByThree, None };

/// Display texts of every raw value (0..255) of the scaled fields for one
/// locale. Formatting through QLocale costs about a microsecond per number;
/// a field has only 256 values, so a beacon becomes a few table look-ups.
class ValueTextTable
{
public:
    explicit ValueTextTable(const QLocale &locale, Grouping grouping = Grouping::ByThree);

    /// Formats like the pattern "##,###0.00": two decimals, at least one integer
    /// digit, always grouped by three, with the locale's separators and the
    /// digits 0-9 whatever the locale ("1.600,00" in Spanish, "1٬600٫00" in
    /// Egyptian Arabic). Without grouping and in the C locale it is the
    /// form machines read: "1600.00".
    static QString Format(double value, const QLocale &locale, Grouping grouping = Grouping::ByThree);

    /// Reads a text made by Format in the same locale back into its number;
    /// anything else gives 0.
    static double Parse(QStringView text, const QLocale &locale);

    /// The table for a locale, built on first use and kept per thread, so a
    /// run of beacons in one locale builds it once.
    static const ValueTextTable &For(const QLocale &locale);

    /// The table of the form machines read: C locale, no grouping ("1600.00").
    static const ValueTextTable &Plain();

    const QString &Voltage(int v) const { return m_voltage[std::size_t(v)]; }
    const QString &Current(int v) const { return m_current[std::size_t(v)]; }
    /// Voltage or Current by the conversion, which is one of the two.
    const QString &Scaled(FieldConversion conversion, int v) const
    {
        return conversion == FieldConversion::Voltage ? Voltage(v) : Current(v);
    }
    const QLocale &Locale() const { return m_locale; }

private:
    QLocale m_locale;
    std::array<QString, 256> m_voltage;
    std::array<QString, 256> m_current;
};
