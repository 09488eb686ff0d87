#pragma once

// Answering a modal window that a call opens: the answer runs inside the
// window's own event loop, and never after the call has returned.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

inline void whileModal(const std::function<void()>& trigger,
                       const std::function<void(QWidget*)>& answer)
{
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget* window = QApplication::activeModalWidget())
            answer(window);
    });
    timer.start(0);
    trigger();
    timer.stop();
}
