#include "history/history_csv.h"

#include "history/csv_formula_mark.h"
#include "history/csv_quoting.h"
#include "history/history_store.h"
#include "history/reception_time.h"
#include "time/recording_start.h"

#include <QIODevice>

#include <array>

#include <utility>

namespace {

/// The columns before the values, as the header names them.
constexpr std::array<const char *, 4> LeadingColumns{"UTC Time", "Call Sign", "Source", "Beacon"};
/// Rows are handed to the device in blocks of about this size.
constexpr qsizetype BlockSize = qsizetype(1) << 20;

void AppendValue(QByteArray &out, int valueField, const std::optional<double> &value)
{
    if (value)
        out += PlainValueText(valueField, *value).toLatin1();
}

/// A header row's cells: the leading columns, then the titles of the first
/// valueColumns value fields.
QList<QByteArray> HeaderCells(int valueColumns)
{
    QList<QByteArray> cells;
    for (const char *name : LeadingColumns)
        cells << name;
    for (int i = 0; i < valueColumns; ++i)
        cells << ValueFieldTitle(i).toUtf8();
    return cells;
}

/// How many value columns a header names: every value field this program
/// knows, or as many as an export written before later values were added
/// has. Any other header is not an export's.
std::optional<int> ValueColumnsOfHeader(const QList<QByteArray> &cells)
{
    const qsizetype valueColumns = cells.size() - qsizetype(LeadingColumns.size());
    if (valueColumns < FirstFormatValueFieldCount || valueColumns > ValueFieldCount
        || cells != HeaderCells(int(valueColumns)))
        return std::nullopt;
    return int(valueColumns);
}

std::optional<HistoryFrame> FrameOfRecord(const QList<QByteArray> &fields, int valueColumns)
{
    const qsizetype leading = qsizetype(LeadingColumns.size());
    if (fields.size() != leading + valueColumns)
        return std::nullopt;
    HistoryFrame frame;
    const QString time = QString::fromLatin1(fields[0]);
    frame.ReceivedUtc = ReceptionOfText(time);
    frame.CallSign = QString::fromUtf8(WithoutFormulaMark(fields[1]));
    const std::optional<FrameSource> source = FrameSourceOfName(QString::fromLatin1(fields[2]));
    frame.Beacon = QString::fromUtf8(WithoutFormulaMark(fields[3]));
    if ((!frame.ReceivedUtc.isValid() && time != RecordingStart::timeUnknownText()) || !source || frame.Beacon.isEmpty())
        return std::nullopt;
    frame.Source = *source;

    const FrameValues values = ValuesOfBeacon(frame.Beacon);
    for (int i = 0; i < valueColumns; ++i) {
        QByteArray expected;
        AppendValue(expected, i, values[std::size_t(i)]);
        if (fields[leading + i] != expected)
            return std::nullopt;
    }
    return frame;
}

} // namespace

QByteArray HistoryCsvHeader()
{
    QByteArray header;
    for (const QByteArray &cell : HeaderCells(ValueFieldCount)) {
        if (!header.isEmpty())
            header += ',';
        AppendCsvCell(header, cell);
    }
    header += "\r\n";
    return header;
}

void AppendHistoryCsvRow(QByteArray &out, const HistoryRow &row)
{
    out += row.Frame.ReceivedUtc.isValid() ? ReceptionText(row.Frame.ReceivedUtc).toLatin1()
                                           : RecordingStart::timeUnknownText().toLatin1();
    out += ',';
    AppendCsvTextCell(out, row.Frame.CallSign.toUtf8());
    out += ',';
    out += FrameSourceName(row.Frame.Source);
    out += ',';
    AppendCsvTextCell(out, row.Frame.Beacon.toUtf8());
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
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0)
        return false;
    HistoryCsvParser header;
    header.feed(bytes.first(lineEnd + 1));
    return header.valueColumns().has_value();
}

void HistoryCsvParser::feed(QByteArrayView bytes)
{
    // RFC 4180: quoted fields may hold separators, doubled quotes and line
    // breaks. A quote that closes a quoted stretch may be the first of a
    // doubled one in the next piece of bytes: m_quoteClosed remembers it.
    for (const char c : bytes) {
        if (++m_rowBytes > MaxRowBytes && !m_tooLong) {
            m_tooLong = true;
            m_fields.clear();
            m_field.clear();
        }
        if (m_quoted) {
            if (c == '"') {
                m_quoted = false;
                m_quoteClosed = true;
            } else if (!m_tooLong) {
                m_field += c;
            }
            continue;
        }
        const bool quoteClosed = std::exchange(m_quoteClosed, false);
        if (c == '"') {
            m_quoted = true;
            if (quoteClosed && !m_tooLong)
                m_field += '"';
        } else if (c == ',') {
            if (!m_tooLong)
                m_fields << std::exchange(m_field, {});
        } else if (c == '\n') {
            if (m_field.endsWith('\r'))
                m_field.chop(1);
            endRecord();
        } else if (!m_tooLong) {
            m_field += c;
        }
    }
}

void HistoryCsvParser::finish()
{
    if (m_rowBytes > 0)
        endRecord();
}

QList<HistoryFrame> HistoryCsvParser::takeFrames()
{
    return std::exchange(m_frames, {});
}

void HistoryCsvParser::endRecord()
{
    if (!m_headerDone) {
        m_headerDone = true;
        if (!m_tooLong) {
            m_fields << std::exchange(m_field, {});
            m_valueColumns = ValueColumnsOfHeader(m_fields);
        }
    } else if (m_tooLong) {
        ++m_skipped;
    } else {
        m_fields << std::exchange(m_field, {});
        const bool empty = m_fields.size() == 1 && m_fields[0].isEmpty();
        if (!empty) {
            std::optional<HistoryFrame> frame;
            if (m_valueColumns)
                frame = FrameOfRecord(m_fields, *m_valueColumns);
            if (frame)
                m_frames << *frame;
            else
                ++m_skipped;
        }
    }
    m_fields.clear();
    m_field.clear();
    m_rowBytes = 0;
    m_tooLong = false;
    m_quoted = false;
    m_quoteClosed = false;
}

ParsedHistoryCsv ParseHistoryCsv(QByteArrayView bytes)
{
    ParsedHistoryCsv parsed;
    if (!IsHistoryCsv(bytes)) {
        parsed.Skipped = bytes.isEmpty() ? 0 : 1;
        return parsed;
    }
    HistoryCsvParser parser;
    parser.feed(bytes);
    parser.finish();
    parsed.Frames = parser.takeFrames();
    parsed.Skipped = parser.skipped();
    return parsed;
}
