#pragma once

#include "cw/heard.h"
#include "widgets/listen_module.h"

#include <QCoreApplication>

#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;

/// What was heard, as the Listen window shows it: the text with its
/// doubtful characters marked, each line headed by the tone of the signal
/// it was heard on (signals heard at once take turns, line by line), the latest frame large with its time of
/// reception and doubtful positions, and the list of the frames heard.
/// The window lays the widgets out and so becomes their parent.
class HeardDisplay
{
    Q_DECLARE_TR_FUNCTIONS(HeardDisplay)

public:
    HeardDisplay();

    QPlainTextEdit *text() const { return m_text; }
    QLabel *lastFrame() const { return m_lastFrame; }
    QLabel *lastFrameInfo() const { return m_lastFrameInfo; }
    QListWidget *frames() const { return m_frameList; }

    /// What is heard from here on starts on a line of its own.
    void startPassage();
    void appendCharacters(const std::vector<HeardCharacter> &characters);
    /// Lists the frame and shows it as the latest.
    void addFrame(const HeardBeacon &frame);

private:
    void showFrame(const HeardBeacon &frame);

    QPlainTextEdit *m_text = nullptr;
    QLabel *m_lastFrame = nullptr;
    QLabel *m_lastFrameInfo = nullptr;
    QListWidget *m_frameList = nullptr;
    double m_lineToneHz = 0; ///< the tone of the last character shown
};
