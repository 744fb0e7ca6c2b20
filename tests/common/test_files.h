#pragma once

// Small helpers the test folders share: the sample beacon, reading and
// writing whole files, and running a test from a fresh current folder.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

/// A complete beacon whose every field decodes to a known value.
inline const QString SampleBeacon = QStringLiteral("C8331A007F6605010200B42DE6");

/// The whole file; a missing or unreadable file reads as empty.
inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// Runs the test from a fresh folder, so mycall.txt is looked up there.
struct InFolder
{
    QTemporaryDir folder;
    QString previous = QDir::currentPath();
    InFolder() { QDir::setCurrent(folder.path()); }
    ~InFolder() { QDir::setCurrent(previous); }

    QString CallSignPath() const { return folder.filePath(QStringLiteral("mycall.txt")); }

    void WriteCallSignFile(const QByteArray &bytes) const
    {
        QVERIFY(WriteAll(CallSignPath(), bytes));
    }
};
