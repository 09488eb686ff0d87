#pragma once

#include <QByteArray>
#include <QString>

// Single-byte text of table files. Code pages 866 and 1251 (the program's
// own tables and the proxy's log) are converted with built-in tables, fast
// and on every platform; other code pages go through Qt's converters where
// the platform has them.
class CodePage
{
public:
    // A converter for a Windows code page number (866, 1251, 1252, 437, ...).
    // isValid() is false when the platform cannot convert that code page.
    explicit CodePage(int number);

    int number() const { return m_number; }
    bool isValid() const { return m_valid; }

    QString decode(const char* data, qsizetype size) const;
    QString decode(const QByteArray& bytes) const
    {
        return decode(bytes.constData(), bytes.size());
    }
    // Encodes text; characters the code page lacks become '?' and set *lossless to false.
    QByteArray encode(const QString& text, bool* lossless = nullptr) const;

private:
    int m_number;
    bool m_valid = false;
    const char16_t* m_table = nullptr; // upper half (0x80..0xFF) for built-in pages
    QByteArray m_icuName;              // name for Qt's converters otherwise
};
