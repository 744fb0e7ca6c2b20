#pragma once

#include "history/history_result.h"

#include <QString>
#include <QStringList>

class HistoryStore;

/// How many frames an import found, by what became of them.
struct ImportCounts
{
    int Added = 0;
    int AlreadyPresent = 0;
    /// Reports or CSV rows that did not parse.
    int Skipped = 0;
};

struct ImportResult
{
    ImportCounts Counts;
    /// The first failure of the store; the import stops there.
    HistoryResult Status;
    /// Files that were refused or could not be read, each as "\"<path>\"
    /// (<reason>)"; the others are imported.
    QStringList UnreadFiles;
};

/// "3 frames added, 1 already present, 2 skipped." (singular for one), with
/// a sentence for unread files and the store's message when it failed.
QString ImportSummary(const ImportResult &result);

/// Imports files into store: report files (any number of reports each, in
/// UTF-8 or Windows-1252, see ReportParser) as imported frames with the
/// file as their report file, and CSV files that begin with the export's
/// header row (see HistoryCsvParser) with the source they were exported
/// with. Only regular files are read, opened without blocking: a FIFO, a
/// device or a folder is refused at once and named in UnreadFiles with the
/// reason, and the other files are imported. A file is streamed, so memory
/// stays bounded whatever its size. Each file is one write: a failure of
/// the store (locked, disk full) stores nothing of that file, leaves its
/// counts out and ends the import; a file that cannot be read to its end
/// stores nothing either and is named in UnreadFiles.
ImportResult ImportHistoryFiles(HistoryStore &store, const QStringList &paths);
