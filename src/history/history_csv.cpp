#include "history/history_csv.h"

#include "history/csv_formula_mark.h"
#include "history/history_store.h"
#include "history/reception_time.h"
#include "time/recording_start.h"

#include <QIODevice>

#include <utility>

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

/// A text cell: marked first when a spreadsheet would run it as a formula,
/// then quoted as any field.
void AppendText(QByteArray &out, QByteArrayView text)
{
    if (!NeedsFormulaMark(text)) {
        AppendField(out, text);
        return;
    }
    QByteArray marked;
    marked.reserve(text.size() + 1);
    marked += FormulaMark;
    marked += text;
    AppendField(out, marked);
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

std::optional<HistoryFrame> FrameOfRecord(const QList<QByteArray> &fields)
{
    if (fields.size() != ColumnCount)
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
    AppendText(out, row.Frame.CallSign.toUtf8());
    out += ',';
    out += FrameSourceName(row.Frame.Source);
    out += ',';
    AppendText(out, row.Frame.Beacon.toUtf8());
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
    if (m_tooLong) {
        ++m_skipped;
    } else {
        m_fields << std::exchange(m_field, {});
        const bool empty = m_fields.size() == 1 && m_fields[0].isEmpty();
        if (!m_headerDone) {
            m_headerDone = true;
        } else if (!empty) {
            if (std::optional<HistoryFrame> frame = FrameOfRecord(m_fields))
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
