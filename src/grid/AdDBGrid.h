#pragma once

#include "controls/DBGrid.h"
#include "data/DataSet.h"
#include "grid/GridFooters.h"
#include "grid/IncSearch.h"

#include <QKeySequence>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QAction;
class TAdIncEdit;
class TAdGridSetupForm;
class TFormPlacement;
class SettingsFile;
class StorageLink;

enum TTitleBtnStyle { tbDefault, tbFix };

using TOnShowSearchEvent =
    std::function<void(QObject* sender, TField* field, bool& allowShowEditor)>;
using TOnTitleBtnEnabledEvent =
    std::function<void(QObject* sender, TField* field, bool& allowClick)>;
using TCornerBtnEnabledEvent = std::function<void(QObject* sender, bool& allowClick)>;
using TCornerBtnClickEvent = std::function<void(QObject* sender)>;

// The system's data grid. To the base grid it adds:
//  - a bottom area under the rows: footer lines, then the incremental-search
//    strip; the rows area shrinks by it (never below two default rows);
//  - title cells painted as buttons, down for the columns of the dataset's
//    current sort order, and a corner button that opens a command menu;
//  - sorting by title clicks (rewriting a query's ORDER BY clause);
//  - word-wrapped captions and "..." over cut-off cells.
// The grid acts on the dataset of its data source; it never knows the window
// it sits in.
class TAdDBGrid : public TRxDBGrid
{
    Q_OBJECT

public:
    explicit TAdDBGrid(QWidget* parent = nullptr);
    ~TAdDBGrid() override;

    // --- published properties ---------------------------------------------
    // The settings store the column layout is kept in, or null; a store that
    // is destroyed leaves null here.
    TFormPlacement* IniAdStorage() const;
    void SetIniAdStorage(TFormPlacement* storage);
    // The shortcut that opens the search: Ctrl+F (16454) by default.
    int ClickKey() const { return FClickKey; }
    void SetClickKey(int shortcut) { FClickKey = shortcut; }
    bool DrawingEllipse() const { return FDrawingEllipse; }
    void SetDrawingEllipse(bool on);
    const TFont& TitlesFont() const { return FTitlesFont; }
    void SetTitlesFont(const TFont& font);
    int FooterOrderNum() const { return FFooterOrderNum; }
    // Accepts -1, or 0..255 below the number of lines (any while there are
    // none); a refused value shows a message and changes nothing.
    void SetFooterOrderNum(int value);
    TIncSearch* IncSearch() const { return FIncSearch.get(); }
    TAdGridFooters* Footers() const { return FFooters.get(); }
    // Takes over the lines of the given collection.
    void SetFooters(const TAdGridFooters& footers);
    TTitleBtnStyle TitleBtnStyle() const { return FTitleBtnStyle; }
    void SetTitleBtnStyle(TTitleBtnStyle style);
    bool MultiCaption() const { return FMultiCaption; }
    void SetMultiCaption(bool on);

    TOnShowSearchEvent OnShowSearch;
    TOnTitleBtnEnabledEvent OnTitleBtnEnabled;
    TCornerBtnEnabledEvent OnCornerBtnEnabled;
    TCornerBtnClickEvent OnCornerBtnClick;

    // --- layout --------------------------------------------------------------
    QRect GetClientRect() const override;
    // The bottom area: footer lines, then the search strip.
    void GetBottomRect(QRect& rect) const;
    // The corner cell is the corner button only with both titles and indicator.
    bool HasCornerButton() const { return TitleOffset() && IndicatorOffset(); }

    // --- painting ------------------------------------------------------------
    void Repaint() override;
    void PaintBottomArea();
    void PaintSearchStrip();
    void PaintFooters();
    void SetTitleDown(int index, bool down);
    bool TitleDown(int index) const;
    void DrawTitleButton(int index, const QRect& rect, bool down);
    void DrawCornerButton(const QRect& rect);
    void UpdateTitleDownArray();
    void FitTitleHeight();
    // Marks a text wider than its cell with "...": over its right end, or,
    // for a right-aligned text (a number), over its left end, so that the
    // number keeps its last digits. A centred text that does not fit is
    // drawn from the left first, as titles are.
    void DrawEllipsis(const QRect& rect, const QString& text, TAlignment alignment = taLeftJustify);
    bool CornerDown() const { return FCornerDown; }

    // --- footers -------------------------------------------------------------
    void UpdateOrderFooter();
    void GetOrderText(QString& text) const;
    TColumn* FindColumnByFieldName(const QString& name) const;
    TField* FindLookupFieldByKey(const QString& name) const;

    // --- sorting -------------------------------------------------------------
    void SortByField(TField* field);
    void SortTable(TField* field);
    void SortQuery(TField* field);
    bool IsFieldSorted(TField* field) const;
    static QString GetOrderClause(class TQuery* query);
    void SyncTitleButtons();

    // --- incremental search --------------------------------------------------
    // Opens the search box under the column at x (grid client coordinates);
    // returns whether it opened.
    virtual bool ShowIncSearch(int x);
    // Ends the search (the box lost the focus): with escape, back to the
    // record the search started from.
    void EndIncSearch(bool escape);
    bool SearchShown() const;

    // --- layout persistence (GridLayout.cpp) ---------------------------------
    // Sections of the working layout and of the default snapshot:
    // [IniSection\]<form class><grid name>[\<dataset name>\AdColumns|Default].
    QString ColumnsLayoutSection() const;
    QString DefaultLayoutSection() const;
    // One record per column, named by its field name; an empty section name
    // means ColumnsLayoutSection(). Errors of the store throw.
    void SaveLayout(SettingsFile& settings, const QString& section = QString());
    // Replaces the columns with the stored ones, if any are stored. A record
    // whose position is past the records read throws std::out_of_range after
    // the records before it have been applied.
    void LoadLayout(SettingsFile& settings, const QString& section = QString());
    // The largest of floor and every column's cell-font size.
    int MaxColumnFontSize(int floor) const;
    // The answers to the store's save and restore passes.
    void IniSave();
    void IniLoad();

    // --- command menu --------------------------------------------------------
    QMenu* Menu() const { return FMenu; }
    void MenuSetupClick();
    void MenuRestoreClick();
    void MenuDefaultClick();
    void MenuTitlesClick();
    void MenuFilterClick();

    // The menu and the dialogs its commands open are the environment's
    // GridCommands part (grid/GridCommands.h).

    // --- setup toolbar (installed by the toolbar's module) -------------------
    // The form is the grid's child; its toolbar is docked in the grid's
    // container. Either may go first: then none here.
    QPointer<TAdGridSetupForm> FSetupForm;
    QPointer<QWidget> FSetupBar;
    std::function<void(TAdDBGrid*)> FOnSetupColEnter;
    std::function<void(int& key, Qt::KeyboardModifiers shift)> FOnSetupKeyDown;

protected:
    void Paint(QPainter& p) override;
    void DrawCell(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state) override;
    void DrawColumnCell(QPainter& p, const QRect& rect, int dataCol, TColumn* column,
                        TGridDrawState state) override;
    void ColEnter() override;
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void KeyPress(QChar& key) override;
    void TitleClick(int dataCol, TField* field) override;
    // A dataset opened (or reopened with another text) may be in another
    // order: the titles follow it at once.
    void LinkActive(bool active) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TAdGridFooters;
    friend class TIncSearch;

    void BuildCornerMenu();
    QAction* NewMenuItem(const QString& caption, void (TAdDBGrid::*handler)());
    void runMenuCommand(QAction* action);
    void PaintSearchIndicator(QPainter& p, const QRect& strip);
    void paintBottomAreaOn(QPainter& p);
    void drawSearchRow(QPainter& p, const QRect& rect, TColumn* column, TGridDrawState state);
    void footersChanged(TAdSFooter* item);
    QRect cornerRect() const;
    QString layoutSection(const QString& tail) const;
    bool inCorner(int x, int y) const;
    // Runs a painting step on the current paint event's painter, or asks for one.
    template <class F> void onCanvas(const QRect& area, F&& paint);

    std::unique_ptr<StorageLink> FIniLink;
    // The class of the form holding the grid, as last seen alive: a save
    // pass may run while the form is being destroyed.
    mutable QPointer<QWidget> m_layoutForm;
    mutable QString m_layoutFormClass;
    int FClickKey = 16454;
    bool FDrawingEllipse = true;
    TFont FTitlesFont;
    int FFooterOrderNum = -1;
    std::unique_ptr<TIncSearch> FIncSearch;
    std::unique_ptr<TAdGridFooters> FFooters;
    TTitleBtnStyle FTitleBtnStyle = tbDefault;
    bool FMultiCaption = false;

    QMenu* FMenu = nullptr;
    std::vector<std::pair<QAction*, void (TAdDBGrid::*)()>> m_menuHandlers;
    bool FCornerDown = false;
    std::vector<bool> FTitleDown;

public:
    // --- incremental search state (used by the search box) -------------------
    // The search box: it belongs to the grid's owner, so it may go before
    // the grid (then none here) or after it.
    QPointer<TAdIncEdit> FIncEdit;
    TBookmark FSearchBookmark;
};

// The shortcut value of a key with its modifiers: key code plus 8192 Shift,
// 16384 Ctrl, 32768 Alt (Ctrl+F is 16454).
int shortCutOf(int key, Qt::KeyboardModifiers shift);
