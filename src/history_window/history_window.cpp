#include "history_window/history_window.h"

#include "history_window/history_plot.h"

#include "history/frame_values.h"
#include "history/history_csv.h"
#include "history/history_store.h"
#include "history/history_table_model.h"
#include "widgets/window_parts.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QDateTimeEdit *TimeEdit(QWidget *parent, const char *name, const QDateTime &initial)
{
    auto *edit = new QDateTimeEdit(initial, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setTimeSpec(Qt::UTC);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    edit->setCalendarPopup(true);
    edit->setEnabled(false);
    return edit;
}

/// The local files among dropped URLs.
QStringList LocalFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

HistoryWindow::HistoryWindow(HistoryStore &store, PutBeacon putBeacon, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_store(store)
    , m_putBeacon(std::move(putBeacon))
{
    SetUpModuleWindow(this, QStringLiteral("HistoryWindow"), QStringLiteral(" History"));
    setAcceptDrops(true);
    resize(1040, 680);

    m_model = new HistoryTableModel(m_store, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("FrameTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Fixed row heights: the view need not measure each fetched row.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->setWordWrap(false);
    // Tab leaves the table for the next control; the arrow keys move
    // between its cells.
    m_table->setTabKeyNavigation(false);
    connect(m_table, &QTableView::activated, this, &HistoryWindow::onActivated);

    m_values = new QListWidget(this);
    m_values->setObjectName(QStringLiteral("ValueList"));
    for (int field = 0; field < ValueFieldCount; ++field) {
        auto *item = new QListWidgetItem(ValueFieldTitle(field), m_values);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        const bool shown = std::find(DefaultFields.begin(), DefaultFields.end(), field) != DefaultFields.end();
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
    m_values->setMaximumWidth(m_values->sizeHintForColumn(0) + 24);
    connect(m_values, &QListWidget::itemChanged, this, &HistoryWindow::onFieldsChanged);

    m_plot = new HistoryPlot(m_store, this);
    m_plot->setObjectName(QStringLiteral("Plot"));
    // A chart view takes drops for its scene; files dropped on the plot are
    // meant for the window.
    m_plot->setAcceptDrops(false);
    m_hover = PlainLabel(this, QStringLiteral("HoverLabel"));
    connect(m_plot, &HistoryPlot::frameHovered, m_hover, &QLabel::setText);

    auto *plotColumn = new QWidget(this);
    auto *plotLayout = new QVBoxLayout(plotColumn);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    plotLayout->addWidget(m_plot, 1);
    plotLayout->addWidget(m_hover);
    auto *plotRow = new QWidget(this);
    auto *plotRowLayout = new QHBoxLayout(plotRow);
    plotRowLayout->setContentsMargins(0, 0, 0, 0);
    plotRowLayout->addWidget(m_values);
    plotRowLayout->addWidget(plotColumn, 1);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_table);
    splitter->addWidget(plotRow);
    splitter->setSizes({260, 420});

    m_message = PlainLabel(this, QStringLiteral("MessageLabel"));
    m_message->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(createFilterRow());
    layout->addWidget(splitter, 1);
    layout->addWidget(createButtonRow());
    layout->addWidget(m_message);

    QList<int> fields(DefaultFields.begin(), DefaultFields.end());
    m_plot->setFields(fields);
    m_model->reload();
    updateCount();
    if (!m_model->status().Ok())
        showMessage(m_model->status().Message);
    fitColumns();
    setTabStops();
}

void HistoryWindow::setTabStops()
{
    // Reading order: the filter row, the table, the values and the plot, the
    // buttons. The widgets were made in another order.
    const auto named = [this](const char *name) { return findChild<QWidget *>(QLatin1StringView(name)); };
    const QList<QWidget *> order{m_fromCheck, m_from, m_toCheck, m_to, named("FilterButton"), named("ShowAllButton"),
                                 m_table, m_values, m_plot, named("ImportButton"), named("ExportAllButton"),
                                 named("ExportRangeButton"), named("SavePlotButton"), named("ResetZoomButton")};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void HistoryWindow::fitColumns()
{
    // Measured on the rows fetched (the first page), as reading every row
    // would; a column only grows, so a width the user set is kept unless
    // the contents need more. The window may open on an empty history and
    // get its frames later: every reload measures again.
    QHeaderView *header = m_table->horizontalHeader();
    // The table view keeps its measure protected; the item view's is public.
    const QAbstractItemView *view = m_table;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const int needed = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

HistoryWindow::~HistoryWindow() = default;

QWidget *HistoryWindow::createFilterRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const QDateTime today(QDateTime::currentDateTimeUtc().date(), QTime(0, 0), QTimeZone::utc());
    m_fromCheck = new QCheckBox(QStringLiteral("From"), row);
    m_fromCheck->setObjectName(QStringLiteral("FromCheck"));
    m_from = TimeEdit(row, "FromEdit", today.addDays(-7));
    m_toCheck = new QCheckBox(QStringLiteral("to"), row);
    m_toCheck->setObjectName(QStringLiteral("ToCheck"));
    m_to = TimeEdit(row, "ToEdit", today.addDays(1));
    connect(m_fromCheck, &QCheckBox::toggled, m_from, &QWidget::setEnabled);
    connect(m_toCheck, &QCheckBox::toggled, m_to, &QWidget::setEnabled);
    QPushButton *apply = Button(row, "FilterButton", QStringLiteral("Filter"));
    connect(apply, &QPushButton::clicked, this, &HistoryWindow::applyFilter);
    QPushButton *all = Button(row, "ShowAllButton", QStringLiteral("Show All"));
    connect(all, &QPushButton::clicked, this, &HistoryWindow::showAll);
    m_count = PlainLabel(row, QStringLiteral("CountLabel"));
    m_shareStatus = PlainLabel(row, QStringLiteral("ShareStatusLabel"));
    layout->addWidget(m_fromCheck);
    layout->addWidget(m_from);
    layout->addWidget(m_toCheck);
    layout->addWidget(m_to);
    layout->addWidget(apply);
    layout->addWidget(all);
    layout->addSpacing(16);
    layout->addWidget(m_count, 1);
    layout->addWidget(m_shareStatus);
    return row;
}

QWidget *HistoryWindow::createButtonRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton *import = Button(row, "ImportButton", QStringLiteral("Import Reports..."));
    connect(import, &QPushButton::clicked, this, &HistoryWindow::chooseImport);
    QPushButton *exportAll = Button(row, "ExportAllButton", QStringLiteral("Export All as CSV..."));
    connect(exportAll, &QPushButton::clicked, this, [this] { chooseExport(false); });
    QPushButton *exportRange = Button(row, "ExportRangeButton", QStringLiteral("Export Range as CSV..."));
    connect(exportRange, &QPushButton::clicked, this, [this] { chooseExport(true); });
    QPushButton *savePlot = Button(row, "SavePlotButton", QStringLiteral("Save Plot..."));
    connect(savePlot, &QPushButton::clicked, this, &HistoryWindow::choosePlotFile);
    QPushButton *resetZoom = Button(row, "ResetZoomButton", QStringLiteral("Reset Zoom"));
    connect(resetZoom, &QPushButton::clicked, this, [this] { m_plot->chart()->zoomReset(); });
    layout->addWidget(import);
    layout->addWidget(exportAll);
    layout->addWidget(exportRange);
    layout->addStretch(1);
    layout->addWidget(savePlot);
    layout->addWidget(resetZoom);
    return row;
}

void HistoryWindow::reload()
{
    m_model->reload();
    m_plot->reload();
    updateCount();
    fitColumns();
}

TimeRange HistoryWindow::range() const
{
    TimeRange range;
    if (m_fromCheck->isChecked())
        range.From = m_from->dateTime().toUTC();
    if (m_toCheck->isChecked())
        range.To = m_to->dateTime().toUTC();
    return range;
}

void HistoryWindow::setRange(const TimeRange &range)
{
    m_fromCheck->setChecked(range.From.isValid());
    m_toCheck->setChecked(range.To.isValid());
    if (range.From.isValid())
        m_from->setDateTime(range.From.toUTC());
    if (range.To.isValid())
        m_to->setDateTime(range.To.toUTC());
    applyFilter();
}

void HistoryWindow::applyFilter()
{
    const TimeRange shown = range();
    m_model->setRange(shown);
    m_plot->setRange(shown);
    updateCount();
    fitColumns();
}

void HistoryWindow::showAll()
{
    setRange({});
}

void HistoryWindow::updateCount()
{
    const qint64 total = m_model->totalRows();
    const QString frames = total == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(total);
    m_count->setText(range().From.isValid() || range().To.isValid() ? frames + QStringLiteral(" in the range")
                                                                     : frames);
    if (!m_model->status().Ok())
        showMessage(m_model->status().Message);
    else if (!m_plot->status().Ok())
        showMessage(m_plot->status().Message);
}

void HistoryWindow::setShareStatus(const QString &status)
{
    m_shareStatus->setText(status);
}

void HistoryWindow::showMessage(const QString &text)
{
    m_message->setText(text);
}

void HistoryWindow::onFieldsChanged()
{
    QList<int> fields;
    for (int field = 0; field < m_values->count(); ++field) {
        if (m_values->item(field)->checkState() == Qt::Checked)
            fields << field;
    }
    m_plot->setFields(fields);
}

void HistoryWindow::onActivated(const QModelIndex &index)
{
    if (index.isValid() && index.row() < m_model->rowCount() && m_putBeacon)
        m_putBeacon(m_model->frameAt(index.row()).Frame.Beacon);
}

ImportResult HistoryWindow::importFiles(const QStringList &paths)
{
    const ImportResult result = ImportHistoryFiles(m_store, paths);
    reload();
    showMessage(ImportSummary(result));
    return result;
}

HistoryResult HistoryWindow::exportCsv(const QString &path, bool rangeOnly)
{
    const QString native = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const HistoryResult failure{HistoryFailure::Other, QStringLiteral("Could not write the export \"%1\": %2.")
                                                               .arg(native, file.errorString())};
        showMessage(failure.Message);
        return failure;
    }
    const TimeRange exported = rangeOnly ? range() : TimeRange{};
    HistoryResult result = ExportHistoryCsv(m_store, file, exported);
    if (result.Ok() && !file.commit())
        result = {HistoryFailure::Other,
                  QStringLiteral("Could not write the export \"%1\": %2.").arg(native, file.errorString())};
    if (!result.Ok()) {
        showMessage(result.Message);
        return result;
    }
    const qint64 count = m_store.count(exported).Value;
    showMessage(QStringLiteral("%1 exported to \"%2\".")
                    .arg(count == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(count), native));
    return result;
}

void HistoryWindow::chooseImport()
{
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Import Reports"), QString(),
        QStringLiteral("Reports and history exports (*.txt *.csv);;All files (*)"));
    if (!paths.isEmpty())
        importFiles(paths);
}

void HistoryWindow::chooseExport(bool rangeOnly)
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export as CSV"),
                                                      QStringLiteral("tarnel_history.csv"),
                                                      QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty())
        exportCsv(path, rangeOnly);
}

void HistoryWindow::choosePlotFile()
{
    QString filter;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Plot"), QStringLiteral("tarnel_plot.png"),
                                                QStringLiteral("PNG image (*.png);;SVG drawing (*.svg)"), &filter);
    if (path.isEmpty())
        return;
    const QString suffix = filter.startsWith(QStringLiteral("SVG")) ? QStringLiteral(".svg") : QStringLiteral(".png");
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    const QString problem = m_plot->saveImage(path);
    showMessage(problem.isEmpty() ? QStringLiteral("Plot saved to \"%1\".").arg(QDir::toNativeSeparators(path))
                                  : problem);
}

void HistoryWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void HistoryWindow::dropEvent(QDropEvent *event)
{
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    importFiles(paths);
}
