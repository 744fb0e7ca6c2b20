#include "history_window_fixtures.h"

#include "common/tab_walk.h"
#include "common/window_fixture.h"
#include "url_recorder.h"

#include "history_window/history_plot.h"
#include "history_window/history_window.h"
#include "history_window/power_mode_bands.h"
#include "history_window/series_envelope.h"
#include "history_window/utc_time_axis.h"

#include "history/history_csv.h"
#include "history/history_import.h"
#include "history/history_table_model.h"
#include "history/reception_time.h"

#include "decoder/decode_beacon.h"
#include "records/report_file.h"
#include "records/report_of_frame.h"

#include <QAction>
#include <QChart>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

using namespace Fixtures;

namespace {

constexpr int ManyFrames = 20000;
constexpr int FewFrames = 60;

QDateTime Minute(int n)
{
    return FirstFrameTime().addSecs(60 * qint64(n));
}

QByteArray Report(const QDateTime &time, const QString &beacon)
{
    return BuildReport(ReportOfFrame(time.toString(QStringLiteral("yyyy-MM-dd")), time.toString(QStringLiteral("HH:mm")),
                                     beacon, QStringLiteral("K1ABC"), DecodeBeacon(beacon)));
}

/// Every frame of the store, oldest first.
QList<HistoryRow> AllRows(HistoryStore &store)
{
    QList<HistoryRow> rows;
    store.forEachRow({}, [&rows](const HistoryRow &row) {
        rows << row;
        return true;
    });
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(TimeRange)

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void opensOnManyFramesNewestFirst();
    void doubleClickPutsTheBeaconIntoTheMainWindow();
    void saveKeepsTheFrame_data();
    void saveKeepsTheFrame();
    void recordsFrames_data();
    void recordsFrames();

    void plotsTwoValuesWithTheirOwnAxes();
    void rangeLimitsTableAndPlot_data();
    void rangeLimitsTableAndPlot();
    void seriesEnvelope_data();
    void seriesEnvelope();
    void powerModeSpans_data();
    void powerModeSpans();
    void timeAxisLabelsUtc();
    void importCountsFrames();
    void exportsAllOrTheRange();
    void savesThePlot_data();
    void savesThePlot();
    void lineBreaksWhereFramesAreFarApart();
    void keyboardReachesEveryControlInReadingOrder();

private:
    /// A fresh copy of the generated store of count frames.
    QString StoreCopy(int count);
    /// The frame table of the History window opened from the main window's
    /// menu on a copy of the store of count frames; nullptr when none opened.
    QTableView *OpenHistory(const WindowFixture &f, int count);

    QTemporaryDir m_folder;
    QString m_many;
    QString m_few;
    int m_copies = 0;
};

void TestHistoryWindow::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_many = m_folder.filePath(QStringLiteral("many.sqlite"));
    m_few = m_folder.filePath(QStringLiteral("few.sqlite"));
    QVERIFY(WriteGeneratedStore(m_many, ManyFrames));
    QVERIFY(WriteGeneratedStore(m_few, FewFrames));
}

void TestHistoryWindow::cleanup()
{
    // The module outlives each test's program object: its window must not
    // call into a main window that is gone.
    if (QWidget *history = TopLevel(QStringLiteral("HistoryWindow")))
        history->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TestHistoryWindow::StoreCopy(int count)
{
    const QString copy = m_folder.filePath(QStringLiteral("copy-%1.sqlite").arg(++m_copies));
    return QFile::copy(count == ManyFrames ? m_many : m_few, copy) ? copy : QString();
}

QTableView *TestHistoryWindow::OpenHistory(const WindowFixture &f, int count)
{
    f.app->setHistoryPath(StoreCopy(count));
    f.Get<QAction>(QStringLiteral("MenuHistory"))->trigger();
    QWidget *history = TopLevel(QStringLiteral("HistoryWindow"));
    if (!history || !QTest::qWaitForWindowExposed(history))
        return nullptr;
    return history->findChild<QTableView *>(QStringLiteral("FrameTable"));
}

void TestHistoryWindow::opensOnManyFramesNewestFirst()
{
    InFolder here;
    WindowFixture f;
    QTableView *table = OpenHistory(f, ManyFrames);
    QVERIFY(table);
    QWidget *history = table->window();
    QAbstractItemModel *model = table->model();
    const int shown = model->rowCount();
    QVERIFY(shown > 0);
    QVERIFY2(shown < ManyFrames, "the table read every frame at once");
    QVERIFY(model->canFetchMore({}));
    const QString newest = Minute(ManyFrames - 1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(model->index(0, HistoryTableModel::TimeColumn).data().toString(), newest);
    QVERIFY(model->index(0, 0).data().toString() > model->index(1, 0).data().toString());
    QCOMPARE(history->findChild<QLabel *>(QStringLiteral("CountLabel"))->text(), QStringLiteral("20000 frames"));

    // Scrolling to the end fetches the next page, and only that.
    table->scrollToBottom();
    QTRY_COMPARE(model->rowCount(), shown + HistoryTableModel::PageSize);

    QTest::keyClick(table, Qt::Key_Escape);
    QVERIFY(!history->isVisible());
}

void TestHistoryWindow::doubleClickPutsTheBeaconIntoTheMainWindow()
{
    InFolder here;
    WindowFixture f;
    QTableView *table = OpenHistory(f, FewFrames);
    QVERIFY(table);

    const QModelIndex cell = table->model()->index(2, HistoryTableModel::SourceColumn);
    const QString beacon = table->model()->index(2, HistoryTableModel::BeaconColumn).data().toString();
    QVERIFY(beacon != f.Beacon()->text());
    const QPoint centre = table->visualRect(cell).center();
    // A double click is a click and then the second press, as the system
    // delivers it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(f.Beacon()->text().isEmpty());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);

    QCOMPARE(f.Beacon()->text(), beacon);
    const BeaconFrame expected = DecodeBeacon(beacon);
    QCOMPARE(f.Values(), QStringList(expected.Values.begin(), expected.Values.end()));
    QCOMPARE(f.Status()->text(), expected.StatusCaption);
}

void TestHistoryWindow::saveKeepsTheFrame_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QTime>("kept");
    QTest::addColumn<QString>("message");
    const QString incomplete = SampleBeacon.left(12);

    QTest::newRow("stored beside the report") << false << SampleBeacon << "03:04" << QTime(3, 4) << "";
    QTest::newRow("a time typed without a separator") << false << SampleBeacon << "0304" << QTime(3, 4) << "";
    QTest::newRow("a note after the time") << false << SampleBeacon << "03:04 SSB" << QTime(3, 4) << "";
    QTest::newRow("an incomplete beacon kept as such") << false << incomplete << "03:04" << QTime(3, 4) << "";
    QTest::newRow("emptied time field: said in the History window")
        << false << SampleBeacon << "" << QTime()
        << "The history was not updated. The report's date and time \"2011-01-02 \" are not a time of reception.";
    QTest::newRow("store locked past its timeout: said in the History window")
        << true << SampleBeacon << "03:04" << QTime() << "locked too long";
}

void TestHistoryWindow::saveKeepsTheFrame()
{
    QFETCH(bool, locked);
    QFETCH(QString, beacon);
    QFETCH(QString, time);
    QFETCH(QTime, kept);
    QFETCH(QString, message);
    InFolder here;
    here.WriteCallSignFile("DL1XYZ\n");
    QTemporaryDir reports;
    UrlRecorder launches;
    WindowFixture f;
    const QString path = StoreCopy(FewFrames);
    f.app->setHistoryPath(path);
    HistoryModule *module = f.app->history();
    QVERIFY(module);
    auto *moduleObject = dynamic_cast<QObject *>(module);
    QVERIFY(moduleObject && moduleObject->setProperty("busyTimeoutMs", 200));

    // Another program in the middle of a write holds the lock throughout.
    const QString locker = QStringLiteral("test-locker");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), locker);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        if (locked)
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }

    f.window->setReportDirectory(reports.path());
    QTest::keyClicks(f.Beacon(), beacon);
    f.Get<QLineEdit>(QStringLiteral("Text3_0"))->setText(QStringLiteral("2011-01-02"));
    f.Get<QLineEdit>(QStringLiteral("Text3_1"))->setText(time);
    const QStringList values = f.Values();
    QTest::mouseClick(f.Get<QPushButton>(QStringLiteral("Print")), Qt::LeftButton);

    const QString report = f.window->ReportPath();
    QVERIFY(report.startsWith(reports.path()));
    QCOMPARE(ReadAll(report).count("\r\n"), 18);
    // Whatever the history made of it, the main window shows what it showed,
    // and nothing opens over it.
    QVERIFY(!f.window->findChild<QMessageBox *>());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(f.Beacon()->text(), beacon);
    QCOMPARE(f.Get<QLineEdit>(QStringLiteral("Text3_1"))->text(), time);
    QCOMPARE(f.Values(), values);

    {
        QSqlDatabase db = QSqlDatabase::database(locker);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(locker);
    moduleObject->setProperty("busyTimeoutMs", HistoryStore::DefaultBusyTimeoutMs);

    HistoryStore store;
    QVERIFY(store.open(path).Ok());
    const QList<HistoryRow> rows = AllRows(store);
    if (!kept.isValid()) {
        QCOMPARE(rows.size(), FewFrames);
        // Said where the history is shown, once that window opens.
        emit f.window->historyRequested();
        QWidget *history = TopLevel(QStringLiteral("HistoryWindow"));
        QVERIFY(history);
        const QString shown = history->findChild<QLabel *>(QStringLiteral("MessageLabel"))->text();
        QVERIFY2(shown.contains(message), qPrintable(shown));
        return;
    }
    QCOMPARE(rows.size(), FewFrames + 1);
    const HistoryFrame &saved = rows.last().Frame;
    QCOMPARE(saved.ReceivedUtc, QDateTime(QDate(2011, 1, 2), kept, Qt::UTC));
    QCOMPARE(saved.Beacon, beacon);
    QCOMPARE(saved.CallSign, QStringLiteral("DL1XYZ"));
    QCOMPARE(saved.Source, FrameSource::Saved);
    QCOMPARE(saved.ReportFile, report);
}

void TestHistoryWindow::recordsFrames_data()
{
    QTest::addColumn<bool>("heard");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<FrameSource>("source");
    QTest::addColumn<QList<int>>("doubtful");

    QTest::newRow("saved report") << false << "21:38" << "" << FrameSource::Saved << QList<int>();
    QTest::newRow("saved report with a time that is not one")
        << false << "25:38" << "The history was not updated. The report's date and time \"2010-08-13 25:38\" are "
                               "not a time of reception."
        << FrameSource::Saved << QList<int>();
    QTest::newRow("heard frame with doubtful positions") << true << "21:38" << "" << FrameSource::Heard
                                                         << QList<int>{3, 17};
    QTest::newRow("heard frame of unknown time, shown so")
        << true << "" << "" << FrameSource::Heard << QList<int>();
}

void TestHistoryWindow::recordsFrames()
{
    QFETCH(bool, heard);
    QFETCH(QString, time);
    QFETCH(QString, problem);
    QFETCH(FrameSource, source);
    QFETCH(QList<int>, doubtful);
    InFolder here;
    WindowFixture f;
    const QString path = m_folder.filePath(QStringLiteral("record-%1.sqlite").arg(++m_copies));
    f.app->setHistoryPath(path);
    HistoryModule *module = f.app->history();
    QVERIFY(module);

    const QDateTime received = ReceptionTime(u"2010-08-13", time);
    const QString answer = heard ? module->recordHeardFrame(received, SampleBeacon, QStringLiteral("K1ABC"), doubtful,
                                                            std::nullopt)
                                 : module->recordSavedReport({QStringLiteral("2010-08-13"), time, SampleBeacon,
                                                              QStringLiteral("K1ABC"), QStringLiteral("/r.txt")});
    QCOMPARE(answer, problem);

    HistoryStore store;
    QVERIFY(store.open(path).Ok());
    const QList<HistoryRow> rows = AllRows(store);
    QCOMPARE(rows.size(), problem.isEmpty() ? 1 : 0);
    if (rows.isEmpty())
        return;
    QCOMPARE(rows[0].Frame.ReceivedUtc, received);
    QCOMPARE(rows[0].Frame.Source, source);
    QCOMPARE(rows[0].Frame.DoubtfulPositions, doubtful);
    QCOMPARE(rows[0].Frame.ReportFile, heard ? QString() : QStringLiteral("/r.txt"));
    HistoryTableModel model(store);
    model.reload();
    QCOMPARE(model.data(model.index(0, HistoryTableModel::TimeColumn)).toString(),
             received.isValid() ? received.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("time unknown"));
}

void TestHistoryWindow::plotsTwoValuesWithTheirOwnAxes()
{
    HistoryStore store;
    QVERIFY(store.open(StoreCopy(FewFrames)).Ok());
    HistoryWindow window(store, {});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const HistoryPlot &plot = window.plot();
    QCOMPARE(plot.fields(), QList<int>(HistoryWindow::DefaultFields.begin(), HistoryWindow::DefaultFields.end()));
    QCOMPARE(plot.chart()->series().size(), 2);

    QList<QAbstractAxis *> valueAxes;
    for (const int field : HistoryWindow::DefaultFields) {
        QLineSeries *series = plot.seriesOf(field);
        QVERIFY(series);
        QCOMPARE(plot.pointsOf(field), store.series(field).Value);
        QCOMPARE(plot.pointsOf(field).size(), FewFrames);
        // Few frames for the width: every one is drawn.
        QCOMPARE(series->points(), plot.pointsOf(field));
        const QList<QAbstractAxis *> axes = plot.chart()->axes(Qt::Vertical, series);
        QCOMPARE(axes.size(), 1);
        QVERIFY(!valueAxes.contains(axes[0]));
        valueAxes << axes[0];
        QCOMPARE(axes[0]->titleText(), ValueFieldTitle(field));
        QCOMPARE(axes[0]->labelsColor(), series->color());
    }
    QVERIFY(valueAxes[0]->alignment() != valueAxes[1]->alignment());

    // Hovering a point names its frame.
    const QList<HistoryRow> rows = AllRows(store);
    const QPointF point = plot.pointsOf(ValueField::BatteryVoltage).at(10);
    const QString line = window.plot().frameLine(ValueField::BatteryVoltage, point.x() + 1000);
    QVERIFY2(line.startsWith(Minute(10).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))), qPrintable(line));
    QVERIFY2(line.contains(rows[10].Frame.Beacon), qPrintable(line));
    QVERIFY2(line.endsWith(QString::number(point.y(), 'f', 2)), qPrintable(line));
}

void TestHistoryWindow::rangeLimitsTableAndPlot_data()
{
    QTest::addColumn<TimeRange>("range");
    QTest::newRow("from only") << TimeRange{Minute(50), {}};
    QTest::newRow("to only") << TimeRange{{}, Minute(5)};
    QTest::newRow("both ends") << TimeRange{Minute(20), Minute(30)};
    QTest::newRow("nothing in range") << TimeRange{Minute(FewFrames), {}};
}

void TestHistoryWindow::rangeLimitsTableAndPlot()
{
    QFETCH(TimeRange, range);
    HistoryStore store;
    QVERIFY(store.open(StoreCopy(FewFrames)).Ok());
    HistoryWindow window(store, {});
    window.setRange(range);

    const qint64 expected = store.count(range).Value;
    QCOMPARE(window.model().totalRows(), expected);
    QCOMPARE(window.model().rowCount(), int(expected));
    for (int row = 0; row < window.model().rowCount(); ++row) {
        const QDateTime time = window.model().frameAt(row).Frame.ReceivedUtc;
        QVERIFY(!range.From.isValid() || time >= range.From);
        QVERIFY(!range.To.isValid() || time < range.To);
    }
    QCOMPARE(window.plot().pointsOf(ValueField::BatteryTemperature),
             store.series(ValueField::BatteryTemperature, range).Value);

    window.setRange({});
    QCOMPARE(window.model().totalRows(), qint64(FewFrames));
}

void TestHistoryWindow::seriesEnvelope_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QList<QPointF>>("kept");
    // Two columns over x 0..10.
    QTest::newRow("few points are kept, with one neighbour outside either end")
        << QList<QPointF>{{-9, 1}, {-5, 0}, {3, 2}, {20, 0}, {30, 1}} << QList<QPointF>{{-5, 0}, {3, 2}, {20, 0}};
    QTest::newRow("each column keeps its first, lowest, highest and last point in order")
        << QList<QPointF>{{-5, 0}, {0, 5}, {1, 1}, {2, 9}, {3, 3}, {4, 4}, {5, 2}, {6, 8},
                          {7, 0}, {8, 7}, {9, 6}, {20, 0}, {30, 1}}
        << QList<QPointF>{{-5, 0}, {0, 5}, {1, 1}, {2, 9}, {4, 4}, {5, 2}, {6, 8}, {7, 0}, {9, 6}, {20, 0}};
}

void TestHistoryWindow::seriesEnvelope()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QList<QPointF>, kept);
    QCOMPARE(SeriesEnvelope(points, 0, 10, 2), kept);
}

void TestHistoryWindow::powerModeSpans_data()
{
    QTest::addColumn<QList<QPointF>>("levels");
    QTest::addColumn<QList<QList<qreal>>>("spans"); // from, to, mode

    QTest::newRow("no frames") << QList<QPointF>() << QList<QList<qreal>>();
    QTest::newRow("one frame has a span of its own") << QList<QPointF>{{100, 2}} << QList<QList<qreal>>{{100, 100, 2}};
    QTest::newRow("a mode runs until the next one begins")
        << QList<QPointF>{{100, 0}, {200, 0}, {300, 1}, {400, 3}, {500, 3}}
        << QList<QList<qreal>>{{100, 300, 0}, {300, 400, 1}, {400, 500, 3}};
    QTest::newRow("a level that is no mode is passed over")
        << QList<QPointF>{{100, 1}, {200, 7}, {300, 1}} << QList<QList<qreal>>{{100, 300, 1}};
}

void TestHistoryWindow::powerModeSpans()
{
    QFETCH(QList<QPointF>, levels);
    QFETCH(QList<QList<qreal>>, spans);
    QList<QList<qreal>> found;
    for (const PowerModeSpan &span : PowerModeBands::spansOf(levels))
        found << QList<qreal>{span.FromMs, span.ToMs, qreal(span.Mode)};
    QCOMPARE(found, spans);
}

void TestHistoryWindow::timeAxisLabelsUtc()
{
    // Labels must not follow the computer's time zone.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    UtcTimeAxis axis;
    const qreal from = qreal(QDateTime(QDate(2010, 8, 13), QTime(21, 1), Qt::UTC).toMSecsSinceEpoch());
    axis.setRange(from, from + 5 * 3600 * 1000);
    qputenv("TZ", zone);
    const QStringList labels = axis.categoriesLabels();
    QCOMPARE(labels.first(), QStringLiteral("08-13 22:00"));
    QCOMPARE(labels.last(), QStringLiteral("08-14 02:00"));
    QCOMPARE(labels.size(), 5);
    QCOMPARE(axis.min(), from);
}

void TestHistoryWindow::importCountsFrames()
{
    QTemporaryDir files;
    const QString first = files.filePath(QStringLiteral("tarnel_a.txt"));
    const QString second = files.filePath(QStringLiteral("tarnel_b.txt"));
    QVERIFY(WriteAll(first, Report(Minute(0), SampleBeacon) + Report(Minute(1), SampleBeacon)));
    // A report cut short after its header is skipped, never guessed.
    QVERIFY(WriteAll(second, Report(Minute(2), SampleBeacon).left(80) + "\r\n\r\n" + Report(Minute(3), SampleBeacon)));

    HistoryStore store;
    QVERIFY(store.open(files.filePath(QStringLiteral("h.sqlite"))).Ok());
    HistoryWindow window(store, {});
    auto *message = window.findChild<QLabel *>(QStringLiteral("MessageLabel"));

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ImportResult result = window.importFiles({first, second});
    QCOMPARE(result.Counts.Added, 3);
    // The window opened on an empty history: the columns are sized to what
    // came in, the source ("imported") not cut.
    auto *table = window.findChild<QTableView *>(QStringLiteral("FrameTable"));
    for (int column : {int(HistoryTableModel::SourceColumn), int(HistoryTableModel::BeaconColumn)}) {
        const QString text = window.model().index(0, column).data().toString();
        QVERIFY(!text.isEmpty());
        QVERIFY2(table->columnWidth(column) >= table->fontMetrics().horizontalAdvance(text) + 6, qPrintable(text));
    }
    QCOMPARE(result.Counts.AlreadyPresent, 0);
    QCOMPARE(result.Counts.Skipped, 1);
    QCOMPARE(message->text(), QStringLiteral("3 frames added, 0 already present, 1 skipped."));
    QCOMPARE(window.model().rowCount(), 3);
    QCOMPARE(window.plot().pointsOf(ValueField::BatteryVoltage).size(), 3);

    result = window.importFiles({first, second});
    QCOMPARE(result.Counts.Added, 0);
    QCOMPARE(result.Counts.AlreadyPresent, 3);
    QCOMPARE(message->text(), QStringLiteral("0 frames added, 3 already present, 1 skipped."));
    QCOMPARE(window.model().totalRows(), 3);
}

void TestHistoryWindow::lineBreaksWhereFramesAreFarApart()
{
    // Three frames a minute apart, one alone a year later, and three more
    // sixteen years on.
    QTemporaryDir files;
    HistoryStore store;
    QVERIFY(store.open(files.filePath(QStringLiteral("h.sqlite"))).Ok());
    const QList<QDateTime> times{Minute(0), Minute(1), Minute(2), Minute(0).addYears(1),
                                 Minute(0).addYears(16), Minute(1).addYears(16), Minute(2).addYears(16)};
    for (const QDateTime &time : times)
        QVERIFY(store.insert({time, SampleBeacon, QStringLiteral("K1ABC"), FrameSource::Imported, {}, {}, {}}).Added);
    HistoryWindow window(store, {});
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QList<QLineSeries *> drawn;
    for (QLineSeries *piece : window.plot().piecesOf(ValueField::BatteryVoltage)) {
        if (piece->count() > 0)
            drawn << piece;
    }
    QCOMPARE(drawn.size(), 3);
    QCOMPARE(drawn[0]->count() + drawn[1]->count() + drawn[2]->count(), int(times.size()));
    // The lone frame is a dot; the runs are lines.
    QVERIFY(!drawn[0]->pointsVisible());
    QCOMPARE(drawn[1]->count(), 1);
    QVERIFY(drawn[1]->pointsVisible());
    QVERIFY(drawn[2]->points().first().x() - drawn[1]->points().last().x() > HistoryPlot::BreakAfterMs);
    // One entry in the legend for the value, whatever the pieces.
    int shown = 0;
    for (QLegendMarker *marker : window.plot().chart()->legend()->markers())
        shown += marker->isVisible() && marker->label() == ValueFieldTitle(ValueField::BatteryVoltage);
    QCOMPARE(shown, 1);
}

void TestHistoryWindow::keyboardReachesEveryControlInReadingOrder()
{
    HistoryStore store;
    QVERIFY(store.open(StoreCopy(FewFrames)).Ok());
    HistoryWindow window(store, {});
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The date fields are off until their boxes are ticked.
    const QStringList order{"FromCheck", "ToCheck", "FilterButton", "ShowAllButton", "FrameTable", "ValueList",
                            "Plot", "ImportButton", "ExportAllButton", "ExportRangeButton", "SavePlotButton",
                            "ResetZoomButton"};
    QCOMPARE(TabWalk(window.findChild<QWidget *>(order.first()), order.size() - 1), order);
}

void TestHistoryWindow::exportsAllOrTheRange()
{
    HistoryStore store;
    QVERIFY(store.open(StoreCopy(FewFrames)).Ok());
    HistoryWindow window(store, {});
    const TimeRange range{Minute(10), Minute(25)};
    window.setRange(range);

    for (const bool rangeOnly : {false, true}) {
        const QString path = m_folder.filePath(QStringLiteral("export-%1.csv").arg(rangeOnly));
        QVERIFY(window.exportCsv(path, rangeOnly).Ok());
        const QList<QByteArray> lines = ReadAll(path).split('\n');
        QCOMPARE(lines.first(), HistoryCsvHeader().chopped(1));
        const int frames = rangeOnly ? 15 : FewFrames;
        QCOMPARE(lines.size(), 1 + frames + 1); // header, rows, the empty piece after the last CR LF
        QVERIFY(lines[1].startsWith(ReceptionText(rangeOnly ? Minute(10) : Minute(0)).toLatin1()));
    }
    QVERIFY(!window.exportCsv(m_folder.filePath(QStringLiteral("no/such/folder.csv")), false).Ok());
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("MessageLabel"))->text().startsWith(
        QStringLiteral("Could not write the export")));
}

void TestHistoryWindow::savesThePlot_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("PNG") << "plot.png" << QByteArray("\x89PNG");
    QTest::newRow("SVG") << "plot.svg" << QByteArray("<?xml");
}

void TestHistoryWindow::savesThePlot()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    HistoryStore store;
    QVERIFY(store.open(StoreCopy(FewFrames)).Ok());
    HistoryWindow window(store, {});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QString path = m_folder.filePath(name);
    QCOMPARE(window.plot().saveImage(path), QString());
    const QByteArray bytes = ReadAll(path);
    QVERIFY(bytes.startsWith(start));
    if (name.endsWith(QStringLiteral(".png")))
        QCOMPARE(QImage(path).size(), window.plot().size());
    else
        QVERIFY(bytes.contains("<svg") && bytes.contains(ValueFieldTitle(ValueField::BatteryVoltage).toUtf8()));
    if (name.endsWith(QStringLiteral(".svg"))) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QSvgPaintEngine::begin")));
        QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    }
    QVERIFY(!window.plot().saveImage(m_folder.filePath(QStringLiteral("no/such/") + name)).isEmpty());
}

QTEST_MAIN(TestHistoryWindow)
#include "tst_history_window.moc"
