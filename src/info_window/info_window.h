#pragma once

#include <QWidget>

class QCloseEvent;
class QKeyEvent;
class QLabel;

// The Info window: program name, version line, photograph, author
// and two links. There is at most one; it has no owner, so it neither closes
// with the main window nor keeps it from closing, and the process ends only
// when both are gone.
class InfoWindow : public QWidget
{
    Q_OBJECT

public:
    /// Shows the one Info window: creates and loads it when none is open,
    /// otherwise brings the open one to the front without loading it again.
    /// The window deletes itself when closed; the returned pointer is only
    /// good until then.
    static InfoWindow *showInfo();

    /// How often any Info window has run Load in this process. A reshow of the
    /// open window leaves it unchanged; every new window adds one.
    static int loadCount();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    InfoWindow();

    void Load();

    QLabel *m_versionLabel = nullptr;
};
