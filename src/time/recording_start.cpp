#include "time/recording_start.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

/// One way receiving software names its recordings. The expression names
/// the parts of the start (Y, M, D, h, m, s) and, where the name carries it,
/// the frequency (f), which counts in units of hzPerUnit.
struct NamePattern
{
    const char *description;
    const char *expression;
    double hzPerUnit;
    /// For a SatNOGS station's names: the name of one observation, %1 its
    /// id and %2 its timestamp; nullptr for the others. The name the station
    /// writes comes first: its post-observation script runs before the rename.
    const char *observationName;
};

// Checked against each program's own conventions:
// - SatNOGS client: the audio is written as receiving_satnogs_<id>_<ts>.out
//   in the station's output folder and renamed to satnogs_<id>_<ts>.ogg after
//   the post-observation script has run; <ts> is the observation's start,
//   UTC, strftime "%Y-%m-%dT%H-%M-%S", the same text as {{TIMESTAMP}}.
// - HDSDR: "Z" marks UTC, the frequency is in kHz.
// - SDR#: "Z" marks UTC, the frequency is in Hz.
// - WebSDR: "Z" marks UTC, the frequency is in kHz with a decimal.
// - gqrx: the time is UTC without a mark, the frequency in whole Hz.
// - this program's own "Record" in the Listen window (OwnName below).
constexpr std::array<NamePattern, 7> Patterns{{
    {"receiving_satnogs_<ID>_<YYYY-MM-DDTHH-MM-SS>.out (SatNOGS station)",
     R"(receiving_satnogs_\d+_(?<Y>\d{4})-(?<M>\d{2})-(?<D>\d{2})T(?<h>\d{2})-(?<m>\d{2})-(?<s>\d{2})\.out)", 0,
     "receiving_satnogs_%1_%2.out"},
    {"satnogs_<ID>_<YYYY-MM-DDTHH-MM-SS>.ogg (the same, renamed)",
     R"(satnogs_\d+_(?<Y>\d{4})-(?<M>\d{2})-(?<D>\d{2})T(?<h>\d{2})-(?<m>\d{2})-(?<s>\d{2})\.ogg)", 0,
     "satnogs_%1_%2.ogg"},
    {"HDSDR_YYYYMMDD_HHMMSSZ_<kHz>kHz_AF.wav (HDSDR)",
     R"(HDSDR_(?<Y>\d{4})(?<M>\d{2})(?<D>\d{2})_(?<h>\d{2})(?<m>\d{2})(?<s>\d{2})Z_(?<f>\d+(\.\d+)?)kHz_AF\.wav)", 1e3,
     nullptr},
    {"SDRSharp_YYYYMMDD_HHMMSSZ_<Hz>Hz_AF.wav (SDR#)",
     R"(SDRSharp_(?<Y>\d{4})(?<M>\d{2})(?<D>\d{2})_(?<h>\d{2})(?<m>\d{2})(?<s>\d{2})Z_(?<f>\d+)Hz_AF\.wav)", 1,
     nullptr},
    {"websdr_recording_start_YYYY-MM-DDTHH_MM_SSZ_<kHz>kHz.wav (WebSDR)",
     R"(websdr_recording_start_(?<Y>\d{4})-(?<M>\d{2})-(?<D>\d{2})T(?<h>\d{2})_(?<m>\d{2})_(?<s>\d{2})Z_(?<f>\d+(\.\d+)?)kHz\.wav)",
     1e3, nullptr},
    {"gqrx_YYYYMMDD_HHMMSS_<Hz>.wav (gqrx)",
     R"(gqrx_(?<Y>\d{4})(?<M>\d{2})(?<D>\d{2})_(?<h>\d{2})(?<m>\d{2})(?<s>\d{2})_(?<f>\d+)\.wav)", 1, nullptr},
    {"tarnel_rec_YYYYMMDD_HHMMSSZ.flac (the Listen window's Record)",
     R"(tarnel_rec_(?<Y>\d{4})(?<M>\d{2})(?<D>\d{2})_(?<h>\d{2})(?<m>\d{2})(?<s>\d{2})Z\.flac)", 0, nullptr},
}};

/// How the Listen window's "Record" names its files, for the last pattern.
constexpr const char *OwnName = "'tarnel_rec_'yyyyMMdd'_'HHmmss'Z.flac'";

const std::array<QRegularExpression, Patterns.size()> &Expressions()
{
    static const std::array<QRegularExpression, Patterns.size()> expressions = [] {
        std::array<QRegularExpression, Patterns.size()> made;
        for (std::size_t i = 0; i < Patterns.size(); ++i) {
            made[i] = QRegularExpression(QRegularExpression::anchoredPattern(QLatin1StringView(Patterns[i].expression)),
                                         QRegularExpression::CaseInsensitiveOption);
        }
        return made;
    }();
    return expressions;
}

QDateTime StartOf(const QRegularExpressionMatch &match)
{
    const auto number = [&match](const char *name) { return match.captured(QLatin1StringView(name)).toInt(); };
    const QDate date(number("Y"), number("M"), number("D"));
    const QTime time(number("h"), number("m"), number("s"));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QDateTime RecordingStart::fromText(QStringView text)
{
    static const QRegularExpression form(QStringLiteral(R"(^(?<Y>\d{4})-(?<M>\d{2})-(?<D>\d{2}) (?<h>\d{2}):(?<m>\d{2}):(?<s>\d{2})$)"));
    const QRegularExpressionMatch match = form.match(text.trimmed().toString());
    return match.hasMatch() ? StartOf(match) : QDateTime();
}

QString RecordingStart::text(const QDateTime &startUtc)
{
    return startUtc.isValid() ? startUtc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString RecordingStart::ownFileName(const QDateTime &startUtc)
{
    return startUtc.toUTC().toString(QLatin1StringView(OwnName));
}

QString RecordingStart::textForm()
{
    return QStringLiteral("YYYY-MM-DD HH:MM:SS");
}

QString RecordingStart::timeUnknownText()
{
    return QStringLiteral("time unknown");
}

RecordingNameFacts RecordingStart::fromFileName(QStringView path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QStringView name = path.sliced(slash + 1);
    for (std::size_t i = 0; i < Patterns.size(); ++i) {
        const QRegularExpressionMatch match = Expressions()[i].match(name.toString());
        if (!match.hasMatch())
            continue;
        RecordingNameFacts facts;
        facts.StartUtc = StartOf(match);
        if (!facts.StartUtc.isValid())
            return {};
        if (Patterns[i].hzPerUnit > 0) {
            const double hz = match.captured(QStringLiteral("f")).toDouble() * Patterns[i].hzPerUnit;
            facts.FrequencyHz = qint64(std::llround(hz));
        }
        return facts;
    }
    return {};
}

QStringList RecordingStart::patternDescriptions()
{
    QStringList lines;
    for (const NamePattern &pattern : Patterns)
        lines << QString::fromUtf8(pattern.description);
    return lines;
}

QStringList RecordingStart::satnogsAudioNames(QStringView observation, QStringView timestamp)
{
    QStringList names;
    for (const NamePattern &pattern : Patterns) {
        if (!pattern.observationName)
            continue;
        const QString name = QString::fromLatin1(pattern.observationName).arg(observation, timestamp);
        // The station's own form, checked by the one table: a timestamp of
        // another form would name a file the station never writes.
        if (!fromFileName(name).StartUtc.isValid())
            return {};
        names << name;
    }
    return names;
}

QDateTime RecordingStart::timeOfSample(const QDateTime &startUtc, long long sample, int sampleRate)
{
    if (!startUtc.isValid() || sampleRate <= 0)
        return {};
    return startUtc.addMSecs(qint64(std::llround(double(sample) * 1000.0 / sampleRate)));
}
