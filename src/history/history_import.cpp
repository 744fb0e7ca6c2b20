#include "history/history_import.h"

#include "history/history_csv.h"
#include "history/history_store.h"
#include "history/report_parser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

/// The frames one file holds.
ParsedHistoryCsv FramesOfFile(const QString &path, const QByteArray &bytes)
{
    if (IsHistoryCsv(bytes))
        return ParseHistoryCsv(bytes);
    const ParsedReports reports = ParseReports(bytes);
    ParsedHistoryCsv frames;
    frames.Skipped = reports.Skipped;
    frames.Frames.reserve(reports.Reports.size());
    const QString reportFile = QFileInfo(path).absoluteFilePath();
    for (const ParsedReport &report : reports.Reports) {
        frames.Frames << HistoryFrame{report.ReceivedUtc, report.Beacon, report.CallSign, FrameSource::Imported,
                                      {}, reportFile, {}};
    }
    return frames;
}

/// Stores the frames of one file as one write; the counts change only when
/// it is committed.
HistoryResult StoreFile(HistoryStore &store, const ParsedHistoryCsv &frames, ImportCounts &counts)
{
    ImportCounts file;
    file.Skipped = frames.Skipped;
    if (HistoryResult begun = store.beginWrite(); !begun.Ok())
        return begun;
    for (const HistoryFrame &frame : frames.Frames) {
        const InsertResult inserted = store.insert(frame);
        if (!inserted.Status.Ok()) {
            store.rollBackWrite();
            return inserted.Status;
        }
        ++(inserted.Added ? file.Added : file.AlreadyPresent);
    }
    if (HistoryResult committed = store.commitWrite(); !committed.Ok())
        return committed;
    counts.Added += file.Added;
    counts.AlreadyPresent += file.AlreadyPresent;
    counts.Skipped += file.Skipped;
    return {};
}

QString Frames(int n)
{
    return n == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(n);
}

} // namespace

QString ImportSummary(const ImportResult &result)
{
    const ImportCounts &c = result.Counts;
    QString summary = QStringLiteral("%1 added, %2 already present, %3 skipped.")
                          .arg(Frames(c.Added))
                          .arg(c.AlreadyPresent)
                          .arg(c.Skipped);
    if (!result.UnreadFiles.isEmpty())
        summary += QStringLiteral(" Not read: %1.").arg(result.UnreadFiles.join(QStringLiteral("; ")));
    if (!result.Status.Ok())
        summary += u' ' + result.Status.Message;
    return summary;
}

ImportResult ImportHistoryFiles(HistoryStore &store, const QStringList &paths)
{
    ImportResult result;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result.UnreadFiles << QStringLiteral("\"%1\" (%2)").arg(QDir::toNativeSeparators(path), file.errorString());
            continue;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            result.UnreadFiles << QStringLiteral("\"%1\" (%2)").arg(QDir::toNativeSeparators(path), file.errorString());
            continue;
        }
        result.Status = StoreFile(store, FramesOfFile(path, bytes), result.Counts);
        if (!result.Status.Ok())
            break;
    }
    return result;
}
