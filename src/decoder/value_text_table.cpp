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

ValueTextTable::ValueTextTable(const QLocale &locale, Grouping grouping)
    : m_locale(locale)
{
    for (int v = 0; v < 256; ++v) {
        m_voltage[std::size_t(v)] = Format(VoltageScaling(v), locale, grouping);
        m_current[std::size_t(v)] = Format(CurrentScaling(v), locale, grouping);
    }
}

QString ValueTextTable::Format(double value, const QLocale &locale, Grouping grouping)
{
    // The digits come from the C locale: Qt would give native digits in
    // Arabic or Persian locales, and 1,600.00 would then not fit its field
    // and show as "600.00". Qt also leaves four-digit numbers ungrouped in
    // some locales (Spanish, Polish), where the pattern always groups.
    const QString plain = QLocale::c().toString(value, 'f', 2);
    const qsizetype point = plain.indexOf(u'.');
    // "inf" or "nan" have nothing to group, and the C locale's own form is
    // already the text without grouping: a whole export is made of those.
    if (point < 0 || (grouping == Grouping::None && locale.language() == QLocale::C))
        return plain;
    const qsizetype firstDigit = plain.startsWith(u'-') ? 1 : 0;
    const QString group = grouping == Grouping::ByThree ? locale.groupSeparator() : QString();

    QString text = plain.first(firstDigit);
    for (qsizetype i = firstDigit; i < point; ++i) {
        if (i > firstDigit && (point - i) % 3 == 0)
            text += group;
        text += plain[i];
    }
    return text + locale.decimalPoint() + plain.sliced(point + 1);
}

double ValueTextTable::Parse(QStringView text, const QLocale &locale)
{
    QString plain = text.toString();
    const QString group = locale.groupSeparator();
    if (!group.isEmpty())
        plain.remove(group);
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    return ok ? value : 0.0;
}

const ValueTextTable &ValueTextTable::For(const QLocale &locale)
{
    thread_local std::unique_ptr<ValueTextTable> cached;
    if (!cached || cached->m_locale != locale)
        cached = std::make_unique<ValueTextTable>(locale);
    return *cached;
}

const ValueTextTable &ValueTextTable::Plain()
{
    static const ValueTextTable plain(QLocale::c(), Grouping::None);
    return plain;
}
