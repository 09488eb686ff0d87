#include "data/DataSource.h"

#include "data/DataSet.h"

#include <algorithm>

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

TDataSource::~TDataSource()
{
    SetDataSet(nullptr);
    for (TDataLink* link : std::vector<TDataLink*>(m_links))
        link->m_dataSource = nullptr;
}

TDataSet* TDataSource::DataSet() const
{
    return m_dataSet;
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet) {
        auto& sources = m_dataSet->m_dataSources;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    }
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->m_dataSources.push_back(this);
    activeChanged();
}

void TDataSource::detachDataSet()
{
    m_dataSet = nullptr;
    activeChanged();
}

void TDataSource::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    activeChanged();
}

void TDataSource::addLink(TDataLink* link)
{
    m_links.push_back(link);
}

void TDataSource::removeLink(TDataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

// Links may remove themselves while being told; tell a copy of the list.
#define FOR_EACH_LINK(call)                                                                        \
    do {                                                                                           \
        if (!m_enabled)                                                                            \
            break;                                                                                 \
        const std::vector<TDataLink*> links = m_links;                                             \
        for (TDataLink * link : links) {                                                           \
            if (std::find(m_links.begin(), m_links.end(), link) != m_links.end())                  \
                link->call;                                                                        \
        }                                                                                          \
    } while (false)

void TDataSource::dataSetChanged()
{
    FOR_EACH_LINK(DataSetChanged());
}

void TDataSource::dataSetScrolled(int distance)
{
    FOR_EACH_LINK(DataSetScrolled(distance));
}

void TDataSource::recordChanged(TField* field)
{
    FOR_EACH_LINK(RecordChanged(field));
}

void TDataSource::editingChanged()
{
    FOR_EACH_LINK(EditingChanged());
}

void TDataSource::activeChanged()
{
    const std::vector<TDataLink*> links = m_links;
    for (TDataLink* link : links) {
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end())
            link->ActiveChanged();
    }
}

void TDataSource::updateData()
{
    FOR_EACH_LINK(UpdateData());
}

#undef FOR_EACH_LINK

TDataLink::~TDataLink()
{
    if (m_dataSource)
        m_dataSource->removeLink(this);
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == m_dataSource)
        return;
    if (m_dataSource)
        m_dataSource->removeLink(this);
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->addLink(this);
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

bool TDataLink::Active() const
{
    TDataSet* ds = DataSet();
    return ds && m_dataSource->Enabled() && ds->Active();
}
