#pragma once

#include <QChar>
#include <QStringView>
#include <QtGlobal>

/// Reads a short text as a hexadecimal number and never fails.
/// - An optional prefix "0X" or "&H" (either case) is dropped.
/// - Blanks, tabs and line feeds are skipped wherever they stand.
/// - Digits 0-9, A-F, a-f are read up to the first other character; a text
///   without a leading digit gives 0 ("G7" gives 0, "7G" gives 7).
/// - Longer digit runs than 32 bits hold wrap around modulo 2^32; the decoder
///   only ever passes two characters, giving 0 to 255.
qint32 HexValue(QStringView text);

/// Whether c is one of the hexadecimal digits 0-9, A-F, a-f.
bool IsHexDigit(QChar c);
