#include "history/reception_time.h"


namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

/// The number of a run of ASCII digits, or -1.
int Number(QStringView digits)
{
    if (digits.isEmpty())
        return -1;
    int n = 0;
    for (const QChar c : digits) {
        if (!IsDigit(c))
            return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

QDate DateOfText(QStringView text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return {};
    const int year = Number(text.sliced(0, 4));
    const int month = Number(text.sliced(5, 2));
    const int day = Number(text.sliced(8, 2));
    if (year < 0 || month < 0 || day < 0)
        return {};
    return QDate(year, month, day);
}

QTime TimeOfText(QStringView text)
{
    const qsizetype hourDigits = text.size() >= 2 && IsDigit(text[1]) ? 2 : 1;
    if (text.size() != hourDigits + 3 && text.size() != hourDigits + 6)
        return {};
    const QChar separator = text[hourDigits];
    if (IsDigit(separator) || separator.isSpace())
        return {};
    const int hour = Number(text.sliced(0, hourDigits));
    const int minute = Number(text.sliced(hourDigits + 1, 2));
    int second = 0;
    if (text.size() == hourDigits + 6) {
        if (text[hourDigits + 3] != separator)
            return {};
        second = Number(text.sliced(hourDigits + 4, 2));
    }
    if (hour < 0 || minute < 0 || second < 0)
        return {};
    return QTime(hour, minute, second);
}

/// The time as typed into the time field (see ReceptionTime).
QTime TypedTimeOfText(QStringView text)
{
    QStringView time = text.trimmed();
    for (qsizetype i = 0; i < time.size(); ++i) {
        if (time[i].isSpace()) {
            time = time.first(i);
            break;
        }
    }
    constexpr qsizetype Unseparated = 4;
    if (time.size() == Unseparated && Number(time) >= 0)
        return QTime(Number(time.first(2)), Number(time.sliced(2)));
    return TimeOfText(time);
}

} // namespace

QDateTime ReceptionTime(QStringView dateText, QStringView timeText)
{
    const QDate date = DateOfText(dateText);
    const QTime time = TypedTimeOfText(timeText);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

QString ReceptionText(const QDateTime &receivedUtc)
{
    if (!receivedUtc.isValid())
        return QStringLiteral("");
    // Built by hand: an export writes one per row, and a formatted
    // QDateTime::toString costs several times as much.
    const QDateTime utc = receivedUtc.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    const int parts[] = {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
    // Where each part's digits end in the text, and how many it has; a
    // year outside 0..9999 (only ever a range end) is held to the edge.
    constexpr qsizetype ends[] = {4, 7, 10, 13, 16, 19};
    constexpr int digits[] = {4, 2, 2, 2, 2, 2};
    QString text = QStringLiteral("0000-00-00T00:00:00Z");
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        int value = qBound(0, parts[i], 9999);
        for (int d = 1; d <= digits[i]; ++d, value /= 10)
            text[ends[i] - d] = QChar(u'0' + value % 10);
    }
    return text;
}

QDateTime ReceptionOfText(QStringView text)
{
    if (text.size() != 20 || text[10] != u'T' || text[19] != u'Z')
        return {};
    const QDate date = DateOfText(text.sliced(0, 10));
    const QStringView clock = text.sliced(11, 8);
    if (clock[2] != u':' || clock[5] != u':')
        return {};
    const QTime time = TimeOfText(clock);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}
