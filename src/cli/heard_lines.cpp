#include "cli/heard_lines.h"

#include "cw/cw_parameters.h"

namespace {

/// Tenths of a second, so the text never rounds up to "60.0" seconds.
QString StartText(long long sample, int sampleRate)
{
    const long long tenths = sample * 10 / sampleRate;
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600, 2, 10, QLatin1Char('0'))
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

} // namespace

QString HeardLines(const HeardStretch &stretch, int sampleRate, bool withTone)
{
    // The tone tells apart the signals heard at once; four digits reach
    // the top of the band. Without it a line is the start and the text
    // alone, which what reads these lines back relies on.
    QString start = StartText(stretch.startSample, sampleRate) + QStringLiteral("  ");
    if (withTone)
        start += QStringLiteral("%1 Hz  ").arg(qRound(stretch.toneHz), 4);
    QString lines = start + stretch.text + u'\n';

    QString marks(start.size(), u' ');
    for (qsizetype i = 0; i < stretch.text.size(); ++i)
        marks += stretch.confidence.value(i, 1.0) < CwParameters::DoubtfulBelow ? u'^' : u' ';
    while (marks.endsWith(u' '))
        marks.chop(1);
    if (marks.size() > start.size())
        lines += marks + u'\n';
    return lines;
}
