#include "records/report_file.h"

#include "decoder/decode_beacon.h"
#include "decoder/value_field_names.h"

#include <QDir>

namespace {

/// Why a field text cannot go into a file name, or an empty text.
QString RefusedCharacter(QStringView text)
{
    if (text.contains(u'/'))
        return QStringLiteral("the character \"/\"");
    if (text.contains(u'\\'))
        return QStringLiteral("the character \"\\\"");
    if (text.contains(QChar(u'\0')))
        return QStringLiteral("a null character");
    return {};
}

QString Refusal(const QString &fieldName, const QString &text, const QString &character)
{
    return QStringLiteral("The report was not saved: the %1 \"%2\" contains %3, which cannot be part "
                          "of the report's file name. Correct the %1 and save again.")
        .arg(fieldName, text, character);
}

/// A line break pasted into the input box or the time field, or given on
/// the command line, must not split a report line: it is written as a blank.
QString OneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

QString ReportFileName(QStringView dateText, QStringView timeText)
{
    QString name = QStringLiteral("tarnel_");
    name += FieldCharacters(dateText, 9, 4);
    name += FieldCharacters(dateText, 1, 3);
    name += FieldCharacters(dateText, 5, 2);
    name += u'_';
    name += FieldCharacters(timeText, 1, 2);
    name += FieldCharacters(timeText, 4, 2);
    name += QStringLiteral(".txt");
    return name;
}

QString ReportPath(const QString &directory, QStringView dateText, QStringView timeText)
{
    QString path = directory;
    if (path.endsWith(u'/') || path.endsWith(u'\\'))
        path.chop(1);
    return path + u'/' + ReportFileName(dateText, timeText);
}

QByteArray BuildReport(const ReportContent &content)
{
    const QString lineEnd = QStringLiteral("\r\n");
    QString text = OneLine(content.Date) + u' ' + OneLine(content.Time) + QStringLiteral(" UTC ")
        + OneLine(content.Beacon.toUpper()) + u' ' + OneLine(content.CallSign) + lineEnd;
    text += QString(68, u'-') + lineEnd;
    for (std::size_t field = 0; field < std::size_t(ValueFieldCount); ++field) {
        text += OneLine(content.Captions[field]) + QString(ValueFieldNames[field].reportGap, u' ')
            + OneLine(content.Values[field]) + u' ' + OneLine(content.Units[field]) + lineEnd;
    }
    text += lineEnd + lineEnd;
    return text.toLocal8Bit();
}

SaveResult AppendReport(const QString &directory, const ReportContent &content, WriteCall write)
{
    if (const QString c = RefusedCharacter(content.Time); !c.isEmpty())
        return SaveResult{false, QString(), Refusal(QStringLiteral("time"), content.Time, c)};
    if (const QString c = RefusedCharacter(content.Date); !c.isEmpty())
        return SaveResult{false, QString(), Refusal(QStringLiteral("date"), content.Date, c)};

    const QString path = ReportPath(directory, content.Date, content.Time);
    SaveResult result = AppendWhole(path, BuildReport(content), write);
    if (!result.Ok) {
        result.Error = QStringLiteral("Could not save the report to \"%1\": %2.")
                           .arg(QDir::toNativeSeparators(path), result.Error);
    }
    return result;
}
