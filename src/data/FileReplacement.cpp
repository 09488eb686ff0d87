#include "data/FileReplacement.h"

#include <QIODevice>

namespace {

constexpr qint64 kCopyChunk = 64 * 1024;

FileReplacement::FaultHook& faultHook()
{
    static FileReplacement::FaultHook hook;
    return hook;
}

QString injectedFault(FileReplacement::Step step)
{
    const FileReplacement::FaultHook& hook = faultHook();
    return hook ? hook(step) : QString();
}

} // namespace

FileReplacement::FaultHook FileReplacement::setFaultHook(FaultHook hook)
{
    FaultHook previous = std::move(faultHook());
    faultHook() = std::move(hook);
    return previous;
}

FileReplacement::FileReplacement(const QString& path) : m_file(path) {}

// QSaveFile removes the temporary file of an uncommitted replacement.
FileReplacement::~FileReplacement() = default;

bool FileReplacement::failed(const QString& what, const QString& reason, QString* error)
{
    *error = QStringLiteral("%1 (%2)").arg(what, reason);
    if (m_file.isOpen())
        m_file.cancelWriting();
    return false;
}

bool FileReplacement::begin(QIODevice& current, QString* error)
{
    const QString createProblem = QStringLiteral("не удалось создать временный файл рядом с "
                                                 "таблицей");
    QString fault = injectedFault(Step::Create);
    if (!fault.isEmpty())
        return failed(createProblem, fault, error);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(createProblem, m_file.errorString(), error);

    const QString copyProblem = QStringLiteral("не удалось скопировать таблицу во временный файл");
    fault = injectedFault(Step::Copy);
    if (!fault.isEmpty())
        return failed(copyProblem, fault, error);
    const qint64 size = current.size();
    if (!current.seek(0))
        return failed(copyProblem, current.errorString(), error);
    for (qint64 done = 0; done < size;) {
        const QByteArray chunk = current.read(qMin(kCopyChunk, size - done));
        if (chunk.isEmpty())
            return failed(copyProblem,
                          current.errorString().isEmpty() ? QStringLiteral("файл стал короче")
                                                          : current.errorString(),
                          error);
        if (m_file.write(chunk) != chunk.size())
            return failed(copyProblem, m_file.errorString(), error);
        done += chunk.size();
    }
    return true;
}

bool FileReplacement::write(qint64 offset, const QByteArray& bytes, QString* error)
{
    const QString problem = QStringLiteral("ошибка записи во временный файл");
    const QString fault = injectedFault(Step::Write);
    if (!fault.isEmpty()) {
        // As a disk that fills up part way through.
        if (m_file.seek(offset))
            m_file.write(bytes.left(bytes.size() / 2));
        return failed(problem, fault, error);
    }
    if (!m_file.seek(offset) || m_file.write(bytes) != bytes.size())
        return failed(problem, m_file.errorString(), error);
    return true;
}

bool FileReplacement::resize(qint64 size, QString* error)
{
    const QString problem = QStringLiteral("не удалось изменить размер временного файла");
    const QString fault = injectedFault(Step::Write);
    if (!fault.isEmpty())
        return failed(problem, fault, error);
    if (!m_file.resize(size))
        return failed(problem, m_file.errorString(), error);
    return true;
}

bool FileReplacement::commit(QString* error)
{
    const QString problem = QStringLiteral("не удалось сохранить изменения на диске");
    const QString fault = injectedFault(Step::Commit);
    // An injected fault goes the way of a failed sync or rename: the
    // temporary file is removed and the file stays.
    if (!fault.isEmpty())
        m_file.cancelWriting();
    if (!m_file.commit())
        return failed(problem, fault.isEmpty() ? m_file.errorString() : fault, error);
    return true;
}
