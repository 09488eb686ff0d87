/*
 * Reads and builds the fixed header and field descriptors of dBase-family table files. parseHeader
 * picks a flavor and memo kind from the version byte, then decodes each descriptor into a
 * FieldLayout with its byte offset inside the record, checking widths and offsets against the
 * record length; for Visual FoxPro it then assigns the hidden null and length bits. buildHeader
 * goes the other way: from field specs it picks the family the types call for, lays out the
 * descriptors, sums the record length and returns the header bytes plus an end-of-file byte, which
 * together form an empty table. Both report every problem by throwing EDatabaseError, with the
 * file name in front.
 */
#include "data/dbase/DbfHeader.h"

#include "data/DatabaseError.h"
#include "data/dbase/DbfText.h"
#include "support/Clock.h"

#include <QDate>
#include <QSet>
#include <cstring>

namespace Dbf {

namespace {

quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Only the low 16 bits of v are kept, so callers check the range first; buildHeader checks
// headerLength and recordLength against 0xFFFF before calling this.
void putLe16(uchar* p, int v)
{
    p[0] = uchar(v & 0xFF);
    p[1] = uchar((v >> 8) & 0xFF);
}

void putLe32(uchar* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uchar((v >> (8 * i)) & 0xFF);
}

// Declared noreturn, and callers rely on it: newFieldWidth's bad lambda has an int return type but
// no return statement.
[[noreturn]] void fail(const QString& fileName, const QString& problem)
{
    throw EDatabaseError(formatMessage("%s: %s", fileName, problem));
}

// Two upper-case hex digits with a 0x prefix: 5 gives "0x05" and 245 gives "0xF5".
QString hexByte(int b)
{
    return QLatin1String("0x") +
           QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// Type letters of the formats we read.
bool knownType(char type)
{
    // A zero byte is rejected first because strchr would otherwise match the string's own
    // terminating NUL.
    return type != 0 && std::strchr("CVQNFDLI+OB@TYMGPW", type) != nullptr;
}

// Whether the version byte names a format we read, and which.
bool classify(quint8 version, Flavor* flavor, MemoKind* memo)
{
    // These versions are matched before the bit test because their low bits would classify them
    // wrongly or not at all: 0x30 & 7 is 0, 0xF5 & 7 is 5, and 0xFB & 7 is 3, which the mask would
    // pair with a .dbt memo instead of .fpt.
    switch (version) {
    case 0x30:
    case 0x31:
    case 0x32:
        *flavor = Flavor::VisualFoxPro;
        *memo = MemoKind::Fpt;
        return true;
    case 0xF5:
    case 0xFB:
        *flavor = Flavor::Standard;
        *memo = MemoKind::Fpt;
        return true;
    case 0x05: // dBase 5, no memo
        *flavor = Flavor::Standard;
        *memo = MemoKind::Dbt;
        return true;
    default:
        break;
    }
    // Bits 0-2 are the level: 3 for dBase III, IV and 5, 4 for dBase 7; the
    // other bits flag memo files and SQL tables.
    switch (version & 0x07) {
    case 3:
        *flavor = Flavor::Standard;
        *memo = MemoKind::Dbt;
        return true;
    case 4:
        *flavor = Flavor::DBase7;
        *memo = MemoKind::Dbt;
        return true;
    default:
        return false;
    }
}

// A field name from its NUL-padded bytes, trailing blanks dropped.
QString fieldName(const uchar* p, int maxLen, const DbfText& text)
{
    // The name ends at the first NUL or after maxLen bytes, whichever comes first; "AB  " followed
    // by NULs decodes as "AB".
    int n = 0;
    while (n < maxLen && p[n] != 0)
        ++n;
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return text.decode(reinterpret_cast<const char*>(p), n);
}

QString typeName(char type)
{
    // Printable ASCII is shown as the letter itself; any other byte is shown in hex, so control
    // bytes never end up inside an error message.
    if (type >= 0x21 && type < 0x7F)
        return QString(QLatin1Char(type));
    return hexByte(static_cast<unsigned char>(type));
}

// Visual FoxPro gives each nullable field one bit of _NullFlags, and each V
// or Q field one more that says its length is stored in its last byte; the
// length bit comes before the null bit of the same field.
void assignNullBits(Layout& layout, const QString& fileName)
{
    // Without _NullFlags a field cannot be null, whatever its flags say
    // (some writers set the nullable flag anyway).
    if (layout.nullFlagsOffset < 0)
        return;
    // Bits are numbered from 0 across visible fields in descriptor order. For a nullable V field
    // followed by a nullable N field, V gets length bit 0 and null bit 1, and N gets null bit 2,
    // so three bits are needed.
    int next = 0;
    for (FieldLayout& f : layout.fields) {
        if (f.hidden)
            continue;
        if (f.type == 'V' || f.type == 'Q')
            f.lengthBit = next++;
        if (f.flags & 0x02)
            f.nullBit = next++;
    }
    // The width is in bytes, so a one-byte _NullFlags holds at most eight bits.
    if (next > layout.nullFlagsWidth * 8)
        fail(fileName, QStringLiteral("поле _NullFlags короче, чем требуют поля таблицы"));
}

} // namespace

bool isMemoField(char type, int width)
{
    switch (type) {
    case 'M': // text
    case 'G': // OLE object
    case 'P': // picture
    case 'W': // blob
        return true;
    case 'B': // dBase: binary memo (10 digits); Visual FoxPro: double (8 bytes)
        return width != 8;
    default:
        return false;
    }
}

TFieldType fieldTypeOf(char type, int width, int decimals, Flavor flavor)
{
    // The two widths accepted for memo, OLE, picture and blob fields; any other width makes the
    // field ftUnknown, and parseHeader then rejects the file.
    auto memoWidth = [&](int w) { return w == 4 || w == 10; };
    switch (type) {
    case 'C':
        return width > 0 ? ftString : ftUnknown;
    case 'V':
        return width > 0 && flavor == Flavor::VisualFoxPro ? ftString : ftUnknown;
    case 'Q':
        return width > 0 && flavor == Flavor::VisualFoxPro ? ftVarBytes : ftUnknown;
    case 'N':
    case 'F':
        // Without decimals the width picks the integer size: N(4) is ftSmallint, N(9) is
        // ftInteger, and N(10) becomes ftFloat because ten digits can exceed the 32-bit range.
        if (width < 1 || width > 255)
            return ftUnknown;
        if (decimals > 0)
            return ftFloat;
        if (width <= 4)
            return ftSmallint;
        return width <= 9 ? ftInteger : ftFloat;
    case 'D':
        return width == 8 ? ftDate : ftUnknown;
    case 'L':
        return width == 1 ? ftBoolean : ftUnknown;
    case 'I':
        return width == 4 ? ftInteger : ftUnknown;
    case '+':
        return width == 4 ? ftAutoInc : ftUnknown;
    case 'O':
        return width == 8 ? ftFloat : ftUnknown;
    case 'B':
        if (width == 8)
            return ftFloat;
        return width == 10 ? ftBlob : ftUnknown;
    case '@':
    case 'T':
        return width == 8 ? ftDateTime : ftUnknown;
    case 'Y':
        return width == 8 ? ftCurrency : ftUnknown;
    case 'M':
        return memoWidth(width) ? ftMemo : ftUnknown;
    case 'G':
        return memoWidth(width) ? ftDBaseOle : ftUnknown;
    case 'P':
        return memoWidth(width) ? ftGraphic : ftUnknown;
    case 'W':
        return memoWidth(width) ? ftBlob : ftUnknown;
    default:
        return ftUnknown;
    }
}

Layout parseHeader(const uchar* data, qint64 size, const QString& fileName)
{
    // The base header must be present before any of the fixed offsets, up to byte 29, are read.
    if (size < kBaseHeaderSize)
        fail(fileName, QStringLiteral("файл не является таблицей dBase: он короче заголовка"));

    Layout layout;
    layout.version = data[0];
    if (!classify(layout.version, &layout.flavor, &layout.memoKind))
        fail(fileName, QStringLiteral("файл не является таблицей dBase или это неизвестная "
                                      "версия формата (байт версии %1)")
                           .arg(hexByte(layout.version)));

    // The stored record count is kept as read; it is not checked against the file size here.
    layout.headerRecordCount = le32(data + 4);
    layout.headerLength = le16(data + 8);
    layout.recordLength = le16(data + 10);
    layout.languageDriver = data[29];

    const bool dbase7 = layout.flavor == Flavor::DBase7;
    const int descriptorsStart = kBaseHeaderSize + (dbase7 ? kDBase7Prefix : 0);
    const int descriptorSize = dbase7 ? kDBase7DescriptorSize : kDescriptorSize;

    // The header must hold at least one full descriptor after the base header and any dBase 7
    // prefix.
    if (layout.headerLength < descriptorsStart + descriptorSize)
        fail(fileName,
             QStringLiteral("недопустимая длина заголовка (%1 байт)").arg(layout.headerLength));
    if (layout.headerLength > size)
        fail(fileName, QStringLiteral("заголовок таблицы обрезан: он занимает %1 байт, а в файле "
                                      "%2 байт")
                           .arg(layout.headerLength)
                           .arg(size));
    if (layout.recordLength < 2)
        fail(fileName,
             QStringLiteral("недопустимая длина записи (%1 байт)").arg(layout.recordLength));

    // dBase 7 keeps a language driver name of up to 32 bytes right after the base header; it ends
    // at the first NUL.
    if (dbase7) {
        const uchar* name = data + kBaseHeaderSize;
        int n = 0;
        while (n < 32 && name[n] != 0)
            ++n;
        layout.languageDriverName = QByteArray(reinterpret_cast<const char*>(name), n);
    }
    // The code page comes from the driver byte and, for dBase 7, the name; field names are decoded
    // with it.
    layout.codePage = dbfCodePageFor(layout.languageDriver, layout.languageDriverName);
    const DbfText text(layout.codePage);

    // Field offsets start at 1 because byte 0 of each record holds the deletion mark.
    int offset = 1;
    // The loop ends at the terminator byte, or when the next descriptor would not fit inside
    // headerLength.
    for (int pos = descriptorsStart; pos + descriptorSize <= layout.headerLength;
         pos += descriptorSize) {
        const uchar* d = data + pos;
        if (d[0] == uchar(kTerminator))
            break;
        FieldLayout f;
        f.descriptorPos = pos;
        if (dbase7) {
            f.name = fieldName(d, 32, text);
            f.type = char(d[32]);
            f.width = d[33];
            f.decimals = d[34];
        } else {
            f.name = fieldName(d, 11, text);
            f.type = char(d[11]);
            f.width = d[16];
            f.decimals = d[17];
            if (layout.flavor == Flavor::VisualFoxPro)
                f.flags = d[18];
        }
        // Clipper and FoxPro keep the high byte of a long text field's width
        // in the decimals byte.
        if (f.type == 'C') {
            // For example, width byte 44 with decimals byte 1 gives a C field 300 bytes wide.
            f.width += f.decimals * 256;
            f.decimals = 0;
        }
        f.offset = offset;
        // The type here is the digit zero, not a NUL byte.
        if (f.type == '0' && layout.flavor == Flavor::VisualFoxPro) {
            // The system field _NullFlags: null and length bits of the others.
            if (f.width < 1)
                fail(fileName,
                     QStringLiteral("недопустимая ширина поля %1 (%2)").arg(f.name).arg(f.width));
            f.hidden = true;
            f.fieldType = ftBytes;
            // Only the first such field supplies the null-flag offset and width; any later one is
            // hidden but otherwise ignored.
            if (layout.nullFlagsOffset < 0) {
                layout.nullFlagsOffset = f.offset;
                layout.nullFlagsWidth = f.width;
            }
        } else {
            f.fieldType = fieldTypeOf(f.type, f.width, f.decimals, layout.flavor);
            // The error names the most specific cause: an unknown type letter first, then V or Q
            // outside Visual FoxPro, otherwise a bad width.
            if (f.fieldType == ftUnknown) {
                if (!knownType(f.type))
                    fail(fileName, QStringLiteral("неизвестный тип поля %1 (поле %2)")
                                       .arg(typeName(f.type), f.name));
                if ((f.type == 'V' || f.type == 'Q') && layout.flavor != Flavor::VisualFoxPro)
                    fail(fileName, QStringLiteral("поле %1 типа %2 бывает только в таблицах "
                                                  "Visual FoxPro")
                                       .arg(f.name, typeName(f.type)));
                fail(fileName, QStringLiteral("недопустимая ширина %1 поля %2 типа %3")
                                   .arg(f.width)
                                   .arg(f.name, typeName(f.type)));
            }
            f.memo = isMemoField(f.type, f.width);
            layout.hasMemoFields = layout.hasMemoFields || f.memo;
            if (f.type == '+')
                f.autoIncrement = true;
            else if (f.type == 'I' && (f.flags & 0x0C) == 0x0C)
                f.autoIncrement = true;
        }
        // The deletion byte counts toward the record length: with recordLength 10 and two fields
        // of width 5, the offset goes 1, 6, 11, and the second field fails.
        offset += f.width;
        if (offset > layout.recordLength)
            fail(fileName, QStringLiteral("длина записи (%1 байт) меньше суммы длин полей")
                               .arg(layout.recordLength));
        layout.fields.push_back(std::move(f));
    }
    if (layout.fields.empty())
        fail(fileName, QStringLiteral("в заголовке нет описаний полей"));
    // A table whose only field is _NullFlags is rejected with the same message as one with no
    // fields at all.
    bool visible = false;
    for (const FieldLayout& f : layout.fields)
        visible = visible || !f.hidden;
    if (!visible)
        fail(fileName, QStringLiteral("в заголовке нет описаний полей"));
    if (layout.flavor == Flavor::VisualFoxPro)
        assignNullBits(layout, fileName);
    return layout;
}

void putUpdateDate(uchar* header, int year, int month, int day)
{
    // The year is stored as an offset from 1900, clamped to 0..255, so any year from 2155 on is
    // stored as 255; month and day are stored unchecked.
    header[1] = uchar(qBound(0, year - 1900, 255));
    header[2] = uchar(month);
    header[3] = uchar(day);
}

namespace {

enum class Family { DBase3, VisualFoxPro, DBase7 };

// I is both: Visual FoxPro's form unless dBase 7 types call for dBase 7.
bool isFoxType(char t)
{
    return t == 'B' || t == 'T' || t == 'Y';
}

bool isDBase7Type(char t)
{
    return t == '+' || t == '@' || t == 'O';
}

// Width a new field of the type takes; checks what the caller gave.
int newFieldWidth(const TableFieldSpec& s, const QString& fileName)
{
    // bad never returns, because fail is noreturn; its int return type only lets each case write
    // return bad().
    auto bad = [&]() -> int {
        fail(fileName, QStringLiteral("недопустимая ширина %1 или число знаков %2 поля %3 типа %4")
                           .arg(s.width)
                           .arg(s.decimals)
                           .arg(s.name, typeName(s.nativeType)));
    };
    switch (s.nativeType) {
    case 'C':
        if (s.width < 1 || s.width > 254 || s.decimals != 0)
            return bad();
        return s.width;
    case 'N':
    case 'F':
        // A number with decimals needs room for the point and at least one digit before it: N(5,3)
        // passes, and N(5,4) is rejected because 4 > 5 - 2.
        if (s.width < 1 || s.width > 20 || s.decimals < 0 ||
            (s.decimals > 0 && s.decimals > s.width - 2))
            return bad();
        return s.width;
    case 'D':
        return 8;
    case 'L':
        return 1;
    case 'I':
    case '+':
        return 4;
    case 'B':
    case 'O':
    case '@':
    case 'T':
    case 'Y':
        return 8;
    // Memo fields are refused here, since no memo file is created alongside the table.
    case 'M':
        fail(fileName, QStringLiteral("создание таблиц с полями примечаний (поле %1) не "
                                      "поддерживается")
                           .arg(s.name));
    default:
        fail(fileName, QStringLiteral("неизвестный тип поля %1 (поле %2)")
                           .arg(typeName(s.nativeType), s.name));
    }
}

} // namespace

QByteArray buildHeader(const std::vector<TableFieldSpec>& specs, int codePage,
                       const QString& fileName)
{
    if (specs.empty())
        fail(fileName, QStringLiteral("таблица без полей не может быть создана"));
    bool fox = false; // B, T, Y
    bool db7 = false; // +, @, O
    bool integer = false;
    for (const TableFieldSpec& s : specs) {
        fox = fox || isFoxType(s.nativeType);
        db7 = db7 || isDBase7Type(s.nativeType);
        integer = integer || s.nativeType == 'I';
    }
    if (fox && db7)
        fail(fileName, QStringLiteral("типы полей B, T, Y (Visual FoxPro) и +, @, O (dBase 7) "
                                      "не могут быть в одной таблице"));
    const Family family = db7                ? Family::DBase7
                          : (fox || integer) ? Family::VisualFoxPro
                                             : Family::DBase3;
    const int descriptorSize = family == Family::DBase7 ? kDBase7DescriptorSize : kDescriptorSize;
    const int nameMax = family == Family::DBase7 ? 31 : 10;
    const int start = kBaseHeaderSize + (family == Family::DBase7 ? kDBase7Prefix : 0);
    // The length covers the base header, the dBase 7 prefix, one descriptor per field, the
    // terminator byte and, for Visual FoxPro only, the backlink area.
    const qint64 headerLength = start + qint64(specs.size()) * descriptorSize + 1 +
                                (family == Family::VisualFoxPro ? kBacklinkSize : 0);
    if (headerLength > 0xFFFF)
        fail(fileName, QStringLiteral("слишком много полей (%1)").arg(specs.size()));

    const DbfText text(codePage);
    // One byte more than headerLength, for the end-of-file mark that follows a table with no
    // records; unset bytes stay zero.
    QByteArray header(int(headerLength) + 1, '\0');
    uchar* h = reinterpret_cast<uchar*>(header.data());
    // Each of these bytes maps back, through classify, to the family chosen here: 0x04 is level 4,
    // 0x30 is Visual FoxPro, and 0x03 is level 3.
    h[0] = family == Family::DBase7 ? 0x04 : family == Family::VisualFoxPro ? 0x30 : 0x03;
    const QDate today = Clock::today();
    putUpdateDate(h, today.year(), today.month(), today.day());
    putLe32(h + 4, 0);
    putLe16(h + 8, int(headerLength));
    h[29] = dbfLanguageDriverFor(codePage);
    // The driver name is written only for dBase 7 with code page 866; for other code pages the
    // name stays empty and only the driver byte identifies the code page.
    if (family == Family::DBase7 && codePage == 866)
        std::memcpy(h + kBaseHeaderSize, "DB866RU0", 8);

    QSet<QString> names;
    qint64 recordLength = 1;
    for (size_t i = 0; i < specs.size(); ++i) {
        const TableFieldSpec& s = specs[i];
        const int width = newFieldWidth(s, fileName);
        uchar* d = h + start + i * descriptorSize;
        char nameBytes[32] = {};
        // Encoding into nameMax + 1 bytes lets a name that is one byte too long show up as n >
        // nameMax. Names are compared upper-cased, so "Id" and "ID" count as the same name.
        const int n = text.encode(s.name, nameBytes, nameMax + 1);
        if (n == 0 || n > nameMax || s.name.contains(QLatin1Char('\0')))
            fail(fileName, QStringLiteral("недопустимое имя поля «%1»").arg(s.name));
        if (names.contains(s.name.toUpper()))
            fail(fileName, QStringLiteral("поле %1 встречается дважды").arg(s.name));
        names.insert(s.name.toUpper());
        std::memcpy(d, nameBytes, size_t(n));
        // Currency keeps four decimals, as Visual FoxPro describes it.
        const int decimals = (s.nativeType == 'N' || s.nativeType == 'F') ? s.decimals
                             : s.nativeType == 'Y'                        ? 4
                                                                          : 0;
        if (family == Family::DBase7) {
            d[32] = uchar(s.nativeType);
            d[33] = uchar(width);
            d[34] = uchar(decimals);
            // The dBase 7 auto-increment counter sits at descriptor offset 42, the same offset
            // appendRecords reads, and starts at 1.
            if (s.nativeType == '+')
                putLe32(d + 42, 1);
        } else {
            d[11] = uchar(s.nativeType);
            // Visual FoxPro descriptors store the field's offset in the record; recordLength so
            // far equals that offset, starting at 1 after the deletion byte.
            if (family == Family::VisualFoxPro)
                putLe32(d + 12, quint32(recordLength));
            d[16] = uchar(width);
            d[17] = uchar(decimals);
        }
        recordLength += width;
    }
    // recordLength is a qint64, so the total can be checked here without overflowing first.
    if (recordLength > 0xFFFF)
        fail(fileName, QStringLiteral("слишком длинная запись (%1 байт)").arg(recordLength));
    putLe16(h + 10, int(recordLength));
    // The terminator goes right after the last descriptor; in Visual FoxPro the backlink bytes
    // after it stay zero.
    h[start + specs.size() * descriptorSize] = uchar(kTerminator);
    header[int(headerLength)] = kEndOfFile;
    return header;
}

} // namespace Dbf
