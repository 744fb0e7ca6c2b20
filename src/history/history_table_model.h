#pragma once

#include "history/history_frame.h"
#include "history/history_result.h"
#include "history/time_range.h"

#include <QAbstractTableModel>
#include <QList>

class HistoryStore;

/// The frames of a store as a table, newest first: time, source, call sign,
/// beacon and the values. Rows are read a page at a time as the
/// view scrolls to them (fetchMore), so a store of any size opens at once
/// and memory grows with what has been shown, not with the store.
class HistoryTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// Rows read from the store by one fetchMore.
    static constexpr int PageSize = 200;

    enum Column { TimeColumn, SourceColumn, CallSignColumn, BeaconColumn, FirstValueColumn };

    explicit HistoryTableModel(HistoryStore &store, QObject *parent = nullptr);

    /// Shows the frames received in range (every frame for a default range)
    /// from the first page on.
    void setRange(const TimeRange &range);
    const TimeRange &range() const { return m_range; }
    /// Reads the store again from the first page (after frames were added).
    void reload();

    /// The frames received in range, whether fetched or not.
    qint64 totalRows() const { return m_total; }
    /// The last read's outcome: a failure leaves the rows read before it.
    const HistoryResult &status() const { return m_status; }
    /// A fetched row; row must be below rowCount().
    const HistoryRow &frameAt(int row) const { return m_rows[row]; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    HistoryStore &m_store;
    TimeRange m_range;
    QList<HistoryRow> m_rows;
    qint64 m_total = 0;
    HistoryResult m_status;
};
