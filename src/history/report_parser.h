#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

/// What the history takes from one report: its header. The values are the
/// beacon's; the value lines are only checked against it.
struct ParsedReport
{
    QDateTime ReceivedUtc;
    QString Beacon;
    QString CallSign;
};

struct ParsedReports
{
    QList<ParsedReport> Reports;
    /// Reports (or pieces of one) that did not parse.
    int Skipped = 0;
};

/// Reads the reports of a report file, any number appended one after
/// another, in UTF-8 or Windows-1252 line by line (see ReportLineText), with
/// CR LF or LF line ends.
///
/// The file is cut into pieces at blank lines and before every line that
/// begins like a header ("yyyy-MM-dd "), so a report cut short and another
/// appended right after it are two pieces. A piece is a report when it is
/// exactly the lines the report writer makes:
/// - the header: date, time, "UTC", beacon, and the call sign (possibly
///   empty), each after one blank, with a date and time ReceptionTime reads;
/// - the rule of 68 hyphens;
/// - a value line for each value field, in value field order (a report
///   written before later values were added holds the first
///   FirstFormatValueFieldCount of them), each the field's caption, blanks, the value and
///   (where the field has one) a blank and the unit. The value must be what
///   the beacon decodes to, whatever the writer's locale: the same digits,
///   sign and number of decimals ("1.600,00" and "1,600.00" both stand for
///   1600.00), and the same text for the power level and heater.
/// Every other piece counts once as skipped; nothing in it is guessed.
/// Trailing blanks of a line are not significant (editors may drop them).
///
/// The bytes may come in pieces of any size, cut anywhere: the result is
/// the same. Memory stays bounded whatever comes in: at most one report's
/// lines are kept, and of a line longer than MaxLineBytes (no report has
/// one) only its start, so a file of one endless line is read through and
/// skipped.
class ReportParser
{
public:
    static constexpr qsizetype MaxLineBytes = qsizetype(1) << 16;

    /// The next bytes of the file.
    void feed(QByteArrayView bytes);
    /// The end of the file: a last line without a line end counts too.
    void finish();
    /// The reports read since the last call, in file order.
    QList<ParsedReport> takeReports();
    /// Pieces skipped so far.
    int skipped() const { return m_skipped; }
    /// Bytes the parser holds between two calls (at most about
    /// MaxLineBytes times the lines of a report).
    qsizetype heldBytes() const;

private:
    void addLine(QByteArrayView line, bool tooLong);
    void endPiece();

    /// The line begun in an earlier piece of bytes, up to MaxLineBytes.
    QByteArray m_line;
    bool m_lineTooLong = false;
    /// The lines of the current piece, while it can still be a report.
    QList<QByteArray> m_piece;
    int m_pieceLines = 0;
    bool m_pieceBroken = false;
    QList<ParsedReport> m_reports;
    int m_skipped = 0;
};

/// The reports of bytes holding a whole report file (see ReportParser).
ParsedReports ParseReports(QByteArrayView bytes);
