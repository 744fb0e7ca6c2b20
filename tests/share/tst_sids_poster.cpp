#include "recording_server.h"
#include "share_fixtures.h"

#include "share/server_text.h"
#include "share/share_rule.h"
#include "share/sids_form.h"
#include "share/sids_poster.h"

using namespace Fixtures;

namespace {

constexpr qint64 Noon = 1'281'700'800'000; // 2010-08-13T12:00:00Z
constexpr qint64 Minute = 60'000;

/// The fields of a form body in their order, values decoded.
QList<std::pair<QByteArray, QByteArray>> FormFields(const QByteArray &body)
{
    QList<std::pair<QByteArray, QByteArray>> fields;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        fields.append({pair.left(equals), QByteArray::fromPercentEncoding(pair.mid(equals + 1))});
    }
    return fields;
}

} // namespace

class TestSidsPoster : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void postCarriesTheFrame();
    void coordinateTexts_data();
    void coordinateTexts();
    void answers_data();
    void answers();
    void retriesBackOffToAnHour();
    void outboxSurvivesRestart();
    void whatMayBeShared_data();
    void whatMayBeShared();
    void sendAllWaitingPassesTheBackOff();
    void noAnswerStopsTheRun();
    void backgroundWaitsAfterNoAnswer();
    void lateAnswerMarksTheFrameSent();
    void replyReadOnlyTo64KB();
    void serverTextShownWithoutControls();
    void notReadyConnectsNowhere_data();
    void notReadyConnectsNowhere();

private:
    ShareSettings ready() const;
    std::unique_ptr<SidsPoster> poster(const ShareSettings &settings);
    /// One sendAllDue run to its end.
    SendSummary run(SidsPoster &poster);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordingServer> m_server;
    std::unique_ptr<OutboxFile> m_file;
    qint64 m_now = Noon;
};

void TestSidsPoster::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<RecordingServer>();
    QVERIFY(m_server->listen());
    m_file = std::make_unique<OutboxFile>(m_dir->filePath(QStringLiteral("history.sqlite")));
    m_now = Noon;
}

void TestSidsPoster::cleanup()
{
    m_file.reset();
    m_server.reset();
}

ShareSettings TestSidsPoster::ready() const
{
    ShareSettings settings;
    settings.Enabled = true;
    settings.CallSign = QStringLiteral("DL1ABC");
    settings.Position = StationPosition{49.73145, 8.95564};
    settings.ServerUrl = m_server->url();
    settings.NoradId = 40000;
    return settings;
}

std::unique_ptr<SidsPoster> TestSidsPoster::poster(const ShareSettings &settings)
{
    auto made = std::make_unique<SidsPoster>(m_file->outbox(), settings);
    made->setClock([this] { return m_now; });
    made->setTimeoutMs(300);
    return made;
}

SendSummary TestSidsPoster::run(SidsPoster &poster)
{
    QSignalSpy finished(&poster, &SidsPoster::finished);
    poster.sendAllDue();
    if (finished.isEmpty())
        [&] { QVERIFY(finished.wait(10'000)); }();
    return finished.isEmpty() ? SendSummary{} : finished.takeFirst().at(0).value<SendSummary>();
}

void TestSidsPoster::postCarriesTheFrame()
{
    auto sender = poster(ready());
    QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T21:38:41Z"))).Added);
    QCOMPARE(run(*sender).Sent, 1);

    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest request = m_server->requests().first();
    QCOMPARE(request.Method, "POST");
    QCOMPARE(request.Path, "/api/telemetry/");
    QCOMPARE(request.header("Content-Type"), "application/x-www-form-urlencoded");
    QVERIFY2(!request.hasHeader("Authorization") && !request.hasHeader("Cookie"), request.Raw.constData());

    using Field = std::pair<QByteArray, QByteArray>;
    const QList<Field> expected{
        {"noradID", "40000"},
        {"source", "DL1ABC"},
        {"timestamp", "2010-08-13T21:38:41.000Z"},
        // "C8331A007F6605010200B42DE6" as ASCII bytes.
        {"frame", "4338333331413030374636363035303130323030423432444536"},
        {"locator", "longLat"},
        {"longitude", "8.95564E"},
        {"latitude", "49.73145N"},
        {"version", TARNEL_VERSION},
    };
    QCOMPARE(FormFields(request.Body), expected);
    // Strict form encoding: nothing a server might read two ways.
    QVERIFY2(request.Body.contains("timestamp=2010-08-13T21%3A38%3A41.000Z"), request.Body.constData());
}

void TestSidsPoster::coordinateTexts_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("latitudeText");
    QTest::addColumn<QString>("longitudeText");

    QTest::newRow("north and east") << 49.73145 << 8.95564 << "49.73145N" << "8.95564E";
    QTest::newRow("south and west") << -33.5 << -70.25 << "33.50000S" << "70.25000W";
    QTest::newRow("the limits") << -90.0 << 180.0 << "90.00000S" << "180.00000E";
    QTest::newRow("rounds to five decimals") << 12.345675 << -0.000006 << "12.34568N" << "0.00001W";
    QTest::newRow("a hair south of zero is zero north") << -0.000004 << -0.0 << "0.00000N" << "0.00000E";
}

void TestSidsPoster::coordinateTexts()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, latitudeText);
    QFETCH(QString, longitudeText);

    QCOMPARE(SidsLatitude(latitude), latitudeText);
    QCOMPARE(SidsLongitude(longitude), longitudeText);
}

void TestSidsPoster::answers_data()
{
    QTest::addColumn<ServerAnswer>("answer");
    QTest::addColumn<OutboxState>("state");
    QTest::addColumn<QString>("reply");      // what the outbox keeps and the message says
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("retried");

    QTest::newRow("200: sent, never again") << ServerAnswer::Ok << OutboxState::Sent << "" << "shared" << false;
    QTest::newRow("201 Created (the network's database): sent, never again")
        << ServerAnswer::Created << OutboxState::Sent << "" << "shared" << false;
    QTest::newRow("400: kept as rejected with the reply, not retried")
        << ServerAnswer::BadRequest << OutboxState::Rejected << QString::fromLatin1(RecordingServer::RejectReason)
        << "shared, 1 frame rejected" << false;
    QTest::newRow("500: kept with the reply, retried after a minute")
        << ServerAnswer::ServerError << OutboxState::Waiting
        << QStringLiteral("HTTP 500 from the server: ") + QString::fromLatin1(RecordingServer::ErrorReason)
        << "1 frame waiting: HTTP 500 from the server" << true;
    QTest::newRow("connection closed without an answer: posted once, retried")
        << ServerAnswer::Close << OutboxState::Waiting << "the server closed the connection without an answer"
        << "1 frame waiting: the server closed the connection without an answer" << true;
    QTest::newRow("no answer in time: retried")
        << ServerAnswer::Silent << OutboxState::Waiting << "no answer from the server within 0.3 s"
        << "1 frame waiting: no answer from the server within 0.3 s" << true;
}

void TestSidsPoster::answers()
{
    QFETCH(ServerAnswer, answer);
    QFETCH(OutboxState, state);
    QFETCH(QString, reply);
    QFETCH(QString, status);
    QFETCH(bool, retried);

    // Every request gets the same answer: a resend of Qt's own would be
    // answered like the first and counted below.
    m_server->setAnswers(QList<ServerAnswer>(5, answer));
    auto sender = poster(ready());
    QSignalSpy failed(sender.get(), &SidsPoster::postFailed);
    QSignalSpy statuses(sender.get(), &SidsPoster::statusChanged);
    QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T21:38:41Z"))).Added);
    QCOMPARE(statuses.value(0).value(0).toString(), QStringLiteral("1 frame waiting"));
    run(*sender);
    // Time for a second post, were one coming.
    QTest::qWait(200);
    m_server->setAnswers({});

    QCOMPARE(m_server->requests().size(), 1);
    OutboxEntry entry = m_file->entries().value(0);
    QCOMPARE(entry.State, state);
    QCOMPARE(entry.Attempts, 1);
    QVERIFY2(entry.LastReply.startsWith(reply), qPrintable(entry.LastReply));
    QCOMPARE(failed.size(), state == OutboxState::Sent ? 0 : 1);
    if (!failed.isEmpty())
        QVERIFY2(failed[0][0].toString().endsWith(reply), qPrintable(failed[0][0].toString()));
    QCOMPARE(statuses.last().value(0).toString(), status);
    QCOMPARE(sender->statusText(), status);
    if (state == OutboxState::Waiting)
        QCOMPARE(entry.DueMs, m_now + Minute);

    // Not before the minute is up; then once more if at all, answered 200.
    const qsizetype total = retried ? 2 : 1;
    m_now += Minute - 1;
    run(*sender);
    QCOMPARE(m_server->requests().size(), 1);
    m_now += 1;
    run(*sender);
    QCOMPARE(m_server->requests().size(), total);
    if (retried) {
        QCOMPARE(m_server->requests().last().Body, m_server->requests().first().Body);
        entry = m_file->entries().value(0);
        QCOMPARE(entry.State, OutboxState::Sent);
        QCOMPARE(entry.Attempts, 2);
        QCOMPARE(sender->statusText(), QStringLiteral("shared"));
    }

    // Nothing is ever sent twice after a success, nor a rejected frame again.
    m_now += 24 * 60 * Minute;
    run(*sender);
    QCOMPARE(m_server->requests().size(), total);
}

void TestSidsPoster::retriesBackOffToAnHour()
{
    m_server->setAnswers(QList<ServerAnswer>(9, ServerAnswer::ServerError));
    auto sender = poster(ready());
    QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T21:38:41Z"))).Added);

    QList<qint64> waits;
    for (int attempt = 1; attempt <= 9; ++attempt) {
        QCOMPARE(run(*sender).Failed, 1);
        const OutboxEntry entry = m_file->entries().value(0);
        QCOMPARE(entry.Attempts, attempt);
        waits << (entry.DueMs - m_now) / Minute;
        m_now = entry.DueMs;
    }
    QCOMPARE(waits, (QList<qint64>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    QCOMPARE(m_server->requests().size(), 9);
}

void TestSidsPoster::outboxSurvivesRestart()
{
    m_server->setAnswers({ServerAnswer::ServerError, ServerAnswer::ServerError});
    {
        auto sender = poster(ready());
        QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T21:38:41Z"))).Added);
        QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T21:52:10Z"))).Added);
        QCOMPARE(run(*sender).Failed, 2);
    }
    m_file->reopen();
    m_now += Minute;

    // A program started anew sends what waits without being told of it.
    auto sender = poster(ready());
    sender->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 4, 10'000);
    QTRY_COMPARE_WITH_TIMEOUT(sender->statusText(), QStringLiteral("shared"), 10'000);
    QCOMPARE(FormFields(m_server->requests()[2].Body), FormFields(m_server->requests()[0].Body));
    QCOMPARE(FormFields(m_server->requests()[3].Body), FormFields(m_server->requests()[1].Body));
}

void TestSidsPoster::whatMayBeShared_data()
{
    QTest::addColumn<FrameSource>("source");
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<QList<int>>("doubtful");
    QTest::addColumn<bool>("timeKnown");
    QTest::addColumn<bool>("shared");

    const QList<int> sure;
    QTest::newRow("saved, complete") << FrameSource::Saved << SampleBeacon << sure << true << true;
    QTest::newRow("heard, complete, sure") << FrameSource::Heard << SampleBeacon << sure << true << true;
    QTest::newRow("heard in lower case") << FrameSource::Heard << SampleBeacon.toLower() << sure << true << true;
    QTest::newRow("heard with a doubtful character: kept back")
        << FrameSource::Heard << SampleBeacon << QList<int>{7} << true << false;
    QTest::newRow("time of reception unknown: kept back")
        << FrameSource::Heard << SampleBeacon << sure << false << false;
    QTest::newRow("incomplete beacon: kept back")
        << FrameSource::Saved << SampleBeacon.left(20) << sure << true << false;
    QTest::newRow("not hex: kept back") << FrameSource::Saved << SampleBeacon.left(25) + u'G' << sure << true << false;
    QTest::newRow("imported: another station's frame") << FrameSource::Imported << SampleBeacon << sure << true
                                                        << false;
}

void TestSidsPoster::whatMayBeShared()
{
    QFETCH(FrameSource, source);
    QFETCH(QString, beacon);
    QFETCH(QList<int>, doubtful);
    QFETCH(bool, timeKnown);
    QFETCH(bool, shared);

    HistoryFrame frame = Frame(QStringLiteral("2010-08-13T21:38:41Z"), source, beacon);
    frame.DoubtfulPositions = doubtful;
    if (!timeKnown)
        frame.ReceivedUtc = QDateTime();
    QCOMPARE(MayBeShared(frame), shared);

    auto sender = poster(ready());
    const InsertResult queued = sender->share(frame);
    QVERIFY2(queued.Status.Ok(), qPrintable(queued.Status.Message));
    QCOMPARE(queued.Added, shared);
    QCOMPARE(run(*sender).Sent, shared ? 1 : 0);
    QCOMPARE(m_server->requests().size(), shared ? 1 : 0);
    // Queued once: the same frame again is not a second post.
    QCOMPARE(sender->share(frame).Added, false);
}

void TestSidsPoster::sendAllWaitingPassesTheBackOff()
{
    m_server->setAnswers({ServerAnswer::ServerError});
    auto sender = poster(ready());
    QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T21:38:41Z"))).Added);
    QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T21:52:10Z"))).Added);
    QSignalSpy finished(sender.get(), &SidsPoster::finished);
    sender->sendAllDue();
    QVERIFY(finished.wait(10'000));
    const SendSummary first = finished.takeFirst().at(0).value<SendSummary>();
    QCOMPARE(first.Sent, 1);
    QCOMPARE(first.Failed, 1);
    QCOMPARE(first.Waiting, 1);
    QCOMPARE(first.LastCause, QStringLiteral("HTTP 500 from the server"));

    // Automatic runs wait for the back-off; asking to send now does not.
    QCOMPARE(run(*sender).Sent, 0);
    QCOMPARE(m_server->requests().size(), 2);
    finished.clear();
    sender->sendAllWaiting();
    QVERIFY(finished.wait(10'000));
    const SendSummary now = finished.takeFirst().at(0).value<SendSummary>();
    QCOMPARE(now.Sent, 1);
    QCOMPARE(now.Waiting, 0);
    QCOMPARE(m_server->requests().size(), 3);
    QCOMPARE(m_file->entries().value(0).State, OutboxState::Sent);
}

void TestSidsPoster::noAnswerStopsTheRun()
{
    m_server->setAnswers(QList<ServerAnswer>(3, ServerAnswer::Silent));
    auto sender = poster(ready());
    for (const char *time : {"2010-08-13T21:38:41Z", "2010-08-13T21:52:10Z", "2010-08-13T22:05:00Z"})
        QVERIFY(sender->share(Frame(QString::fromLatin1(time))).Added);
    sender->sendAllWaiting();
    QSignalSpy finished(sender.get(), &SidsPoster::finished);
    QVERIFY(finished.wait(10'000));
    const SendSummary summary = finished.takeFirst().at(0).value<SendSummary>();

    // One timeout, not one for each frame.
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(summary.StoppedAfterTimeout);
    QCOMPARE(summary.Failed, 1);
    QCOMPARE(summary.Waiting, 3);
    QCOMPARE(summary.LastCause, QStringLiteral("no answer from the server within 0.3 s"));
    const QList<OutboxEntry> entries = m_file->entries();
    QCOMPARE(entries.value(1).Attempts, 0);
    QCOMPARE(entries.value(2).Attempts, 0);
}

void TestSidsPoster::backgroundWaitsAfterNoAnswer()
{
    m_server->setAnswers(QList<ServerAnswer>(2, ServerAnswer::Silent));
    auto sender = poster(ready());
    QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T21:38:41Z"))).Added);
    QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T21:52:10Z"))).Added);
    QSignalSpy finished(sender.get(), &SidsPoster::finished);
    sender->start();
    QVERIFY(finished.wait(10'000));
    QVERIFY(finished.takeFirst().at(0).value<SendSummary>().StoppedAfterTimeout);

    // The other frame, due all along, waits with it for the retry: a window
    // does not spend a timeout on each frame either. A new one waits too.
    QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T22:05:00Z"))).Added);
    QTest::qWait(2500);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(sender->statusText(), QStringLiteral("3 frames waiting: no answer from the server within 0.3 s"));

    // New settings are a reason to try at once.
    sender->setSettings(ready());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 2, 10'000);
}

void TestSidsPoster::lateAnswerMarksTheFrameSent()
{
    // The server stores the frame but answers only after the poster gave up.
    m_server->setLateMs(900);
    m_server->setAnswers({ServerAnswer::Late});
    auto sender = poster(ready());
    QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T21:38:41Z"))).Added);
    const SendSummary summary = run(*sender);
    QCOMPARE(summary.Failed, 1);
    QCOMPARE(m_file->entries().value(0).State, OutboxState::Waiting);

    QTRY_COMPARE_WITH_TIMEOUT(m_file->entries().value(0).State, OutboxState::Sent, 10'000);
    QCOMPARE(sender->statusText(), QStringLiteral("shared"));
    // Its retry never comes: the frame is posted once.
    m_now += 60 * Minute;
    run(*sender);
    QCOMPARE(m_server->requests().size(), 1);
}

void TestSidsPoster::replyReadOnlyTo64KB()
{
    // A reply of a gigabyte, written as fast as it is read.
    m_server->setAnswers({ServerAnswer::Endless});
    auto sender = poster(ready());
    sender->setTimeoutMs(20'000);
    QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T21:38:41Z"))).Added);
    const SendSummary summary = run(*sender);

    QCOMPARE(summary.Failed, 1);
    QCOMPARE(summary.StoppedAfterTimeout, false);
    QCOMPARE(summary.LastCause, QStringLiteral("HTTP 500 from the server"));
    const OutboxEntry entry = m_file->entries().value(0);
    QVERIFY2(entry.LastReply.size() <= ServerTextLimit + 40, qPrintable(QString::number(entry.LastReply.size())));
    // What the server got out before the poster stopped reading: the 64 KB
    // read, what the sockets hold on the way, and no more.
    QVERIFY2(m_server->endlessBytesWritten() < 16 * 1024 * 1024,
             qPrintable(QString::number(m_server->endlessBytesWritten())));
}

void TestSidsPoster::serverTextShownWithoutControls()
{
    m_server->setAnswers({ServerAnswer::Hostile, ServerAnswer::Hostile});
    auto sender = poster(ready());
    QSignalSpy failed(sender.get(), &SidsPoster::postFailed);
    QVERIFY(sender->share(Frame(QStringLiteral("2010-08-13T21:38:41Z"))).Added);
    run(*sender);

    QCOMPARE(failed.size(), 1);
    const QString message = failed[0][0].toString();
    const QString kept = m_file->entries().value(0).LastReply;
    for (const QString &text : {message, kept}) {
        for (const QChar c : text)
            QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F), qPrintable(text));
    }
    // What the server said is still there to read, on the one line.
    const QString said = QStringLiteral("HTTP 500 from the server: ]0;owned [2J 3 sent, 0 rejected, 0 failed. [8m");
    QVERIFY2(message.endsWith(said), qPrintable(message));
}

void TestSidsPoster::notReadyConnectsNowhere_data()
{
    QTest::addColumn<QString>("missing");

    QTest::newRow("sharing off") << "switch";
    QTest::newRow("no NORAD ID") << "norad";
    QTest::newRow("no server") << "server";
}

void TestSidsPoster::notReadyConnectsNowhere()
{
    QFETCH(QString, missing);
    ShareSettings settings = ready();
    if (missing == QStringLiteral("switch"))
        settings.Enabled = false;
    else if (missing == QStringLiteral("norad"))
        settings.NoradId = 0;
    else
        settings.ServerUrl = QUrl();

    // A frame queued while sharing was on, before it was turned off.
    QVERIFY(poster(ready())->share(Frame(QStringLiteral("2010-08-13T21:38:41Z"))).Added);

    auto sender = poster(settings);
    const InsertResult later = sender->share(Frame(QStringLiteral("2010-08-13T21:52:10Z")));
    QVERIFY(later.Status.Ok() && !later.Added);
    sender->start();
    const SendSummary summary = run(*sender);
    QCOMPARE(summary.Sent + summary.Failed + summary.Rejected, 0);
    QCOMPARE(sender->statusText(), QStringLiteral("sharing off, 1 frame waiting"));
    QCOMPARE(m_server->connections(), 0);

    // The server was there all along: turning sharing on reaches it.
    sender->setSettings(ready());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 10'000);
    QTRY_COMPARE_WITH_TIMEOUT(sender->statusText(), QStringLiteral("shared"), 10'000);
    QCOMPARE(m_server->connections(), 1);
}

QTEST_GUILESS_MAIN(TestSidsPoster)
#include "tst_sids_poster.moc"
