#pragma once

#include "data/DataSource.h"
#include "grid/IncSearch.h"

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
    void SetDataSource(TDataSource* source) { m_link.SetDataSource(source); }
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

private:
    class Link : public TDataLink
    {
    };
    Link m_link;
    bool m_active = true;
    QString m_dataField;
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

private:
    TEditCharCase m_charCase = ecNormal;
};
