#include "history/csv_quoting.h"

#include "history/csv_formula_mark.h"

#include <algorithm>

namespace {

char16_t Unit(char c)
{
    return static_cast<unsigned char>(c);
}

char16_t Unit(QChar c)
{
    return c.unicode();
}

template<typename Text>
bool NeedsQuotes(Text field)
{
    if (field.isEmpty())
        return false;
    if (Unit(field.front()) == u' ' || Unit(field.back()) == u' ')
        return true;
    return std::any_of(field.begin(), field.end(), [](auto c) { return IsCsvQuotedCharacter(Unit(c)); });
}

} // namespace

bool CsvNeedsQuotes(QByteArrayView field)
{
    return NeedsQuotes(field);
}

bool CsvNeedsQuotes(QStringView field)
{
    return NeedsQuotes(field);
}

void AppendCsvCell(QByteArray &out, QByteArrayView field)
{
    if (!CsvNeedsQuotes(field)) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void AppendCsvTextCell(QByteArray &out, QByteArrayView text)
{
    if (!NeedsFormulaMark(text)) {
        AppendCsvCell(out, text);
        return;
    }
    QByteArray marked;
    marked.reserve(text.size() + 1);
    marked += FormulaMark;
    marked += text;
    AppendCsvCell(out, marked);
}
