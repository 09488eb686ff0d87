#pragma once

#include <QSaveFile>
#include <QString>
#include <functional>

class QIODevice;

// A new version of a file, made beside it and put in its place in one step,
// so that a write that fails part way (a full disk, a lost drive) leaves the
// file as it was.
//
// begin() copies the file's bytes to a temporary file in the same directory
// (QSaveFile); write() and resize() change the copy; commit() flushes the
// copy to the disk and renames it over the file. The file itself is not
// touched before that rename; a replacement destroyed without a successful
// commit() removes its temporary file. The new file keeps the old one's
// permissions (a symbolic link is followed: its target is replaced). The
// directory must be writable.
//
// The caller closes its own handles of the file before commit(): Windows
// does not rename over a file that is open.
//
// Errors: the calls return false and put a Russian description of the
// problem in *error; nothing here throws. After a failure only the
// destructor is left to call. Not thread-safe.
class FileReplacement
{
public:
    explicit FileReplacement(const QString& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file and copies `current`, start to end, into it.
    bool begin(QIODevice& current, QString* error);
    // Writes bytes at offset of the copy.
    bool write(qint64 offset, const QByteArray& bytes, QString* error);
    // Cuts or extends the copy.
    bool resize(qint64 size, QString* error);
    // Flushes the copy to the disk and renames it over the file.
    bool commit(QString* error);

    // The steps of a replacement, for tests that make one of them fail.
    enum class Step {
        Create, // the temporary file is created
        Copy,   // the file is copied into it
        Write,  // one write() or resize() of the copy
        Commit, // flush, sync and rename
    };
    // Asked before every step. A text makes the step fail with it as the
    // system's reason (a Write step after writing half of its bytes); an
    // empty text lets the step run. Tests install one through
    // ScopedFileFault; none is installed otherwise.
    using FaultHook = std::function<QString(Step step)>;
    // Installs hook (an empty one removes it); returns the one in force.
    static FaultHook setFaultHook(FaultHook hook);

private:
    bool failed(const QString& what, const QString& reason, QString* error);

    QSaveFile m_file;
};

// Installs a fault hook for the lifetime of the object, then restores the
// previous one.
class ScopedFileFault
{
public:
    explicit ScopedFileFault(FileReplacement::FaultHook hook)
        : m_previous(FileReplacement::setFaultHook(std::move(hook)))
    {
    }
    ~ScopedFileFault() { FileReplacement::setFaultHook(std::move(m_previous)); }
    ScopedFileFault(const ScopedFileFault&) = delete;
    ScopedFileFault& operator=(const ScopedFileFault&) = delete;

private:
    FileReplacement::FaultHook m_previous;
};
