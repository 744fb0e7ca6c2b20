#pragma once

#include "records/append_whole.h"
#include "records/report_content.h"
#include "records/save_result.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

/// "tarnel_" + date characters 9-12 + date characters 1-3 + date characters
/// 5-6 + "_" + time characters 1-2 + time characters 4-5 + ".txt", counting
/// from 1. A piece takes only the characters that exist, so short or empty
/// texts give short or empty pieces ("2010-08-13", "" gives
/// "tarnel_13201-0_.txt"). For a "yyyy-MM-dd" date this is day, first three
/// digits of the year, hyphen and first digit of the month: names repeat
/// across months and years (2010-08-13 and 2010-09-13 at 21:38 share
/// "tarnel_13201-0_2138.txt"), which existing report files rely on.
/// Characters are taken unchanged; see AppendReport for the ones refused.
QString ReportFileName(QStringView dateText, QStringView timeText);

/// directory + "/" + ReportFileName. A closing '/' or '\' of the directory is
/// dropped first so the name never follows a doubled separator.
QString ReportPath(const QString &directory, QStringView dateText, QStringView timeText);

/// The 18 lines of one report, each ending CR LF, in the system's 8-bit
/// encoding (UTF-8 on Linux, so "°C" is C2 B0):
/// 1. date, " ", time, " UTC ", beacon in upper case, " ", call sign (an
///    empty call sign leaves the line ending in the blank after the beacon);
/// 2. 68 hyphens;
/// 3-16. for each field 0-13: caption, a run of blanks (the field's
///    reportGap in ValueFieldNames), value, " ", unit; fields with an empty
///    unit end in a blank;
/// 17-18. empty.
/// A CR or LF inside any text is written as a blank, so a report always has
/// exactly 18 lines.
QByteArray BuildReport(const ReportContent &content);

/// Appends the report of content to ReportPath(directory, content.Date,
/// content.Time), all or nothing (see AppendWhole).
/// - A date or time text holding '/' or '\' (which would put the report
///   somewhere else) or a null character (which would cut the name short) is
///   refused before anything is touched: Ok is false, Path is empty.
/// - A failure of the file system (a directory standing where the file goes,
///   disk full, a name too long) gives Ok false, the Path that was tried and
///   an Error naming the file and the system's reason.
/// - On success Ok is true, Path is the report file's path, Error is empty.
/// write replaces the write system call, for tests only.
SaveResult AppendReport(const QString &directory, const ReportContent &content, WriteCall write = nullptr);
