#include "controls/FormAutoSize.h"

#include "controls/ErrorReport.h"

#include <QEvent>
#include <QWidget>

TFormAutoSize::TFormAutoSize(QObject* owner)
    : QObject(owner), m_designTimeSize(std::make_unique<TDesignTimeSize>())
{
    // There is no design mode here: the form sets the recorded metrics itself.
    SetActive(true);
    SetAllowAutoSize(true);
    SetCheckPixelsPerInch(true);
}

TFormAutoSize::~TFormAutoSize() = default;

void TFormAutoSize::SetClientAutoSize(bool on)
{
    m_clientAutoSize = on;
    if (on)
        m_allowAutoSize = false;
}

void TFormAutoSize::SetAllowAutoSize(bool on)
{
    m_allowAutoSize = on;
    if (on)
        m_clientAutoSize = false;
}

void TFormAutoSize::Loaded()
{
    if (m_form || !m_active)
        return;
    auto* form = qobject_cast<QWidget*>(parent());
    if (!form)
        return;
    m_form = form;
    // Installed last, the filter sees the show before the form's own handling.
    form->installEventFilter(this);
}

bool TFormAutoSize::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_form && event->type() == QEvent::Show)
        FormShow(watched);
    return false; // the form's own show handling runs next, every time
}

void TFormAutoSize::FormShow(QObject* sender)
{
    Q_UNUSED(sender);
    if (!m_active)
        return;
    guarded(m_form, [this] {
        if (m_clientAutoSize)
            clientSizeStep();
        if (m_allowAutoSize)
            screenSizeStep();
        m_active = false;
    });
}
