#pragma once

#include "support/CodePage.h"

#include <QByteArray>
#include <QString>
#include <memory>

// The code page of a table's text, from its header: the language-driver byte
// (header byte 29) or, when that byte is 0, the dBase 7 language driver name
// ("DB866RU0"). A byte of 0, an unknown byte or a code page that CodePage
// cannot convert all give 1251.
int dbfCodePageFor(quint8 languageDriver, const QByteArray& driverName);
// The language-driver byte written for a code page in new tables; 0 if none.
quint8 dbfLanguageDriverFor(int codePage);

// Single-byte text of one table, converted through lookup tables that are
// built once from CodePage: the hot loops decode a field without allocating.
// Bytes 0x00..0x7F are ASCII in every code page we pick.
class DbfText
{
public:
    explicit DbfText(int codePage);
    ~DbfText();

    int codePage() const { return m_page.number(); }

    // Decodes n bytes into dst, which holds at least n characters.
    void decode(const char* src, int n, char16_t* dst) const
    {
        for (int i = 0; i < n; ++i)
            dst[i] = m_decode[static_cast<unsigned char>(src[i])];
    }
    QString decode(const char* src, qsizetype n) const;

    // Encodes text into at most capacity bytes at dst and returns how many
    // were written (text longer than capacity is cut). Characters the code
    // page lacks become '?'.
    int encode(const QString& text, char* dst, int capacity) const;

private:
    unsigned char encodeChar(char16_t c) const;

    CodePage m_page;
    char16_t m_decode[256];
    // Character -> byte for all of UTF-16, built on the first non-ASCII
    // character encoded; 0 marks a character the code page lacks.
    mutable std::unique_ptr<unsigned char[]> m_encode;
};
