// The lines given to tarnel-decode: BeaconLines fed in blocks of any size,
// against a plain reading of the same bytes.

#include "cli/beacon_lines.h"
#include "decoder/frame_layout.h"
#include "fuzz_check.h"

#include <cstdint>

namespace {

/// A line as the rules describe it, read the simplest way: cut at LF, one
/// CR before the cut dropped, decoded whole, then cut to FrameLength units
/// without leaving half a surrogate pair.
struct ExpectedLine
{
    QString Text;
    bool Cut = false;
};

QList<ExpectedLine> Expected(QByteArrayView input)
{
    QList<QByteArray> pieces = QByteArray(input.data(), input.size()).split('\n');
    if (pieces.back().isEmpty())
        pieces.removeLast(); // input ending in LF, or empty input
    QList<ExpectedLine> lines;
    for (QByteArray &piece : pieces) {
        if (piece.endsWith('\r'))
            piece.chop(1);
        const QString whole = QString::fromLocal8Bit(piece);
        ExpectedLine line;
        line.Cut = whole.size() > FrameLength;
        line.Text = whole.left(FrameLength);
        if (line.Cut && line.Text.back().isHighSurrogate() && whole[FrameLength].isLowSurrogate())
            line.Text.chop(1);
        lines.append(line);
    }
    return lines;
}

std::string ShownLine(const BeaconLine &line)
{
    return "line " + std::to_string(line.Number) + " " + Shown(line.Text) + (line.Cut ? " cut" : "");
}

} // namespace

/// The first byte sets the block sizes the input is fed in; the others are
/// the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned pattern = data[0];
    const QByteArrayView input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const auto detail = [&] { return Shown(QString::fromLatin1(input.first(qMin<qsizetype>(input.size(), 300)))); };

    const QList<BeaconLine> whole = ReadBeaconLines(input);
    const QList<ExpectedLine> expected = Expected(input);
    FUZZ_CHECK(whole.size() == expected.size(), detail() + " gives " + std::to_string(whole.size()) + " lines");
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const BeaconLine &line = whole[i];
        FUZZ_CHECK(line.Number == i + 1, detail() + ": " + ShownLine(line));
        FUZZ_CHECK(line.Text == expected[i].Text && line.Cut == expected[i].Cut,
                   detail() + ": " + ShownLine(line) + ", expected " + Shown(expected[i].Text));
        FUZZ_CHECK(line.Text.size() <= FrameLength && !line.Text.contains(u'\n'), detail() + ": " + ShownLine(line));

        QString again = line.Text;
        FUZZ_CHECK(!CutToBeaconLength(again) && again == line.Text, detail() + ": " + ShownLine(line));
    }

    // Fed block by block, as standard input arrives, the lines are the same.
    BeaconLines reader;
    QList<BeaconLine> fed;
    BeaconLine line;
    qsizetype position = 0;
    for (unsigned step = 0; position < input.size(); ++step) {
        const qsizetype block = qMin<qsizetype>(input.size() - position, 1 + (pattern * 7 + step * 13) % 131);
        reader.feed(input.sliced(position, block));
        position += block;
        while (reader.next(line))
            fed.append(line);
    }
    reader.finish();
    while (reader.next(line))
        fed.append(line);
    FUZZ_CHECK(fed.size() == whole.size(), detail() + " fed in blocks gives " + std::to_string(fed.size()) + " lines");
    for (qsizetype i = 0; i < fed.size(); ++i) {
        FUZZ_CHECK(fed[i].Number == whole[i].Number && fed[i].Text == whole[i].Text && fed[i].Cut == whole[i].Cut,
                   detail() + " fed in blocks: " + ShownLine(fed[i]) + ", whole: " + ShownLine(whole[i]));
    }
    return 0;
}
