#pragma once

#include "data/DataSource.h"
#include "grid/IncSearch.h"
#include "grid/LocateMemo.h"

#include <QLineEdit>
#include <QPointer>
#include <functional>

class TAdDBGrid;
class TField;

// An edit that locates a record of a dataset as its text changes: the first
// record whose field DataField matches the text (text fields by prefix,
// letter case ignored; dates written in the short date format; other
// fields by equality after conversion; lookup fields through their lookup
// dataset). Locating never reports an error.
class TAdDBLocator : public QLineEdit
{
    Q_OBJECT

public:
    explicit TAdDBLocator(QWidget* parent = nullptr);
    ~TAdDBLocator() override;

    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString& name) { m_dataField = name; }

    // The edit's change event: raised after locating, unless locating was
    // skipped (inactive, empty text, no open dataset or no field).
    std::function<void(TAdDBLocator*)> OnChange;

protected:
    // The text-change handling: locate, then raise the change event.
    virtual void Change();
    // Locates; returns false when it had nothing to do.
    bool LocateText();
    TField* field() const;
    // Forgets what the texts searched so far found: the next text is
    // searched in the whole view.
    void forgetSearch();

private:
    // Told of the dataset's changes: any but a move of the cursor may change
    // what a text finds.
    class Link : public TDataLink
    {
    public:
        explicit Link(TAdDBLocator* owner) : m_owner(owner) {}

    protected:
        void ActiveChanged() override { m_owner->dataChanged(); }
        void DataSetChanged() override { m_owner->dataChanged(); }
        void RecordChanged(TField*) override { m_owner->dataChanged(); }
        void EditingChanged() override { m_owner->dataChanged(); }

    private:
        TAdDBLocator* m_owner;
    };

    void dataChanged();
    // The memo of the texts searched in field f of ds, or none when it cannot
    // hold (the dataset is editing, the field is not searched by prefix).
    LocateMemo* memoFor(TDataSet* ds, const TField* f);
    void locateText(TDataSet* ds, TField* f, const QString& t);
    void locateDateText(TDataSet* ds, TField* f, const QString& t);

    Link m_link{this};
    bool m_active = true;
    QString m_dataField;
    // What the searches found, for one field of one view; the view's
    // changes clear it, except the locator's own moves.
    LocateMemo m_memo;
    QPointer<TDataSet> m_memoDataSet;
    QString m_memoField;
    int m_memoCount = -1;
    bool m_locating = false;
};

// The incremental-search box of a grid: a locator placed over the grid's
// search strip. Enter keeps the record found, Escape returns to the record
// the search started from; losing the focus ends the search either way.
class TAdIncEdit : public TAdDBLocator
{
    Q_OBJECT

public:
    explicit TAdIncEdit(QWidget* parent = nullptr);
    ~TAdIncEdit() override;

    // The grid that opened the box. The box belongs to the grid's owner and
    // may outlive the grid: a grid that goes leaves none here.
    QPointer<TAdDBGrid> FGrid;
    // The character case typed text is converted to.
    void SetCharCase(TEditCharCase charCase) { m_charCase = charCase; }
    QString cased(const QString& text) const;
    // Why the search ends: 0 the focus moved, 1 Enter, 2 Escape.
    int FExitMode = 0;

protected:
    void Change() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // A search that ends forgets what it found.
    void hideEvent(QHideEvent* event) override;

private:
    TEditCharCase m_charCase = ecNormal;
};
