#include "cli/csv_rows.h"

#include "decoder/beacon_values.h"
#include "decoder/value_field_names.h"
#include "decoder/value_text_table.h"
#include "history/csv_formula_mark.h"
#include "history/csv_quoting.h"

#include <array>
#include <cstring>

namespace {

/// Room a field of this many UTF-16 code units may need: each unit encoded,
/// or doubled if it is a quote, the two quotes around and a formula mark.
qsizetype FieldRoom(QStringView text)
{
    return text.size() * OutputBuffer::MaxBytesPerUnit + 3;
}

/// A field that is marked or quoted, by the rule the history's export
/// follows; rare enough to go through a byte array.
char *WriteCell(char *out, QStringView text)
{
    QByteArray encoded(text.size() * OutputBuffer::MaxBytesPerUnit, Qt::Uninitialized);
    encoded.truncate(WriteText(encoded.data(), text) - encoded.constData());
    QByteArray cell;
    AppendCsvTextCell(cell, encoded);
    std::memcpy(out, cell.constData(), std::size_t(cell.size()));
    return out + cell.size();
}

/// ASCII characters that may stand in a field without quotes.
constexpr std::array<bool, 128> UnquotedAscii = [] {
    std::array<bool, 128> unquoted{};
    for (char16_t c = 0; c < 128; ++c)
        unquoted[c] = !IsCsvQuotedCharacter(c);
    return unquoted;
}();

/// One field at out, which has FieldRoom(text) bytes. Nearly every field is
/// plain ASCII without separators: it is copied while being checked, without
/// branches, and written again only when the check fails. A text a
/// spreadsheet would run as a formula goes out with its mark in front.
char *WriteField(char *out, QStringView text)
{
    if (NeedsFormulaMark(text))
        return WriteCell(out, text);
    const char16_t *const in = text.utf16();
    const qsizetype size = text.size();
    bool plain = size == 0 || (in[0] != u' ' && in[size - 1] != u' ');
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        plain &= (c < 0x80) & UnquotedAscii[c & 0x7F];
        out[i] = char(c);
    }
    if (plain)
        return out + size;
    return CsvNeedsQuotes(text) ? WriteCell(out, text) : WriteText(out, text);
}

/// A value as machines read it: a voltage or current of a decoded frame
/// without grouping ("1600.00"), anything else as the frame shows it.
const QString &CsvValueText(const BeaconFrame &frame, int valueField)
{
    const auto at = std::size_t(valueField);
    if (!frame.Fields || KindOfValueField(valueField) != ValueKind::Scaled)
        return frame.Values[at];
    return ValueTextTable::Plain().Scaled(*ConversionOfValueField(valueField), frame.Fields->Raw[at]);
}

template<std::size_t N>
char *WriteLiteral(char *out, const char (&text)[N])
{
    std::memcpy(out, text, N - 1);
    return out + (N - 1);
}

} // namespace

QLocale CsvLocale()
{
    return QLocale::c();
}

void AppendCsvField(OutputBuffer &out, QStringView text)
{
    out.commit(WriteField(out.reserve(FieldRoom(text)), text));
}

void AppendCsvHeader(OutputBuffer &out)
{
    out.append("UTC Time,Call Sign,Beacon,Complete,Power Mode");
    for (int field = 0; field < ValueFieldCount; ++field) {
        out.append(',');
        AppendCsvField(out, ValueFieldTitle(field));
    }
    out.append("\r\n");
}

QByteArray CsvRowLead(QStringView utcTime, QStringView callSign)
{
    QByteArray lead(FieldRoom(utcTime) + FieldRoom(callSign) + 2, Qt::Uninitialized);
    char *p = WriteField(lead.data(), utcTime);
    *p++ = ',';
    p = WriteField(p, callSign);
    *p++ = ',';
    lead.truncate(p - lead.constData());
    return lead;
}

void AppendCsvRow(OutputBuffer &out, QByteArrayView lead, QStringView beacon, const BeaconFrame &frame)
{
    qsizetype room = lead.size() + FieldRoom(beacon) + FieldRoom(frame.StatusCaption) + 5;
    for (const QString &value : frame.Values)
        room += FieldRoom(value) + 1;

    char *p = out.reserve(room);
    std::memcpy(p, lead.data(), std::size_t(lead.size()));
    p = WriteField(p + lead.size(), beacon);
    p = frame.Complete ? WriteLiteral(p, ",1,") : WriteLiteral(p, ",0,");
    p = WriteField(p, frame.StatusCaption);
    for (std::size_t i = 0; i < frame.Values.size(); ++i) {
        *p++ = ',';
        p = WriteField(p, CsvValueText(frame, int(i)));
    }
    p = WriteLiteral(p, "\r\n");
    out.commit(p);
}
