/*
 * A filter dialog with kMaxLines lines, each made of a connective list, a field list, an operator
 * list, a value box and a clear button. All the lines are built at once; how many of them show
 * follows from the dialog's height alone, and LineCount() derives the count from it. Controls are
 * found by object names such as "Field3". Adding, clearing and shifting lines change the height
 * and the controls' contents. OK joins GetFilterWord of the shown lines into one text and sets it
 * as the dataset's filter; a control that has the focus is drawn in the focus color.
 */
#include "filterdialog/FilterDialog.h"

#include "controls/DesignFont.h"
#include "controls/ErrorReport.h"
#include "controls/FormAutoSize.h"
#include "controls/Graphics.h"
#include "controls/Panel.h"
#include "controls/WaitCursor.h"
#include "data/DataSet.h"
#include "filterdialog/FilterText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The operator lists are wide enough for their longest item, " <= меньше или
// равно"; the value boxes and clear buttons sit to their right.
const int kClientWidth = 626;
const int kButtonPanelHeight = 37;
const int kFirstLineTop = 24;
const int kControlHeight = 21;
const TColor kFocusColor = clAqua;
const TColor kNormalColor = clWindow;
// The property that holds the line number on a line's field list and its clear button; tagOf reads
// it back.
const char* const kTag = "Tag";

int lineTop(int line)
{
    return kFirstLineTop + (line - 1) * TFormFltr::kLineStep;
}

int tagOf(const QObject* sender)
{
    // Gives 0 when there is no sender or the property is unset.
    return sender ? sender->property(kTag).toInt() : 0;
}

void setTabStop(QWidget* w, bool on)
{
    // Off means the widget takes focus only by click, so Tab passes it by.
    w->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

// The background of an edit box or drop-down list. A drop-down list that is
// not editable paints its face with the button role, so both roles follow.
void setControlColor(QWidget* w, TColor color)
{
    QPalette p = w->palette();
    // The color is resolved against the application's palette for this widget, as for system
    // colors such as clWindow.
    const QColor c = toQColor(color, QApplication::palette(w));
    p.setColor(QPalette::Base, c);
    if (qobject_cast<QComboBox*>(w))
        p.setColor(QPalette::Button, c);
    w->setPalette(p);
}

QString controlName(const char* prefix, int line)
{
    // For example, ("Edit", 3) gives "Edit3", the name AdFindComponent looks for.
    return QLatin1String(prefix) + QString::number(line);
}

} // namespace

TFormFltr::TFormFltr(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormFltr"));
    setWindowTitle(QStringLiteral("Установка фильтра"));
    setFont(designFont());
    setFixedWidth(kClientWidth);
    move(202, 137);

    buildFilterPanel();
    buildButtonPanel();
    buildTabOrder();

    // The design-time size is 800 × 600 with a client height of 118 at 96 dpi. FormCreate sets the
    // base height before Loaded() runs.
    FormAutoSize1 = new TFormAutoSize(this);
    FormAutoSize1->setObjectName(QStringLiteral("FormAutoSize1"));
    TDesignTimeSize design;
    design.SetWidth(800);
    design.SetHeight(600);
    design.SetClientHeight(118);
    design.SetPixelsPerInch(96);
    FormAutoSize1->SetDesignTimeSize(design);

    FormCreate(this);
    FormAutoSize1->Loaded();
}

TFormFltr::~TFormFltr() = default;

void TFormFltr::buildButtonPanel()
{
    PanelBtn = new TPanel(this);
    PanelBtn->setObjectName(QStringLiteral("PanelBtn"));
    PanelBtn->SetBevelOuter(bvNone);

    OKBtn = new QPushButton(QStringLiteral("ОК"), PanelBtn);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(368, 7, 75, 25);
    // Enter in the dialog presses OK.
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &TFormFltr::okClicked);

    CancelBtn = new QPushButton(QStringLiteral("Отменить"), PanelBtn);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(446, 7, 75, 25);
    // The modal result is set to mrCancel before the dialog is rejected.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        SetModalResult(mrCancel);
        reject();
    });

    BoxFilter = new QCheckBox(QStringLiteral("Убрать фильтр"), PanelBtn);
    BoxFilter->setObjectName(QStringLiteral("BoxFilter"));
    // At least 97 pixels wide, wider when the caption needs it.
    BoxFilter->setGeometry(80, 8, std::max(97, BoxFilter->sizeHint().width()), 17);
}

void TFormFltr::buildFilterPanel()
{
    PanelFilter = new TPanel(this);
    PanelFilter->setObjectName(QStringLiteral("PanelFilter"));
    PanelFilter->SetBevelInner(bvRaised);
    PanelFilter->SetBevelOuter(bvLowered);

    QFont headingFont = font();
    headingFont.setBold(true);
    // The headings stand at the lefts of the field (80), operator (240) and value (392) columns
    // that buildLine uses.
    const struct
    {
        QLabel** label;
        const char* name;
        const char* caption;
        int left;
    } headings[] = {
        {&Label4, "Label4", "Поле таблицы", 80},
        {&Label5, "Label5", "Функция", 240},
        {&Label6, "Label6", "Значение", 392},
    };
    for (const auto& h : headings) {
        auto* label = new QLabel(QString::fromUtf8(h.caption), PanelFilter);
        label->setObjectName(QLatin1String(h.name));
        label->setFont(headingFont);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(p);
        label->adjustSize();
        label->move(h.left, 8);
        *h.label = label;
    }

    BtnAdd = new QPushButton(QStringLiteral("Добавить"), PanelFilter);
    BtnAdd->setObjectName(QStringLiteral("BtnAdd"));
    BtnAdd->setGeometry(8, 21, 65, 22);
    connect(BtnAdd, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { BtnAddClick(BtnAdd); }); });

    // All lines exist from the start; the ones below the panel's edge are cut off until the height
    // grows.
    for (int line = 1; line <= kMaxLines; ++line)
        buildLine(line);
}

void TFormFltr::buildLine(int line)
{
    const int top = lineTop(line);
    QList<QWidget*> colored;

    if (line > 1) {
        auto* box = new QComboBox(PanelFilter);
        box->setObjectName(controlName("Box", line));
        box->setGeometry(16, top, 57, kControlHeight);
        box->addItems(FilterText::connectiveItems());
        box->setCurrentIndex(-1);
        // Enabled only when the line is added (UpdateBox).
        box->setEnabled(false);
        colored << box;
    }

    auto* field = new QComboBox(PanelFilter);
    field->setObjectName(controlName("Field", line));
    field->setGeometry(80, top, 153, kControlHeight);
    field->setProperty(kTag, line);
    field->setEnabled(line == 1);
    // Only a pick by the user runs FieldChange; filling a line does not.
    connect(field, &QComboBox::activated, this, [this, field] { FieldChange(field); });
    colored << field;

    auto* func = new QComboBox(PanelFilter);
    func->setObjectName(controlName("Func", line));
    func->setGeometry(240, top, 145, kControlHeight);
    func->addItems(FilterText::operatorItems());
    func->setCurrentIndex(-1);
    func->setEnabled(false);
    colored << func;

    auto* edit = new QLineEdit(PanelFilter);
    edit->setObjectName(controlName("Edit", line));
    edit->setGeometry(392, top, 121, kControlHeight);
    edit->setEnabled(line == 1);
    colored << edit;

    auto* button = new QPushButton(QStringLiteral("<< Очистить"), PanelFilter);
    button->setObjectName(controlName("Button", line));
    // One pixel higher and one taller than the lists, so that it lines up with them.
    button->setGeometry(536, top - 1, 73, 22);
    button->setProperty(kTag, line);
    button->setEnabled(line == 1);
    connect(button, &QPushButton::clicked, this,
            [this, button] { guarded(this, [this, button] { ButtonClick(button); }); });

    // The lists and the value box get a tab stop, the normal color and the focus-color filter; the
    // clear button does not.
    for (QWidget* w : colored) {
        setTabStop(w, true);
        setControlColor(w, kNormalColor);
        w->installEventFilter(this);
    }
    if (line == 1)
        setTabStop(func, false);
}

// Line 1, lines 2 to 4, "Добавить", lines 5 to 9, then the button panel.
void TFormFltr::buildTabOrder()
{
    QList<QWidget*> order;
    auto addLine = [&](int line) {
        for (const char* prefix : {"Box", "Field", "Func", "Edit", "Button"}) {
            if (QWidget* w = lineControl(prefix, line))
                order << w;
        }
    };
    for (int line = 1; line <= 4; ++line)
        addLine(line);
    order << BtnAdd;
    for (int line = 5; line <= kMaxLines; ++line)
        addLine(line);
    order << OKBtn << CancelBtn << BoxFilter;
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

int TFormFltr::Height() const
{
    // SetHeight takes this same height, frame included, so Height() after SetHeight(h) gives h
    // unless h was raised to the minimum.
    return height() + kFrameHeight;
}

void TFormFltr::SetHeight(int height)
{
    // Never lower than the button panel.
    setFixedHeight(std::max(kButtonPanelHeight, height - kFrameHeight));
    // The filter panel fills what the button panel leaves at the bottom; the
    // lines below its edge are cut off.
    const int client = this->height();
    PanelFilter->setGeometry(0, 0, kClientWidth, client - kButtonPanelHeight);
    PanelBtn->setGeometry(0, client - kButtonPanelHeight, kClientWidth, kButtonPanelHeight);
}

int TFormFltr::LineCount() const
{
    // kBaseHeight gives 1 line; kBaseHeight + 2 × kLineStep gives 3.
    return (Height() - kBaseHeight) / kLineStep + 1;
}

bool TFormFltr::event(QEvent* event)
{
    // The "remove filter" box is cleared at every activation.
    if (event->type() == QEvent::WindowActivate)
        FormActivate(this);
    return QDialog::event(event);
}

bool TFormFltr::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        AdEnter(watched);
    } else if (event->type() == QEvent::FocusOut) {
        // Opening a list's drop-down or switching windows leaves the focus
        // where it is.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            AdExit(watched);
    }
    return QDialog::eventFilter(watched, event);
}

QWidget* TFormFltr::AdFindComponent(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    // Only the filter panel's children are searched, compared by FilterText::sameLatinCase; the
    // button panel's controls are never found.
    for (QObject* child : PanelFilter->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Labels are drawn on the panel, not windowed controls of their own.
        if (!w || qobject_cast<QLabel*>(w))
            continue;
        if (FilterText::sameLatinCase(w->objectName(), name))
            return w;
    }
    return nullptr;
}

QWidget* TFormFltr::lineControl(const char* prefix, int line) const
{
    return AdFindComponent(controlName(prefix, line));
}

QComboBox* TFormFltr::lineList(const char* prefix, int line) const
{
    return qobject_cast<QComboBox*>(lineControl(prefix, line));
}

void TFormFltr::UpdateLine(int line, bool enabled)
{
    // Enabling a line leaves its operator list off until a field is picked; disabling turns it off
    // too.
    for (const char* prefix : {"Box", "Field", "Edit", "Button"}) {
        if (QWidget* w = lineControl(prefix, line))
            w->setEnabled(enabled);
    }
    if (!enabled) {
        if (QWidget* func = lineControl("Func", line))
            func->setEnabled(false);
    }
}

void TFormFltr::UpdateBox(QComboBox* box)
{
    if (!box)
        return;
    box->setEnabled(true);
    setTabStop(box, true);
    // The connective starts at its first item.
    box->setCurrentIndex(0);
}

void TFormFltr::UpdateBoxFunc(QComboBox* box)
{
    if (!box)
        return;
    box->setEnabled(true);
    setTabStop(box, true);
    // An operator already chosen is kept; otherwise the first one is picked.
    if (box->currentText().isEmpty())
        box->setCurrentIndex(0);
}

void TFormFltr::ClearLine(int line)
{
    for (const char* prefix : {"Box", "Field", "Func"}) {
        if (QComboBox* list = lineList(prefix, line))
            list->setCurrentIndex(-1);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(lineControl("Edit", line)))
        edit->clear();
    if (line == 1) {
        if (QWidget* func = lineControl("Func", line))
            func->setEnabled(false);
    } else {
        for (const char* prefix : {"Box", "Field", "Func", "Edit", "Button"}) {
            if (QWidget* w = lineControl(prefix, line))
                w->setEnabled(false);
        }
    }
}

void TFormFltr::ReplaceFilterStr(int line)
{
    const int shown = LineCount();
    for (int j = line; j <= shown - 1; ++j) {
        for (const char* prefix : {"Box", "Field", "Func"}) {
            QComboBox* to = lineList(prefix, j);
            QComboBox* from = lineList(prefix, j + 1);
            if (to && from)
                to->setCurrentIndex(from->currentIndex());
        }
        auto* to = qobject_cast<QLineEdit*>(lineControl("Edit", j));
        auto* from = qobject_cast<QLineEdit*>(lineControl("Edit", j + 1));
        if (to && from)
            to->setText(from->text());
    }
}

void TFormFltr::SetFields()
{
    QComboBox* first = lineList("Field", 1);
    first->clear();
    if (FDataSet) {
        for (int i = 0; i < FDataSet->FieldCount(); ++i) {
            const TField* f = FDataSet->Field(i);
            if (f->Visible() && f->FieldKind() == fkData)
                first->addItem(f->DisplayLabel(), f->FieldName());
        }
    }
    for (int line = 2; line <= kMaxLines; ++line) {
        QComboBox* list = lineList("Field", line);
        list->clear();
        for (int i = 0; i < first->count(); ++i)
            list->addItem(first->itemText(i), first->itemData(i));
        list->setCurrentIndex(-1);
    }
    first->setCurrentIndex(-1);
}

void TFormFltr::FormCreate(QObject* sender)
{
    Q_UNUSED(sender);
    SetHeight(kBaseHeight);
}

void TFormFltr::FormActivate(QObject* sender)
{
    Q_UNUSED(sender);
    BoxFilter->setChecked(false);
}

void TFormFltr::FieldChange(QObject* sender)
{
    try {
        const int line = tagOf(sender);
        UpdateBoxFunc(lineList("Func", line));
        // Picking a field on the last shown line adds the next line by itself.
        if (Height() == kBaseHeight + (line - 1) * kLineStep)
            BtnAddClick(sender);
    } catch (...) {
        // A field pick never reports: at worst the line stays as it was.
    }
}

void TFormFltr::BtnAddClick(QObject* sender)
{
    Q_UNUSED(sender);
    const int shown = LineCount();
    // Nothing is added once kMaxLines lines show.
    if (shown >= kMaxLines)
        return;
    UpdateBox(lineList("Box", shown + 1));
    UpdateLine(shown + 1, true);
    // This height makes LineCount() shown + 1.
    SetHeight(kBaseHeight + shown * kLineStep);
}

void TFormFltr::ButtonClick(QObject* sender)
{
    const int shown = LineCount();
    ReplaceFilterStr(tagOf(sender));
    ClearLine(shown);
    if (Height() != kBaseHeight)
        SetHeight(Height() - kLineStep);
}

void TFormFltr::okClicked()
{
    // mrOk is set first; OKBtnClick resets it to mrNone on failure, so the dialog stays open when
    // the filter is refused.
    SetModalResult(mrOk);
    guarded(this, [this] { OKBtnClick(OKBtn); });
    if (m_modalResult != mrNone)
        done(m_modalResult == mrOk ? QDialog::Accepted : QDialog::Rejected);
}

void TFormFltr::OKBtnClick(QObject* sender)
{
    Q_UNUSED(sender);
    try {
        WaitCursor wait;
        const int shown = LineCount();
        // Removing the filter sets an empty text; the lines are cleared only after the dataset has
        // taken it.
        const bool remove = BoxFilter->isChecked();
        QString text;
        if (!remove) {
            checkNumbers(shown);
            for (int line = 1; line <= shown; ++line)
                text += GetFilterWord(line);
        }
        if (FDataSet) {
            // Filtering is switched on even when the text is empty.
            FDataSet->SetFiltered(true);
            // A closed dataset takes any text and would fail only at its next
            // open: the text is checked against its fields now.
            FDataSet->CheckFilter(text);
            FDataSet->SetFilter(text);
        }
        if (remove) {
            for (int line = kMaxLines; line >= 1; --line)
                ClearLine(line);
        }
    } catch (...) {
        // The result is reset before the error goes on, so okClicked does not close the dialog.
        SetModalResult(mrNone);
        throw;
    }
}

void TFormFltr::AdEnter(QObject* sender)
{
    if (auto* w = qobject_cast<QWidget*>(sender))
        setControlColor(w, kFocusColor);
}

void TFormFltr::AdExit(QObject* sender)
{
    if (auto* w = qobject_cast<QWidget*>(sender))
        setControlColor(w, kNormalColor);
}
