// The report file name and the report from any date, time, beacon and call
// sign texts: the time field is editable, the beacon box takes any paste.

#include "decoder/decode_beacon.h"
#include "decoder/value_field_names.h"
#include "records/control_characters.h"
#include "records/report_file.h"
#include "fuzz_check.h"

#include <QDir>
#include <QStringDecoder>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>

namespace {

/// A report directory below /dev/null: no file can ever be made there, so a
/// save attempt gets as far as opening the file and fails there, and the
/// fuzzer writes nothing, whatever a name might do.
const QString AbsentDirectory = QStringLiteral("/dev/null/reports");

/// Whether a piece of a field text holds what no name may: a separator, a
/// control character or half of a surrogate pair without its other half in
/// the piece. Each piece is judged as the text holds it: two lone halves at
/// the ends of two pieces meet in the name as one character that neither
/// field holds, and a report named so would not be where the fields say.
bool IsRefusedPiece(QStringView piece)
{
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (piece[i] == u'/' || piece[i] == u'\\' || IsControlCharacter(piece[i]))
            return true;
        if (piece[i].isHighSurrogate() && i + 1 < piece.size() && piece[i + 1].isLowSurrogate())
            ++i;
        else if (piece[i].isSurrogate())
            return true;
    }
    return false;
}

template<std::size_t N>
bool HasRefusedPiece(QStringView text, const std::array<ReportNamePiece, N> &pieces)
{
    return std::any_of(pieces.begin(), pieces.end(), [text](const ReportNamePiece &piece) {
        return IsRefusedPiece(FieldCharacters(text, piece.position, piece.length));
    });
}

/// Texts a report writes differently: control characters become blanks,
/// lone halves of surrogate pairs are dropped.
bool IsWrittenAsItStands(QStringView text)
{
    for (const QChar c : text) {
        if (IsControlCharacter(c) || c.isSurrogate())
            return false;
    }
    return true;
}

QString Take(FuzzedDataProvider &provider, bool utf16)
{
    const std::string bytes = provider.ConsumeRandomLengthString(64);
    return TextFromBytes(bytes.data(), bytes.size(), utf16);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    const bool utf16 = provider.ConsumeBool();
    ReportContent content;
    content.Date = Take(provider, utf16);
    content.Time = Take(provider, utf16);
    content.Beacon = Take(provider, utf16);
    content.CallSign = Take(provider, utf16);
    const BeaconFrame frame = DecodeBeacon(content.Beacon);
    for (std::size_t i = 0; i < ValueFieldNames.size(); ++i) {
        content.Captions[i] = QString::fromUtf8(ValueFieldNames[i].caption);
        content.Values[i] = frame.Values[i];
        content.Units[i] = QString::fromUtf8(ValueFieldNames[i].unit);
    }
    const auto detail = [&] {
        return "date " + Shown(content.Date) + ", time " + Shown(content.Time) + ", beacon " + Shown(content.Beacon)
            + ", call sign " + Shown(content.CallSign);
    };

    // The name: fixed start and end, at most nine characters of the texts.
    const QString name = ReportFileName(content.Date, content.Time);
    FUZZ_CHECK(name.startsWith(u"tarnel_") && name.endsWith(u".txt") && name.size() <= 25, detail());

    // A save either is refused before touching anything (exactly when a
    // character no name may hold lands in the name, wherever else such
    // characters stand), or names a file right inside the report directory,
    // by the name the fields show.
    const QString &directory = AbsentDirectory;
    const SaveResult saved = AppendReport(directory, content);
    FUZZ_CHECK(!saved.Ok && !saved.Error.isEmpty(), detail());
    if (HasRefusedPiece(content.Date, ReportDatePieces) || HasRefusedPiece(content.Time, ReportTimePieces)) {
        FUZZ_CHECK(saved.Path.isEmpty(), detail() + " tried " + Shown(saved.Path));
        FUZZ_CHECK(saved.Error.contains(u"cannot be part of the report's file name"), detail());
    } else {
        FUZZ_CHECK(saved.Path == directory + u'/' + name, detail() + " tried " + Shown(saved.Path));
        // The file system's bytes of the name read back as the name shown.
        FUZZ_CHECK(QFile::decodeName(QFile::encodeName(name)) == name, detail());
        FUZZ_CHECK(QFileInfo(QDir::cleanPath(saved.Path)).path() == directory, detail());
        FUZZ_CHECK(saved.Error.contains(saved.Path), detail());
    }

    // The report: exactly 18 lines, each ending CR LF, valid UTF-8.
    const QByteArray report = BuildReport(content);
    const QList<QByteArray> pieces = report.split('\n');
    FUZZ_CHECK(pieces.size() == 19 && pieces.back().isEmpty(), detail());
    for (qsizetype i = 0; i < 18; ++i)
        FUZZ_CHECK(pieces[i].endsWith('\r') && pieces[i].count('\r') == 1, detail());
    FUZZ_CHECK(pieces[1] == QByteArray(68, '-') + '\r', detail());
    FUZZ_CHECK(pieces[16] == "\r" && pieces[17] == "\r", detail());
    for (std::size_t i = 0; i < ValueFieldNames.size(); ++i) {
        const QByteArray &line = pieces[qsizetype(2 + i)];
        FUZZ_CHECK(line.startsWith(ValueFieldNames[i].caption), detail());
        FUZZ_CHECK(line.endsWith(QByteArray(" ") + ValueFieldNames[i].unit + '\r'), detail());
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(report);
    FUZZ_CHECK(!utf8.hasError(), detail());

    // No control character reaches a report line (CR only before its LF).
    for (qsizetype i = 0; i < 18; ++i) {
        const QByteArray &line = pieces[i];
        FUZZ_CHECK(std::none_of(line.begin(), line.end() - 1, [](char c) { return uchar(c) < 0x20 || c == 0x7F; }),
                   detail());
    }

    // A header of texts without control characters or surrogates holds them
    // as they stand, the beacon upper-cased.
    if (IsWrittenAsItStands(content.Date) && IsWrittenAsItStands(content.Time) && IsWrittenAsItStands(content.Beacon)
        && IsWrittenAsItStands(content.CallSign)) {
        const QString header = content.Date + u' ' + content.Time + QStringLiteral(" UTC ") + content.Beacon.toUpper() + u' '
            + content.CallSign + u'\r';
        FUZZ_CHECK(pieces[0] == header.toLocal8Bit(), detail());
    }
    return 0;
}
