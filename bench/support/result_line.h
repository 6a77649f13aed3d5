#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace quenli::bench {

/// Prints one run's figures as a line of their own, "RESULT " and a JSON
/// object, for scripts: `grep '^RESULT ' | cut -c8-`.
inline void printResultLine(const QString &bench, QJsonObject figures)
{
    figures.insert(QStringLiteral("bench"), bench);
    std::printf("RESULT %s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

} // namespace quenli::bench
