#include "controls/LongWork.h"

#include "data/DatabaseError.h"
#include "support/FreedMemory.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <thread>

namespace {

// How often the application's events go through while work runs: often
// enough that the window repaints without a visible pause.
constexpr int kEventsInterval = 25;

// The input that work holds back: what the user does with mouse and keys.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
        return true;
    default:
        return false;
    }
}

} // namespace

LongWork::LongWork(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LongWork"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("LongWorkBar"));
    m_bar->setFixedWidth(160);
    m_bar->setTextVisible(true);
    m_stopButton = new QPushButton(QStringLiteral("Прервать"), this);
    m_stopButton->setObjectName(QStringLiteral("LongWorkStop"));
    m_stopButton->setToolTip(QStringLiteral("Прервать (Esc)"));
    m_stopButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_stopButton);
    connect(m_stopButton, &QPushButton::clicked, this, &LongWork::requestStop);
    hide();
}

LongWork::~LongWork()
{
    if (m_progress)
        qApp->removeEventFilter(this);
}

void LongWork::requestStop()
{
    if (m_progress) {
        m_progress->requestStop();
        m_label->setText(QStringLiteral("Прерывается..."));
        m_stopButton->setEnabled(false);
    }
}

void LongWork::begin(const QString& what, WorkProgress& progress)
{
    if (m_progress)
        throw EDatabaseError(QStringLiteral("Уже выполняется другая долгая операция"));
    m_progress = &progress;
    m_what = what;
    m_running.start();
    m_label->setText(what);
    m_bar->setRange(0, 0);
    m_stopButton->setEnabled(true);
    qApp->installEventFilter(this);
    emit started(&progress);
}

void LongWork::end()
{
    qApp->removeEventFilter(this);
    const bool wasStopped = m_progress->stopRequested();
    m_progress = nullptr;
    hide();
    emit finished();
    if (wasStopped)
        emit stopped(m_what);
}

void LongWork::update()
{
    if (!m_progress || m_running.elapsed() < m_showDelay)
        return;
    const qint64 total = m_progress->total();
    const qint64 done = std::min(m_progress->done(), total);
    if (total > 0) {
        // The bar counts in thousandths: a record count may not fit an int.
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(done * 1000 / total));
        m_bar->setFormat(QStringLiteral("%1 из %2").arg(done).arg(total));
    }
    if (isHidden())
        show();
}

void LongWork::run(const QString& what, const std::function<void(WorkProgress&)>& work)
{
    WorkProgress progress;
    begin(what, progress);
    QEventLoop loop;
    QTimer ticks;
    connect(&ticks, &QTimer::timeout, this, &LongWork::update);
    ticks.start(kEventsInterval);
    std::exception_ptr failure;
    // The loop may not have started when the work ends: the queued quit
    // waits for it.
    std::thread worker([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        // What the work held for itself is free now: the window does not
        // keep its peak.
        returnFreedMemory();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    end();
    if (failure)
        std::rethrow_exception(failure);
}

LongWork::Steps::Steps(LongWork& owner, const QString& what) : m_owner(owner)
{
    m_owner.begin(what, m_progress);
    m_sinceEvents.start();
}

LongWork::Steps::~Steps()
{
    m_owner.end();
}

void LongWork::Steps::step(qint64 done, qint64 total)
{
    WorkProgress& progress = m_progress;
    progress.setTotal(total);
    progress.advance(done - progress.done());
    if (m_sinceEvents.elapsed() >= kEventsInterval) {
        m_owner.update();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        m_sinceEvents.restart();
    }
    if (progress.stopRequested())
        throw EAbort();
}

bool LongWork::eventFilter(QObject* watched, QEvent* event)
{
    // A window hands its input on to its widgets, which are judged here.
    if (!m_progress || !isUserInput(event->type()) || watched->isWindowType())
        return QWidget::eventFilter(watched, event);
    // No shortcut fires: the key comes as a key press, held back below.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        requestStop();
        return true;
    }
    // The stop button stays usable.
    for (QObject* o = watched; o; o = o->parent()) {
        if (o == m_stopButton)
            return QWidget::eventFilter(watched, event);
    }
    return true;
}
