#pragma once

#include "app/decoder_app.h"
#include "common/test_files.h"
#include "decoder/value_field.h"
#include "main_window/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

/// A shown main window in a known locale, wired to the other windows as the
/// program wires it, with typed access to its controls by their object names.
struct WindowFixture
{
    std::unique_ptr<DecoderApp> app;
    MainWindow *window = nullptr;

    WindowFixture()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        app = std::make_unique<DecoderApp>();
        window = &app->mainWindow();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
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
        for (int i = 0; i < ValueFieldCount; ++i)
            values << Value(i)->text();
        return values;
    }
};
