#pragma once

#include <QString>
#include <stdexcept>

// The data layer's error: a Russian message for the user, carried as UTF-8.
// Every failure of the data layer (bad file, closed dataset, refused filter,
// SQL error) reaches the caller as one of these.
class EDatabaseError : public std::runtime_error
{
public:
    explicit EDatabaseError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// An operation the user declined (a question answered "No"): it stops the
// operation like an error, and the error report passes it by in silence.
class EAbort : public std::exception
{
public:
    const char* what() const noexcept override { return "Операция отменена"; }
};

// Formats "%s" placeholders in order, as the messages of the layer are given.
QString formatMessage(const char* pattern, const QString& a1);
QString formatMessage(const char* pattern, const QString& a1, const QString& a2);
