#pragma once

#include <QStringView>

/// text without the space characters (U+0020 only) at both ends. Tabs and
/// other blanks count as content: a beacon or a link with them is left as
/// the user gave it.
inline QStringView TrimSpaces(QStringView text)
{
    while (!text.isEmpty() && text.front() == u' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    return text;
}
