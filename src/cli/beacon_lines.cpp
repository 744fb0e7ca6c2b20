#include "cli/beacon_lines.h"

#include "decoder/ascii_bytes.h"

#include <cstring>

namespace {

/// Widens ASCII bytes into text in place: the common case of a log of hex
/// beacons, and the reason a million lines cost no million allocations.
void AssignAscii(QString &text, QByteArrayView bytes)
{
    text.resize(bytes.size());
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char c : bytes)
        *out++ = static_cast<unsigned char>(c);
}

} // namespace

void BeaconLines::feed(QByteArrayView block)
{
    Q_ASSERT(!m_finished);
    Q_ASSERT(m_position >= m_block.size());
    m_block = block;
    m_position = 0;
}

void BeaconLines::finish()
{
    m_finished = true;
}

bool BeaconLines::next(BeaconLine &line)
{
    if (m_position < m_block.size()) {
        const char *const begin = m_block.data() + m_position;
        const qsizetype left = m_block.size() - m_position;
        const auto *lineFeed = static_cast<const char *>(std::memchr(begin, '\n', std::size_t(left)));
        if (lineFeed) {
            const qsizetype length = lineFeed - begin;
            m_position += length + 1;
            if (m_carriedLength == 0) {
                takeLine(QByteArrayView(begin, length), length, line);
            } else {
                carry(QByteArrayView(begin, length));
                takeLine(m_carried, m_carriedLength, line);
                m_carried.resize(0);
                m_carriedLength = 0;
            }
            return true;
        }
        carry(QByteArrayView(begin, left));
        m_position = m_block.size();
    }
    if (m_finished && m_carriedLength > 0) {
        takeLine(m_carried, m_carriedLength, line);
        m_carried.resize(0);
        m_carriedLength = 0;
        return true;
    }
    return false;
}

void BeaconLines::carry(QByteArrayView bytes)
{
    m_carriedLength += bytes.size();
    const qsizetype room = KeptBytes - m_carried.size();
    if (room > 0)
        m_carried.append(bytes.first(qMin(room, bytes.size())));
}

void BeaconLines::takeLine(QByteArrayView kept, qint64 length, BeaconLine &line)
{
    line.Number = ++m_lineNumber;

    // kept is the whole line unless the line is longer than KeptBytes; then
    // it is cut anyway and its last byte does not matter.
    if (length <= KeptBytes && kept.endsWith('\r')) {
        kept.chop(1);
        --length;
    }

    // A byte never gives more than one UTF-16 code unit, so a line of at most
    // FrameLength bytes is never cut, and beyond that an ASCII beginning
    // is the beacon as it stands.
    const QByteArrayView head = kept.first(qMin<qsizetype>(kept.size(), FrameLength));
    if (IsAscii(head)) {
        AssignAscii(line.Text, head);
        line.Cut = length > FrameLength;
        return;
    }

    line.Text = QString::fromLocal8Bit(kept);
    // KeptBytes bytes always decode to more than FrameLength characters,
    // so a longer line is known to be cut without decoding all of it.
    line.Cut = CutToBeaconLength(line.Text) || length > KeptBytes;
}

bool CutToBeaconLength(QString &text)
{
    if (text.size() <= FrameLength)
        return false;
    qsizetype keep = FrameLength;
    if (text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate())
        --keep;
    text.truncate(keep);
    return true;
}

QList<BeaconLine> ReadBeaconLines(QByteArrayView input)
{
    BeaconLines lines;
    lines.feed(input);
    lines.finish();
    QList<BeaconLine> result;
    BeaconLine line;
    while (lines.next(line))
        result.append(line);
    return result;
}
