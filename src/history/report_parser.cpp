#include "history/report_parser.h"

#include "history/reception_time.h"
#include "history/report_line_text.h"

#include "decoder/decode_beacon.h"
#include "decoder/frame_layout.h"
#include "decoder/value_field_names.h"
#include "records/report_file.h"

#include <QLocale>

#include <array>
#include <optional>
#include <utility>

namespace {

constexpr int ValueLinesStart = 2;
/// Reports written before a value was added have fewer value lines.
constexpr int FewestReportLines = ValueLinesStart + FirstFormatValueFieldCount;
constexpr int ReportLines = ValueLinesStart + ValueFieldCount;

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// "yyyy-MM-dd " at the start: where a report begins.
bool StartsLikeHeader(QByteArrayView line)
{
    static constexpr char Pattern[] = "dddd-dd-dd ";
    if (line.size() < qsizetype(sizeof Pattern - 1))
        return false;
    for (qsizetype i = 0; i < qsizetype(sizeof Pattern - 1); ++i) {
        if (Pattern[i] == 'd' ? !IsAsciiDigit(line[i]) : line[i] != Pattern[i])
            return false;
    }
    return true;
}

bool IsBlank(QByteArrayView line)
{
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    return true;
}

QStringView RightTrimmed(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.first(end);
}

std::optional<ParsedReport> ParseHeader(QStringView line)
{
    // date SP time SP "UTC" SP beacon [SP call sign]
    const qsizetype timeEnd = line.indexOf(u' ', 11);
    if (line.size() < 11 || timeEnd < 0 || !line.sliced(timeEnd).startsWith(u" UTC "))
        return std::nullopt;
    const QDateTime received = ReceptionTime(line.first(10), line.sliced(11, timeEnd - 11));
    const QStringView rest = line.sliced(timeEnd + 5);
    const qsizetype beaconEnd = rest.indexOf(u' ');
    const QStringView beacon = beaconEnd < 0 ? rest : rest.first(beaconEnd);
    if (!received.isValid() || beacon.isEmpty())
        return std::nullopt;
    const QStringView callSign = beaconEnd < 0 ? QStringView() : rest.sliced(beaconEnd + 1);
    return ParsedReport{received, beacon.toString(), callSign.toString()};
}

bool IsSeparator(QChar c)
{
    switch (c.unicode()) {
    case u',': case u'.': case u'\'': case u' ':
    case u'\u00A0': // no-break space
    case u'\u202F': // narrow no-break space
    case u'\u066B': // Arabic decimal separator
    case u'\u066C': // Arabic thousands separator
    case u'\u2019': // right single quotation mark
        return true;
    default:
        return false;
    }
}

/// A number text in any locale's style as digits and sign, with a '.' where
/// its last separator stood: "1.600,00" and "1,600.00" both give "1600.00",
/// "-26" gives "-26". Empty for a text holding anything else.
QString PlainNumber(QStringView text)
{
    QString digits;
    qsizetype lastSeparator = -1;
    for (const QChar c : text) {
        if (const int digit = c.digitValue(); digit >= 0) {
            digits += QChar(u'0' + digit);
        } else if (c == u'-' || c == u'\u2212') {
            if (!digits.isEmpty())
                return {};
            digits += u'-';
        } else if (IsSeparator(c)) {
            lastSeparator = digits.size();
        } else {
            return {};
        }
    }
    if (lastSeparator >= 0)
        digits.insert(lastSeparator, u'.');
    return digits;
}

/// Whether a value text written in some locale stands for the text the
/// decoder gives in the C locale.
bool SameValue(QStringView written, const QString &expected, int valueField)
{
    if (valueField == PowerModeValueField || valueField == HeaterValueField)
        return written == expected;
    const QString plain = PlainNumber(written);
    return !plain.isEmpty() && plain == PlainNumber(expected);
}

bool ValueLineFits(QStringView line, int valueField, const QString &expected)
{
    // Converted once: an import reads them for every value line.
    static const std::array<std::pair<QString, QString>, ValueFieldCount> names = [] {
        std::array<std::pair<QString, QString>, ValueFieldCount> texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = {QString::fromUtf8(ValueFieldNames[i].caption), QString::fromUtf8(ValueFieldNames[i].unit)};
        return texts;
    }();
    const auto &[caption, unit] = names[std::size_t(valueField)];
    QStringView rest = RightTrimmed(line);
    if (!rest.startsWith(caption))
        return false;
    rest = rest.sliced(caption.size());
    if (!unit.isEmpty()) {
        if (!rest.endsWith(unit) || rest.size() <= unit.size() || rest[rest.size() - unit.size() - 1] != u' ')
            return false;
        rest.chop(unit.size() + 1);
    }
    if (rest.isEmpty() || rest.front() != u' ')
        return false;
    const QStringView value = rest.trimmed();
    return !value.isEmpty() && SameValue(value, expected, valueField);
}

std::optional<ParsedReport> ParsePiece(const QList<QByteArray> &lines)
{
    if (lines.size() < FewestReportLines || lines.size() > ReportLines)
        return std::nullopt;
    std::optional<ParsedReport> report = ParseHeader(RightTrimmed(ReportLineText(lines[0])));
    if (!report)
        return std::nullopt;
    const QByteArrayView rule = QByteArrayView(lines[1]).trimmed();
    if (rule.size() != ReportRuleLength || rule.count('-') != ReportRuleLength)
        return std::nullopt;
    const BeaconFrame expected = DecodeBeacon(report->Beacon, QLocale::c());
    for (int field = 0; field < lines.size() - ValueLinesStart; ++field) {
        const QString line = ReportLineText(lines[ValueLinesStart + field]);
        if (!ValueLineFits(line, field, expected.Values[std::size_t(field)]))
            return std::nullopt;
    }
    return report;
}

} // namespace

void ReportParser::feed(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView part = end < 0 ? bytes : bytes.first(end);
        // Only what a line can hold is kept; the rest is passed over.
        const qsizetype room = MaxLineBytes - m_line.size();
        if (part.size() > room)
            m_lineTooLong = true;
        if (end < 0) {
            m_line += part.first(qMin(room, part.size()));
            return;
        }
        if (m_line.isEmpty() && !m_lineTooLong) {
            addLine(part, false);
        } else {
            m_line += part.first(qMin(room, part.size()));
            addLine(m_line, m_lineTooLong);
            m_line.clear();
            m_lineTooLong = false;
        }
        bytes = bytes.sliced(end + 1);
    }
}

void ReportParser::finish()
{
    if (!m_line.isEmpty() || m_lineTooLong) {
        addLine(m_line, m_lineTooLong);
        m_line.clear();
        m_lineTooLong = false;
    }
    endPiece();
}

QList<ParsedReport> ReportParser::takeReports()
{
    return std::exchange(m_reports, {});
}

qsizetype ReportParser::heldBytes() const
{
    qsizetype held = m_line.size();
    for (const QByteArray &line : m_piece)
        held += line.size();
    return held;
}

void ReportParser::addLine(QByteArrayView line, bool tooLong)
{
    if (!tooLong && line.endsWith('\r'))
        line.chop(1);
    if (!tooLong && IsBlank(line)) {
        endPiece();
        return;
    }
    if (StartsLikeHeader(line))
        endPiece();
    ++m_pieceLines;
    // A piece longer than a report, or with a line no report has, is
    // skipped: its lines need not be kept.
    if (tooLong || m_pieceLines > ReportLines) {
        m_pieceBroken = true;
        m_piece.clear();
    }
    if (!m_pieceBroken)
        m_piece << line.toByteArray();
}

void ReportParser::endPiece()
{
    if (m_pieceLines == 0)
        return;
    std::optional<ParsedReport> report;
    if (!m_pieceBroken)
        report = ParsePiece(m_piece);
    if (report)
        m_reports << *report;
    else
        ++m_skipped;
    m_piece.clear();
    m_pieceLines = 0;
    m_pieceBroken = false;
}

ParsedReports ParseReports(QByteArrayView bytes)
{
    ReportParser parser;
    parser.feed(bytes);
    parser.finish();
    return {parser.takeReports(), parser.skipped()};
}
