/*
 * Names characters for messages and blanks them for one-line display, both by looking each one up
 * in ControlCharacters through FindControlCharacter.
 */
#include "records/control_characters.h"

QString DescribeCharacter(QChar c)
{
    // At least four hex digits in upper case, so ESC gives "001B".
    const QString code = QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper();
    if (const ControlCharacterRange *range = FindControlCharacter(c.unicode()))
        return QStringLiteral("U+%1, %2").arg(code, QLatin1StringView(range->kind));
    if (c.isSurrogate())
        return QStringLiteral("U+%1, half of a character").arg(code);
    return u'"' + QString(c) + u'"';
}

QString WithControlsAsBlanks(QStringView text)
{
    QString result = text.toString();
    for (QChar &c : result) {
        if (IsControlCharacter(c))
            c = u' ';
    }
    return result;
}
