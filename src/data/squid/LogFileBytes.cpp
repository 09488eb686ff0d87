/*
 * Gives the uncompressed bytes of one log file from its start, for a plain file or a gzip file of
 * one or more members. open() must come first; for gzip it sets up a zlib stream that read() keeps
 * feeding from a 64 KiB input buffer. skipTo() and the string form of read() both work through the
 * raw read(). complete() reports whether the last gzip member ended exactly where the file ends.
 */
#include "data/squid/LogFileBytes.h"

#include "data/FileAccess.h"

#include <zlib.h>

// Made only for gzip files, by open(); the destructor calls inflateEnd on the stream that open()
// initialised.
struct LogFileBytes::Inflater
{
    z_stream z{};
    char in[1 << 16];
    ~Inflater() { inflateEnd(&z); }
};

LogFileBytes::LogFileBytes(const QString& path, bool gzip) : m_file(path), m_gzip(gzip) {}

LogFileBytes::~LogFileBytes() = default;

bool LogFileBytes::isGzip(const QString& path)
{
    return path.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive);
}

bool LogFileBytes::open(QString* error)
{
    if (!openTableDevice(m_file, QIODevice::ReadOnly, error))
        return false;
    if (m_gzip) {
        auto inflater = std::make_unique<Inflater>();
        // Window bits 15 plus 32 ask zlib to detect a zlib or gzip header by itself.
        if (inflateInit2(&inflater->z, 15 + 32) != Z_OK) {
            *error = QStringLiteral("zlib не готов");
            return false;
        }
        m_inflater = std::move(inflater);
    }
    return true;
}

bool LogFileBytes::skipTo(qint64 offset, QString* error)
{
    if (!m_gzip)
        return m_file.seek(offset);
    // A gzip stream cannot seek, so the bytes before `offset` are inflated and dropped, at most
    // kChunk at a time.
    std::string scratch;
    qint64 left = offset;
    while (left > 0) {
        scratch.clear();
        const qint64 n = read(scratch, std::min(left, kChunk), error);
        // A 0 or -1 before `offset` is reached means the bytes ended or failed first.
        if (n <= 0)
            return false;
        left -= n;
    }
    return true;
}

qint64 LogFileBytes::read(std::string& out, qint64 max, QString* error)
{
    // The string is grown by `max` and then cut back to what was read; on -1 it returns to its old
    // size.
    const size_t old = out.size();
    out.resize(old + size_t(max));
    const qint64 n = read(out.data() + old, max, error);
    out.resize(old + size_t(std::max<qint64>(n, 0)));
    return n;
}

qint64 LogFileBytes::read(char* into, qint64 max, QString* error)
{
    if (!m_gzip) {
        const qint64 n = m_file.read(into, max);
        if (n < 0)
            *error = m_file.errorString();
        return n;
    }
    z_stream& z = m_inflater->z;
    z.next_out = reinterpret_cast<Bytef*>(into);
    z.avail_out = uInt(max);
    // Fills the caller's buffer, refilling the input from the file whenever zlib has used all of
    // it.
    while (z.avail_out > 0) {
        if (z.avail_in == 0) {
            const qint64 n = m_file.read(m_inflater->in, sizeof m_inflater->in);
            if (n < 0) {
                *error = m_file.errorString();
                return -1;
            }
            if (n == 0)
                break;
            z.next_in = reinterpret_cast<Bytef*>(m_inflater->in);
            z.avail_in = uInt(n);
        }
        const int rc = inflate(&z, Z_NO_FLUSH);
        // Cleared on every inflate call, so it stays true only if the final call ended a member at
        // the file's end.
        m_complete = false;
        if (rc == Z_STREAM_END) {
            // Another gzip member may follow.
            if (z.avail_in == 0 && m_file.atEnd()) {
                m_complete = true;
                break;
            }
            // Resets the stream so that the next gzip member is inflated into the same output.
            inflateReset(&z);
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            *error = QStringLiteral("повреждённый файл gzip");
            break;
        } else if (rc == Z_BUF_ERROR && z.avail_in == 0 && m_file.atEnd()) {
            break;
        }
    }
    const qint64 n = max - qint64(z.avail_out);
    // Returns -1 only if nothing was produced and an error text is set; bytes inflated before a
    // damaged point are still returned.
    if (n == 0 && !error->isEmpty())
        return -1;
    return n;
}
