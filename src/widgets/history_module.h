#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtPlugin>

#include "widgets/window_placement.h"

#include <functional>
#include <optional>

class QWidget;

/// What the main window saved, as the history needs it: the field texts of
/// the report and the file it went to.
struct SavedReport
{
    QString Date;
    QString Time;
    QString Beacon;
    QString CallSign;
    QString ReportPath;
};

/// The telemetry history as the rest of the program sees it. The store and
/// its window live in a module of their own, loaded when the history is
/// first used, so Qt SQL and Qt Charts are not loaded at start.
class HistoryModule
{
public:
    virtual ~HistoryModule() = default;

    /// The store's file; empty for the one in the user's data folder. Takes
    /// effect at the next use of the store.
    virtual void setStorePath(const QString &path) = 0;

    /// Keeps a saved report's frame and, when sharing is on, queues it for
    /// sharing; a report of an empty box is no frame. Returns an empty text
    /// when all went well, otherwise one line for the user: why the history
    /// was not updated, or why the stored frame was not queued. The module
    /// shows that line in the History window's message line itself (at once,
    /// or when the window opens): the window that saved changes nothing. The
    /// report itself is never touched.
    virtual QString recordSavedReport(const SavedReport &report) = 0;

    /// Keeps a frame heard from audio at its time of reception (invalid:
    /// "time unknown", never shared), with the positions (from 1) it is
    /// unsure of and its radio frequency where known. Returns and shows its
    /// problem as recordSavedReport.
    virtual QString recordHeardFrame(const QDateTime &receivedUtc, const QString &beacon,
                                     const QString &callSign, const QList<int> &doubtfulPositions,
                                     std::optional<qint64> frequencyHz) = 0;

    /// Shows the one History window, modeless, creating it when none is open.
    /// A double click on a frame hands its beacon to putBeacon. A new window
    /// opens beside the anchor.
    virtual QWidget *showWindow(std::function<void(const QString &beacon)> putBeacon,
                                const WindowAnchor &anchor = {}) = 0;

    /// Shows the one Settings window of frame sharing, its station call sign
    /// prefilled with callSign when none is stored yet.
    virtual QWidget *showShareSettings(const QString &callSign, const WindowAnchor &anchor = {}) = 0;

    /// Closes the History and the Settings window, if open, as their close
    /// boxes would.
    virtual void closeWindows() = 0;
};

#define HistoryModule_iid "org.tarnel-1.decoder.HistoryModule/4"
Q_DECLARE_INTERFACE(HistoryModule, HistoryModule_iid)
