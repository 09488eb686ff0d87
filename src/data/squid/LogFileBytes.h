#pragma once

#include <QFile>
#include <QString>
#include <memory>
#include <string>

// The bytes of one log file from its start: a plain file, or a gzip file
// (of one or more members) inflated through zlib.
class LogFileBytes
{
public:
    static constexpr qint64 kChunk = 1 << 20;

    LogFileBytes(const QString& path, bool gzip);
    ~LogFileBytes();
    LogFileBytes(const LogFileBytes&) = delete;
    LogFileBytes& operator=(const LogFileBytes&) = delete;

    // Whether a file's name says it is gzip.
    static bool isGzip(const QString& path);

    bool open(QString* error);
    // Skips to `offset` of the (uncompressed) bytes; false when they end first.
    bool skipTo(qint64 offset, QString* error);
    // Appends up to `max` bytes to `out`; 0 at the end, -1 on an error.
    qint64 read(std::string& out, qint64 max, QString* error);
    // Reads up to `max` bytes into `into`; 0 at the end, -1 on an error.
    qint64 read(char* into, qint64 max, QString* error);
    // Whether a gzip file's stream ended where the file ends: a file still
    // being compressed is not, and its last bytes are no line yet.
    bool complete() const { return !m_gzip || m_complete; }

private:
    struct Inflater;

    QFile m_file;
    bool m_gzip;
    bool m_complete = false;
    std::unique_ptr<Inflater> m_inflater;
};
