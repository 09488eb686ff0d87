/*
 * Keeps a form's window placement and runs the save and restore passes of its settings store,
 * driven by the form's show, close and hide events through an event filter. Each pass opens one
 * SettingsFile and publishes it in m_settings only for the pass. It then handles the placement,
 * then the descendant's values through saveValues or restoreValues, then each registered
 * StorageLink's handler. The flags m_shown, m_restored, m_saved and m_unreadable choose which
 * event starts a pass: the first show restores, a close saves only after a restore, and
 * destruction saves once if nothing has saved since. Links still registered are detached when the
 * store goes.
 */
#include "controls/FormPlacement.h"

#include "controls/ErrorReport.h"
#include "controls/StorageLink.h"
#include "settings/SettingsFile.h"
#include "settings/StoredValueText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// Show commands and placement flags as the Windows placement has them.
const int kShowNormal = 1;
const int kShowMinimized = 2;
const int kShowMaximized = 3;
// Written to Flags when the window is both minimised and maximised; restorePlacement then reopens
// it maximised.
const int kRestoreToMaximized = 0x2;

// Value names in the form's section; MinMaxPos and NormPos are also written with the screen-size
// suffix appended.
const char* const kFlags = "Flags";
const char* const kShowCmd = "ShowCmd";
const char* const kPixelsPerInch = "PixelsPerInch";
const char* const kMinMaxPos = "MinMaxPos";
const char* const kNormPos = "NormPos";
const char* const kVisible = "Visible";

QString name(const char* n)
{
    return QString::fromLatin1(n);
}

// Clears the pass's settings pointer however the pass ends.
struct PassScope
{
    // Refers to the store's own m_settings, so the destructor clears the member the constructor
    // set, even when the pass throws.
    SettingsFile*& slot;
    PassScope(SettingsFile*& s, SettingsFile* open) : slot(s) { slot = open; }
    ~PassScope() { slot = nullptr; }
};

} // namespace

// The form owns the store as its QObject parent. The metaObject recorded here may be a base
// class's if the store is made in a base constructor; the Show handler records it again.
TFormPlacement::TFormPlacement(QWidget* form) : QObject(form), m_form(form)
{
    if (form) {
        m_formClass = form->metaObject();
        form->installEventFilter(this);
    }
}

// In QWidget's destructor, virtual dispatch yields a base class's metaObject. A mismatch with the
// recorded class therefore means the form is being destroyed; for example, a TForm1 in ~QWidget
// reports QWidget. A form already gone counts as destroying too.
bool TFormPlacement::formDestroying() const
{
    return !m_form || m_form->metaObject() != m_formClass;
}

TFormPlacement::~TFormPlacement()
{
    // Saves only if a restore ran and nothing has saved since; guarded keeps an error from leaving
    // the destructor.
    if (m_active && m_restored && !m_saved)
        guarded(m_form, [this] { runSave(true); });
    // Each link still registered loses its pointer back to this store, so it cannot reach it after
    // deletion.
    for (StorageLink* link : m_links)
        link->m_storage = nullptr;
    m_links.clear();
}

QString TFormPlacement::sectionName() const
{
    // When no form was given, m_formClass is null and the section is empty.
    if (!m_iniSection.isEmpty())
        return m_iniSection;
    return m_formClass ? QString::fromLatin1(m_formClass->className()) : QString();
}

std::unique_ptr<SettingsFile> TFormPlacement::openSettings() const
{
    // Each call opens a new file for the current UseRegistry and IniFileName; a failure to open
    // throws, which openForReading relies on.
    return std::make_unique<SettingsFile>(m_useRegistry, m_iniFileName);
}

std::unique_ptr<SettingsFile> TFormPlacement::openForReading() const
{
    try {
        return openSettings();
    } catch (const std::runtime_error& e) {
        // Marking before rethrowing makes the first Show skip its restore, so a failed read is
        // reported only once; mutable because this method is const.
        m_unreadable = true;
        // What follows: nothing is restored, and a store that restored
        // nothing writes nothing back.
        throw std::runtime_error(
            std::string(e.what()) +
            ".\nОкно открывается с настройками по умолчанию; файл оставлен как есть "
            "и не будет перезаписан.");
    } catch (...) {
        // Other exception types also mark the store unreadable but pass on unchanged.
        m_unreadable = true;
        throw;
    }
}

QString TFormPlacement::readString(const QString& name, const QString& defaultValue) const
{
    // Inside a pass the pass's open file is used; outside one, a file is opened per call, and a
    // failure marks the store unreadable.
    if (m_settings)
        return m_settings->readString(sectionName(), name, defaultValue);
    return openForReading()->readString(sectionName(), name, defaultValue);
}

void TFormPlacement::writeString(const QString& name, const QString& value)
{
    // Uses openSettings, so a failed write does not mark the store unreadable.
    if (m_settings)
        m_settings->writeString(sectionName(), name, value);
    else
        openSettings()->writeString(sectionName(), name, value);
}

void TFormPlacement::addLink(StorageLink* link)
{
    // No duplicate check; removeLink's std::remove drops every copy of a link.
    m_links.push_back(link);
}

void TFormPlacement::removeLink(StorageLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

// --- passes ------------------------------------------------------------------

void TFormPlacement::restore()
{
    // Opened before any flag changes, so a failed open leaves the store's state as it was.
    const std::unique_ptr<SettingsFile> settings = openForReading();
    PassScope scope(m_settings, settings.get());
    // Set before any read, so a later close saves even when a step of this pass throws; m_saved is
    // cleared so the next close or destruction saves again.
    m_restored = true;
    m_saved = false;
    restorePlacement(*settings);
    restoreValues(*settings);
    // Iterates over a copy because a handler may add or remove links; the find skips links removed
    // meanwhile, and links added during the loop are not called this pass.
    for (StorageLink* link : std::vector<StorageLink*>(m_links)) {
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end() && link->onLoad)
            link->onLoad();
    }
}

void TFormPlacement::save()
{
    runSave(false);
}

void TFormPlacement::runSave(bool destroying)
{
    // Done however it ends: a save that failed is not tried again when the
    // form goes, so its error is reported once.
    m_saved = true;
    // openSettings rather than openForReading: a failed open here does not mark the store
    // unreadable.
    const std::unique_ptr<SettingsFile> settings = openSettings();
    PassScope scope(m_settings, settings.get());
    savePlacement(*settings, destroying);
    saveValues(*settings);
    for (StorageLink* link : std::vector<StorageLink*>(m_links)) {
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end() && link->onSave)
            link->onSave();
    }
}

bool TFormPlacement::eventFilter(QObject* watched, QEvent* event)
{
    // The base filter's result (false for QObject) is returned, so the form still receives every
    // event.
    if (watched == m_form && m_active) {
        if (event->type() == QEvent::Show) {
            // A store made in a base class's constructor sees the full class now.
            m_formClass = m_form->metaObject();
            if (!m_shown) {
                m_shown = true;
                // A store that could not be read has had its error already.
                if (!m_unreadable)
                    guarded(m_form, [this] { restore(); });
            } else {
                m_saved = false; // shown again: what it shows may change
            }
        } else if (event->type() == QEvent::Close && m_restored) {
            // A close while the form lives always saves; during destruction it saves only if
            // nothing has saved since the last restore or show.
            const bool destroying = formDestroying();
            if (!destroying || !m_saved)
                guarded(m_form, [this, destroying] { runSave(destroying); });
        } else if (event->type() == QEvent::Hide && m_restored && !m_saved && formDestroying()) {
            // A shown window being destroyed hides before its controls go:
            // the last moment they can be read.
            guarded(m_form, [this] { runSave(true); });
        }
    }
    return QObject::eventFilter(watched, event);
}

// --- placement -----------------------------------------------------------------

QString TFormPlacement::screenSuffix() const
{
    // Example: a 1920 by 1080 primary screen gives "(1920x1080)"; with no screen, QSize() gives
    // "(-1x-1)".
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize();
    return QStringLiteral("(%1x%2)").arg(size.width()).arg(size.height());
}

void TFormPlacement::savePlacement(SettingsFile& settings, bool destroying)
{
    if (!m_form)
        return;
    const QString section = sectionName();
    const Qt::WindowStates state = m_form->windowState();
    // Minimised wins over maximised; full screen is stored as maximised (3).
    int showCmd = kShowNormal;
    if (state & Qt::WindowMinimized)
        showCmd = kShowMinimized;
    else if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        showCmd = kShowMaximized;
    const int flags =
        (state & Qt::WindowMinimized) && (state & Qt::WindowMaximized) ? kRestoreToMaximized : 0;

    // normalGeometry is the size to return to while minimised or maximised; child widgets and an
    // invalid result use the current geometry.
    QRect normal = m_form->isWindow() ? m_form->normalGeometry() : m_form->geometry();
    if (!normal.isValid())
        normal = m_form->geometry();
    // Only a maximised window stores its frame's top-left; the minimised position is always stored
    // as -1, -1.
    const QPoint maxPos =
        showCmd == kShowMaximized ? m_form->frameGeometry().topLeft() : QPoint(-1, -1);
    const QScreen* screen = m_form->screen();
    // Logical DPI rounded, 96 with no screen; it is written only, and restorePlacement never reads
    // it.
    const int ppi = screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;

    // Example: a normal geometry at 100, 50 sized 800 by 600 is stored as NormPos 100,50,900,650.
    const QString minMax = StoredValueText::formatIntegers({-1, -1, maxPos.x(), maxPos.y()});
    // Right and bottom as a Windows rectangle has them: one past the last pixel.
    const QString norm = StoredValueText::formatIntegers({normal.left(), normal.top(),
                                                          normal.left() + normal.width(),
                                                          normal.top() + normal.height()});
    const QString suffix = screenSuffix();

    // Written under both names, so a screen of another size still finds the plain value.
    settings.writeString(section, name(kFlags), StoredValueText::formatInteger(flags));
    settings.writeString(section, name(kShowCmd), StoredValueText::formatInteger(showCmd));
    settings.writeString(section, name(kPixelsPerInch), StoredValueText::formatInteger(ppi));
    settings.writeString(section, name(kMinMaxPos) + suffix, minMax);
    settings.writeString(section, name(kMinMaxPos), minMax);
    settings.writeString(section, name(kNormPos) + suffix, norm);
    settings.writeString(section, name(kNormPos), norm);
    settings.writeString(section, name(kVisible),
                         destroying ? QStringLiteral("1") : QStringLiteral("0"));
}

void TFormPlacement::restorePlacement(SettingsFile& settings)
{
    if (!m_form)
        return;
    const QString section = sectionName();
    const QString suffix = screenSuffix();
    // Tries the screen-size name, then the plain name; empty when neither is stored.
    auto read = [&](const char* base) {
        std::optional<QString> v = settings.readValue(section, name(base) + suffix);
        if (!v)
            v = settings.readValue(section, name(base));
        return v;
    };

    // Positions are in Qt's device-independent pixels, so a stored
    // PixelsPerInch needs no scaling here.
    if (const std::optional<QString> norm = read(kNormPos)) {
        // Needs four integers with right > left and bottom > top; anything else leaves the
        // geometry untouched. "100,50,900,650" gives a 800 by 600 rectangle at 100, 50.
        const auto r = StoredValueText::parseIntegers(*norm, 4);
        if (r && (*r)[2] > (*r)[0] && (*r)[3] > (*r)[1]) {
            QRect rect(QPoint((*r)[0], (*r)[1]), QSize((*r)[2] - (*r)[0], (*r)[3] - (*r)[1]));
            if (m_form->isWindow()) {
                // A screen that is gone must not leave the window out of reach.
                bool onScreen = false;
                // Compares with each screen's available area; a rectangle touching none keeps its
                // size and moves to the primary screen's available top-left.
                for (const QScreen* s : QGuiApplication::screens())
                    onScreen = onScreen || s->availableGeometry().intersects(rect);
                const QScreen* primary = QGuiApplication::primaryScreen();
                if (!onScreen && primary)
                    rect.moveTopLeft(primary->availableGeometry().topLeft());
            }
            m_form->setGeometry(rect);
        }
    }

    // ShowCmd and Flags are read under the plain name only.
    const std::optional<QString> cmdText = settings.readValue(section, name(kShowCmd));
    // -1: no usable value stored.
    const int showCmd = cmdText ? StoredValueText::parseInteger(*cmdText).value_or(-1) : -1;
    const std::optional<QString> flagText = settings.readValue(section, name(kFlags));
    const int flags = flagText ? StoredValueText::parseInteger(*flagText).value_or(0) : 0;
    // Any non-negative ShowCmd clears minimised and maximised, keeping other state bits; only 3,
    // or 2 with kRestoreToMaximized, maximises, and the window never reopens minimised.
    if (showCmd >= 0 && m_form->isWindow()) {
        // A window that was minimised opens as it was before that.
        const bool maximized = showCmd == kShowMaximized ||
                               (showCmd == kShowMinimized && (flags & kRestoreToMaximized));
        Qt::WindowStates state =
            m_form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        if (maximized)
            state |= Qt::WindowMaximized;
        m_form->setWindowState(state);
    }
}
