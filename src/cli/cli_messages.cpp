/*
 * Writes text in the locale's 8-bit encoding and flushes it at once; warnings gain the
 * program-name prefix and a newline.
 */
#include "cli/cli_messages.h"

#include <QByteArray>

void Print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

void PrintWarning(const QString &message)
{
    Print(stderr, QStringLiteral("tarnel-decode: ") + message + u'\n');
}

