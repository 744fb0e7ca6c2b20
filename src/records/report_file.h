#pragma once

#include "records/append_whole.h"
#include "records/report_content.h"
#include "records/save_result.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>

/// Characters of a field text that go into the report file's name.
struct ReportNamePiece
{
    int position; ///< first character, counted from 1
    int length;
};

/// The date's pieces and then the time's, in the order the name holds them.
/// No two pieces of one text touch in it (characters 4, 7 and 8 of the date
/// and 3 of the time stand between them), so two characters that stand side
/// by side in the text and both go into the name stand side by side there.
inline constexpr std::array<ReportNamePiece, 3> ReportDatePieces{{{9, 4}, {1, 3}, {5, 2}}};
inline constexpr std::array<ReportNamePiece, 2> ReportTimePieces{{{1, 2}, {4, 2}}};

/// Length of the line of '-' under a report's first line; reading a report
/// back checks it.
inline constexpr int ReportRuleLength = 68;

/// "tarnel_" + date characters 9-12 + date characters 1-3 + date characters
/// 5-6 + "_" + time characters 1-2 + time characters 4-5 + ".txt", counting
/// from 1 (ReportDatePieces, ReportTimePieces). A piece takes only the
/// characters that exist, so short or empty texts give short or empty pieces
/// ("2010-08-13", "" gives "tarnel_13201-0_.txt"). For a "yyyy-MM-dd" date
/// this is day, first three digits of the year, hyphen and first digit of
/// the month: names repeat across months and years (2010-08-13 and
/// 2010-09-13 at 21:38 share "tarnel_13201-0_2138.txt"), which existing
/// report files rely on. Characters are taken unchanged; see
/// RefusedNameCharacter for the ones a save refuses.
QString ReportFileName(QStringView dateText, QStringView timeText);

/// directory + "/" + ReportFileName, as the file system's bytes. A closing
/// '/' of the directory is dropped first so the name never follows a
/// doubled separator; on Linux a '\' is an ordinary character of a name and
/// stays.
QByteArray ReportPath(const QByteArray &directory, QStringView dateText, QStringView timeText);
/// The same for a directory given as text.
QString ReportPath(const QString &directory, QStringView dateText, QStringView timeText);

/// Why the date or time cannot give a report file name, or an empty text: a
/// '/' or '\' (which would put the report somewhere else) or a control
/// character (NUL would cut the name short; the others would hide in it or
/// turn it round, see ControlCharacters) among the characters that go into
/// the name, or half of a surrogate pair whose other half in the text does
/// not go into the name beside it (no file name can hold half a character).
/// Halves are paired as the text holds them, never as the name would: a lone
/// half at the end of one piece and one at the start of the next meet in the
/// name as a character that the text does not hold, and the report would
/// land under a name that the fields do not show. Characters outside the
/// name are free: "21:38 SSB/CW" is fine.
/// The message names the character, its place and the field.
QString RefusedNameCharacter(QStringView dateText, QStringView timeText);

/// The 18 lines of one report, each ending CR LF, in the system's 8-bit
/// encoding (UTF-8 on Linux, so "°C" is C2 B0):
/// 1. date, " ", time, " UTC ", beacon in upper case, " ", call sign (an
///    empty call sign leaves the line ending in the blank after the beacon);
/// 2. 68 hyphens;
/// 3-16. for each field 0-13: caption, a run of blanks (the field's
///    reportGap in ValueFieldNames), value, " ", unit; fields with an empty
///    unit end in a blank;
/// 17-18. empty.
/// A control character inside any text (CR, LF, tab, ESC, a direction
/// override ...) is written as a blank, so a report always has exactly 18
/// lines that read as they show. Half of a UTF-16 surrogate pair standing
/// alone is dropped: the input box's cut at 26 units can leave one, and the
/// command line drops the whole character there, so both give one report.
QByteArray BuildReport(const ReportContent &content);

/// Appends the report of content to its file in directory, all or nothing
/// (see AppendWhole).
/// - An empty directory means the program's own folder (ProgramFolder),
///   never the root: when the program's folder cannot be found the save
///   fails with a message; when it does not let the report in (no
///   permission, a read-only disk), the report goes to the user's data
///   folder (DataReportFolder, made when missing) and Note says so.
/// - A name character refused by RefusedNameCharacter fails the save before
///   anything is touched: Ok is false, Path is empty.
/// - A failure of the file system gives Ok false, the Path that was tried
///   and an Error naming the file and the cause.
/// - On success Ok is true, Path is the report file's path, Error is empty.
SaveResult AppendReport(const QString &directory, const ReportContent &content, const AppendOptions &options = {});

/// The same into directory given as the file system's bytes, which need
/// not be valid UTF-8. An empty directory is refused, never the root.
SaveResult AppendReportInFolder(const QByteArray &directory, const ReportContent &content,
                                const AppendOptions &options = {});

/// The program's way of saving with its folders given: into programFolder,
/// or into dataFolder (made when missing) when programFolder does not let the
/// report in, with a Note saying where it went and why.
SaveResult AppendReportBesideProgram(const QByteArray &programFolder, const QByteArray &dataFolder,
                                     const ReportContent &content, const AppendOptions &options = {});
