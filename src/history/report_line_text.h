#pragma once

#include <QByteArrayView>
#include <QString>

/// The text of one line of a report file. Reports written by this program
/// are UTF-8; those of the old Windows program are in Windows-1252 (its
/// degree sign is the single byte 0xB0). A file may hold both, appended one
/// after the other, so each line is read as UTF-8 when it is valid UTF-8
/// and as Windows-1252 otherwise. Lines of plain ASCII read the same either way.
QString ReportLineText(QByteArrayView line);

/// Bytes in Windows-1252 as text. The five bytes the code page leaves
/// undefined become the control characters of the same number, as web
/// browsers read them.
QString FromWindows1252(QByteArrayView bytes);
