#include "history_window/share_settings_window.h"

#include "widgets/window_parts.h"

#include "share/share_settings_file.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

/// One entry of the window, in ShareField order: its caption, the object
/// names of its field and of its problem line, and its text.
struct FieldRow
{
    ShareField Field;
    const char *Caption;
    const char *EditName;
    const char *ProblemName;
    QString ShareSettingsText::*Text;
};

constexpr std::array<FieldRow, 6> FieldRows{{
    {ShareField::CallSign, "Station call sign", "CallSignEdit", "CallSignProblem", &ShareSettingsText::CallSign},
    {ShareField::Latitude, "Latitude (degrees, north +)", "LatitudeEdit", "LatitudeProblem",
     &ShareSettingsText::Latitude},
    {ShareField::Longitude, "Longitude (degrees, east +)", "LongitudeEdit", "LongitudeProblem",
     &ShareSettingsText::Longitude},
    {ShareField::Locator, "or Maidenhead locator", "LocatorEdit", "LocatorProblem", &ShareSettingsText::Locator},
    {ShareField::ServerUrl, "Server URL", "ServerUrlEdit", "ServerUrlProblem", &ShareSettingsText::ServerUrl},
    {ShareField::NoradId, "NORAD ID", "NoradIdEdit", "NoradIdProblem", &ShareSettingsText::NoradId},
}};

} // namespace

ShareSettingsWindow::ShareSettingsWindow(const QString &callSign, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    static_assert(FieldRows.size() == FieldCount);
    SetUpModuleWindow(this, QStringLiteral("ShareSettingsWindow"), QStringLiteral(" Settings"));

    // The stored texts as they are, refused ones too, so that the user sees
    // what to correct; a file that cannot be read shows the defaults.
    ShareSettingsFile stored = OpenShareSettingsFile();
    ShareSettingsText text = stored.Settings ? LoadShareSettingsText(*stored.Settings) : DefaultShareSettingsText();
    const QList<ShareFieldProblem> storedProblems = ParseShareSettings(text).Problems;
    if (text.CallSign.isEmpty())
        text.CallSign = callSign.trimmed().toUpper();

    m_enabled = new QCheckBox(QStringLiteral("Share frames"), this);
    m_enabled->setObjectName(QStringLiteral("ShareCheck"));
    m_enabled->setChecked(text.Enabled);

    auto *grid = new QGridLayout;
    for (std::size_t i = 0; i < FieldCount; ++i) {
        const FieldRow &row = FieldRows[i];
        const int line = int(i);
        m_edits[i] = new QLineEdit(text.*row.Text, this);
        m_edits[i]->setObjectName(QString::fromLatin1(row.EditName));
        m_problems[i] = PlainLabel(this, QString::fromLatin1(row.ProblemName));
        m_problems[i]->setWordWrap(true);
        QLabel *caption = PlainLabel(this, QString::fromLatin1(row.EditName) + QStringLiteral("Caption"),
                                     QString::fromLatin1(row.Caption));
        caption->setBuddy(m_edits[i]);
        grid->addWidget(caption, line, 0);
        grid->addWidget(m_edits[i], line, 1);
        grid->addWidget(m_problems[i], line, 2);
    }
    grid->setColumnMinimumWidth(1, 220);
    grid->setColumnMinimumWidth(2, 260);
    grid->setColumnStretch(2, 1);

    m_message = PlainLabel(this, QStringLiteral("SettingsMessage"));
    m_message->setWordWrap(true);
    auto *saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setObjectName(QStringLiteral("SaveButton"));
    saveButton->setDefault(true);
    connect(saveButton, &QPushButton::clicked, this, &ShareSettingsWindow::save);
    auto *closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("CloseButton"));
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_message, 1);
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_enabled);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    m_message->setText(stored.Problem);
    showProblems(storedProblems);
}

ShareSettingsWindow::~ShareSettingsWindow() = default;

ShareSettingsText ShareSettingsWindow::fieldTexts() const
{
    ShareSettingsText text;
    text.Enabled = m_enabled->isChecked();
    for (std::size_t i = 0; i < FieldCount; ++i)
        text.*FieldRows[i].Text = m_edits[i]->text();
    return text;
}

void ShareSettingsWindow::showProblems(const QList<ShareFieldProblem> &problems)
{
    for (QLabel *label : m_problems)
        label->clear();
    for (const ShareFieldProblem &problem : problems) {
        QLabel *label = m_problems[std::size_t(problem.Field)];
        label->setText(label->text().isEmpty() ? problem.Message : label->text() + u'\n' + problem.Message);
    }
}

bool ShareSettingsWindow::save()
{
    const ShareSettingsParse parse = ParseShareSettings(fieldTexts());
    showProblems(parse.Problems);
    if (!parse.Ok()) {
        m_message->setText(QStringLiteral("Nothing was stored: correct the entries marked."));
        return false;
    }
    ShareSettingsFile stored = OpenShareSettingsFile();
    if (!stored.Settings) {
        m_message->setText(QStringLiteral("Nothing was stored. %1").arg(stored.Problem));
        return false;
    }
    SaveShareSettings(*stored.Settings, parse.Settings);
    stored.Settings->sync();
    if (stored.Settings->status() != QSettings::NoError) {
        m_message->setText(QStringLiteral("The settings could not be written to %1.").arg(stored.Settings->fileName()));
        return false;
    }
    m_message->setText(parse.Settings.Ready() ? QStringLiteral("Stored; frames are shared.")
                                              : QStringLiteral("Stored; sharing is off."));
    emit saved(parse.Settings);
    return true;
}
