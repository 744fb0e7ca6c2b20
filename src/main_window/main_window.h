#pragma once

#include "decoder/beacon_frame.h"
#include "main_window/cube_face.h"
#include "widgets/history_module.h"

#include <QMainWindow>
#include <QMessageBox>

#include <array>

class BeaconInput;
class CubeDiagram;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

/// The decoder's one working window. The display state lives in the controls;
/// the handlers below run in the order the window's behaviour depends on
/// (see onBeaconChange).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    static constexpr int ClientWidth = 648;
    static constexpr int ClientHeight = 346;

    /// Where reports are saved. Empty (the start) means the program's own
    /// folder, or the user's data folder when that one cannot be written.
    void setReportDirectory(const QString &directory) { m_reportDirectory = directory; }
    /// The call sign read at start, and the path of the latest report.
    const QString &CallSign() const { return m_callSign; }
    const QString &ReportPath() const { return m_reportPath; }

    /// Puts a beacon into the input box through the normal change path, as
    /// if it had been typed: the focus and the cursor stay where they are.
    void putBeacon(const QString &beacon);

    /// Whether the user pressed a key in the input box within the last
    /// TypingPauseMs: a heard frame must not overwrite what is being typed.
    bool isTyping() const;
    static constexpr qint64 TypingPauseMs = 3000;

    /// Puts a heard frame into the input box (see putBeacon) and its UTC time
    /// of reception into the date and time fields, so that "Save" records
    /// when it was heard. A time that is not known (a recording without a
    /// start) empties both fields rather than leave another time there.
    void putHeardFrame(const QString &beacon, const QDateTime &receivedUtc);

    /// Saves beacon as the Save button would, put in with putHeardFrame first.
    void saveAt(const QDateTime &receivedUtc, const QString &beacon);

    /// Shows a one-line note about something beside the window's own work
    /// (the history not updated, say), without changing anything shown.
    void showNote(const QString &text);

    /// The controls other windows must leave in view: the beacon box, the
    /// tick and the cross, and Save.
    QList<QWidget *> keptInView() const;

signals:
    /// The window is being closed: the windows that belong to it close too.
    void closing();
    /// The menu's "Info": the application shows the Info window.
    void infoRequested();
    /// The menu's "Listen", "History" and "Settings".
    void listenRequested();
    void historyRequested();
    void settingsRequested();
    /// A report was saved; the history keeps its frame.
    void reportSaved(const SavedReport &report);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    /// Before the window is first shown: the clock fields, then the call sign.
    void Load();
    /// Date and time fields from one reading of the UTC clock.
    void fillTimeFields();
    /// Appends the report of what the window shows and opens it in the
    /// desktop's text editor. A failed save says why and changes nothing shown.
    void onSave();
    /// Opens the latest report; false when no program took it.
    bool ShowReport();
    /// A plain-text message box over the window, found by its object name.
    void openMessage(QMessageBox::Icon icon, const QString &name, const QString &text);
    void createControls(QWidget *client);
    void createValueRows(QWidget *client);
    /// Accessible names and descriptions from the captions and units.
    void describeForScreenReaders();

    /// Focus given by the user: empty the box (raising the change handler),
    /// then show "..." in every value field. Nothing else changes.
    void onBeaconGotFocus();
    /// Every change of the beacon text: "+X" first, then, unless the text is
    /// empty, the fields in window order with each panel face painted right
    /// after its field, the status label, and the tick or the cross.
    void onBeaconChange(const QString &text);
    /// Either scheme button: rewrite the five panel fields from the beacon
    /// text and repaint their faces in the scheme just selected.
    void onSchemeClicked();
    void PaintPanelFace(const CubeFace &face);
    void setPanelField(const CubeFace &face, const QString &text);

    BeaconInput *m_beacon = nullptr;
    std::array<QLabel *, ValueFieldCount> m_captions{};
    std::array<QLineEdit *, ValueFieldCount> m_values{};
    std::array<QLabel *, ValueFieldCount> m_units{};
    QLabel *m_status = nullptr;
    QLabel *m_tick = nullptr;
    QLabel *m_cross = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_time = nullptr;
    QPushButton *m_updateTime = nullptr;
    QPushButton *m_save = nullptr;
    CubeDiagram *m_cube = nullptr;
    QRadioButton *m_lightScheme = nullptr;
    QRadioButton *m_currentScheme = nullptr;
    QLabel *m_callSignLabel = nullptr;
    QLabel *m_saveStatus = nullptr;

    QString m_callSign;
    QString m_reportPath;
    QString m_reportDirectory;
    /// Whether the run was told that reports go to the data folder.
    bool m_fallbackSaid = false;
};
