#include "controls/DBEdit.h"

#include "controls/ErrorReport.h"
#include "data/DataSet.h"
#include "data/Field.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent)
{
    m_link.onDataChange = [this] { showField(); };
    m_link.onEditingChange = [this] { updateEditable(); };
    m_link.onUpdateData = [this] { writeField(); };
    connect(this, &QLineEdit::textEdited, this,
            [this] { guarded(this, [this] { userEdited(); }); });
    showField();
}

TDBEdit::~TDBEdit()
{
    m_link.onDataChange = nullptr;
    m_link.onEditingChange = nullptr;
    m_link.onUpdateData = nullptr;
}

void TDBEdit::SetDataSource(TDataSource* source)
{
    m_link.SetDataSource(source);
}

void TDBEdit::SetDataField(const QString& name)
{
    m_link.SetFieldName(name);
}

void TDBEdit::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateEditable();
}

void TDBEdit::updateEditable()
{
    setReadOnly(m_readOnly || !m_link.CanModify());
    const TField* f = Field();
    const bool sized = f && fieldTypeTraits(f->DataType()).sized && f->Size() > 0;
    setMaxLength(sized ? f->Size() : 32767);
    if (f) {
        const Qt::Alignment horizontal = f->Alignment() == taRightJustify ? Qt::AlignRight
                                         : f->Alignment() == taCenter     ? Qt::AlignHCenter
                                                                          : Qt::AlignLeft;
        setAlignment(horizontal | Qt::AlignVCenter);
    }
}

// Shows the field's value; a value that cannot be read shows as empty (the
// operation that broke the record reports its own error).
void TDBEdit::showField()
{
    updateEditable();
    QString text;
    if (const TField* f = Field()) {
        try {
            text = f->DisplayText();
        } catch (const std::exception&) {
            text.clear();
        }
    }
    if (text != this->text()) {
        const bool focused = hasFocus();
        setText(text);
        if (focused)
            selectAll();
    }
}

void TDBEdit::writeField()
{
    TField* f = Field();
    if (!f)
        return;
    const QString t = text();
    if (t.isEmpty() && !isTextType(f->DataType()))
        f->Clear();
    else
        f->SetAsString(t);
}

bool TDBEdit::acceptsText(const QString& text) const
{
    const TField* f = Field();
    if (!f)
        return false;
    for (QChar c : text) {
        if (!f->IsValidChar(c))
            return false;
    }
    return true;
}

bool TDBEdit::beginChange()
{
    if (m_readOnly)
        return false;
    return m_link.Edit();
}

void TDBEdit::userEdited()
{
    // Also edits that came without a key (paste from the context menu).
    const QString typed = text();
    const int cursor = cursorPosition();
    if (!m_link.Editing()) {
        if (!beginChange()) {
            showField();
            return;
        }
        if (text() != typed) {
            setText(typed);
            setCursorPosition(cursor);
        }
    }
    m_link.Modified();
}

bool TDBEdit::modifies(const QKeyEvent* event) const
{
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
        event->matches(QKeySequence::Delete) || event->matches(QKeySequence::Backspace) ||
        event->matches(QKeySequence::DeleteEndOfWord) ||
        event->matches(QKeySequence::DeleteStartOfWord) ||
        event->matches(QKeySequence::DeleteEndOfLine))
        return true;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

void TDBEdit::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    guarded(this, [&] {
        switch (event->key()) {
        case Qt::Key_Escape:
            if (m_link.IsModified()) {
                m_link.Reset();
                selectAll();
                handled = true;
            }
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_link.IsModified()) {
                m_link.UpdateRecord();
                selectAll();
            }
            return;
        default:
            break;
        }
        if (!modifies(event) || isReadOnly())
            return;
        const QString typed = event->text();
        const bool typing = !typed.isEmpty() && typed.at(0).isPrint() &&
                            !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        handled = true; // also when entering edit mode throws
        if ((typing && !acceptsText(typed)) || !beginChange()) {
            QApplication::beep();
            return;
        }
        handled = false;
    });
    if (handled)
        event->accept();
    else
        QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another window or a popup taking the focus is no leaving of the edit.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (!m_link.IsModified())
        return;
    if (!guarded(this, [this] { m_link.UpdateRecord(); })) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
    }
}

void TDBEdit::paintRecord(QPainter& painter, const QRect& rect, int position) const
{
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect;
    frame.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    frame.lineWidth =
        hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this) : 0;
    frame.midLineWidth = 0;
    frame.features = QStyleOptionFrame::None;
    if (hasFrame())
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    else
        painter.fillRect(rect, palette().brush(QPalette::Base));

    QString text;
    const TField* f = Field();
    if (f) {
        try {
            text = f->textOf(f->DataSet()->ViewValue(position, f));
        } catch (const std::exception&) {
            text.clear();
        }
    }
    if (text.isEmpty())
        return;
    const QRect inner =
        style()->subElementRect(QStyle::SE_LineEditContents, &frame, this).adjusted(2, 0, -2, 0);
    painter.save();
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    painter.drawText(inner,
                     int(QStyle::visualAlignment(layoutDirection(), horizontal)) |
                         Qt::AlignVCenter | Qt::TextSingleLine,
                     text);
    painter.restore();
}
