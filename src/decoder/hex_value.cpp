#include "decoder/hex_value.h"

namespace {

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

bool IsSkipped(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool HasPrefix(QStringView text)
{
    if (text.size() < 2)
        return false;
    const QChar first = text[0].toUpper();
    const QChar second = text[1].toUpper();
    return (first == u'0' && second == u'X') || (first == u'&' && second == u'H');
}

} // namespace

qint32 HexValue(QStringView text)
{
    const QStringView digits = HasPrefix(text) ? text.mid(2) : text;
    quint32 value = 0;
    for (const QChar c : digits) {
        if (IsSkipped(c))
            continue;
        const int digit = HexDigit(c);
        if (digit < 0)
            break;
        value = value * 16u + quint32(digit);
    }
    return qint32(value);
}
