#pragma once

// The corpus of table files written by other programs, and its manifest:
// MANIFEST.tsv, a header line of column names, then a line per file.

#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

inline QString corpusDir()
{
    return QStringLiteral(TRAFFIC_CORPUS_DIR);
}

// One line of MANIFEST.tsv, by column name.
using ManifestRow = QHash<QString, QString>;

// The manifest's lines whose path starts with `folder` ("dbase/",
// "paradox/"); empty when the manifest cannot be read.
inline QList<ManifestRow> readManifest(const QString& folder)
{
    QList<ManifestRow> rows;
    QFile file(corpusDir() + QStringLiteral("/MANIFEST.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QStringList header = lines.value(0).split(QLatin1Char('\t'));
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        if (lines[i].trimmed().isEmpty() || !cells.first().startsWith(folder))
            continue;
        ManifestRow row;
        for (int c = 0; c < header.size(); ++c)
            row.insert(header[c], cells.value(c));
        rows.append(row);
    }
    return rows;
}
