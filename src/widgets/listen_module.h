#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtPlugin>

#include "widgets/window_placement.h"

#include <functional>
#include <optional>

class QWidget;

/// A frame heard from audio: its time of reception (UTC, at its last
/// element; invalid when a recording's start is not known), the beacon as
/// heard, the positions (from 1) it doubts and the radio frequency, where a
/// recording's name carried it.
struct HeardBeacon
{
    QDateTime ReceivedUtc;
    QString Beacon;
    QList<int> DoubtfulPositions;
    std::optional<qint64> FrequencyHz;
};

/// What the Listen window may do with the rest of the program.
struct ListenHooks
{
    /// Puts a heard frame into the main window's input box through the
    /// normal change path, and its time of reception into the date and time
    /// fields. Returns false, and puts nothing, while the user is typing in
    /// the box: the frame then waits in the Listen window.
    std::function<bool(const HeardBeacon &frame)> putBeacon;
    /// Every complete frame heard: the history (and sharing) keep it.
    std::function<void(const HeardBeacon &frame)> frameHeard;
    /// "Save each heard frame": saves the frame as the Save button would,
    /// with the time field set to its time of reception.
    std::function<void(const HeardBeacon &frame)> saveFrame;
    /// The main window, which the Listen window opens beside.
    WindowAnchor anchor;
};

/// Listening to the sound card or a recording. The window and Qt Multimedia
/// live in a module loaded when "Listen" is first chosen.
class ListenModule
{
public:
    virtual ~ListenModule() = default;

    /// Shows the one Listen window, modeless, creating it when none is open.
    virtual QWidget *showWindow(const ListenHooks &hooks) = 0;

    /// Shows the window and decodes the recording at path in it.
    virtual void openRecording(const ListenHooks &hooks, const QString &path) = 0;

    /// Closes the Listen window, if open, as its close box would.
    virtual void closeWindow() = 0;
};

#define ListenModule_iid "org.tarnel-1.decoder.ListenModule/3"
Q_DECLARE_INTERFACE(ListenModule, ListenModule_iid)
