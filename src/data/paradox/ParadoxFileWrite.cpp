// The write paths of ParadoxFile: field writes, appends, deletes (by
// packing the data blocks again) and table creation, each put in the file's
// place whole or not at all.

#include "data/DatabaseError.h"
#include "data/FileReplacement.h"
#include "data/paradox/ParadoxFieldCodec.h"
#include "data/paradox/ParadoxFile.h"
#include "data/paradox/PxDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

namespace {

void putLittleEndian(char* p, int n, quint64 v)
{
    for (int i = 0; i < n; ++i) {
        p[i] = char(v & 0xFF);
        v >>= 8;
    }
}

QByteArray littleEndian(int n, quint64 v)
{
    QByteArray bytes(n, '\0');
    putLittleEndian(bytes.data(), n, v);
    return bytes;
}

constexpr int kMaxFieldNameLength = 25;
constexpr int kCreatedCodePage = 1251;

} // namespace

void ParadoxFile::checkWritable(const char* operation) const
{
    if (m_readOnly)
        fail(QStringLiteral("таблица открыта только для чтения; %1 невозможно")
                 .arg(QString::fromUtf8(operation)));
    if (m_header.writeProtected)
        fail(QStringLiteral("таблица защищена от записи; %1 невозможно")
                 .arg(QString::fromUtf8(operation)));
    // We keep no index up to date: a secondary index would go stale.
    if (hasSecondaryIndexes())
        fail(QStringLiteral("у таблицы есть вторичные индексы (.Xnn, .Ynn); %1 не "
                            "поддерживается")
                 .arg(QString::fromUtf8(operation)));
}

void ParadoxFile::writeBytes(qint64 offset, const QByteArray& bytes)
{
    QString error;
    if (!m_replacement->write(offset, bytes, &error))
        fail(QStringLiteral("%1; таблица не изменена").arg(error));
}

void ParadoxFile::writeHeaderCounts(qint64 autoInc)
{
    // Record count, blocks in use, blocks in the file, first and last block:
    // twelve bytes from 0x06.
    QByteArray counts(12, '\0');
    putLittleEndian(counts.data(), 4, quint64(m_header.recordCount));
    putLittleEndian(counts.data() + 4, 2, quint64(m_blocks.size()));
    putLittleEndian(counts.data() + 6, 2, quint64(m_header.fileBlocks));
    putLittleEndian(counts.data() + 8, 2, quint64(m_header.firstBlock));
    putLittleEndian(counts.data() + 10, 2, quint64(m_header.lastBlock));
    writeBytes(Paradox::Offset::kRecordCount, counts);
    m_header.blocksInUse = int(m_blocks.size());
    if (autoInc != m_header.autoInc) {
        writeBytes(Paradox::Offset::kAutoInc, littleEndian(4, quint64(quint32(qint32(autoInc)))));
        m_header.autoInc = qint32(autoInc);
    }
}

void ParadoxFile::commit(const std::function<void()>& writes)
{
    // The writes change m_header and m_blocks as they go: a failure puts
    // them back, as the file still is.
    const Paradox::Header header = m_header;
    const std::vector<Paradox::Block> blocks = m_blocks;
    FileReplacement replacement(m_path);
    try {
        QString error;
        if (!replacement.begin(file(), &error))
            fail(QStringLiteral("%1; таблица не изменена").arg(error));
        m_replacement = &replacement;
        writes();
        m_replacement = nullptr;
        // Our handles of the file close first (Windows renames no open
        // file); pxlib's view (its block list, its stdio buffer) is stale.
        resetReadState();
        m_file->close();
        if (!replacement.commit(&error))
            fail(QStringLiteral("%1; таблица не изменена").arg(error));
    } catch (const EDatabaseError&) {
        m_replacement = nullptr;
        m_header = header;
        m_blocks = blocks;
        indexBlocks();
        resetReadState();
        throw;
    }
    // The file is replaced: the next read opens the new one (file(),
    // document()) and reports there if it cannot.
    indexBlocks();
}

qint64 ParadoxFile::nextAutoInc(int field) const
{
    const std::optional<qint64> largest = largestInteger(field);
    const qint64 next = std::max<qint64>(m_header.autoInc, largest ? *largest : 0) + 1;
    if (next > std::numeric_limits<qint32>::max())
        fail(QStringLiteral("счётчик автоинкремента исчерпан"));
    return next;
}

void ParadoxFile::writeRecord(int recNo, const std::vector<std::pair<int, QVariant>>& changes)
{
    checkWritable("изменение записи");
    checkRecord(recNo);
    QByteArray record(recordBytes(recNo), m_header.recordSize);
    int from = m_header.recordSize;
    int to = 0;
    qint64 counter = m_header.autoInc;
    std::vector<std::pair<int, qint64>> numbers; // + fields written
    for (const auto& [field, value] : changes) {
        checkField(field);
        const Paradox::FieldInfo& f = m_header.fields[size_t(field)];
        if (m_header.isKeyed() && field < m_header.primaryKeyFields)
            fail(QStringLiteral("поле %1 входит в первичный ключ; его изменение не "
                                "поддерживается")
                     .arg(m_fields[size_t(field)].name));
        const QString problem = Paradox::encodeValue(f, value, m_text, record.data() + f.offset);
        if (!problem.isEmpty())
            fail(QStringLiteral("поле %1: %2").arg(m_fields[size_t(field)].name, problem));
        qint64 v = 0;
        if (f.type == Paradox::kAutoInc &&
            Paradox::decodeInteger(f, record.constData() + f.offset, &v)) {
            counter = std::max(counter, v);
            numbers.emplace_back(field, v);
        }
        from = std::min(from, f.offset);
        to = std::max(to, f.offset + f.width);
    }
    if (from >= to)
        return;
    commit([&] {
        // One write for the span of the fields written.
        writeBytes(recordOffset(recNo) + from, record.mid(from, to - from));
        if (counter != m_header.autoInc)
            writeHeaderCounts(counter);
    });
    for (const auto& [field, v] : numbers) {
        std::optional<qint64>& largest = m_largest[size_t(field)];
        if (largest)
            largest = std::max(*largest, v);
    }
}

int ParadoxFile::appendRecord(const std::vector<QVariant>& values)
{
    checkWritable("добавление записи");
    if (m_header.isKeyed())
        fail(QStringLiteral("таблица с первичным ключом: добавление записей не поддерживается"));
    if (values.size() > m_fields.size())
        fail(QStringLiteral("значений (%1) больше, чем полей (%2)")
                 .arg(values.size())
                 .arg(m_fields.size()));

    QByteArray record(m_header.recordSize, '\0');
    qint64 counter = m_header.autoInc;
    std::vector<std::pair<int, qint64>> numbers;
    for (int i = 0; i < int(m_fields.size()); ++i) {
        const Paradox::FieldInfo& f = m_header.fields[size_t(i)];
        QVariant value = size_t(i) < values.size() ? values[size_t(i)] : QVariant();
        if (f.type == Paradox::kAutoInc && (!value.isValid() || value.isNull()))
            value = std::max(nextAutoInc(i), counter + 1);
        const QString problem = Paradox::encodeValue(f, value, m_text, record.data() + f.offset);
        if (!problem.isEmpty())
            fail(QStringLiteral("поле %1: %2").arg(m_fields[size_t(i)].name, problem));
        qint64 v = 0;
        if (f.type == Paradox::kAutoInc &&
            Paradox::decodeInteger(f, record.constData() + f.offset, &v)) {
            counter = std::max(counter, v);
            numbers.emplace_back(i, v);
        }
    }

    const int recNo = recordCount();
    commit([&] { placeRecord(record, counter); });
    for (const auto& [field, v] : numbers) {
        std::optional<qint64>& largest = m_largest[size_t(field)];
        largest = largest ? std::max(*largest, v) : v;
    }
    return recNo;
}

void ParadoxFile::placeRecord(const QByteArray& record, qint64 counter)
{
    if (recordCount() == 0) {
        // Also drops any empty blocks an empty table may keep in its chain.
        rewriteData({record}, counter);
    } else if (m_blocks.back().records < m_header.recordsPerBlock()) {
        Paradox::Block& last = m_blocks.back();
        const qint64 block = m_header.blockOffset(last.number);
        writeBytes(block + Paradox::kBlockHeaderSize + qint64(last.records) * m_header.recordSize,
                   record);
        writeBytes(block + 4, littleEndian(2, quint64(last.records * m_header.recordSize)));
        ++last.records;
        ++m_header.recordCount;
        writeHeaderCounts(counter);
    } else {
        if (m_header.fileBlocks >= Paradox::kMaxBlocks)
            fail(QStringLiteral("таблица достигла предельного числа блоков данных"));
        const int number = m_header.fileBlocks + 1;
        const int previous = m_blocks.back().number;
        QByteArray block(m_header.blockSize, '\0');
        putLittleEndian(block.data() + 2, 2, quint64(previous));
        std::memcpy(block.data() + Paradox::kBlockHeaderSize, record.constData(),
                    size_t(record.size()));
        // The new block first, then the link to it, then the header.
        writeBytes(m_header.blockOffset(number), block);
        writeBytes(m_header.blockOffset(previous), littleEndian(2, quint64(number)));
        m_blocks.push_back({number, 1});
        m_header.fileBlocks = number;
        m_header.lastBlock = number;
        ++m_header.recordCount;
        writeHeaderCounts(counter);
    }
}

void ParadoxFile::deleteRecord(int recNo)
{
    checkWritable("удаление записи");
    if (m_header.isKeyed())
        fail(QStringLiteral("таблица с первичным ключом: удаление записей не поддерживается"));
    checkRecord(recNo);
    std::vector<QByteArray> records = allRecords();
    records.erase(records.begin() + recNo);
    commit([&] { rewriteData(records, m_header.autoInc); });
    std::fill(m_largest.begin(), m_largest.end(), std::nullopt);
}

void ParadoxFile::rewriteData(const std::vector<QByteArray>& records, qint64 autoInc)
{
    const int perBlock = m_header.recordsPerBlock();
    const qint64 n = qint64(records.size());
    const qint64 blockCount = (n + perBlock - 1) / perBlock;
    if (blockCount > Paradox::kMaxBlocks)
        fail(QStringLiteral("таблица достигла предельного числа блоков данных"));
    std::vector<Paradox::Block> blocks;
    QByteArray block(m_header.blockSize, '\0');
    for (int b = 1; b <= int(blockCount); ++b) {
        block.fill('\0');
        const int first = (b - 1) * perBlock;
        const int count = int(std::min<qint64>(perBlock, n - first));
        putLittleEndian(block.data(), 2, quint64(b < blockCount ? b + 1 : 0));
        putLittleEndian(block.data() + 2, 2, quint64(b - 1));
        putLittleEndian(block.data() + 4, 2, quint64((count - 1) * m_header.recordSize));
        for (int i = 0; i < count; ++i)
            std::memcpy(block.data() + Paradox::kBlockHeaderSize + i * m_header.recordSize,
                        records[size_t(first + i)].constData(), size_t(m_header.recordSize));
        writeBytes(m_header.blockOffset(b), block);
        blocks.push_back({b, count});
    }
    m_blocks = std::move(blocks);
    m_header.recordCount = n;
    m_header.fileBlocks = int(blockCount);
    m_header.firstBlock = blockCount > 0 ? 1 : 0;
    m_header.lastBlock = int(blockCount);
    writeHeaderCounts(autoInc);
    // No free blocks remain.
    writeBytes(Paradox::Offset::kFirstFreeBlock, littleEndian(2, 0));
    QString error;
    if (!m_replacement->resize(m_header.blockOffset(int(blockCount) + 1), &error))
        fail(QStringLiteral("%1; таблица не изменена").arg(error));
}

std::unique_ptr<ParadoxFile> ParadoxFile::create(const QString& path,
                                                 const std::vector<TableFieldSpec>& fields)
{
    auto refuse = [&path](const QString& problem) {
        throw EDatabaseError(formatMessage("%s: %s", path, problem));
    };
    if (fields.empty() || fields.size() > 255)
        refuse(QStringLiteral("в таблице Paradox может быть от 1 до 255 полей"));
    const CodePage text(kCreatedCodePage);
    std::vector<PxDocument::NewField> list;
    QSet<QString> names;
    int autoIncs = 0;
    for (const TableFieldSpec& fieldSpec : fields) {
        const QString name = fieldSpec.name;
        bool lossless = false;
        const QByteArray stored = text.encode(name, &lossless);
        if (name.trimmed().isEmpty() || name.size() > kMaxFieldNameLength || !lossless ||
            stored.contains('\0'))
            refuse(QStringLiteral("недопустимое имя поля '%1' (1..%2 символов кодовой "
                                  "страницы 1251)")
                       .arg(name)
                       .arg(kMaxFieldNameLength));
        if (names.contains(name.toUpper()))
            refuse(QStringLiteral("поле '%1' указано дважды").arg(name));
        names.insert(name.toUpper());
        const unsigned char type = Paradox::typeByte(fieldSpec.nativeType);
        const bool creatable = QByteArrayLiteral("ASI+N$DT@L").contains(fieldSpec.nativeType);
        if (type == 0 || !creatable)
            refuse(QStringLiteral("поле '%1': тип '%2' не поддерживается при создании таблицы")
                       .arg(name, QString(QLatin1Char(fieldSpec.nativeType))));
        int width = 0;
        if (type == Paradox::kAlpha) {
            if (fieldSpec.width < 1 || fieldSpec.width > 255)
                refuse(QStringLiteral("поле '%1': длина строки %2 вне 1..255")
                           .arg(name)
                           .arg(fieldSpec.width));
            width = fieldSpec.width;
        } else {
            static const std::pair<unsigned char, int> sizes[] = {
                {Paradox::kShort, 2},  {Paradox::kLong, 4},      {Paradox::kAutoInc, 4},
                {Paradox::kNumber, 8}, {Paradox::kMoney, 8},     {Paradox::kDate, 4},
                {Paradox::kTime, 4},   {Paradox::kTimestamp, 8}, {Paradox::kLogical, 1}};
            for (const auto& [t, w] : sizes) {
                if (t == type)
                    width = w;
            }
        }
        if (type == Paradox::kAutoInc && ++autoIncs > 1)
            refuse(QStringLiteral("в таблице может быть только одно поле автоинкремента"));
        list.push_back({stored, type, width});
    }

    // pxlib writes the new table to a file of its own; it then takes the
    // place of the path's file in one step, so a failure keeps the old one.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        refuse(
            QStringLiteral("не удалось создать временный каталог (%1)").arg(scratch.errorString()));
    const QString draft = scratch.filePath(QStringLiteral("new.db"));
    QString error;
    const QByteArray tableName = text.encode(QFileInfo(path).fileName()).left(78);
    if (!PxDocument::create(draft, list, kCreatedCodePage, tableName, &error))
        refuse(error);
    QFile written(draft);
    if (!written.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("не удалось прочитать созданную таблицу (%1)")
                   .arg(written.errorString()));
    FileReplacement replacement(path);
    if (!replacement.begin(written, &error) || !replacement.commit(&error))
        refuse(error);
    try {
        return open(path, false);
    } catch (const EDatabaseError&) {
        QFile::remove(path);
        throw;
    }
}
