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
    BadRequest,  ///< 400 with a reason
    ServerError, ///< 500 with a reason
    Close,       ///< closes the connection without a word
    Silent,      ///< never answers, keeps the connection open
};

/// An HTTP/1.1 server on the loopback interface that records every
/// request and answers each with the next of its answers (then Ok). Only
/// what a form post needs: a Content-Length body, one request per
/// connection.
class RecordingServer : public QObject
{
    Q_OBJECT

public:
    explicit RecordingServer(QObject *parent = nullptr);

    bool listen();
    /// "http://127.0.0.1:<port>/api/telemetry/".
    QUrl url() const;
    void setAnswers(const QList<ServerAnswer> &answers) { m_answers = answers; }
    const QList<RecordedRequest> &requests() const { return m_requests; }
    /// Connections accepted so far, whether or not a request came.
    int connections() const { return m_connections; }

    static const QByteArray RejectReason;
    static const QByteArray ErrorReason;

signals:
    void requestReceived();

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    QList<ServerAnswer> m_answers;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
    int m_connections = 0;
};
