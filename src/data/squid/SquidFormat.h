#pragma once

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

// One line of a Squid access log as it was read. The views point into the
// line read; the login is decoded into a string of its own.
struct SquidLine
{
    std::int64_t endMs = 0; // when the request ended, ms since 1970 UTC
    std::int64_t elapsedMs = 0;
    std::int64_t bytesToClient = 0;
    std::int64_t bytesFromClient = 0; // %>st, 0 when the format has none
    int status = 0;                   // HTTP status, 0 when "-"
    std::string_view client;
    std::string_view result; // %Ss: TCP_MISS, TCP_DENIED, NONE, ...
    std::string_view method;
    std::string_view url;
    std::string login; // %-escapes decoded; empty for "-"
};

// A Squid `logformat`: literal text and the codes between, read from the
// administrator's line ("logformat NAME codes...", or the codes alone, or
// the name of a built-in format: squid, common, combined).
class SquidFormat
{
public:
    enum class Code : std::uint8_t {
        Literal,
        Blanks,    // a run of blanks in the format: one or more in the line
        Seconds,   // %ts
        Millis,    // %tu
        Elapsed,   // %tr
        LocalTime, // %tl: 17/Dec/2026:12:00:00 +0300
        GmtTime,   // %tg
        Client,    // %>a
        Result,    // %Ss
        Status,    // %>Hs
        BytesOut,  // %<st (to the client)
        BytesIn,   // %>st (from the client)
        Method,    // %rm
        Url,       // %ru
        Login,     // %un, %[un, %ul, %ue, %ui
        Ignored,   // any other code (%Sh, %<a, %mt, %rv, headers, ...)
    };
    struct Element
    {
        Code code = Code::Literal;
        std::string text; // the literal's bytes
    };

    // The native format.
    SquidFormat();
    // Reads a format; on failure isValid() is false and error() says why.
    static SquidFormat parse(const QString& line);
    static QString nativeText();

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    bool hasBytesFromClient() const { return m_hasBytesIn; }

    // Reads one line (without its line end) into `out`; false when the line
    // does not match the format or a field is not what its code holds.
    bool read(std::string_view line, SquidLine& out) const;

private:
    struct Empty
    {
    };
    explicit SquidFormat(Empty) {}

    std::vector<Element> m_elements;
    QString m_error;
    bool m_hasBytesIn = false;
};

// The result of a line: whether it is traffic (not a denial, not a
// malformed request, not an authentication challenge).
bool squidLineCounts(const SquidLine& line);
