#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

/// The most of a server's reply body that is ever read: a server's error
/// page says what went wrong in its first lines, and a server that answers
/// without end must not fill the memory.
inline constexpr qsizetype ReplyReadLimit = 64 * 1024;
/// The most of a server's text kept in the outbox and shown.
inline constexpr qsizetype ServerTextLimit = 2000;

/// Text that came from a server (a reply body, a reason phrase, an error
/// text quoting one), made safe to show in a terminal or a window: every
/// control character (ESC, CR, LF, BEL, direction overrides ...) becomes a
/// blank, runs of blanks become one, and at most ServerTextLimit characters
/// are kept ("..." after a cut). A server can then neither retitle or clear
/// a terminal nor make up a line of the program's own.
QString ShownServerText(QStringView text);
/// The same for raw bytes, read as UTF-8.
QString ShownServerText(QByteArrayView bytes);
