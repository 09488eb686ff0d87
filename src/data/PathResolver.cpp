#include "data/PathResolver.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// The entry of `dir` named `name`, exactly or else without regard to case.
QString matchEntry(const QString& dir, const QString& name)
{
    const QString exact =
        dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList entries = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.endsWith(QLatin1Char('/')) ? dir + entry : dir + QLatin1Char('/') + entry;
    }
    return QString();
}

// The root of an absolute path ("/", "C:/", "//server/share/"), its length in
// `text`, or an empty string for a relative path.
QString rootOf(const QString& text, int* length)
{
    *length = 0;
    if (text.size() >= 2 && text[1] == QLatin1Char(':') && text[0].isLetter()) {
        *length = (text.size() >= 3 && text[2] == QLatin1Char('/')) ? 3 : 2;
        return text.left(2) + QLatin1Char('/');
    }
    if (text.startsWith(QLatin1String("//"))) {
        // A UNC path: the server and share are taken as written.
        const int share = text.indexOf(QLatin1Char('/'), 2);
        const int end = share < 0 ? -1 : text.indexOf(QLatin1Char('/'), share + 1);
        *length = end < 0 ? int(text.size()) : end + 1;
        return text.left(*length).endsWith(QLatin1Char('/')) ? text.left(*length)
                                                             : text.left(*length) + '/';
    }
    if (text.startsWith(QLatin1Char('/'))) {
        *length = 1;
        return QStringLiteral("/");
    }
    return QString();
}

// Walks the components of `text` from `start`, which exists.
QString walk(QString current, const QString& text, int from, QString written, QString* missing)
{
    const QStringList parts = text.mid(from).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!written.isEmpty() && !written.endsWith(QLatin1Char('/')))
            written += QLatin1Char('/');
        written += part;
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            current = QFileInfo(current).absoluteFilePath() + QLatin1String("/..");
            current = QDir::cleanPath(current);
            continue;
        }
        const QString next = matchEntry(current, part);
        if (next.isEmpty()) {
            if (missing)
                *missing = written;
            return QString();
        }
        current = next;
    }
    return QDir::cleanPath(current);
}

} // namespace

QString resolvePath(const QString& baseDir, const QString& path, QString* missing)
{
    if (missing)
        missing->clear();
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    int rootLength = 0;
    const QString root = rootOf(text, &rootLength);
    if (!root.isEmpty()) {
        if (!QFileInfo::exists(root)) {
            if (missing)
                *missing = path.left(rootLength);
            return QString();
        }
        return walk(root, text, rootLength, root, missing);
    }
    QString base = baseDir.isEmpty() ? QDir::currentPath() : baseDir;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    int baseRootLength = 0;
    const QString baseRoot = rootOf(base, &baseRootLength);
    QString resolvedBase;
    if (baseRoot.isEmpty())
        resolvedBase = walk(QDir::currentPath(), base, 0, QString(), missing);
    else if (QFileInfo::exists(baseRoot))
        resolvedBase = walk(baseRoot, base, baseRootLength, baseRoot, missing);
    else if (missing)
        *missing = baseDir;
    if (resolvedBase.isEmpty())
        return QString();
    return walk(resolvedBase, text, 0, base.endsWith('/') ? base : base + '/', missing);
}
