/*
 * Builds the main window under a fixed US English locale, shows it and waits until it is exposed,
 * then gives tests its line edits and status label, looked up by object name. Values reads the
 * fourteen value fields in index order.
 */
#pragma once

#include "main_window/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

inline const QString SampleBeacon = QStringLiteral("C8331A007F6605010200B42DE6");

/// A shown main window in a known locale, with typed access to its controls
/// by their object names.
struct WindowFixture
{
    std::unique_ptr<MainWindow> window;

    WindowFixture()
    {
        // Set before the window is made, so the window is built under this default locale rather
        // than the machine's.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        window = std::make_unique<MainWindow>();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    template<typename T = QWidget>
    T *Get(const QString &name) const
    {
        T *widget = window->findChild<T *>(name);
        if (!widget)
            qFatal("no control named %s", qPrintable(name));
        return widget;
    }

    QLineEdit *Beacon() const { return Get<QLineEdit>(QStringLiteral("Text1_0")); }
    QLineEdit *Value(int index) const
    {
        return Get<QLineEdit>(QStringLiteral("Text2_%1").arg(index));
    }
    QLabel *Status() const { return Get<QLabel>(QStringLiteral("Label3_14")); }

    QStringList Values() const
    {
        QStringList values;
        for (int i = 0; i < 14; ++i)
            values << Value(i)->text();
        return values;
    }
};
