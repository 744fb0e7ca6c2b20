#include "share/server_text.h"

#include "records/control_characters.h"

QString ShownServerText(QStringView text)
{
    QString shown;
    shown.reserve(std::min(text.size(), ServerTextLimit + 1));
    bool blank = false;
    for (const QChar c : text) {
        if (IsControlCharacter(c) || c.isSpace()) {
            blank = !shown.isEmpty();
            continue;
        }
        if (shown.size() >= ServerTextLimit)
            return shown + QStringLiteral("...");
        if (blank) {
            shown += u' ';
            blank = false;
        }
        shown += c;
    }
    return shown;
}

QString ShownServerText(QByteArrayView bytes)
{
    return ShownServerText(QString::fromUtf8(bytes));
}
