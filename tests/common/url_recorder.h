#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

// Takes the place of the browser, the mail client and the text editor for as
// long as it lives: every URL the program hands to the desktop for http,
// https, mailto or file lands in `urls` instead of starting a program. With `refuse` set it plays a
// handler that fails: it notes the URL and reports failure.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    explicit UrlRecorder(bool refuse = false)
        : refuse_(refuse)
    {
        for (const char *scheme : Schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }

    ~UrlRecorder() override
    {
        for (const char *scheme : Schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QList<QUrl> urls;

public slots:
    bool open(const QUrl &url)
    {
        urls.append(url);
        return !refuse_;
    }

private:
    static constexpr const char *Schemes[] = {"http", "https", "mailto", "file"};
    bool refuse_;
};
