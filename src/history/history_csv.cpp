#include "history/history_csv.h"

#include "history/history_store.h"
#include "history/reception_time.h"
#include "time/recording_start.h"

#include <QIODevice>

namespace {

constexpr int LeadingColumns = 4;
constexpr int ColumnCount = LeadingColumns + ValueFieldCount;
/// Rows are handed to the device in blocks of about this size.
constexpr qsizetype BlockSize = qsizetype(1) << 20;

bool NeedsQuotes(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    if (text.front() == ' ' || text.back() == ' ')
        return true;
    for (const char c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

void AppendField(QByteArray &out, QByteArrayView text)
{
    if (!NeedsQuotes(text)) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void AppendValue(QByteArray &out, int valueField, const std::optional<double> &value)
{
    if (!value)
        return;
    if (KindOfValueField(valueField) == ValueKind::Scaled)
        out += QByteArray::number(*value, 'f', 2);
    else
        out += QByteArray::number(qint64(*value));
}

/// The fields of the next record at bytes[at...] (RFC 4180: quoted fields
/// may hold separators, doubled quotes and line breaks); at moves past the
/// record's line end.
QList<QByteArray> NextRecord(QByteArrayView bytes, qsizetype &at)
{
    QList<QByteArray> fields;
    QByteArray field;
    bool quoted = false;
    while (at < bytes.size()) {
        const char c = bytes[at++];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (at < bytes.size() && bytes[at] == '"') {
                field += '"';
                ++at;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
        } else if (c == '\n') {
            if (field.endsWith('\r'))
                field.chop(1);
            break;
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

std::optional<HistoryFrame> FrameOfRecord(const QList<QByteArray> &fields)
{
    if (fields.size() != ColumnCount)
        return std::nullopt;
    HistoryFrame frame;
    const QString time = QString::fromLatin1(fields[0]);
    frame.ReceivedUtc = ReceptionOfText(time);
    frame.CallSign = QString::fromUtf8(fields[1]);
    const std::optional<FrameSource> source = FrameSourceOfName(QString::fromLatin1(fields[2]));
    frame.Beacon = QString::fromUtf8(fields[3]);
    if ((!frame.ReceivedUtc.isValid() && time != RecordingStart::timeUnknownText()) || !source || frame.Beacon.isEmpty())
        return std::nullopt;
    frame.Source = *source;

    const FrameValues values = ValuesOfBeacon(frame.Beacon);
    for (int i = 0; i < ValueFieldCount; ++i) {
        QByteArray expected;
        AppendValue(expected, i, values[std::size_t(i)]);
        if (fields[LeadingColumns + i] != expected)
            return std::nullopt;
    }
    return frame;
}

} // namespace

QByteArray HistoryCsvHeader()
{
    QByteArray header = "UTC Time,Call Sign,Source,Beacon";
    for (int i = 0; i < ValueFieldCount; ++i) {
        header += ',';
        AppendField(header, ValueFieldTitle(i).toUtf8());
    }
    header += "\r\n";
    return header;
}

void AppendHistoryCsvRow(QByteArray &out, const HistoryRow &row)
{
    out += row.Frame.ReceivedUtc.isValid() ? ReceptionText(row.Frame.ReceivedUtc).toLatin1()
                                           : RecordingStart::timeUnknownText().toLatin1();
    out += ',';
    AppendField(out, row.Frame.CallSign.toUtf8());
    out += ',';
    out += FrameSourceName(row.Frame.Source);
    out += ',';
    AppendField(out, row.Frame.Beacon.toUtf8());
    for (int i = 0; i < ValueFieldCount; ++i) {
        out += ',';
        AppendValue(out, i, row.Values[std::size_t(i)]);
    }
    out += "\r\n";
}

HistoryResult ExportHistoryCsv(HistoryStore &store, QIODevice &device, const TimeRange &range)
{
    const auto writeFailure = [&device] {
        return HistoryResult{HistoryFailure::Other,
                             QStringLiteral("Could not write the export: %1.").arg(device.errorString())};
    };
    QByteArray block = HistoryCsvHeader();
    block.reserve(BlockSize + 4096);
    bool written = true;
    HistoryResult read = store.forEachRow(range, [&](const HistoryRow &row) {
        AppendHistoryCsvRow(block, row);
        if (block.size() >= BlockSize) {
            written = device.write(block) == block.size();
            block.clear();
        }
        return written;
    });
    if (!written)
        return writeFailure();
    if (!read.Ok())
        return read;
    if (device.write(block) != block.size())
        return writeFailure();
    return {};
}

bool IsHistoryCsv(QByteArrayView bytes)
{
    const QByteArray header = HistoryCsvHeader();
    const QByteArrayView headerLine = QByteArrayView(header).chopped(2);
    const QByteArrayView after = bytes.sliced(qMin(bytes.size(), headerLine.size()));
    return bytes.startsWith(headerLine) && (after.startsWith("\r\n") || after.startsWith("\n"));
}

ParsedHistoryCsv ParseHistoryCsv(QByteArrayView bytes)
{
    ParsedHistoryCsv parsed;
    if (!IsHistoryCsv(bytes)) {
        parsed.Skipped = bytes.isEmpty() ? 0 : 1;
        return parsed;
    }
    qsizetype at = bytes.indexOf('\n') + 1;
    while (at < bytes.size()) {
        const QList<QByteArray> fields = NextRecord(bytes, at);
        if (fields.size() == 1 && fields[0].isEmpty())
            continue;
        if (std::optional<HistoryFrame> frame = FrameOfRecord(fields))
            parsed.Frames << *frame;
        else
            ++parsed.Skipped;
    }
    return parsed;
}
