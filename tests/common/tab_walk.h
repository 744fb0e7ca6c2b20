#pragma once

#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <QtTest>

/// The object names the keyboard focus reaches from first on, Tab pressed
/// steps times: first's name, then one name a key. A part that Qt makes
/// inside a control (a spin box's "qt_spinbox_lineedit") stands for its
/// control.
inline QStringList TabWalk(QWidget *first, qsizetype steps)
{
    const auto name = [](const QWidget *focus) {
        if (focus->objectName().startsWith(QStringLiteral("qt_")) && focus->parentWidget())
            return focus->parentWidget()->objectName();
        return focus->objectName();
    };
    first->setFocus(Qt::TabFocusReason);
    QStringList reached{name(QApplication::focusWidget())};
    for (qsizetype i = 0; i < steps; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << name(QApplication::focusWidget());
    }
    return reached;
}
