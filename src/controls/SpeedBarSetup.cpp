#include "controls/SpeedBarSetup.h"

#include "controls/SpeedBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSpeedBarSetupWindow::TSpeedBarSetupWindow(TSpeedBar* bar)
    : QWidget(bar, Qt::Tool | Qt::WindowStaysOnTopHint), m_bar(bar),
      m_sections(new QListWidget(this)), m_buttons(new QListWidget(this))
{
    setObjectName(QStringLiteral("SpeedBarSetupWindow"));
    setWindowTitle(QStringLiteral("Настройка панели"));
    m_sections->setObjectName(QStringLiteral("SectionList"));
    m_buttons->setObjectName(QStringLiteral("ButtonList"));
    m_buttons->setIconSize(QSize(16, 16));

    auto* sectionsLabel = new QLabel(QStringLiteral("&Разделы:"), this);
    sectionsLabel->setBuddy(m_sections);
    auto* buttonsLabel = new QLabel(QStringLiteral("&Кнопки:"), this);
    buttonsLabel->setBuddy(m_buttons);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseButton"));

    auto* left = new QVBoxLayout;
    left->addWidget(sectionsLabel);
    left->addWidget(m_sections);
    auto* right = new QVBoxLayout;
    right->addWidget(buttonsLabel);
    right->addWidget(m_buttons);
    auto* lists = new QHBoxLayout;
    lists->addLayout(left);
    lists->addLayout(right);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(bottom);

    m_sections->addItems(bar->Sections());
    connect(m_sections, &QListWidget::currentRowChanged, this,
            [this](int row) { showSection(row); });
    connect(m_buttons, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!m_bar)
            return;
        const std::vector<TSpeedItem*> items = m_bar->SectionItems(m_sections->currentRow());
        const int row = m_buttons->row(item);
        if (row >= 0 && row < int(items.size()))
            items[size_t(row)]->setVisible(item->checkState() == Qt::Checked);
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    if (m_sections->count() > 0)
        m_sections->setCurrentRow(0);
}

void TSpeedBarSetupWindow::showSection(int section)
{
    const QSignalBlocker block(m_buttons);
    m_buttons->clear();
    if (!m_bar || section < 0)
        return;
    for (TSpeedItem* item : m_bar->SectionItems(section)) {
        auto* entry = new QListWidgetItem(QIcon(item->Glyph()), item->Caption(), m_buttons);
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        entry->setCheckState(item->isHidden() ? Qt::Unchecked : Qt::Checked);
    }
}
