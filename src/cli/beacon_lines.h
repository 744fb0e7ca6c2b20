#pragma once

#include "decoder/frame_layout.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

/// One beacon read from a line of input.
struct BeaconLine
{
    /// The beacon: the line without its line end, at most FrameLength
    /// UTF-16 code units (the input box counts the same way).
    QString Text;
    /// The line's number, counting from 1.
    qint64 Number = 0;
    /// The line held more than FrameLength characters and Text is only
    /// its beginning.
    bool Cut = false;
};

/// Splits a byte stream into beacons, one per line, reading it block by block
/// as it arrives. The rules:
/// - A line ends at LF. One CR right before the LF is dropped; a CR anywhere
///   else, blanks, tabs and every other character are part of the beacon, as
///   in the window's input box. Nothing is trimmed.
/// - Bytes are decoded in the system's 8-bit encoding (QString::fromLocal8Bit,
///   as the window's text files are; UTF-8 on Linux): a byte that is not part
///   of valid UTF-8 becomes one U+FFFD replacement character, a NUL byte the
///   character U+0000. A UTF-8 byte order mark at the start of a line is
///   dropped (editors put one before the first line); anywhere else it is
///   the character U+FEFF.
/// - A line longer than FrameLength characters (what the window's input box
///   keeps) keeps its first FrameLength and is marked Cut. A character
///   outside the Basic Multilingual Plane counts as two; when its second half
///   would be one past FrameLength, the first half is dropped too rather than
///   kept alone (Text then holds one less).
/// - An empty line is an empty beacon, not skipped: it keeps line numbers and
///   output rows in step, and an empty box can be saved in the window too.
/// - The input's last line needs no LF. Bytes after the last LF are a line
///   when there is at least one (a lone CR there gives an empty beacon);
///   input ending in LF has no extra empty line after it, and empty input has
///   no line at all.
/// - Memory stays bounded whatever the input: of a line only its first
///   KeptBytes bytes are held, enough for FrameLength characters of up to
///   four bytes each, however long the line runs.
class BeaconLines
{
public:
    static constexpr qsizetype KeptBytes = 4 * FrameLength + 4;

    /// Hands over the next block of input. The block must stay valid until
    /// next() has returned false; the reader then keeps what it needs of an
    /// unfinished last line by itself.
    void feed(QByteArrayView block);

    /// Marks the end of the input, so that a last line without LF comes out
    /// of next(). Feeding after finish() is not allowed.
    void finish();

    /// Takes the next whole line of the input fed so far into line, reusing
    /// line.Text's storage. False when no whole line is left: feed more, or
    /// finish.
    bool next(BeaconLine &line);

private:
    /// Appends bytes of an unfinished line, keeping at most KeptBytes.
    void carry(QByteArrayView bytes);
    void takeLine(QByteArrayView kept, qint64 length, BeaconLine &line);

    QByteArrayView m_block;
    qsizetype m_position = 0;
    QByteArray m_carried;     ///< the kept beginning of an unfinished line
    qint64 m_carriedLength = 0; ///< the unfinished line's whole length so far
    qint64 m_lineNumber = 0;
    bool m_finished = false;
};

/// Cuts text to its first FrameLength UTF-16 code units, as the input box
/// keeps them; a character outside the Basic Multilingual Plane whose second
/// half would fall past them is dropped whole. True when anything was cut.
bool CutToBeaconLength(QString &text);

/// Every beacon of a whole input at once, by the rules of BeaconLines.
QList<BeaconLine> ReadBeaconLines(QByteArrayView input);
