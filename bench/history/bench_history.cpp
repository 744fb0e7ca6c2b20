// The history over 100,000 frames, each step timed beside its floor in the
// same run and the two taking turns:
// - import of 100,000 reports in 1,000 report files into a new store
//   (goal: at most 3 s) against reading the same files' bytes;
// - export of the 100,000 frames as CSV to a file (goal: at most 1 s)
//   against writing the same bytes to a file in one go;
// - the points of one plot series over the 100,000 frames, and the first
//   page of the table, against counting the frames.
// Medians of wall time and their ratios.

#include "measured_run.h"
#include "timed_step.h"

#include "history/history_csv.h"
#include "history/history_import.h"
#include "history/history_store.h"

#include "decoder/decode_beacon.h"
#include "records/report_file.h"
#include "records/report_of_frame.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Each step is timed once per run; the printed figures are medians over these runs.
constexpr int Runs = 5;
constexpr int FileCount = 1000;
constexpr int ReportsPerFile = 100;
constexpr int FrameCount = FileCount * ReportsPerFile;
// Field index handed to store.series; its check only requires one point per frame.
constexpr int BatteryTemperatureField = 13;

// Returns the paths of the written files, or an empty list once a file cannot be opened or written
// in full.
QStringList WriteReportFiles(const QTemporaryDir &directory)
{
    // A fixed seed gives the same beacons, and so the same files, on every run.
    QRandomGenerator random(20100813);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QDateTime time(QDate(2010, 8, 13), QTime(0, 0), Qt::UTC);
    QStringList paths;
    for (int f = 0; f < FileCount; ++f) {
        QByteArray bytes;
        // The time is not reset between files, so each of the 100,000 reports falls on its own
        // minute.
        for (int r = 0; r < ReportsPerFile; ++r, time = time.addSecs(60)) {
            QString beacon;
            for (int j = 0; j < 26; ++j)
                beacon += QLatin1Char("0123456789ABCDEF"[random.bounded(16)]);
            bytes += BuildReport(ReportOfFrame(time.toString(QStringLiteral("yyyy-MM-dd")),
                                               time.toString(QStringLiteral("HH:mm")), beacon,
                                               QStringLiteral("K1ABC"), DecodeBeacon(beacon, english)));
        }
        paths << directory.filePath(QStringLiteral("tarnel_%1.txt").arg(f));
        QFile file(paths.last());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
    }
    return paths;
}

// Forwards to the shared Seconds under this benchmark's name; a step returns false when its own
// check fails.
double Seconds(const std::function<bool()> &step)
{
    return ::Seconds("bench_history", step);
}

void Print(const char *what, const QList<double> &measured, const char *floorName, const QList<double> &floor)
{
    const double m = Median(measured);
    const double f = Median(floor);
    // Ratio of medians, measured over floor: 900 ms against 30 ms prints 30.0.
    std::printf("  %-34s %8.1f ms   %-26s %8.1f ms   ratio %6.1f\n", what, m * 1000, floorName, f * 1000, m / f);
}

} // namespace

int main()
{
    QTemporaryDir directory;
    // An unusable temporary directory also yields an empty list, so both failures end here.
    const QStringList files = directory.isValid() ? WriteReportFiles(directory) : QStringList();
    if (files.isEmpty()) {
        std::fprintf(stderr, "bench_history: cannot prepare the report files\n");
        return 1;
    }

    QList<double> import, readFiles, exportCsv, writeBytes, series, firstPage, count;
    qint64 csvSize = 0;
    // Every run times each step right beside its floor, so the two alternate across runs.
    for (int run = 0; run < Runs; ++run) {
        readFiles << Seconds([&] {
            qint64 total = 0;
            for (const QString &path : files) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                total += file.readAll().size();
            }
            // The floor fails if a file cannot be opened or every file is empty.
            return total > 0;
        });

        // A new store file per run means each import starts from an empty store.
        const QString storePath = directory.filePath(QStringLiteral("history-%1.sqlite").arg(run));
        HistoryStore store;
        if (!store.open(storePath).Ok())
            return 1;
        import << Seconds([&] {
            const ImportResult result = ImportHistoryFiles(store, files);
            // The import counts only if every one of the FrameCount frames was added.
            return result.Status.Ok() && result.Counts.Added == FrameCount;
        });

        const QString csvPath = directory.filePath(QStringLiteral("export.csv"));
        // Opening WriteOnly truncates the export left by the previous run.
        exportCsv << Seconds([&] {
            QFile csv(csvPath);
            return csv.open(QIODevice::WriteOnly) && ExportHistoryCsv(store, csv).Ok();
        });
        // Read back so the floor writes exactly the same bytes; csvSize keeps the last run's size.
        QFile csv(csvPath);
        if (!csv.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = csv.readAll();
        csvSize = bytes.size();
        writeBytes << Seconds([&] {
            QFile copy(directory.filePath(QStringLiteral("copy.csv")));
            return copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size();
        });

        // These queries run on the store just filled; count is the floor for both the series and
        // the first page.
        count << Seconds([&] { return store.count().Value == FrameCount; });
        series << Seconds([&] { return store.series(BatteryTemperatureField).Value.size() == FrameCount; });
        firstPage << Seconds([&] { return store.page({}, std::nullopt, 100).Value.size() == 100; });
        // Each run's store is closed and deleted before the next run creates its own.
        store.close();
        QFile::remove(storePath);
    }

    std::printf("history: %d frames (%d report files of %d reports; CSV %.1f MB), medians of %d runs\n",
                FrameCount, FileCount, ReportsPerFile, double(csvSize) / 1e6, Runs);
    Print("import reports (goal <= 3000 ms)", import, "read the same files", readFiles);
    Print("export CSV (goal <= 1000 ms)", exportCsv, "write the same bytes", writeBytes);
    Print("plot series, 100,000 points", series, "count the frames", count);
    Print("first table page, 100 rows", firstPage, "count the frames", count);
    return 0;
}
