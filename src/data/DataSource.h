#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class TDataSet;
class TDataLink;
class TField;

// Binds controls to a dataset: controls hold data links on a data source,
// and the source passes the dataset's notices to them.
//
// Neither holds the other: a dataset that is destroyed leaves its sources
// without one (telling their links), and a source that is destroyed leaves
// its links without one. Either may go before the controls.
class TDataSource : public QObject
{
    Q_OBJECT

public:
    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const;
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

private:
    friend class TDataSet;
    friend class TDataLink;

    void addLink(TDataLink* link);
    void removeLink(TDataLink* link);
    void detachDataSet();

    // Notices from the dataset.
    void dataSetChanged();
    void dataSetScrolled(int distance);
    void recordChanged(TField* field);
    void editingChanged();
    void activeChanged();
    void updateData();

    QPointer<TDataSet> m_dataSet;
    bool m_enabled = true;
    std::vector<TDataLink*> m_links;
};

// A control's link to a data source. Override the notices the control needs.
class TDataLink
{
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* source);
    // The source's dataset, or null.
    TDataSet* DataSet() const;
    // Whether the link has an open dataset.
    bool Active() const;

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    // The records or the view changed as a whole (open, filter, refresh, re-sort).
    virtual void DataSetChanged() {}
    // The cursor moved by the given number of view positions.
    virtual void DataSetScrolled(int distance) { Q_UNUSED(distance); }
    // A field of the current record changed (null: the whole record).
    virtual void RecordChanged(TField* field) { Q_UNUSED(field); }
    // The dataset entered or left edit or insert mode.
    virtual void EditingChanged() {}
    // The dataset is about to post: write pending control edits into fields.
    virtual void UpdateData() {}

private:
    QPointer<TDataSource> m_dataSource;
};
