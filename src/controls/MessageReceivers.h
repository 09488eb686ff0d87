#pragma once

#include "controls/UserMessages.h"
#include "support/TestEnvironment.h"

#include <functional>

// The messages part of tests: hands the texts to functions instead of the
// boxes. A function left empty keeps the standard box.
class MessageReceivers : public UserMessages
{
public:
    std::function<void(QWidget* parent, const QString& message)> onError;
    std::function<void(const QString& text)> onMessage;
    std::function<bool(const QString& question)> onConfirm;

    void reportError(QWidget* parent, const QString& message) override
    {
        if (onError)
            onError(parent, message);
        else
            UserMessages::reportError(parent, message);
    }
    void showMessage(const QString& text, QWidget* parent) override
    {
        if (onMessage)
            onMessage(text);
        else
            UserMessages::showMessage(text, parent);
    }
    bool confirm(QWidget* parent, const QString& question, Answers answers,
                 const QString& title) override
    {
        return onConfirm ? onConfirm(question)
                         : UserMessages::confirm(parent, question, answers, title);
    }
};

// A test environment (inside the one in force) whose error report hands
// the texts to a function, for the guard's lifetime.
class ScopedErrorReporter
{
public:
    explicit ScopedErrorReporter(std::function<void(QWidget*, const QString&)> reporter)
    {
        m_messages.onError = std::move(reporter);
        m_env.setPart<UserMessages>(&m_messages);
    }
    ScopedErrorReporter(const ScopedErrorReporter&) = delete;
    ScopedErrorReporter& operator=(const ScopedErrorReporter&) = delete;

private:
    MessageReceivers m_messages;
    TestEnvironment m_env;
};
