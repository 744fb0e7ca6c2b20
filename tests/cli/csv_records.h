#pragma once

// Reading CSV back the way an importer would, so the CLI tests check fields
// rather than the bytes around them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

/// Splits CSV records by RFC 4180: fields separated by commas, records by
/// CR LF, double quotes around a field with doubled quotes inside. A last
/// record without CR LF gets the extra field "<record without CR LF>", so
/// that comparisons fail visibly.
inline QList<QStringList> ParseCsv(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty()) {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    if (!record.isEmpty() || !field.isEmpty())
        records << (QStringList() << record << QStringLiteral("<record without CR LF>"));
    return records;
}
