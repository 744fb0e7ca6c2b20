#pragma once

#include <QString>

/// The call sign file's name, looked up in the current directory.
inline constexpr char CallSignFileName[] = "mycall.txt";

/// How much of the call sign file is ever read. A call sign is a few
/// characters; the limit only keeps a huge or endless file from stalling
/// the start.
inline constexpr qsizetype CallSignReadLimit = 4096;

/// The first item of the call sign file, decoded from the system's 8-bit
/// encoding. Never writes the file.
/// - Only the first CallSignReadLimit bytes are looked at; an item running
///   past them is cut there.
/// - UTF-8 byte order marks before the first item are skipped like blanks.
/// - Empty lines and lines of only blanks and tabs before the first item are
///   skipped, so a stray empty first line does not lose the call sign.
/// - Leading blanks and tabs are dropped.
/// - An item in double quotes gives the text between the quotes as it stands,
///   commas and blanks included; without a closing quote it runs to the end
///   of the line. Whatever follows the closing quote is ignored.
/// - Any other item ends at the first comma, CR or LF or at the end of the
///   file; its trailing blanks are dropped ("K1ABC , x" gives "K1ABC"),
///   inner blanks are kept.
/// - In either kind a control character (NUL, tab, ESC, a direction
///   override ..., see ControlCharacters) ends the item where it stands.
/// - A file that is missing, unreadable, empty, not a regular file (a
///   directory, a FIFO, a device such as /dev/zero) gives "".
QString ReadCallSign(const QString &path = QString::fromLatin1(CallSignFileName));
