#include "data/paradox/PxDocument.h"

#include "data/TableFile.h"

#include <QFile>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <paradox.h>
}

namespace {

// Handlers given to pxlib. They run inside pxlib's frames, so they must not
// throw: the error handler keeps the text for the caller (pxlib's own
// prints it), and allocation failures return null, which pxlib checks.
extern "C" void recordPxError(pxdoc_t*, int, const char* message, void* data)
{
    auto* sink = static_cast<std::string*>(data);
    if (!sink || !message)
        return;
    try {
        if (!sink->empty())
            sink->append("; ");
        sink->append(message);
    } catch (...) {
        // Out of memory while keeping a message: the call's failure still shows.
    }
}

extern "C" void* pxAllocate(pxdoc_t*, size_t size, const char*)
{
    return std::malloc(size);
}

extern "C" void* pxReallocate(pxdoc_t*, void* memory, size_t size, const char*)
{
    return std::realloc(memory, size);
}

extern "C" void pxRelease(pxdoc_t*, void* memory)
{
    std::free(memory);
}

} // namespace

std::FILE* openStdioFile(const QString& path, const char* mode)
{
#ifdef _WIN32
    return _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()),
                   reinterpret_cast<const wchar_t*>(QString::fromLatin1(mode).utf16()));
#else
    return std::fopen(QFile::encodeName(path).constData(), mode);
#endif
}

PxDocument::~PxDocument()
{
    if (m_doc) {
        if (m_open)
            PX_close(m_doc);
        PX_delete(m_doc);
    }
    if (m_file)
        std::fclose(m_file);
}

bool PxDocument::begin()
{
    m_doc = PX_new3(recordPxError, pxAllocate, pxReallocate, pxRelease, &m_messages);
    return m_doc != nullptr;
}

QString PxDocument::takeMessages(const QString& fallback)
{
    QString text = fallback;
    if (!m_messages.empty())
        text += QStringLiteral(" (pxlib: %1)").arg(QString::fromLocal8Bit(m_messages.c_str()));
    m_messages.clear();
    return text;
}

std::unique_ptr<PxDocument> PxDocument::open(const QString& path, QString* error)
{
    // The table may have been replaced since it was checked on open.
    const QString problem = tableFileProblem(path);
    if (!problem.isEmpty()) {
        *error = problem;
        return nullptr;
    }
    std::unique_ptr<PxDocument> d(new PxDocument);
    d->m_file = openStdioFile(path, "rb");
    if (!d->m_file) {
        *error = QStringLiteral("не удалось открыть файл для чтения");
        return nullptr;
    }
    if (!d->begin()) {
        *error = QStringLiteral("не хватает памяти для библиотеки pxlib");
        return nullptr;
    }
    if (PX_open_fp(d->m_doc, d->m_file) < 0) {
        *error = d->takeMessages(QStringLiteral("библиотека pxlib не открыла таблицу"));
        return nullptr;
    }
    d->m_open = true;
    d->m_messages.clear();
    return d;
}

int PxDocument::recordCount() const
{
    return PX_get_num_records(m_doc);
}

int PxDocument::recordSize() const
{
    return PX_get_recordsize(m_doc);
}

int PxDocument::fieldCount() const
{
    return PX_get_num_fields(m_doc);
}

int PxDocument::fieldType(int field) const
{
    const pxfield_t* f = PX_get_field(m_doc, field);
    return f ? static_cast<unsigned char>(f->px_ftype) : -1;
}

int PxDocument::fieldLength(int field) const
{
    const pxfield_t* f = PX_get_field(m_doc, field);
    return f ? f->px_flen : -1;
}

QByteArray PxDocument::fieldName(int field) const
{
    const pxfield_t* f = PX_get_field(m_doc, field);
    return f && f->px_fname ? QByteArray(f->px_fname) : QByteArray();
}

bool PxDocument::readRecord(int recNo, char* buffer, QString* error)
{
    m_messages.clear();
    int deleted = 0;
    if (!PX_get_record2(m_doc, recNo, buffer, &deleted, nullptr)) {
        *error = takeMessages(QStringLiteral("библиотека pxlib не прочитала запись %1").arg(recNo));
        return false;
    }
    return true;
}

bool PxDocument::create(const QString& path, const std::vector<NewField>& fields, int codePage,
                        const QByteArray& tableName, QString* error)
{
    PxDocument d;
    d.m_file = openStdioFile(path, "w+b");
    if (!d.m_file) {
        *error = QStringLiteral("не удалось создать файл");
        return false;
    }
    if (!d.begin()) {
        *error = QStringLiteral("не хватает памяти для библиотеки pxlib");
        return false;
    }
    // pxlib takes the field array and the names over: they are allocated
    // with its allocator and freed by PX_delete.
    const int n = int(fields.size());
    auto* list = static_cast<pxfield_t*>(
        d.m_doc->malloc(d.m_doc, sizeof(pxfield_t) * size_t(n), "field list"));
    if (!list) {
        *error = QStringLiteral("не хватает памяти для библиотеки pxlib");
        return false;
    }
    std::memset(list, 0, sizeof(pxfield_t) * size_t(n));
    for (int i = 0; i < n; ++i) {
        list[i].px_fname = PX_strdup(d.m_doc, fields[size_t(i)].name.constData());
        list[i].px_ftype = char(fields[size_t(i)].type);
        list[i].px_flen = fields[size_t(i)].length;
        list[i].px_fdc = 0;
    }
    if (PX_create_fp(d.m_doc, list, n, d.m_file, pxfFileTypNonIndexDB) < 0) {
        *error = d.takeMessages(QStringLiteral("библиотека pxlib не создала таблицу"));
        return false;
    }
    d.m_open = true;
    if (PX_set_value(d.m_doc, "codepage", float(codePage)) < 0 ||
        PX_set_parameter(d.m_doc, "tablename", tableName.constData()) < 0) {
        *error = d.takeMessages(QStringLiteral("библиотека pxlib не записала заголовок"));
        return false;
    }
    // PX_close writes the header; then the file's own errors decide.
    PX_close(d.m_doc);
    d.m_open = false;
    const bool written = std::fflush(d.m_file) == 0 && !std::ferror(d.m_file);
    const bool closed = std::fclose(d.m_file) == 0;
    d.m_file = nullptr;
    if (!written || !closed) {
        *error = d.takeMessages(QStringLiteral("ошибка записи файла"));
        return false;
    }
    return true;
}
