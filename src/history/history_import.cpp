#include "history/history_import.h"

#include "history/history_csv.h"
#include "history/history_store.h"
#include "records/regular_file.h"
#include "history/report_parser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <variant>

namespace {

/// How much of a file is read at a time: a file of any size is streamed
/// through this much memory (and what the parser keeps of a report).
constexpr qsizetype ChunkBytes = qsizetype(1) << 16;

/// A file of reports, or an export: the file's first bytes tell which.
class FrameReader
{
public:
    FrameReader(const QString &path, QByteArrayView firstBytes)
    {
        if (IsHistoryCsv(firstBytes))
            m_parser.emplace<HistoryCsvParser>();
        else
            m_reportFile = QFileInfo(path).absoluteFilePath();
    }

    void feed(QByteArrayView bytes)
    {
        std::visit([&](auto &parser) { parser.feed(bytes); }, m_parser);
    }
    void finish()
    {
        std::visit([](auto &parser) { parser.finish(); }, m_parser);
    }
    int skipped() const
    {
        return std::visit([](const auto &parser) { return parser.skipped(); }, m_parser);
    }
    QList<HistoryFrame> takeFrames()
    {
        if (auto *csv = std::get_if<HistoryCsvParser>(&m_parser))
            return csv->takeFrames();
        QList<HistoryFrame> frames;
        for (const ParsedReport &report : std::get<ReportParser>(m_parser).takeReports()) {
            frames << HistoryFrame{report.ReceivedUtc, report.Beacon, report.CallSign, FrameSource::Imported,
                                   {}, m_reportFile, {}};
        }
        return frames;
    }

private:
    std::variant<ReportParser, HistoryCsvParser> m_parser;
    QString m_reportFile;
};

/// Why a file was not imported: the store failed (the import ends), or the
/// file could not be read to its end (the import goes on with the next).
struct FileOutcome
{
    HistoryResult Store;
    QString ReadProblem;
};

/// Reads up to ChunkBytes more of file into chunk; false on a read error.
bool ReadChunk(QFile &file, QByteArray &chunk)
{
    chunk.resize(ChunkBytes);
    const qint64 n = file.read(chunk.data(), ChunkBytes);
    chunk.resize(qMax<qint64>(n, 0));
    return n >= 0;
}

/// Streams one file into the store as one write: its frames are stored as
/// they are read, and the counts change only when the write is committed.
FileOutcome StoreFile(HistoryStore &store, QFile &file, const QString &path, ImportCounts &counts)
{
    // Enough of the file to tell an export's header row.
    const qsizetype headerBytes = HistoryCsvHeader().size();
    QByteArray first;
    QByteArray chunk;
    do {
        if (!ReadChunk(file, chunk))
            return {{}, file.errorString()};
        first += chunk;
    } while (!chunk.isEmpty() && first.size() < headerBytes);

    FrameReader reader(path, first);
    ImportCounts fileCounts;
    if (HistoryResult begun = store.beginWrite(); !begun.Ok())
        return {begun, {}};
    const auto storeFrames = [&]() -> HistoryResult {
        for (const HistoryFrame &frame : reader.takeFrames()) {
            const InsertResult inserted = store.insert(frame);
            if (!inserted.Status.Ok())
                return inserted.Status;
            ++(inserted.Added ? fileCounts.Added : fileCounts.AlreadyPresent);
        }
        return {};
    };

    chunk = std::move(first);
    for (;;) {
        reader.feed(chunk);
        if (HistoryResult stored = storeFrames(); !stored.Ok()) {
            store.rollBackWrite();
            return {stored, {}};
        }
        if (chunk.isEmpty())
            break;
        if (!ReadChunk(file, chunk)) {
            store.rollBackWrite();
            return {{}, file.errorString()};
        }
    }
    reader.finish();
    if (HistoryResult stored = storeFrames(); !stored.Ok()) {
        store.rollBackWrite();
        return {stored, {}};
    }
    if (HistoryResult committed = store.commitWrite(); !committed.Ok())
        return {committed, {}};
    counts.Added += fileCounts.Added;
    counts.AlreadyPresent += fileCounts.AlreadyPresent;
    counts.Skipped += reader.skipped();
    return {};
}

QString Frames(int n)
{
    return n == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(n);
}

QString Unread(const QString &path, const QString &reason)
{
    return QStringLiteral("\"%1\" (%2)").arg(QDir::toNativeSeparators(path), reason);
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
        QFile file;
        if (const QString refused = OpenRegularFile(file, path); !refused.isEmpty()) {
            result.UnreadFiles << Unread(path, refused);
            continue;
        }
        const FileOutcome outcome = StoreFile(store, file, path, result.Counts);
        if (!outcome.ReadProblem.isEmpty())
            result.UnreadFiles << Unread(path, outcome.ReadProblem);
        result.Status = outcome.Store;
        if (!result.Status.Ok())
            break;
    }
    return result;
}
