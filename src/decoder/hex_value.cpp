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
    // Only 'x' and 'h' upper-case to 'X' and 'H', so plain comparisons do.
    const char16_t first = text[0].unicode();
    const char16_t second = text[1].unicode();
    return (first == u'0' && (second == u'X' || second == u'x'))
        || (first == u'&' && (second == u'H' || second == u'h'));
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

bool IsHexDigit(QChar c)
{
    return HexDigit(c) >= 0;
}
