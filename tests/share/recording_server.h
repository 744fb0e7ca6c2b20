#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

/// One HTTP request as it arrived.
struct RecordedRequest
{
    QByteArray Method;
    QByteArray Path;
    /// Names in lower case, in the order sent.
    QList<std::pair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    /// Everything received, head and body, for failure messages.
    QByteArray Raw;

    /// The value of a header; empty when it was not sent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

/// How the server treats one request.
enum class ServerAnswer {
    Ok,          ///< 200 with a short text
    Created,     ///< 201, as the network's database answers a stored frame
    BadRequest,  ///< 400 with a reason
    ServerError, ///< 500 with a reason
    Hostile,     ///< 500 whose reason holds terminal escape sequences and a made-up line
    Endless,     ///< 500 with a body of HugeBodySize bytes, written only as fast as it is read
    Close,       ///< closes the connection without a word
    Silent,      ///< never answers, keeps the connection open
    Late,        ///< 200, but only lateMs after the request came
};

/// An HTTP/1.1 server on the loopback interface that records every
/// request and answers each with the next of its answers (then Ok), also
/// the ways a bad server answers. Only what a form post needs: a
/// Content-Length body, one request per connection.
class RecordingServer : public QObject
{
    Q_OBJECT

public:
    explicit RecordingServer(QObject *parent = nullptr);

    bool listen();
    /// "http://127.0.0.1:<port>/api/telemetry/".
    QUrl url() const;
    void setAnswers(const QList<ServerAnswer> &answers) { m_answers = answers; }
    /// How long a Late answer waits.
    void setLateMs(int milliseconds) { m_lateMs = milliseconds; }
    /// Stops listening: a connection is then refused. The port stays known.
    void stopListening() { m_server.close(); }
    const QList<RecordedRequest> &requests() const { return m_requests; }
    /// Connections accepted so far, whether or not a request came.
    int connections() const { return m_connections; }
    /// Bytes of Endless bodies handed to the sockets so far.
    qint64 endlessBytesWritten() const { return m_endlessWritten; }

    static const QByteArray RejectReason;
    static const QByteArray ErrorReason;
    static const QByteArray HostileReason;
    static constexpr qint64 HugeBodySize = qint64(1) << 30;

signals:
    void requestReceived();

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void answer(QTcpSocket *socket);
    /// Tops up the socket's buffer with the Endless body.
    void feedEndless(QTcpSocket *socket);

    QTcpServer m_server;
    QList<ServerAnswer> m_answers;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
    int m_connections = 0;
    int m_lateMs = 1000;
    qint64 m_endlessWritten = 0;
};
