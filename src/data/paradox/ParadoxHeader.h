#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class QIODevice;

// The header and the data-block chain of a Paradox table file (.db), read
// and checked by us before pxlib sees the file: pxlib trusts every count
// and pointer of a file and loops or reads astray on damaged ones.
//
// On disk (integers little-endian; the data inside records is big-endian):
//   0x00  u16  record size, bytes
//   0x02  u16  header size: bytes before data block 1
//   0x04  u8   file type: 0 keyed table, 2 unkeyed table (others are index files)
//   0x05  u8   data block size in KiB (1..32)
//   0x06  u32  record count
//   0x0A  u16  data blocks in use
//   0x0C  u16  data blocks in the file
//   0x0E  u16  first data block of the chain (0: none)
//   0x10  u16  last data block of the chain
//   0x21  i16  field count
//   0x23  i16  primary key fields (the first ones)
//   0x25  u32  encryption key of Paradox 3.x tables (0, or 0xFF00FF00 from 4.x on: none)
//   0x38  u8   write protection flag
//   0x39  u8   file version: 3 (3.0), 4 (3.5), 5..9 (4.x), 10..11 (5.x), 12 (7.x)
//   0x49  i32  auto-increment counter: the last number given out
//   0x4D  u16  first free data block (0: none)
// Paradox 4 and later add, from 0x58:
//   0x5C  u32  encryption key (0: none)
//   0x6A  u16  DOS code page of the text (0: not given)
// Then, at 0x58 (3.x) or 0x78 (4+): per field a type byte and a size byte;
// a 4-byte pointer and one per field (meaningful only in memory); the
// table name, 79 bytes (261 from 7.x on); the field names, NUL-terminated.
//
// A data block (number n from 1 lies at header size + (n - 1) * block size):
//   0  u16  next block of the chain (0: last)
//   2  u16  previous block (0: first)
//   4  i16  (records in the block - 1) * record size
//   6       the records, one after another
namespace Paradox {

// Field type bytes of the header's field list.
enum TypeByte : unsigned char {
    kAlpha = 0x01,     // A: text, NUL-padded
    kDate = 0x02,      // D: days, 1 = 1 January 0001
    kShort = 0x03,     // S: 16-bit integer
    kLong = 0x04,      // I: 32-bit integer
    kMoney = 0x05,     // $: double
    kNumber = 0x06,    // N: double
    kLogical = 0x09,   // L: 0x80 false, 0x81 true
    kMemo = 0x0C,      // M: text blob
    kBlob = 0x0D,      // B: binary blob
    kFmtMemo = 0x0E,   // F: formatted text blob
    kOle = 0x0F,       // O: OLE object blob
    kGraphic = 0x10,   // G: picture blob
    kTime = 0x14,      // T: milliseconds since midnight
    kTimestamp = 0x15, // @: milliseconds since 1 January 0001 as a double
    kAutoInc = 0x16,   // +: 32-bit integer given out by the table
    kBcd = 0x17,       // #: 17-byte packed decimal; the size byte holds the decimals
    kBytes = 0x18,     // Y: raw bytes
};

// Byte offsets of header fields that writes change.
namespace Offset {
constexpr int kRecordCount = 0x06;
constexpr int kBlocksInUse = 0x0A;
constexpr int kFileBlocks = 0x0C;
constexpr int kFirstBlock = 0x0E;
constexpr int kLastBlock = 0x10;
constexpr int kAutoInc = 0x49;
constexpr int kFirstFreeBlock = 0x4D;
} // namespace Offset

constexpr int kBlockHeaderSize = 6;
constexpr int kBlobDescriptorSize = 10; // blob fields: offset, length, modification number
constexpr int kBcdWidth = 17;
constexpr int kMaxBlocks = 0xFFFF;

struct FieldInfo
{
    unsigned char type = 0; // TypeByte
    int sizeByte = 0;       // as stored: the width, or the decimals of a BCD field
    int width = 0;          // bytes in a record
    int offset = 0;         // from the start of the record
    QByteArray name;        // as stored, in the table's code page
};

struct Header
{
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0;
    int blockSize = 0; // bytes
    qint64 recordCount = 0;
    int blocksInUse = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int lastBlock = 0;
    int primaryKeyFields = 0;
    int versionByte = 0;
    bool writeProtected = false;
    quint32 encryption = 0;
    qint32 autoInc = 0;
    int codePage = 0; // 0 when the header gives none
    std::vector<FieldInfo> fields;

    bool isKeyed() const { return fileType == 0 && primaryKeyFields > 0; }
    int recordsPerBlock() const { return (blockSize - kBlockHeaderSize) / recordSize; }
    qint64 blockOffset(int number) const
    {
        return qint64(headerSize) + qint64(number - 1) * blockSize;
    }
    // 30, 35, 40, 50 or 70.
    int fileVersion() const;
};

// A block of the chain, in chain order.
struct Block
{
    int number = 0;  // from 1
    int records = 0; // live records at its start
};

// The letter of a type byte ('A', 'D', ...), 0 for an unknown byte.
char typeLetter(unsigned char type);
// The type byte of a letter, 0 for an unknown letter.
unsigned char typeByte(char letter);
// Bytes a field of the type takes; sizeByte for the types that have a width.
// 0 when the size byte is impossible for the type.
int fieldWidth(unsigned char type, int sizeByte);

// Reads the header from the start of the device and checks it against
// itself and the file size. On failure returns a Russian description of the
// problem (without the file name) and leaves *out unspecified.
QString readHeader(QIODevice& file, Header* out);

// Walks the data-block chain from the header's first block: every block in
// the file, none twice, back pointers matching, record counts within a
// block, no empty block while the table has records, the last block the one
// the header names, and the records adding up to the header's count.
QString readBlockChain(QIODevice& file, const Header& header, std::vector<Block>* out);

} // namespace Paradox
