// The bytes of mycall.txt. The file lives in memory (memfd) and is read by
// its /proc path, so ReadCallSign opens it by name as it opens the real file.

#include "decoder/value_field_names.h"
#include "records/call_sign_file.h"
#include "records/report_file.h"
#include "fuzz_check.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

/// One in-memory file, rewritten for every input.
class MemoryFile
{
public:
    MemoryFile()
        : m_fd(::memfd_create("mycall.txt", MFD_CLOEXEC))
    {
        if (m_fd < 0)
            std::abort();
        m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    }

    const QString &Write(const char *data, std::size_t size)
    {
        if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, data, size, 0) != ssize_t(size))
            std::abort();
        return m_path;
    }

private:
    int m_fd;
    QString m_path;
};

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

/// The report of the sample beacon with this call sign, as the window builds it.
QByteArray ReportWith(const QString &callSign)
{
    ReportContent content;
    content.Date = QStringLiteral("2010-08-13");
    content.Time = QStringLiteral("21:38");
    content.Beacon = QStringLiteral("C8331A007F6605010200B42DE6");
    content.CallSign = callSign;
    for (std::size_t i = 0; i < ValueFieldNames.size(); ++i) {
        content.Captions[i] = QString::fromUtf8(ValueFieldNames[i].caption);
        content.Values[i] = QStringLiteral("0");
        content.Units[i] = QString::fromUtf8(ValueFieldNames[i].unit);
    }
    return BuildReport(content);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static MemoryFile file;
    const auto *bytes = reinterpret_cast<const char *>(data);
    const QByteArray input(bytes, qsizetype(size));
    const QString callSign = ReadCallSign(file.Write(bytes, size));
    const auto detail = [&] { return Shown(QString::fromLatin1(input.left(200))) + " gives " + Shown(callSign); };

    // One item of one line, bounded by what is read.
    FUZZ_CHECK(!callSign.contains(u'\r') && !callSign.contains(u'\n'), detail());
    FUZZ_CHECK(callSign.size() <= CallSignReadLimit, detail());

    // The first character that starts an item decides its kind; blanks, line
    // ends and byte order marks before it are skipped.
    const QByteArray read = input.left(CallSignReadLimit);
    qsizetype start = 0;
    for (;;) {
        if (start < read.size() && QByteArrayView(" \t\r\n").contains(read[start]))
            ++start;
        else if (read.mid(start, 3) == "\xEF\xBB\xBF")
            start += 3;
        else
            break;
    }
    const bool quoted = start < read.size() && read[start] == '"';
    if (quoted) {
        FUZZ_CHECK(!callSign.contains(u'"'), detail());
    } else {
        FUZZ_CHECK(!callSign.contains(u','), detail());
        FUZZ_CHECK(callSign.isEmpty() || (!IsBlank(callSign.front()) && !IsBlank(callSign.back())), detail());
    }

    // Only the first CallSignReadLimit bytes are read.
    if (size > std::size_t(CallSignReadLimit))
        FUZZ_CHECK(ReadCallSign(file.Write(bytes, std::size_t(CallSignReadLimit))) == callSign, detail());

    // Only the first item counts: a line after it changes nothing.
    if (!callSign.isEmpty()) {
        const QByteArray longer = input + "\nW9JUNK,\"x\"\n";
        FUZZ_CHECK(ReadCallSign(file.Write(longer.constData(), std::size_t(longer.size()))) == callSign, detail());
    }

    // Whatever the call sign, the report keeps its 18 lines.
    const QByteArray report = ReportWith(callSign);
    FUZZ_CHECK(report.count("\r\n") == 18 && report.count('\n') == 18 && report.count('\r') == 18, detail());
    return 0;
}
