#pragma once

#include "history/history_import.h"
#include "history/history_result.h"
#include "history/time_range.h"

#include "decoder/value_field.h"

#include <QWidget>

#include <array>
#include <functional>

class HistoryPlot;
class HistoryStore;
class HistoryTableModel;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QTableView;

/// The History window: the stored frames as a table, newest first, and a
/// plot of chosen values over time, both limited to an optional date range;
/// import of report files (a file dialog or dropped files), export to CSV
/// and of the plot as a picture. A double click on a frame hands its beacon
/// to the main window.
class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    using PutBeacon = std::function<void(const QString &beacon)>;

    /// The values plotted when the window opens.
    static constexpr std::array<int, 2> DefaultFields{ValueField::BatteryVoltage, ValueField::BatteryTemperature};

    /// Shows store, which must outlive the window.
    HistoryWindow(HistoryStore &store, PutBeacon putBeacon, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    void setPutBeacon(PutBeacon putBeacon) { m_putBeacon = std::move(putBeacon); }

    /// Reads the store again: the table from its first page and the plot.
    void reload();
    /// Limits table, plot and the range export to range (as the filter
    /// fields do) and shows it in the fields.
    void setRange(const TimeRange &range);
    /// The range the filter fields give.
    TimeRange range() const;

    /// Imports files and says how many frames were added, already present
    /// and skipped in the window's message line.
    ImportResult importFiles(const QStringList &paths);
    /// Writes the frames (all, or those in the filtered range) as CSV to path,
    /// replacing the file only when the whole export was written.
    HistoryResult exportCsv(const QString &path, bool rangeOnly);

    /// One line under the table: what the last action did, or why it failed.
    void showMessage(const QString &text);

    /// The sharing status line: "shared", "N frames waiting" or "sharing off".
    void setShareStatus(const QString &status);

    HistoryTableModel &model() const { return *m_model; }
    HistoryPlot &plot() const { return *m_plot; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *createFilterRow();
    QWidget *createButtonRow();
    void applyFilter();
    /// Widens each column of the table that its contents do not fit.
    void fitColumns();
    void setTabStops();
    void showAll();
    void updateCount();
    void onFieldsChanged();
    void onActivated(const QModelIndex &index);
    void chooseImport();
    void chooseExport(bool rangeOnly);
    void choosePlotFile();

    HistoryStore &m_store;
    PutBeacon m_putBeacon;
    HistoryTableModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    HistoryPlot *m_plot = nullptr;
    QListWidget *m_values = nullptr;
    QCheckBox *m_fromCheck = nullptr;
    QCheckBox *m_toCheck = nullptr;
    QDateTimeEdit *m_from = nullptr;
    QDateTimeEdit *m_to = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_hover = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_shareStatus = nullptr;
};
