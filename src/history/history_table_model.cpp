#include "history/history_table_model.h"

#include "history/history_store.h"
#include "history/reception_time.h"
#include "time/recording_start.h"

#include "decoder/beacon_values.h"
#include "decoder/positions_text.h"

namespace {

QString TimeText(const QDateTime &receivedUtc)
{
    if (!receivedUtc.isValid())
        return RecordingStart::timeUnknownText();
    return receivedUtc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

HistoryTableModel::HistoryTableModel(HistoryStore &store, QObject *parent)
    : QAbstractTableModel(parent)
    , m_store(store)
{
}

void HistoryTableModel::setRange(const TimeRange &range)
{
    m_range = range;
    reload();
}

void HistoryTableModel::reload()
{
    beginResetModel();
    m_rows.clear();
    m_rows.squeeze();
    const HistoryAnswer<qint64> total = m_store.count(m_range);
    m_status = total.Status;
    m_total = total.Value;
    endResetModel();
    // The first page straight away: a view asks for more only once it has
    // been shown, and the window's first look should not wait for that.
    if (canFetchMore({}))
        fetchMore({});
}

int HistoryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int HistoryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FirstValueColumn + ValueFieldCount;
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const HistoryRow &row = m_rows[index.row()];
    const int column = index.column();
    if (role == Qt::TextAlignmentRole && column >= FirstValueColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && column == BeaconColumn && !row.Frame.DoubtfulPositions.isEmpty())
        return QStringLiteral("Doubtful positions: ") + PositionsText(row.Frame.DoubtfulPositions);
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case TimeColumn: return TimeText(row.Frame.ReceivedUtc);
    case SourceColumn: return QString::fromLatin1(FrameSourceName(row.Frame.Source));
    case CallSignColumn: return row.Frame.CallSign;
    case BeaconColumn: return row.Frame.Beacon;
    default: {
        const int field = column - FirstValueColumn;
        const std::optional<double> &value = row.Values[std::size_t(field)];
        return value ? PlainValueText(field, *value) : QString();
    }
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn: return QStringLiteral("Time (UTC)");
    case SourceColumn: return QStringLiteral("Source");
    case CallSignColumn: return QStringLiteral("Call Sign");
    case BeaconColumn: return QStringLiteral("Beacon");
    default: return ValueFieldTitle(section - FirstValueColumn);
    }
}

bool HistoryTableModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_status.Ok() && m_rows.size() < m_total;
}

void HistoryTableModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    std::optional<PageKey> after;
    if (!m_rows.isEmpty())
        after = PageKey{m_rows.last().Frame.ReceivedUtc, m_rows.last().Id};
    const HistoryAnswer<QList<HistoryRow>> page = m_store.page(m_range, after, PageSize);
    m_status = page.Status;
    // A page that comes back short (frames removed by another program) ends
    // the fetching instead of asking for the same page again and again.
    if (page.Status.Ok() && page.Value.size() < PageSize)
        m_total = m_rows.size() + page.Value.size();
    if (page.Value.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.Value.size() - 1));
    m_rows.append(page.Value);
    endInsertRows();
}
