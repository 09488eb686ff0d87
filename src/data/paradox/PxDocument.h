#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct px_doc;

// One pxlib document: the boundary between our code and the C library.
//
// pxlib reports problems through an error handler; ours records the text
// (pxlib's default prints it) and the calls here return false or null with
// that text in *error. Nothing here throws, so no exception crosses pxlib's
// frames; callers turn failures into EDatabaseError.
//
// Known limits of pxlib 0.6.8 that shape this class: a blob file (.MB) is
// never attached (PX_set_blob_file aborts the process on real files); its
// text conversion is not used (it does not convert on writing); its record
// insertion and deletion are not used (they lose records once a data block
// empties). Files are opened for reading only, after ParadoxHeader has
// checked them. Not thread-safe.
class PxDocument
{
public:
    ~PxDocument();
    PxDocument(const PxDocument&) = delete;
    PxDocument& operator=(const PxDocument&) = delete;

    // Opens a table file for reading. Returns null and sets *error on failure.
    static std::unique_ptr<PxDocument> open(const QString& path, QString* error);

    int recordCount() const;
    int recordSize() const;
    int fieldCount() const;
    // The type byte and width of a field as pxlib read them.
    int fieldType(int field) const;
    int fieldLength(int field) const;
    QByteArray fieldName(int field) const;

    // Copies the bytes of live record recNo (recordSize() of them) to buffer.
    bool readRecord(int recNo, char* buffer, QString* error);

    struct NewField
    {
        QByteArray name; // in the table's code page
        int type = 0;    // Paradox type byte
        int length = 0;  // bytes in a record
    };
    // Creates an empty unkeyed table (Paradox 7 format) with the given code
    // page in its header; an existing file is overwritten.
    static bool create(const QString& path, const std::vector<NewField>& fields, int codePage,
                       const QByteArray& tableName, QString* error);

private:
    PxDocument() = default;
    bool begin(); // creates the pxlib document with our handlers
    QString takeMessages(const QString& fallback);

    px_doc* m_doc = nullptr;
    std::FILE* m_file = nullptr;
    bool m_open = false;    // PX_open_fp or PX_create_fp succeeded: PX_close is due
    std::string m_messages; // pxlib's error texts since the last call
};

// fopen() for a path as Qt names it (wide on Windows).
std::FILE* openStdioFile(const QString& path, const char* mode);
