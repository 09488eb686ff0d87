// TDataSet: notifications to the data sources and their data links.
#include "data/DataSet.h"
#include "data/DataSource.h"

// Calls nest: each DisableControls needs one EnableControls. Notices are held back until the count
// returns to zero.
void TDataSet::DisableControls()
{
    ++m_disableCount;
}

// Extra calls at zero do nothing. On the last call, records that left the filter are swept, then
// one notice covers everything missed. It is active-changed if the dataset opened or closed
// meanwhile, dataset-changed otherwise.
void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    dropRowsThatLeft(); // told by the notice below
    if (m_activeChangedWhileDisabled) {
        m_activeChangedWhileDisabled = false;
        notifyActiveChanged();
    } else {
        notifyDataSetChanged();
    }
}

void TDataSet::notifyDataSetChanged()
{
    if (m_disableCount > 0)
        return;
    // Each notifier loops over a copy of the source list, so a source that adds or removes itself
    // during the call does not disturb the loop.
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->dataSetChanged();
}

void TDataSet::notifyScrolled(int distance)
{
    if (m_disableCount > 0)
        return;
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->dataSetScrolled(distance);
}

void TDataSet::notifyRecordChanged(TField* field)
{
    if (m_disableCount > 0)
        return;
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->recordChanged(field);
}

void TDataSet::notifyStateChanged()
{
    if (m_disableCount > 0)
        return;
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->editingChanged();
}

// An active change is remembered while controls are disabled, so EnableControls sends it instead
// of a plain dataset-changed notice.
void TDataSet::notifyActiveChanged()
{
    if (m_disableCount > 0) {
        m_activeChangedWhileDisabled = true;
        return;
    }
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->activeChanged();
}

void TDataSet::notifyUpdateData()
{
    // Controls write their edits even while their display is suspended.
    for (TDataSource* s : std::vector<TDataSource*>(m_dataSources))
        s->updateData();
}
