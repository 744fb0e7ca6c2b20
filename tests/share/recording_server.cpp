#include "recording_server.h"

#include <QTcpSocket>
#include <QTimer>

const QByteArray RecordingServer::RejectReason = "frame: not a frame of this satellite";
const QByteArray RecordingServer::ErrorReason = "database unavailable, try later";
// Retitles a terminal, clears it, and starts a line of its own at the left.
const QByteArray RecordingServer::HostileReason = "\x1b]0;owned\x07\x1b[2J\r\n3 sent, 0 rejected, 0 failed.\x1b[8m";

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : Headers) {
        if (key == name.toLower())
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &header : Headers) {
        if (header.first == name.toLower())
            return true;
    }
    return false;
}

RecordingServer::RecordingServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &RecordingServer::onConnection);
}

bool RecordingServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

QUrl RecordingServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(m_server.serverPort()));
}

void RecordingServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void RecordingServer::onReadable(QTcpSocket *socket)
{
    QByteArray &bytes = m_pending[socket];
    bytes += socket->readAll();
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;

    RecordedRequest request;
    const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.Method = first.value(0);
    request.Path = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.Headers.append({name, value});
        if (name == "content-length")
            length = value.toLongLong();
    }
    if (bytes.size() < headEnd + 4 + length)
        return;
    request.Body = bytes.mid(headEnd + 4, length);
    request.Raw = bytes.left(headEnd + 4 + length);
    m_pending.remove(socket);
    m_requests << request;
    answer(socket);
    emit requestReceived();
}

void RecordingServer::answer(QTcpSocket *socket)
{
    const ServerAnswer how = m_answers.isEmpty() ? ServerAnswer::Ok : m_answers.takeFirst();
    QByteArray status;
    QByteArray body;
    switch (how) {
    case ServerAnswer::Ok:
    case ServerAnswer::Late:
        status = "200 OK";
        body = "OK";
        break;
    case ServerAnswer::Created:
        status = "201 Created";
        body = "{}";
        break;
    case ServerAnswer::BadRequest:
        status = "400 Bad Request";
        body = RejectReason;
        break;
    case ServerAnswer::ServerError:
        status = "500 Internal Server Error";
        body = ErrorReason;
        break;
    case ServerAnswer::Hostile:
        status = "500 Internal Server Error";
        body = HostileReason;
        break;
    case ServerAnswer::Endless:
        socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: "
                      + QByteArray::number(HugeBodySize) + "\r\nConnection: close\r\n\r\n");
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feedEndless(socket); });
        feedEndless(socket);
        return;
    case ServerAnswer::Close:
        socket->abort();
        return;
    case ServerAnswer::Silent:
        return;
    }
    const QByteArray bytes = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    if (how == ServerAnswer::Late) {
        QTimer::singleShot(m_lateMs, socket, [socket, bytes] {
            socket->write(bytes);
            socket->disconnectFromHost();
        });
        return;
    }
    socket->write(bytes);
    socket->disconnectFromHost();
}

void RecordingServer::feedEndless(QTcpSocket *socket)
{
    // A little ahead of the reader only, so the server's own memory stays
    // small whatever the client does.
    constexpr qint64 Chunk = 64 * 1024;
    const QByteArray filler(Chunk, 'x');
    while (socket->bytesToWrite() < 2 * Chunk && m_endlessWritten < HugeBodySize
           && socket->state() == QAbstractSocket::ConnectedState) {
        socket->write(filler);
        m_endlessWritten += Chunk;
    }
}
