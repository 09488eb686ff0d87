#include "controls/DBNavigator.h"

#include "controls/ErrorReport.h"
#include "controls/UserMessages.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "support/Environment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

const char* const kHints[TDBNavigator::kButtonCount] = {
    "Первая запись",      "Предыдущая запись", "Следующая запись", "Последняя запись",
    "Вставить запись",    "Удалить запись",    "Изменить запись",  "Сохранить изменения",
    "Отменить изменения", "Обновить данные",
};

const char* const kDeleteQuestion = "Удалить запись?";

// The button's picture, drawn in the button text colour on a 16 x 16 grid.
QIcon glyph(TNavigateBtn which, const QColor& color)
{
    const int s = 16;
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    auto triangle = [&](qreal x0, qreal x1) { // pointing from x0 to x1
        QPainterPath path;
        path.moveTo(x0, 3.5);
        path.lineTo(x1, 8);
        path.lineTo(x0, 12.5);
        path.closeSubpath();
        p.drawPath(path);
    };
    QPen line(color, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    switch (which) {
    case nbFirst:
        p.drawRect(QRectF(3, 3.5, 2, 9));
        triangle(11.5, 6);
        break;
    case nbPrior:
        triangle(10.5, 5);
        break;
    case nbNext:
        triangle(5.5, 11);
        break;
    case nbLast:
        triangle(4.5, 10);
        p.drawRect(QRectF(11, 3.5, 2, 9));
        break;
    case nbInsert:
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case nbDelete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case nbEdit: {
        QPainterPath path;
        path.moveTo(3.5, 11);
        path.lineTo(8, 4.5);
        path.lineTo(12.5, 11);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case nbPost:
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3.5, 8.5), QPointF(6.5, 11.5), QPointF(12.5, 4.5)}));
        break;
    case nbCancel:
        p.setPen(line);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case nbRefresh: {
        p.setPen(QPen(color, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(3.5, 3.5, 9, 9), 100 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath head;
        head.moveTo(7, 1.5);
        head.lineTo(10.5, 3.8);
        head.lineTo(7, 6.1);
        head.closeSubpath();
        p.drawPath(head);
        break;
    }
    }
    p.end();
    return QIcon(pm);
}

} // namespace

// Follows the dataset to keep the buttons' enabled states.
class TDBNavigator::Link : public TDataLink
{
public:
    explicit Link(TDBNavigator* nav) : m_nav(nav) {}

protected:
    void ActiveChanged() override { m_nav->updateButtons(); }
    void DataSetChanged() override { m_nav->updateButtons(); }
    void DataSetScrolled(int distance) override
    {
        Q_UNUSED(distance);
        m_nav->updateButtons();
    }
    void RecordChanged(TField* field) override
    {
        Q_UNUSED(field);
        m_nav->updateButtons();
    }
    void EditingChanged() override { m_nav->updateButtons(); }

private:
    TDBNavigator* m_nav;
};

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent), m_link(std::make_unique<Link>(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QColor color = palette().color(QPalette::ButtonText);
    for (int i = 0; i < kButtonCount; ++i) {
        const auto which = TNavigateBtn(i);
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("NavButton%1").arg(i));
        b->setIcon(glyph(which, color));
        b->setToolTip(QString::fromUtf8(kHints[i]));
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setAutoRepeat(which == nbPrior || which == nbNext);
        connect(b, &QToolButton::clicked, this,
                [this, which] { guarded(this, [&] { BtnClick(which); }); });
        layout->addWidget(b);
        m_buttons[size_t(i)] = b;
        m_visible[size_t(i)] = true;
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateButtons();
}

TDBNavigator::~TDBNavigator() = default;

TDataSource* TDBNavigator::DataSource() const
{
    return m_link->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource* source)
{
    m_link->SetDataSource(source);
    updateButtons();
}

std::vector<TNavigateBtn> TDBNavigator::VisibleButtons() const
{
    std::vector<TNavigateBtn> out;
    for (int i = 0; i < kButtonCount; ++i) {
        if (m_visible[size_t(i)])
            out.push_back(TNavigateBtn(i));
    }
    return out;
}

void TDBNavigator::SetVisibleButtons(const std::vector<TNavigateBtn>& buttons)
{
    m_visible.fill(false);
    for (TNavigateBtn b : buttons)
        m_visible[size_t(b)] = true;
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[size_t(i)]->setVisible(m_visible[size_t(i)]);
    updateGeometry();
}

void TDBNavigator::SetFlat(bool flat)
{
    m_flat = flat;
    for (QToolButton* b : m_buttons)
        b->setAutoRaise(flat);
}

QSize TDBNavigator::sizeHint() const
{
    int shown = 0;
    for (bool v : m_visible)
        shown += v ? 1 : 0;
    return QSize(25 * std::max(shown, 1), 25);
}

void TDBNavigator::updateButtons()
{
    TDataSet* ds = m_link->DataSet();
    const bool active = m_link->Active();
    const TDataSetState state = active ? ds->State() : dsInactive;
    const bool editing = state == dsEdit || state == dsInsert;
    const bool canModify = active && ds->CanModify();
    const int count = active ? ds->ViewCount() + (state == dsInsert ? 1 : 0) : 0;
    const int pos = active ? ds->CurrentPosition() : -1;
    const bool empty = count == 0;
    const bool back = active && !empty && pos > 0;
    const bool forward = active && !empty && pos < count - 1;

    const bool enabled[kButtonCount] = {
        back,                  // first
        back,                  // prior
        forward,               // next
        forward,               // last
        canModify,             // insert
        canModify && !empty,   // delete
        canModify && !editing, // edit
        editing,               // post
        editing,               // cancel
        active,                // refresh
    };
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[size_t(i)]->setEnabled(enabled[i]);
}

bool TDBNavigator::confirm(const QString& question)
{
    if (m_confirmation)
        return m_confirmation(this, question);
    return Environment::current().part<UserMessages>().confirm(
        this, question, UserMessages::Answers::OkCancel, QStringLiteral("Подтверждение"));
}

void TDBNavigator::BtnClick(TNavigateBtn which)
{
    TDataSet* ds = m_link->DataSet();
    if (!ds)
        return;
    if (BeforeAction)
        BeforeAction(which);
    switch (which) {
    case nbFirst:
        ds->First();
        break;
    case nbPrior:
        ds->Prior();
        break;
    case nbNext:
        ds->Next();
        break;
    case nbLast:
        ds->Last();
        break;
    case nbInsert:
        ds->Insert();
        break;
    case nbDelete:
        if (m_confirmDelete) {
            if (!confirm(QString::fromUtf8(kDeleteQuestion)))
                return;
            ds = m_link->DataSet(); // the question ran an event loop
            if (!ds)
                return;
        }
        ds->Delete();
        break;
    case nbEdit:
        ds->Edit();
        break;
    case nbPost:
        ds->CheckBrowseMode(); // a new record left untouched is dropped, not stored blank
        break;
    case nbCancel:
        ds->Cancel();
        break;
    case nbRefresh:
        ds->Refresh();
        break;
    }
    if (OnClick)
        OnClick(which);
}
