#pragma once

#include "share/share_settings.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;

/// The Settings window of frame sharing: the fields of ShareSettingsText,
/// each with a line beside it for what is wrong with it. "Save" stores the
/// settings (QSettings, group "share") only when every entry is valid.
class ShareSettingsWindow : public QWidget
{
    Q_OBJECT

public:
    /// Fills the fields from the stored settings, a refused entry as stored
    /// with its problem beside it; an empty stored call sign is filled with
    /// callSign (the one of mycall.txt). A settings file that cannot be read
    /// (see OpenShareSettingsFile) is named in the message line, and Save
    /// then stores nothing.
    explicit ShareSettingsWindow(const QString &callSign, QWidget *parent = nullptr);
    ~ShareSettingsWindow() override;

    /// Checks the fields; stores them and emits saved when all are valid,
    /// otherwise shows each problem beside its field and stores nothing.
    bool save();

signals:
    void saved(const ShareSettings &settings);

private:
    static constexpr std::size_t FieldCount = 6;

    ShareSettingsText fieldTexts() const;
    void showProblems(const QList<ShareFieldProblem> &problems);

    QCheckBox *m_enabled = nullptr;
    std::array<QLineEdit *, FieldCount> m_edits{};
    std::array<QLabel *, FieldCount> m_problems{};
    QLabel *m_message = nullptr;
};
