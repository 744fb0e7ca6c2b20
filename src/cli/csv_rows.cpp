#include "cli/csv_rows.h"

#include "decoder/frame_layout.h"
#include "history/csv_formula_mark.h"
#include "history/frame_values.h"

#include <array>
#include <cstring>

namespace {

/// Value fields holding a value text (voltage or current), which the C locale
/// groups ("1,600.00").
constexpr std::array<bool, ValueFieldCount> GroupedFields = [] {
    std::array<bool, ValueFieldCount> grouped{};
    for (const NumericField &field : NumericFields) {
        if (field.conversion == FieldConversion::Voltage || field.conversion == FieldConversion::Current)
            grouped[std::size_t(field.valueField)] = true;
    }
    return grouped;
}();

bool NeedsQuotes(QStringView text)
{
    if (text.isEmpty())
        return false;
    if (text.front() == u' ' || text.back() == u' ')
        return true;
    for (const QChar c : text) {
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    }
    return false;
}

/// Room a field of this many UTF-16 code units may need: each unit encoded,
/// or doubled if it is a quote, the two quotes around and a formula mark.
qsizetype FieldRoom(QStringView text)
{
    return text.size() * OutputBuffer::MaxBytesPerUnit + 3;
}

char *WriteQuoted(char *out, QStringView text, bool marked)
{
    *out++ = '"';
    if (marked)
        *out++ = FormulaMark;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'"') {
            out = WriteText(out, text.sliced(start, i + 1 - start));
            *out++ = '"';
            start = i + 1;
        }
    }
    out = WriteText(out, text.sliced(start));
    *out++ = '"';
    return out;
}

/// ASCII characters that may stand in a field without quotes.
constexpr std::array<bool, 128> UnquotedAscii = [] {
    std::array<bool, 128> unquoted{};
    unquoted.fill(true);
    for (const char c : {',', '"', '\r', '\n'})
        unquoted[std::size_t(c)] = false;
    return unquoted;
}();

/// One field at out, which has FieldRoom(text) bytes. Nearly every field is
/// plain ASCII without separators: it is copied while being checked, without
/// branches, and written again only when the check fails. A text a
/// spreadsheet would run as a formula goes out with its mark in front.
char *WriteField(char *out, QStringView text)
{
    if (NeedsFormulaMark(text)) {
        if (NeedsQuotes(text))
            return WriteQuoted(out, text, true);
        *out++ = FormulaMark;
        return WriteText(out, text);
    }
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
    return NeedsQuotes(text) ? WriteQuoted(out, text, false) : WriteText(out, text);
}

/// A C-locale value text without its group separators: ASCII digits and
/// the decimal point only.
char *WriteUngrouped(char *out, QStringView text)
{
    for (const QChar c : text) {
        *out = char(c.unicode());
        out += c != u',';
    }
    return out;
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
        p = GroupedFields[i] ? WriteUngrouped(p, frame.Values[i]) : WriteField(p, frame.Values[i]);
    }
    p = WriteLiteral(p, "\r\n");
    out.commit(p);
}
