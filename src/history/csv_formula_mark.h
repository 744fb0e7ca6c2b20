#pragma once

#include <QByteArrayView>
#include <QStringView>

/// The one rule for CSV text cells a spreadsheet would run as a formula,
/// shared by every CSV this project writes (the history's export and
/// tarnel-decode --csv), as OWASP advises against CSV injection: a text cell
/// that begins with '=', '+', '-', '@', TAB or CR is written with a leading
/// FormulaMark, which makes a spreadsheet show it as text. A cell that is a
/// number ("-26", "-0.50") stays a number.
///
/// A text that already begins with marks before such a character gets one
/// mark more, so reading back (WithoutFormulaMark) takes away exactly the
/// mark writing added and a round trip gives the same text.
inline constexpr char FormulaMark = '\'';

/// Whether a text cell is written with a FormulaMark in front.
bool NeedsFormulaMark(QStringView text);
bool NeedsFormulaMark(QByteArrayView text);

/// A cell's text as it was before writing: without the mark added in front.
QByteArrayView WithoutFormulaMark(QByteArrayView cell);
