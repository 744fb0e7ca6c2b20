#pragma once

#include <QByteArray>
#include <QIODevice>

/// A request body that can be read once and never from the start again.
/// Qt posts a request a second time by itself when its connection closes
/// before an answer, rewinding the body to do so; a body that refuses to
/// rewind turns that resend into a failed reply, so that a frame is posted
/// again only when the outbox's own retry decides it.
class OneShotBody : public QIODevice
{
    Q_OBJECT

public:
    explicit OneShotBody(const QByteArray &bytes, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};
