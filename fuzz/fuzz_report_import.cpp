// Report import from any bytes: a report file may be cut, edited, appended
// to by a crashing program or be no report file at all.

#include "decoder/decode_beacon.h"
#include "history/reception_time.h"
#include "history/report_parser.h"
#include "records/control_characters.h"
#include "records/report_file.h"
#include "records/report_of_frame.h"
#include "fuzz_check.h"

#include <QLocale>
#include <QTimeZone>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>

namespace {

/// What a parser holds at most: the lines of one report and the line being
/// read, each cut to MaxLineBytes.
constexpr qsizetype HeldBytesBound = 17 * ReportParser::MaxLineBytes;

struct Parsed
{
    QList<ParsedReport> Reports;
    int Skipped = 0;
};

std::string Shown(const ParsedReport &report)
{
    return ReceptionText(report.ReceivedUtc).toStdString() + " beacon " + Shown(report.Beacon) + " call sign "
        + Shown(report.CallSign);
}

bool HasControlCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return IsControlCharacter(c); });
}

/// Feeds bytes in pieces whose sizes the generator picks, checking the
/// memory the parser holds after each.
Parsed Parse(QByteArrayView bytes, std::uint32_t seed)
{
    ReportParser parser;
    Parsed parsed;
    qsizetype at = 0;
    while (at < bytes.size()) {
        seed = seed * 1664525u + 1013904223u;
        // Mostly small pieces, now and then a large one, sometimes empty.
        const qsizetype size = (seed >> 28) == 0 ? qsizetype(seed >> 8) % 200000 : qsizetype(seed >> 16) % 97;
        const QByteArrayView piece = bytes.sliced(at, std::min(size, bytes.size() - at));
        parser.feed(piece);
        at += piece.size();
        FUZZ_CHECK(parser.heldBytes() <= HeldBytesBound, "held " + std::to_string(parser.heldBytes()) + " bytes");
        parsed.Reports += parser.takeReports();
    }
    parser.finish();
    FUZZ_CHECK(parser.heldBytes() <= HeldBytesBound, "held " + std::to_string(parser.heldBytes()) + " bytes");
    parsed.Reports += parser.takeReports();
    parsed.Skipped = parser.skipped();
    return parsed;
}

bool SameReport(const ParsedReport &a, const ParsedReport &b)
{
    return a.ReceivedUtc == b.ReceivedUtc && a.Beacon == b.Beacon && a.CallSign == b.CallSign;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    // The input again and again makes lines longer than a parser keeps.
    const int repeats = provider.ConsumeIntegralInRange(1, 48);
    const std::uint32_t seed = provider.ConsumeIntegral<std::uint32_t>();
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    const QByteArray bytes = QByteArray(rest.data(), qsizetype(rest.size())).repeated(repeats);

    // Cut anywhere, the bytes read the same as whole.
    const Parsed whole = Parse(bytes, 0xFFFFFFFFu);
    const Parsed pieces = Parse(bytes, seed);
    FUZZ_CHECK(whole.Skipped == pieces.Skipped && whole.Reports.size() == pieces.Reports.size()
                   && std::equal(whole.Reports.begin(), whole.Reports.end(), pieces.Reports.begin(), SameReport),
               "whole: " + std::to_string(whole.Reports.size()) + " reports, " + std::to_string(whole.Skipped)
                   + " skipped; in pieces: " + std::to_string(pieces.Reports.size()) + ", "
                   + std::to_string(pieces.Skipped));
    FUZZ_CHECK(ParseReports(bytes).Reports.size() == whole.Reports.size(), "ParseReports disagrees");

    for (const ParsedReport &report : whole.Reports) {
        // What the history stores: a time it can keep and a beacon.
        const QDateTime utc = report.ReceivedUtc;
        FUZZ_CHECK(utc.isValid() && utc.timeZone() == QTimeZone::utc() && utc.date().year() >= 1
                       && utc.date().year() <= 9999 && utc.time().msec() == 0,
                   Shown(report));
        FUZZ_CHECK(!report.Beacon.isEmpty() && !report.Beacon.contains(u' '), Shown(report));
        FUZZ_CHECK(!report.CallSign.endsWith(u' '), Shown(report));

        // The frame decodes to what its report said: written again as the
        // window writes it, the report reads back as the same frame.
        // (Reports are written with control characters as blanks and the
        // beacon in upper case, which for a few letters changes the beacon.)
        if (HasControlCharacter(report.CallSign) || HasControlCharacter(report.Beacon)
            || report.Beacon != report.Beacon.toUpper())
            continue;
        const QString time = utc.time().second() == 0 ? utc.toString(QStringLiteral("HH:mm"))
                                                      : utc.toString(QStringLiteral("HH:mm:ss"));
        const QByteArray again = BuildReport(ReportOfFrame(utc.toString(QStringLiteral("yyyy-MM-dd")), time,
                                                           report.Beacon, report.CallSign,
                                                           DecodeBeacon(report.Beacon, QLocale::c())));
        const ParsedReports reread = ParseReports(again);
        FUZZ_CHECK(reread.Skipped == 0 && reread.Reports.size() == 1, Shown(report));
        const ParsedReport &back = reread.Reports.first();
        FUZZ_CHECK(back.ReceivedUtc == utc && back.Beacon == report.Beacon && back.CallSign == report.CallSign,
                   Shown(report) + " read back as " + Shown(back));
    }
    return 0;
}
