#include "widgets/controls.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

namespace {

/// "name@2x.ext" for "name.ext": the naming Qt's own high-DPI image lookup
/// uses, so the pictures follow one convention.
QString DoubleResolutionName(const QString &resource)
{
    const QLatin1String tag("@2x");
    const qsizetype dot = resource.lastIndexOf(QLatin1Char('.'));
    if (dot <= resource.lastIndexOf(QLatin1Char('/')))
        return resource + tag;
    return resource.left(dot) + tag + resource.mid(dot);
}

} // namespace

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

QPixmap LoadPicture(const QString &resource, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 1.0)
        return QPixmap(resource);
    QImage sharp(DoubleResolutionName(resource));
    if (sharp.isNull())
        return QPixmap(resource);
    // At other ratios (1.25, 1.5, 3) one smooth scaling here beats the
    // painter's unfiltered one at every paint.
    if (devicePixelRatio != 2.0) {
        const QSizeF logical = QSizeF(sharp.size()) / 2.0;
        sharp = sharp.scaled((logical * devicePixelRatio).toSize(), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(sharp);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QLabel *MakePicture(QWidget *parent, const QString &name, const QString &resource, const QRect &place)
{
    auto *picture = new QLabel(parent);
    picture->setObjectName(name);
    picture->setPixmap(LoadPicture(resource, picture->devicePixelRatioF()));
    picture->setGeometry(place);
    return picture;
}
