#include "data/paradox/ParadoxHeader.h"

#include <QIODevice>
#include <set>

namespace Paradox {

namespace {

constexpr int kFixedHeaderSize = 0x58;
constexpr int kDataHeaderSize = 0x20; // Paradox 4 and later, from 0x58
constexpr int kMaxFieldNameLength = 260;
constexpr quint32 kNoOldKey = 0xFF00FF00;

int u8(const QByteArray& b, int at)
{
    return static_cast<unsigned char>(b[at]);
}

int u16(const QByteArray& b, int at)
{
    return u8(b, at) | (u8(b, at + 1) << 8);
}

quint32 u32(const QByteArray& b, int at)
{
    return quint32(u16(b, at)) | (quint32(u16(b, at + 2)) << 16);
}

QString text(qint64 n)
{
    return QString::number(n);
}

// Paradox 4 and later carry the extended data header.
bool hasDataHeader(int versionByte)
{
    return versionByte >= 5;
}

int tableNameLength(int versionByte)
{
    return versionByte >= 12 ? 261 : 79;
}

} // namespace

int Header::fileVersion() const
{
    switch (versionByte) {
    case 3:
        return 30;
    case 4:
        return 35;
    case 10:
    case 11:
        return 50;
    case 12:
        return 70;
    default:
        return 40;
    }
}

char typeLetter(unsigned char type)
{
    switch (type) {
    case kAlpha:
        return 'A';
    case kDate:
        return 'D';
    case kShort:
        return 'S';
    case kLong:
        return 'I';
    case kMoney:
        return '$';
    case kNumber:
        return 'N';
    case kLogical:
        return 'L';
    case kMemo:
        return 'M';
    case kBlob:
        return 'B';
    case kFmtMemo:
        return 'F';
    case kOle:
        return 'O';
    case kGraphic:
        return 'G';
    case kTime:
        return 'T';
    case kTimestamp:
        return '@';
    case kAutoInc:
        return '+';
    case kBcd:
        return '#';
    case kBytes:
        return 'Y';
    default:
        return 0;
    }
}

unsigned char typeByte(char letter)
{
    static const unsigned char all[] = {kAlpha,   kDate,      kShort,   kLong,    kMoney, kNumber,
                                        kLogical, kMemo,      kBlob,    kFmtMemo, kOle,   kGraphic,
                                        kTime,    kTimestamp, kAutoInc, kBcd,     kBytes};
    for (unsigned char t : all) {
        if (typeLetter(t) == letter)
            return t;
    }
    return 0;
}

int fieldWidth(unsigned char type, int sizeByte)
{
    switch (type) {
    case kAlpha:
    case kBytes:
        return sizeByte >= 1 ? sizeByte : 0;
    case kDate:
    case kLong:
    case kTime:
    case kAutoInc:
        return sizeByte == 4 ? 4 : 0;
    case kShort:
        return sizeByte == 2 ? 2 : 0;
    case kMoney:
    case kNumber:
    case kTimestamp:
        return sizeByte == 8 ? 8 : 0;
    case kLogical:
        return sizeByte == 1 ? 1 : 0;
    case kMemo:
    case kBlob:
    case kFmtMemo:
    case kOle:
    case kGraphic:
        return sizeByte >= kBlobDescriptorSize ? sizeByte : 0;
    case kBcd:
        return sizeByte <= 32 ? kBcdWidth : 0;
    default:
        return 0;
    }
}

QString readHeader(QIODevice& file, Header* out)
{
    const qint64 fileSize = file.size();
    if (fileSize < kFixedHeaderSize)
        return QStringLiteral("файл короче заголовка таблицы Paradox");
    if (!file.seek(0))
        return QStringLiteral("не удалось прочитать заголовок");
    const QByteArray fixed = file.read(kFixedHeaderSize);
    if (fixed.size() != kFixedHeaderSize)
        return QStringLiteral("не удалось прочитать заголовок");

    Header h;
    h.recordSize = u16(fixed, 0x00);
    h.headerSize = u16(fixed, 0x02);
    h.fileType = u8(fixed, 0x04);
    const int blockKb = u8(fixed, 0x05);
    h.recordCount = u32(fixed, 0x06);
    h.blocksInUse = u16(fixed, 0x0A);
    h.fileBlocks = u16(fixed, 0x0C);
    h.firstBlock = u16(fixed, 0x0E);
    h.lastBlock = u16(fixed, 0x10);
    const int fieldCount = qint16(u16(fixed, 0x21));
    h.primaryKeyFields = qint16(u16(fixed, 0x23));
    h.writeProtected = u8(fixed, 0x38) != 0;
    h.versionByte = u8(fixed, 0x39);
    h.autoInc = qint32(u32(fixed, 0x49));

    if (h.fileType != 0 && h.fileType != 2)
        return QStringLiteral("это не таблица Paradox (тип файла %1: индекс или чужой файл)")
            .arg(h.fileType);
    if (h.versionByte < 3 || h.versionByte > 12)
        return QStringLiteral("неизвестная версия формата Paradox (%1)").arg(h.versionByte);
    if (blockKb < 1 || blockKb > 32)
        return QStringLiteral("неверный размер блока данных (%1 КБ)").arg(blockKb);
    h.blockSize = blockKb * 1024;
    if (fieldCount < 1 || fieldCount > 255)
        return QStringLiteral("неверное число полей (%1)").arg(fieldCount);
    if (h.primaryKeyFields < 0 || h.primaryKeyFields > fieldCount)
        return QStringLiteral("неверное число ключевых полей (%1)").arg(h.primaryKeyFields);
    if (h.recordSize < 1 || h.recordSize > h.blockSize - kBlockHeaderSize)
        return QStringLiteral("неверный размер записи (%1 байт при блоке %2 байт)")
            .arg(h.recordSize)
            .arg(h.blockSize);

    const int fieldInfoAt =
        hasDataHeader(h.versionByte) ? kFixedHeaderSize + kDataHeaderSize : kFixedHeaderSize;
    const int namesAt =
        fieldInfoAt + 2 * fieldCount + 4 + 4 * fieldCount + tableNameLength(h.versionByte);
    if (h.headerSize <= namesAt || h.headerSize > fileSize)
        return QStringLiteral("неверный размер заголовка (%1 байт, файл %2 байт)")
            .arg(h.headerSize)
            .arg(fileSize);
    if (!file.seek(0))
        return QStringLiteral("не удалось прочитать заголовок");
    const QByteArray bytes = file.read(h.headerSize);
    if (bytes.size() != h.headerSize)
        return QStringLiteral("не удалось прочитать заголовок");

    // The 3.x key field holds 0xFF00FF00 in later versions, whose key is in
    // the data header; any other value there is a key too, and so is
    // 0xFF00FF00 in a 3.x table, which has no data header (pxlib decrypts
    // with it, and walks blocks of garbage that never end).
    const quint32 oldKey = u32(bytes, 0x25);
    if (oldKey != 0 && (oldKey != kNoOldKey || !hasDataHeader(h.versionByte)))
        h.encryption = oldKey;
    else if (hasDataHeader(h.versionByte))
        h.encryption = u32(bytes, 0x5C);
    if (hasDataHeader(h.versionByte))
        h.codePage = u16(bytes, 0x6A);

    int offset = 0;
    int at = namesAt;
    for (int i = 0; i < fieldCount; ++i) {
        FieldInfo f;
        f.type = static_cast<unsigned char>(u8(bytes, fieldInfoAt + 2 * i));
        f.sizeByte = u8(bytes, fieldInfoAt + 2 * i + 1);
        if (typeLetter(f.type) == 0)
            return QStringLiteral("поле %1: неизвестный тип 0x%2")
                .arg(i + 1)
                .arg(int(f.type), 2, 16, QLatin1Char('0'));
        f.width = fieldWidth(f.type, f.sizeByte);
        if (f.width == 0)
            return QStringLiteral("поле %1 типа %2: невозможный размер %3")
                .arg(i + 1)
                .arg(QLatin1Char(typeLetter(f.type)))
                .arg(f.sizeByte);
        f.offset = offset;
        offset += f.width;
        const int end = int(bytes.indexOf('\0', at));
        if (end < 0 || end - at > kMaxFieldNameLength)
            return QStringLiteral("имя поля %1 не помещается в заголовок").arg(i + 1);
        if (end == at)
            return QStringLiteral("поле %1 без имени").arg(i + 1);
        f.name = bytes.mid(at, end - at);
        at = end + 1;
        h.fields.push_back(f);
    }
    if (offset != h.recordSize)
        return QStringLiteral("сумма размеров полей (%1) не равна размеру записи (%2)")
            .arg(offset)
            .arg(h.recordSize);

    const qint64 dataEnd = qint64(h.headerSize) + qint64(h.fileBlocks) * h.blockSize;
    if (dataEnd > fileSize)
        return QStringLiteral("файл короче, чем указано в заголовке (%1 блоков по %2 байт)")
            .arg(h.fileBlocks)
            .arg(h.blockSize);
    if (h.recordCount > qint64(h.fileBlocks) * h.recordsPerBlock())
        return QStringLiteral("число записей (%1) больше, чем помещается в блоки файла")
            .arg(text(h.recordCount));
    *out = std::move(h);
    return QString();
}

QString readBlockChain(QIODevice& file, const Header& header, std::vector<Block>* out)
{
    std::vector<Block> chain;
    std::set<int> seen;
    const int perBlock = header.recordsPerBlock();
    qint64 total = 0;
    int previous = 0;
    for (int number = header.firstBlock; number != 0;) {
        if (number > header.fileBlocks)
            return QStringLiteral("блок данных %1 за пределами файла").arg(number);
        if (!seen.insert(number).second)
            return QStringLiteral("цепочка блоков данных замкнута на блок %1").arg(number);
        if (!file.seek(header.blockOffset(number)))
            return QStringLiteral("не удалось прочитать блок данных %1").arg(number);
        const QByteArray b = file.read(kBlockHeaderSize);
        if (b.size() != kBlockHeaderSize)
            return QStringLiteral("не удалось прочитать блок данных %1").arg(number);
        const int next = u16(b, 0);
        const int prev = u16(b, 2);
        const int addDataSize = qint16(u16(b, 4));
        if (prev != previous)
            return QStringLiteral("блок данных %1 ссылается назад на %2 вместо %3")
                .arg(number)
                .arg(prev)
                .arg(previous);
        if ((addDataSize + header.recordSize) % header.recordSize != 0 ||
            addDataSize < -header.recordSize)
            return QStringLiteral("неверная длина данных блока %1").arg(number);
        const int records = addDataSize / header.recordSize + 1;
        if (records > perBlock)
            return QStringLiteral("в блоке %1 записей больше, чем в нём помещается").arg(number);
        if (records == 0 && header.recordCount > 0)
            return QStringLiteral("пустой блок данных %1 в цепочке").arg(number);
        chain.push_back({number, records});
        total += records;
        previous = number;
        number = next;
    }
    if (previous != header.lastBlock)
        return QStringLiteral("последний блок цепочки %1, а в заголовке %2")
            .arg(previous)
            .arg(header.lastBlock);
    if (total != header.recordCount)
        return QStringLiteral("в блоках %1 записей, а в заголовке %2")
            .arg(text(total))
            .arg(text(header.recordCount));
    *out = std::move(chain);
    return QString();
}

} // namespace Paradox
