/*
 * Builds report file names and report text from the window's fields and appends reports to disk. A
 * save first checks the name characters with RefusedNameCharacter, then builds the path with
 * ReportPath and the bytes with BuildReport, and hands both to AppendWhole. AppendReport with no
 * directory finds the program's folder and goes through AppendReportBesideProgram, which tries the
 * user's data folder when the program's folder bars entry, and joins the messages of both
 * attempts.
 */
#include "records/report_file.h"

#include "decoder/decode_beacon.h"
#include "decoder/value_field_names.h"
#include "records/control_characters.h"
#include "records/failure_cause.h"
#include "records/report_folder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

template<std::size_t N>
void AppendPieces(QString &name, QStringView text, const std::array<ReportNamePiece, N> &pieces)
{
    for (const ReportNamePiece &piece : pieces)
        name += FieldCharacters(text, piece.position, piece.length);
}

template<std::size_t N>
bool InName(const std::array<ReportNamePiece, N> &pieces, qsizetype position)
{
    for (const ReportNamePiece &piece : pieces) {
        // position counts from 1 like the pieces: for the piece {9, 4}, positions 9 to 12 are in
        // the name.
        if (position >= piece.position && position < piece.position + piece.length)
            return true;
    }
    return false;
}

bool IsRefusedInName(QChar c)
{
    return c == u'/' || c == u'\\' || IsControlCharacter(c);
}

/// Whether the character at index i of text stands in the name without the
/// other half of its surrogate pair: no file name could hold it.
template<std::size_t N>
bool IsHalfInName(QStringView text, qsizetype i, const std::array<ReportNamePiece, N> &pieces)
{
    // A high half at index i is whole in the name only when its low half follows it and that low
    // half, at position i + 2, also goes into the name.
    if (text[i].isHighSurrogate())
        return !(i + 1 < text.size() && text[i + 1].isLowSurrogate() && InName(pieces, i + 2));
    // A low half at index i is at position i + 1; its high half at index i - 1 is at position i,
    // which must be in the name too.
    if (text[i].isLowSurrogate())
        return !(i > 0 && text[i - 1].isHighSurrogate() && InName(pieces, i));
    return false;
}

template<std::size_t N>
QString RefusedIn(const QString &fieldName, QStringView text, const std::array<ReportNamePiece, N> &pieces)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only characters that reach the name are checked, so "21:38 SSB/CW" passes: its '/' is
        // character 10, outside the time pieces 1-2 and 4-5. The first offending character decides
        // the message.
        if (!InName(pieces, i + 1) || !(IsRefusedInName(text[i]) || IsHalfInName(text, i, pieces)))
            continue;
        return QStringLiteral("The report was not saved: character %1 of the %2 \"%3\" is %4, which cannot be "
                              "part of the report's file name. Correct the %2 and save again.")
            .arg(QString::number(i + 1), fieldName, WithControlsAsBlanks(text), DescribeCharacter(text[i]));
    }
    return {};
}

/// A text as a report line holds it: control characters as blanks, a lone
/// half of a surrogate pair dropped (UTF-8 has no way to write it).
QString ReportText(QStringView text)
{
    const auto isChanged = [](QChar c) { return c.isSurrogate() || IsControlCharacter(c); };
    if (std::none_of(text.begin(), text.end(), isChanged))
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A well-formed pair is kept whole; a surrogate not taken here is a lone half and is
        // skipped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result += c;
            result += text[++i];
        } else if (!c.isSurrogate()) {
            result += IsControlCharacter(c) ? QChar(u' ') : c;
        }
    }
    return result;
}

SaveResult NotSaved(const QString &message)
{
    // Its only number, the system error, is 0, so LeavesNoWayIn never matches and
    // AppendReportBesideProgram does not move such a refusal to the data folder.
    return SaveResult{false, QString(), QByteArray(), message, 0, QString()};
}

/// Errors of a folder that lets nobody of this user in, as opposed to a
/// fault of the one file or of the disk.
bool LeavesNoWayIn(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

} // namespace

QString ReportFileName(QStringView dateText, QStringView timeText)
{
    QString name = QStringLiteral("tarnel_");
    AppendPieces(name, dateText, ReportDatePieces);
    name += u'_';
    AppendPieces(name, timeText, ReportTimePieces);
    name += QStringLiteral(".txt");
    return name;
}

QByteArray ReportPath(const QByteArray &directory, QStringView dateText, QStringView timeText)
{
    QByteArray path = directory;
    // "/data/" and "/data" both give "/data/tarnel_....txt".
    if (path.endsWith('/'))
        path.chop(1);
#ifdef Q_OS_WIN
    if (path.endsWith('\\'))
        path.chop(1);
#endif
    return path + '/' + QFile::encodeName(ReportFileName(dateText, timeText));
}

QString ReportPath(const QString &directory, QStringView dateText, QStringView timeText)
{
    return QFile::decodeName(ReportPath(QFile::encodeName(directory), dateText, timeText));
}

QString RefusedNameCharacter(QStringView dateText, QStringView timeText)
{
    if (QString refusal = RefusedIn(QStringLiteral("time"), timeText, ReportTimePieces); !refusal.isEmpty())
        return refusal;
    return RefusedIn(QStringLiteral("date"), dateText, ReportDatePieces);
}

QByteArray BuildReport(const ReportContent &content)
{
    const QString lineEnd = QStringLiteral("\r\n");
    // Only the beacon is put in upper case; the other texts are written as the window holds them,
    // apart from the blanking.
    QString text = ReportText(content.Date) + u' ' + ReportText(content.Time) + QStringLiteral(" UTC ")
        + ReportText(content.Beacon.toUpper()) + u' ' + ReportText(content.CallSign) + lineEnd;
    text += QString(ReportRuleLength, u'-') + lineEnd;
    for (std::size_t field = 0; field < std::size_t(ValueFieldCount); ++field) {
        text += ReportText(content.Captions[field]) + QString(ValueFieldNames[field].reportGap, u' ')
            + ReportText(content.Values[field]) + u' ' + ReportText(content.Units[field]) + lineEnd;
    }
    text += lineEnd + lineEnd;
    return text.toLocal8Bit();
}

SaveResult AppendReportInFolder(const QByteArray &directory, const ReportContent &content, const AppendOptions &options)
{
    // The name is checked before the folder so that a bad date or time fails the same way whether
    // or not a folder was given.
    if (QString refusal = RefusedNameCharacter(content.Date, content.Time); !refusal.isEmpty())
        return NotSaved(refusal);
    // "" + "/" + name would be a file in the root.
    if (directory.isEmpty())
        return NotSaved(QStringLiteral("The report was not saved: no folder was given for it."));

    SaveResult result = AppendWhole(ReportPath(directory, content.Date, content.Time), BuildReport(content), options);
    if (!result.Ok) {
        result.Error = QStringLiteral("Could not save the report to \"%1\": %2.")
                           .arg(QDir::toNativeSeparators(result.Path), result.Error);
    }
    return result;
}

SaveResult AppendReportBesideProgram(const QByteArray &programFolder, const QByteArray &dataFolder,
                                     const ReportContent &content, const AppendOptions &options)
{
    SaveResult result = AppendReportInFolder(programFolder, content, options);
    // Only a folder that bars entry moves the report; a full disk, a refused name or an empty data
    // folder returns the first result unchanged.
    if (result.Ok || !LeavesNoWayIn(result.SystemError) || dataFolder.isEmpty())
        return result;

    // As the Part's platform quietly did with protected program folders,
    // but said out loud.
    const QString note = QStringLiteral("The program's folder \"%1\" does not let the report in (%2), so it goes to \"%3\".")
                             .arg(QDir::toNativeSeparators(QFile::decodeName(programFolder)),
                                  FailureCause(result.SystemError),
                                  QDir::toNativeSeparators(QFile::decodeName(dataFolder)));
    if (!MakeFolders(dataFolder)) {
        // errno is taken right after MakeFolders, before building the message below could change
        // it.
        const int error = errno;
        // The first attempt's error is kept and the data folder's failure is added to it, so the
        // message names both folders.
        result.Error += QStringLiteral(" The user's data folder \"%1\" could not be made either: %2.")
                            .arg(QDir::toNativeSeparators(QFile::decodeName(dataFolder)), FailureCause(error));
        return result;
    }
    SaveResult moved = AppendReportInFolder(dataFolder, content, options);
    // On success the note becomes the result's Note; on failure it comes before the second error,
    // so the user sees why the data folder was tried.
    if (moved.Ok)
        moved.Note = note;
    else
        moved.Error = note + u' ' + moved.Error;
    return moved;
}

SaveResult AppendReport(const QString &directory, const ReportContent &content, const AppendOptions &options)
{
    if (!directory.isEmpty())
        return AppendReportInFolder(QFile::encodeName(directory), content, options);

    // Checked here too, before the program's folder is looked up, so a bad name is reported rather
    // than a missing folder.
    if (QString refusal = RefusedNameCharacter(content.Date, content.Time); !refusal.isEmpty())
        return NotSaved(refusal);
    QString error;
    const QByteArray programFolder = ProgramFolder(error);
    if (programFolder.isEmpty())
        return NotSaved(QStringLiteral("The report was not saved: %1.").arg(error));
    return AppendReportBesideProgram(programFolder, DataReportFolder(), content, options);
}
