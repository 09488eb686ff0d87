#include "data/paradox/ParadoxFile.h"

#include "data/DatabaseError.h"
#include "data/paradox/ParadoxFieldCodec.h"
#include "data/paradox/PxDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {
// Tables up to this size keep every record read in memory (the program's
// own tables are a few kilobytes); larger ones keep the last record read.
constexpr qint64 kCacheLimit = 32 * 1024 * 1024;
} // namespace

ParadoxFile::ParadoxFile(const QString& path, bool readOnly, int textCodePage)
    : m_path(path), m_readOnly(readOnly), m_textCodePageOverride(textCodePage)
{
}

ParadoxFile::~ParadoxFile() = default;

std::unique_ptr<ParadoxFile> ParadoxFile::open(const QString& path, bool readOnly)
{
    return open(path, readOnly, 0);
}

std::unique_ptr<ParadoxFile> ParadoxFile::open(const QString& path, bool readOnly, int textCodePage)
{
    std::unique_ptr<ParadoxFile> table(new ParadoxFile(path, readOnly, textCodePage));
    if (textCodePage != 0 && !CodePage(textCodePage).isValid())
        table->fail(QStringLiteral("кодовая страница %1 не поддерживается").arg(textCodePage));
    table->openFile();
    table->load();
    // pxlib opens the file now, as we have just checked it. An empty table
    // needs no reader (and pxlib would complain, on stderr, of the empty
    // blocks some writers leave in the chain of one).
    if (table->recordCount() > 0)
        table->document();
    return table;
}

void ParadoxFile::fail(const QString& problem) const
{
    throw EDatabaseError(formatMessage("%s: %s", m_path, problem));
}

void ParadoxFile::openFile()
{
    // A table opened for writing is opened so here too: a file we may not
    // write is refused at once, not at the first write.
    auto file = std::make_unique<QFile>(m_path);
    const QIODevice::OpenMode mode =
        (m_readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite) | QIODevice::Unbuffered;
    const QString problem = tableFileProblem(m_path);
    if (!problem.isEmpty())
        fail(problem);
    if (!file->open(mode))
        fail(QStringLiteral("не удалось открыть файл (%1)").arg(file->errorString()));
    m_file = std::move(file);
}

QFile& ParadoxFile::file()
{
    if (!m_file || !m_file->isOpen())
        openFile();
    return *m_file;
}

void ParadoxFile::load()
{
    Paradox::Header header;
    QString problem = Paradox::readHeader(file(), &header);
    if (problem.isEmpty() && header.encryption != 0)
        problem = QStringLiteral("таблица защищена паролем (зашифрована); такие таблицы "
                                 "не поддерживаются");
    std::vector<Paradox::Block> blocks;
    if (problem.isEmpty())
        problem = Paradox::readBlockChain(file(), header, &blocks);
    if (!problem.isEmpty())
        fail(QStringLiteral("таблица Paradox повреждена или не поддерживается: %1").arg(problem));

    CodePage text(m_textCodePageOverride != 0 ? m_textCodePageOverride : header.codePage);
    if (!text.isValid())
        text = CodePage(1251);

    std::vector<TableFieldDef> defs;
    defs.reserve(header.fields.size());
    for (const Paradox::FieldInfo& f : header.fields) {
        TableFieldDef d;
        d.name = text.decode(f.name);
        d.type = Paradox::programType(f.type);
        d.nativeType = Paradox::typeLetter(f.type);
        d.nativeWidth = f.width;
        switch (f.type) {
        case Paradox::kAlpha:
        case Paradox::kBytes:
            d.size = f.width;
            break;
        case Paradox::kBcd:
            d.size = d.decimals = f.sizeByte;
            break;
        case Paradox::kMemo:
        case Paradox::kFmtMemo:
        case Paradox::kBlob:
        case Paradox::kOle:
        case Paradox::kGraphic:
            d.size = f.width - Paradox::kBlobDescriptorSize;
            break;
        default:
            break;
        }
        defs.push_back(std::move(d));
    }

    m_header = std::move(header);
    m_blocks = std::move(blocks);
    m_fields = std::move(defs);
    m_text = text;
    m_largest.assign(m_fields.size(), std::nullopt);
    indexBlocks();
    resetReadState();
}

void ParadoxFile::indexBlocks()
{
    m_blockFirstRecord.clear();
    m_blockFirstRecord.reserve(m_blocks.size());
    int n = 0;
    for (const Paradox::Block& b : m_blocks) {
        m_blockFirstRecord.push_back(n);
        n += b.records;
    }
}

void ParadoxFile::resetReadState()
{
    m_doc.reset();
    const qint64 total = m_header.recordCount * m_header.recordSize;
    m_cacheAll = total <= kCacheLimit;
    m_records = QByteArray(m_cacheAll ? total : m_header.recordSize, Qt::Uninitialized);
    m_loaded.assign(m_cacheAll ? size_t(m_header.recordCount) : 0, false);
    m_lastRecord = -1;
}

PxDocument& ParadoxFile::document() const
{
    if (m_doc)
        return *m_doc;
    QString error;
    std::unique_ptr<PxDocument> doc = PxDocument::open(m_path, &error);
    if (!doc)
        fail(error);
    // pxlib reads the header itself: it must see the table as we do.
    bool same = doc->recordCount() == m_header.recordCount &&
                doc->recordSize() == m_header.recordSize &&
                doc->fieldCount() == int(m_header.fields.size());
    for (int i = 0; same && i < int(m_header.fields.size()); ++i) {
        const Paradox::FieldInfo& f = m_header.fields[size_t(i)];
        same = doc->fieldType(i) == f.type && doc->fieldName(i) == f.name &&
               (f.type == Paradox::kBcd || doc->fieldLength(i) == f.width);
    }
    if (!same)
        fail(QStringLiteral("библиотека pxlib прочитала заголовок таблицы иначе (файл изменён "
                            "другой программой или повреждён)"));
    m_doc = std::move(doc);
    return *m_doc;
}

void ParadoxFile::checkRecord(int recNo) const
{
    if (recNo < 0 || recNo >= recordCount())
        fail(QStringLiteral("нет записи с номером %1").arg(recNo));
}

void ParadoxFile::checkField(int field) const
{
    if (field < 0 || field >= int(m_fields.size()))
        fail(QStringLiteral("нет поля с номером %1").arg(field));
}

const char* ParadoxFile::recordBytes(int recNo) const
{
    const int size = m_header.recordSize;
    if (m_cacheAll) {
        char* slot = m_records.data() + qint64(recNo) * size;
        if (!m_loaded[size_t(recNo)]) {
            QString error;
            if (!document().readRecord(recNo, slot, &error))
                fail(error);
            m_loaded[size_t(recNo)] = true;
        }
        return slot;
    }
    if (m_lastRecord != recNo) {
        m_lastRecord = -1;
        QString error;
        if (!document().readRecord(recNo, m_records.data(), &error))
            fail(error);
        m_lastRecord = recNo;
    }
    return m_records.constData();
}

std::vector<QByteArray> ParadoxFile::allRecords() const
{
    std::vector<QByteArray> records;
    records.reserve(size_t(recordCount()));
    for (int r = 0; r < recordCount(); ++r)
        records.emplace_back(recordBytes(r), m_header.recordSize);
    return records;
}

qint64 ParadoxFile::recordOffset(int recNo) const
{
    const auto it = std::upper_bound(m_blockFirstRecord.begin(), m_blockFirstRecord.end(), recNo);
    const size_t block = size_t(it - m_blockFirstRecord.begin()) - 1;
    const int slot = recNo - m_blockFirstRecord[block];
    return m_header.blockOffset(m_blocks[block].number) + Paradox::kBlockHeaderSize +
           qint64(slot) * m_header.recordSize;
}

bool ParadoxFile::hasSecondaryIndexes() const
{
    const QFileInfo info(m_path);
    const QString base = info.completeBaseName();
    const QStringList entries = info.dir().entryList(
        {base + QStringLiteral(".X*"), base + QStringLiteral(".Y*")}, QDir::Files);
    static const QRegularExpression index(QStringLiteral("^[XY][0-9G][0-9A-F]$"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const QString& entry : entries) {
        if (entry.size() > base.size() + 1 &&
            entry.left(base.size()).compare(base, Qt::CaseInsensitive) == 0 &&
            index.match(entry.mid(base.size() + 1)).hasMatch())
            return true;
    }
    return false;
}

std::optional<qint64> ParadoxFile::largestInteger(int field) const
{
    std::optional<qint64>& largest = m_largest[size_t(field)];
    if (!largest) {
        const Paradox::FieldInfo& f = m_header.fields[size_t(field)];
        for (int r = 0; r < recordCount(); ++r) {
            qint64 v = 0;
            if (Paradox::decodeInteger(f, recordBytes(r) + f.offset, &v))
                largest = largest ? std::max(*largest, v) : v;
        }
    }
    return largest;
}

QString ParadoxFile::fileName() const
{
    return m_path;
}

const std::vector<TableFieldDef>& ParadoxFile::fields() const
{
    return m_fields;
}

bool ParadoxFile::isReadOnly() const
{
    return m_readOnly;
}

int ParadoxFile::recordCount() const
{
    return int(m_header.recordCount);
}

bool ParadoxFile::isDeleted(int recNo) const
{
    checkRecord(recNo);
    return false;
}

QVariant ParadoxFile::value(int recNo, int field) const
{
    checkRecord(recNo);
    checkField(field);
    const Paradox::FieldInfo& f = m_header.fields[size_t(field)];
    return Paradox::decodeValue(f, recordBytes(recNo) + f.offset, m_text);
}

void ParadoxFile::refresh()
{
    openFile();
    load();
}

int ParadoxFile::codePage() const
{
    return m_text.number();
}

int ParadoxFile::headerCodePage() const
{
    return m_header.codePage;
}

int ParadoxFile::fileVersion() const
{
    return m_header.fileVersion();
}

bool ParadoxFile::isKeyed() const
{
    return m_header.isKeyed();
}

int ParadoxFile::primaryKeyFields() const
{
    return m_header.primaryKeyFields;
}

qint64 ParadoxFile::autoIncrementCounter() const
{
    return m_header.autoInc;
}
