#include "records/call_sign_file.h"

#include "records/control_characters.h"
#include "records/retry_on_interrupt.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

/// Reads at most CallSignReadLimit bytes of a regular file; anything else
/// gives an empty prefix.
QByteArray ReadPrefix(const QString &path)
{
    QFile file;
#ifdef Q_OS_UNIX
    // Open without blocking and look at what was opened, not at the name: a
    // FIFO would otherwise block the open until a writer comes, and a check
    // of the name before opening can be raced.
    const QByteArray name = QFile::encodeName(path);
    const int fd = RetryOnInterrupt(
        [&] { return ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0)
        return {};
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
#else
    if (!QFileInfo(path).isFile())
        return {};
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
#endif
    return file.read(CallSignReadLimit);
}

} // namespace

QString ReadCallSign(const QString &path)
{
    const QByteArray bytes = ReadPrefix(path);
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    const char *p = begin;

    // Skip blanks, whole empty lines and byte order marks up to the first
    // character of an item. Marks count wherever they stand before it: the
    // decoder would drop a later one silently and so bring back the blanks
    // or quotes it stood in front of.
    for (;;) {
        if (p != end && (IsBlank(*p) || IsLineEnd(*p)))
            ++p;
        else if (end - p >= 3 && QByteArrayView(p, 3) == QByteArrayView("\xEF\xBB\xBF"))
            p += 3;
        else
            break;
    }
    if (p == end)
        return {};

    // A control character ends the item too: NULs or escapes of a binary
    // or damaged file must not reach every report header.
    const auto firstItem = [](const char *first, const char *last) {
        const QString item = QString::fromLocal8Bit(first, last - first);
        const auto control = std::find_if(item.cbegin(), item.cend(), IsControlCharacter);
        return item.first(control - item.cbegin());
    };

    if (*p == '"') {
        const char *const first = ++p;
        while (p != end && *p != '"' && !IsLineEnd(*p))
            ++p;
        return firstItem(first, p);
    }

    const char *const first = p;
    while (p != end && *p != ',' && !IsLineEnd(*p))
        ++p;
    QString item = firstItem(first, p);
    qsizetype kept = item.size();
    while (kept > 0 && IsBlank(item[kept - 1].toLatin1()))
        --kept;
    item.truncate(kept);
    return item;
}
