#include "listen_window/heard_display.h"

#include "cw/cw_decoder.h"
#include "cw/cw_parameters.h"
#include "decoder/positions_text.h"
#include "time/recording_start.h"
#include "widgets/window_fonts.h"

#include <QColor>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>

namespace {

constexpr int TextLines = 200;
const QColor DoubtColour(200, 0, 0);

QString TimeText(const QDateTime &utc)
{
    return utc.isValid() ? utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : RecordingStart::timeUnknownText();
}

/// The beacon in rich text, the doubtful positions in colour and underlined.
QString MarkedBeacon(const HeardBeacon &frame)
{
    QString html;
    for (int i = 0; i < frame.Beacon.size(); ++i) {
        const QString character = frame.Beacon.mid(i, 1).toHtmlEscaped();
        if (frame.DoubtfulPositions.contains(i + 1))
            html += QStringLiteral("<span style=\"color:%1; text-decoration:underline\">%2</span>")
                        .arg(DoubtColour.name(), character);
        else
            html += character;
    }
    return html;
}

} // namespace

HeardDisplay::HeardDisplay()
{
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("HeardText"));
    m_text->setReadOnly(true);
    m_text->setTabChangesFocus(true);
    m_text->setMaximumBlockCount(TextLines);
    m_text->setFont(WindowFonts::Fixed(QFont().pointSizeF(), false));
    m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * 5 + 12);
    m_text->setAccessibleName(tr("Heard text; doubtful characters are red and underlined"));

    m_lastFrame = new QLabel;
    m_lastFrame->setObjectName(QStringLiteral("LastFrame"));
    m_lastFrame->setTextFormat(Qt::RichText);
    m_lastFrame->setFont(WindowFonts::Fixed(12, true));
    m_lastFrame->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lastFrameInfo = new QLabel(tr("No frame heard yet."));
    m_lastFrameInfo->setObjectName(QStringLiteral("LastFrameInfo"));

    m_frameList = new QListWidget;
    m_frameList->setObjectName(QStringLiteral("Frames"));
    m_frameList->setFont(WindowFonts::Fixed(QFont().pointSizeF(), false));
    m_frameList->setMaximumHeight(110);
}

void HeardDisplay::startPassage()
{
    m_text->appendPlainText(QString());
}

void HeardDisplay::appendCharacters(const std::vector<HeardCharacter> &characters)
{
    if (characters.empty())
        return;
    QTextCursor cursor(m_text->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat plain;
    QTextCharFormat doubtful;
    doubtful.setForeground(DoubtColour);
    doubtful.setFontUnderline(true);
    for (const HeardCharacter &heard : characters) {
        // Another signal's characters, or a drifting signal's own: only a
        // jump of the tone between them tells.
        const bool otherSignal = std::abs(heard.toneHz - m_lineToneHz) >= CwDecoder::SameSignalHz;
        if ((heard.stretchStart || otherSignal) && !cursor.block().text().isEmpty())
            cursor.insertBlock();
        else if (heard.wordStart && !cursor.block().text().isEmpty())
            cursor.insertText(QStringLiteral(" "), plain);
        if (cursor.block().text().isEmpty())
            cursor.insertText(tr("%1 Hz  ").arg(qRound(heard.toneHz), 4), plain);
        m_lineToneHz = heard.toneHz;
        cursor.insertText(QString(heard.character), heard.confidence < CwParameters::DoubtfulBelow ? doubtful : plain);
    }
    m_text->ensureCursorVisible();
    m_text->moveCursor(QTextCursor::End);
}

void HeardDisplay::addFrame(const HeardBeacon &frame)
{
    auto *item = new QListWidgetItem(QStringLiteral("%1  %2%3").arg(
        TimeText(frame.ReceivedUtc), frame.Beacon,
        frame.DoubtfulPositions.isEmpty() ? QString() : QStringLiteral("  ? ") + PositionsText(frame.DoubtfulPositions)));
    m_frameList->addItem(item);
    m_frameList->scrollToBottom();
    showFrame(frame);
}

void HeardDisplay::showFrame(const HeardBeacon &frame)
{
    m_lastFrame->setText(MarkedBeacon(frame));
    QString info = frame.ReceivedUtc.isValid()
        ? tr("Received %1 UTC").arg(TimeText(frame.ReceivedUtc))
        : tr("Time of reception unknown: the recording's start is not known");
    info += frame.DoubtfulPositions.isEmpty()
                ? tr("; no doubtful positions.")
                : tr("; doubtful positions (red, underlined): %1.").arg(PositionsText(frame.DoubtfulPositions));
    m_lastFrameInfo->setText(info);
}
