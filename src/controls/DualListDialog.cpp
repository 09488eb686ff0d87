#include "controls/DualListDialog.h"

#include "controls/DualListForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const int kObjectRole = Qt::UserRole;

} // namespace

// --- list ------------------------------------------------------------------------------------

TDualListBox::TDualListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void TDualListBox::mousePressEvent(QMouseEvent* event)
{
    QListWidget::mousePressEvent(event);
    m_pressed = event->button() == Qt::LeftButton && itemAt(event->position().toPoint());
    m_pressAt = event->position().toPoint();
    m_dragging = false;
}

void TDualListBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        if (!m_dragging && (event->position().toPoint() - m_pressAt).manhattanLength() >=
                               QApplication::startDragDistance()) {
            m_dragging = true;
            viewport()->setCursor(Qt::DragMoveCursor);
        }
        if (m_dragging)
            return; // the selection stays as it was when the drag began
    }
    QListWidget::mouseMoveEvent(event);
}

void TDualListBox::mouseReleaseEvent(QMouseEvent* event)
{
    const bool dragging = m_dragging;
    m_pressed = false;
    m_dragging = false;
    if (!dragging) {
        QListWidget::mouseReleaseEvent(event);
        return;
    }
    viewport()->unsetCursor();
    if (!m_partner)
        return;
    const QPoint global = viewport()->mapToGlobal(event->position().toPoint());
    const QPoint inPartner = m_partner->mapFromGlobal(global);
    if (m_partner->rect().contains(inPartner))
        emit draggedToPartner();
}

// --- window ----------------------------------------------------------------------------------

TDualListForm::TDualListForm(QWidget* parent)
    : QDialog(parent), m_srcLabel(new QLabel(this)), m_dstLabel(new QLabel(this)),
      m_src(new TDualListBox(this)), m_dst(new TDualListBox(this)),
      m_inc(new QPushButton(QStringLiteral(">"), this)),
      m_incAll(new QPushButton(QStringLiteral(">>"), this)),
      m_excl(new QPushButton(QStringLiteral("<"), this)),
      m_exclAll(new QPushButton(QStringLiteral("<<"), this)),
      m_help(new QPushButton(QStringLiteral("&Справка"), this))
{
    setObjectName(QStringLiteral("DualListForm"));
    m_srcLabel->setObjectName(QStringLiteral("SrcLabel"));
    m_dstLabel->setObjectName(QStringLiteral("DstLabel"));
    m_src->setObjectName(QStringLiteral("SrcList"));
    m_dst->setObjectName(QStringLiteral("DstList"));
    m_inc->setObjectName(QStringLiteral("IncBtn"));
    m_incAll->setObjectName(QStringLiteral("IncAllBtn"));
    m_excl->setObjectName(QStringLiteral("ExclBtn"));
    m_exclAll->setObjectName(QStringLiteral("ExclAllBtn"));
    m_help->setObjectName(QStringLiteral("HelpBtn"));
    m_srcLabel->setBuddy(m_src);
    m_dstLabel->setBuddy(m_dst);
    m_src->SetPartner(m_dst);
    m_dst->SetPartner(m_src);
    for (QPushButton* b : {m_inc, m_incAll, m_excl, m_exclAll}) {
        b->setAutoDefault(false);
        b->setFixedWidth(32);
    }

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->setAutoDefault(false);
    m_help->setAutoDefault(false);

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (QPushButton* b : {m_inc, m_incAll, m_excl, m_exclAll})
        moves->addWidget(b);
    moves->addStretch();
    auto* grid = new QGridLayout;
    grid->addWidget(m_srcLabel, 0, 0);
    grid->addWidget(m_dstLabel, 0, 2);
    grid->addWidget(m_src, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(m_dst, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(m_help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(400, 300);

    connect(m_inc, &QPushButton::clicked, this, [this] { moveEntries(m_src, m_dst, false); });
    connect(m_incAll, &QPushButton::clicked, this, [this] { moveEntries(m_src, m_dst, true); });
    connect(m_excl, &QPushButton::clicked, this, [this] { moveEntries(m_dst, m_src, false); });
    connect(m_exclAll, &QPushButton::clicked, this, [this] { moveEntries(m_dst, m_src, true); });
    connect(m_src, &QListWidget::itemDoubleClicked, this,
            [this] { moveEntries(m_src, m_dst, false); });
    connect(m_dst, &QListWidget::itemDoubleClicked, this,
            [this] { moveEntries(m_dst, m_src, false); });
    connect(m_src, &TDualListBox::draggedToPartner, this,
            [this] { moveEntries(m_src, m_dst, false); });
    connect(m_dst, &TDualListBox::draggedToPartner, this,
            [this] { moveEntries(m_dst, m_src, false); });
    connect(m_src, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(m_dst, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    updateButtons();
}

void TDualListForm::SetCaptions(const QString& title, const QString& left, const QString& right)
{
    setWindowTitle(title);
    m_srcLabel->setText(left);
    m_dstLabel->setText(right);
}

void TDualListForm::SetShowHelp(bool on)
{
    m_help->setVisible(on);
}

void TDualListForm::fill(QListWidget* list, const TStringEntries& entries, bool sorted)
{
    list->clear();
    for (const TStringEntry& e : entries) {
        auto* item = new QListWidgetItem(e.text, list);
        item->setData(kObjectRole, QVariant::fromValue(e.object));
    }
    list->setSortingEnabled(sorted);
    if (sorted)
        list->sortItems();
}

void TDualListForm::SetLists(const TStringEntries& left, const TStringEntries& right, bool sorted)
{
    fill(m_src, left, sorted);
    fill(m_dst, right, sorted);
    updateButtons();
}

TStringEntries TDualListForm::entriesOf(const QListWidget* list)
{
    TStringEntries out;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        out.append({item->text(), item->data(kObjectRole).value<void*>()});
    }
    return out;
}

TStringEntries TDualListForm::LeftEntries() const
{
    return entriesOf(m_src);
}

TStringEntries TDualListForm::RightEntries() const
{
    return entriesOf(m_dst);
}

void TDualListForm::moveEntries(TDualListBox* from, TDualListBox* to, bool all)
{
    QList<QListWidgetItem*> moving;
    for (int i = 0; i < from->count(); ++i) {
        if (all || from->item(i)->isSelected())
            moving.append(from->item(i));
    }
    if (moving.isEmpty())
        return;
    to->clearSelection();
    for (QListWidgetItem* item : moving) {
        QListWidgetItem* taken = from->takeItem(from->row(item));
        to->addItem(taken);
        taken->setSelected(true);
    }
    to->setCurrentItem(moving.last(), QItemSelectionModel::NoUpdate);
    updateButtons();
}

void TDualListForm::updateButtons()
{
    m_inc->setEnabled(!m_src->selectedItems().isEmpty());
    m_incAll->setEnabled(m_src->count() > 0);
    m_excl->setEnabled(!m_dst->selectedItems().isEmpty());
    m_exclAll->setEnabled(m_dst->count() > 0);
}

// --- component -------------------------------------------------------------------------------

TDualListDialog::TDualListDialog(QObject* parent) : QObject(parent) {}

bool TDualListDialog::Execute(QWidget* parent)
{
    TDualListForm form(parent);
    form.SetCaptions(m_title, m_label1, m_label2);
    form.SetShowHelp(m_showHelp);
    form.SetLists(List1, List2, m_sorted);
    if (form.exec() != QDialog::Accepted)
        return false;
    List1 = form.LeftEntries();
    List2 = form.RightEntries();
    return true;
}
