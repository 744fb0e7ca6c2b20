#include "cli/progress_line.h"

#include "cli/cli_messages.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

bool ErrorIsTerminal()
{
#ifdef Q_OS_UNIX
    return ::isatty(STDERR_FILENO) == 1;
#else
    return false;
#endif
}

} // namespace

ProgressLine::ProgressLine(const QString &name, long long totalSamples, int sampleRate)
    : m_name(name)
    , m_total(totalSamples)
    , m_enabled(sampleRate > 0 && totalSamples > (long long)MinimumSeconds * sampleRate && ErrorIsTerminal())
{
}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::update(long long doneSamples)
{
    if (!m_enabled)
        return;
    const int percent = int(qBound(0LL, doneSamples * 100 / m_total, 100LL));
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    const QString text = QStringLiteral("%1: %2%").arg(m_name).arg(percent);
    m_width = text.size();
    Print(stderr, u'\r' + text);
}

void ProgressLine::clear()
{
    if (m_width == 0)
        return;
    Print(stderr, u'\r' + QString(m_width, u' ') + u'\r');
    m_width = 0;
    m_shownPercent = -1;
}
