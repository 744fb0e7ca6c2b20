#include "decoder/value_text_table.h"

#include <memory>

double VoltageScaling(int v)
{
    return double(v * 5) / 255.0;
}

double CurrentScaling(int v)
{
    return double(v) * 1.6 / 255.0 * 1000.0;
}

ValueTextTable::ValueTextTable(const QLocale &locale)
    : m_locale(locale)
{
    for (int v = 0; v < 256; ++v) {
        m_voltage[std::size_t(v)] = Format(VoltageScaling(v), locale);
        m_current[std::size_t(v)] = Format(CurrentScaling(v), locale);
    }
}

QString ValueTextTable::Format(double value, const QLocale &locale)
{
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(value, 'f', 2);
}

const ValueTextTable &ValueTextTable::For(const QLocale &locale)
{
    thread_local std::unique_ptr<ValueTextTable> cached;
    if (!cached || cached->m_locale != locale)
        cached = std::make_unique<ValueTextTable>(locale);
    return *cached;
}
