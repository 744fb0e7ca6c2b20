#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

/// The one quoting rule of every CSV this project writes (the history's
/// export and tarnel-decode --csv), RFC 4180: a field is written in double
/// quotes, its own double quotes doubled, when it holds a comma, a double
/// quote, CR or LF, or begins or ends with a blank (which some importers
/// would trim, and blanks are part of a beacon).

/// Whether c anywhere in a field makes it quoted.
constexpr bool IsCsvQuotedCharacter(char16_t c)
{
    return c == u',' || c == u'"' || c == u'\r' || c == u'\n';
}

/// Whether a field is written in double quotes; the same for a text and for
/// its UTF-8 bytes.
bool CsvNeedsQuotes(QByteArrayView field);
bool CsvNeedsQuotes(QStringView field);

/// Appends a field, in double quotes when it needs them.
void AppendCsvCell(QByteArray &out, QByteArrayView field);

/// Appends a text cell: with a FormulaMark in front when a spreadsheet
/// would run it as a formula (csv_formula_mark.h), then as AppendCsvCell.
void AppendCsvTextCell(QByteArray &out, QByteArrayView text);
