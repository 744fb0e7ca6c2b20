#include "decoder/value_field_names.h"

QString ValueFieldTitle(int valueField)
{
    const ValueFieldName &name = ValueFieldNames[std::size_t(valueField)];
    QString title = QString::fromUtf8(name.caption).trimmed();
    if (const QString unit = QString::fromUtf8(name.unit); !unit.isEmpty())
        title += QStringLiteral(" [") + unit + u']';
    return title;
}
