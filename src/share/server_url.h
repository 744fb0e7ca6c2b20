#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

/// A server address as typed, checked: Url is empty when the text is empty
/// (no server), Problem is empty when the text is a usable address.
struct ServerUrlAnswer
{
    QUrl Url;
    QString Problem;
};

/// The address of a telemetry server typed by a person. Without a scheme it
/// is https ("db.example.org/api/" is "https://db.example.org/api/"); http
/// only when typed out, because frames then travel readable to anyone on
/// the way; every other scheme (ftp:, file:, javascript: ...) is refused,
/// and so are addresses without a host and addresses carrying a user name
/// or password, which would be sent with every frame.
ServerUrlAnswer ServerUrlOfText(QStringView text);
