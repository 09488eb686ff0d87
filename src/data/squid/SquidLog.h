#pragma once

#include "data/TableFile.h"
#include "data/squid/SquidFormat.h"
#include "data/squid/SquidRecord.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTimeZone>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

// How Squid logs are read: the administrator's logformat line and the time
// zone of DATE and TIME. The program sets them once from its settings.
struct SquidLogOptions
{
    QString logFormat;  // empty: the native format
    QString timeZoneId; // IANA name; empty: the machine's time zone
    // Where the totals of closed files are kept (SquidTotalsTable); empty:
    // they are not kept.
    QString cacheFolder;

    static SquidLogOptions& current();
};

// What reading the Squid log at `path` (a folder or one file) takes, each
// part checked: the log is there, its format and time zone are known.
struct SquidReading
{
    bool folder = false;
    SquidFormat format;
    QTimeZone zone;

    // Throws EDatabaseError saying what is missing or unknown.
    static SquidReading prepare(const QString& path, const SquidLogOptions& options);
};

// A Squid access log read as a table with the dBase log's field names: ID,
// COMPNAME, USERNAME, WGUSERNAME, IP_NUMBER, APPNAME, TYPE, DESC, STARTTIME,
// DURATION, BYTESIN, BYTESOUT, DATE, TIME, SITE. Read only.
//
// Opened on a folder, it reads the log there and its rotations
// (access.log, access.log.1, access.log.2.gz, access.log-20261201.gz) as one
// log, oldest first; opened on a file, that file alone. gzip files are read
// through zlib. Files are known by their first line, so that a renamed or
// gzipped file is not read twice; refresh() reads what was appended and
// files that appeared. A line is taken when it ends with a line end.
//
// TYPE is 5 for an HTTP request and 14 for CONNECT; lines that are not
// traffic (TCP_DENIED, NONE, status 407) get TYPE 0 and no DATE or TIME.
// STARTTIME is the end time less the elapsed time, in seconds since 1970
// UTC; DATE and TIME are its local date and time of day.
class SquidLogTable : public TableFile
{
public:
    static constexpr int kTypeHttp = SquidRecord::kTypeHttp;
    static constexpr int kTypeConnect = SquidRecord::kTypeConnect;
    static constexpr int kTypeNotCounted = SquidRecord::kTypeNotCounted;
    static constexpr int kMaxLine = int(SquidRecord::kMaxLine);

    // Throws EDatabaseError when nothing can be read or the format is unknown.
    static std::unique_ptr<SquidLogTable>
    open(const QString& path, const SquidLogOptions& options = SquidLogOptions::current());
    ~SquidLogTable() override;

    // Whether the folder holds a Squid log (an access.log or a rotation of it).
    static bool folderHoldsLog(const QString& dir);
    // The files of the log in `dir`, oldest first.
    static QStringList seriesFiles(const QString& dir);
    // Whether a file's name is that of a Squid log or a rotation of it.
    static bool isLogFileName(const QString& fileName);

    QString fileName() const override { return m_path; }
    const std::vector<TableFieldDef>& fields() const override;
    bool isReadOnly() const override { return true; }
    int recordCount() const override { return int(m_endMs.size()); }
    bool isDeleted(int) const override { return false; }
    QVariant value(int recNo, int field) const override;
    void writeRecord(int recNo, const std::vector<std::pair<int, QVariant>>& changes) override;
    int appendRecord(const std::vector<QVariant>& values) override;
    void deleteRecord(int recNo) override;
    void refresh() override;

    // Lines skipped as unreadable, and where the first of them was.
    struct Skipped
    {
        qint64 count = 0;
        QString firstFile;
        qint64 firstLine = 0;
    };
    Skipped skipped() const { return m_skipped; }
    bool hasBytesFromClient() const { return m_format.hasBytesFromClient(); }

    enum Field {
        fId,
        fCompName,
        fUserName,
        fWgUserName,
        fIpNumber,
        fAppName,
        fType,
        fDesc,
        fStartTime,
        fDuration,
        fBytesIn,
        fBytesOut,
        fDate,
        fTime,
        fSite,
    };

private:
    SquidLogTable(const QString& path, bool folder, SquidFormat format, QTimeZone zone);

    // What was read of one file, known by its first line.
    struct FileState
    {
        qint64 consumed = 0; // bytes of whole lines read (uncompressed)
        qint64 lines = 0;    // lines read
    };
    // Reads what is new in one file; false when it is gone.
    bool readFile(const QString& path);
    void addLine(std::string_view line, const QString& file, qint64 lineNo);
    void skip(const QString& file, qint64 lineNo);
    quint32 intern(std::string_view text);
    std::string_view descOf(int recNo) const;
    [[noreturn]] void readOnly() const;

    QString m_path;
    bool m_folder;
    SquidFormat m_format;
    mutable SquidLocalClock m_clock;
    std::map<QByteArray, FileState> m_files;  // by a hash of the first line
    QHash<QString, QByteArray> m_closedFiles; // gzip "path|size|mtime" -> first-line hash
    Skipped m_skipped;

    // The columns: numbers in arrays, text in one arena, repeated texts once.
    std::vector<qint64> m_endMs;
    std::vector<qint32> m_elapsedMs;
    std::vector<qint64> m_bytesIn;
    std::vector<qint64> m_bytesOut;
    std::vector<quint8> m_type;
    std::vector<quint32> m_client;
    std::vector<quint32> m_login;
    std::vector<quint64> m_descAt;
    std::vector<quint32> m_descLen;
    std::vector<quint16> m_siteAt;
    std::vector<quint16> m_siteLen;
    std::string m_arena;
    std::vector<QString> m_texts;
    std::unordered_map<std::string, quint32> m_textIndex;
};
