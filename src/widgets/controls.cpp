#include "widgets/controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &place)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(place);
    return label;
}

QLineEdit *MakeField(QWidget *parent, const QString &name, const QRect &place, bool readOnly)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setGeometry(place);
    field->setReadOnly(readOnly);
    field->setFocusPolicy(Qt::ClickFocus);
    return field;
}

QLabel *MakePicture(QWidget *parent, const QString &name, const QString &resource, const QRect &place)
{
    auto *picture = new QLabel(parent);
    picture->setObjectName(name);
    picture->setPixmap(QPixmap(resource));
    picture->setGeometry(place);
    return picture;
}
