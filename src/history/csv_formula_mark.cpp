#include "history/csv_formula_mark.h"

namespace {

char16_t Unit(QChar c)
{
    return c.unicode();
}

char16_t Unit(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

bool StartsFormula(char16_t c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// "-26", "3.92", "-0.50": an optional minus, digits, at most one point
/// between digits. A spreadsheet reads it as a number, never as a formula.
template<typename Text>
bool IsPlainNumber(Text text)
{
    qsizetype at = !text.isEmpty() && Unit(text[0]) == u'-' ? 1 : 0;
    const qsizetype digitsStart = at;
    while (at < text.size() && IsDigit(Unit(text[at])))
        ++at;
    if (at == digitsStart)
        return false;
    if (at < text.size() && Unit(text[at]) == u'.') {
        const qsizetype decimalsStart = ++at;
        while (at < text.size() && IsDigit(Unit(text[at])))
            ++at;
        if (at == decimalsStart)
            return false;
    }
    return at == text.size();
}

template<typename Text>
bool NeedsMark(Text text)
{
    qsizetype at = 0;
    while (at < text.size() && Unit(text[at]) == char16_t(FormulaMark))
        ++at;
    if (at == text.size() || !StartsFormula(Unit(text[at])))
        return false;
    return at > 0 || !IsPlainNumber(text);
}

} // namespace

bool NeedsFormulaMark(QStringView text)
{
    return NeedsMark(text);
}

bool NeedsFormulaMark(QByteArrayView text)
{
    return NeedsMark(text);
}

QByteArrayView WithoutFormulaMark(QByteArrayView cell)
{
    if (!cell.isEmpty() && cell[0] == FormulaMark && NeedsFormulaMark(cell.sliced(1)))
        return cell.sliced(1);
    return cell;
}
