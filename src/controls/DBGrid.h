#pragma once

#include "controls/DBGridColumns.h"
#include "controls/ErrorReport.h"
#include "controls/Graphics.h"
#include "data/DataSource.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class TDataSet;

enum TDBGridOption {
    dgEditing = 0x1,
    dgAlwaysShowEditor = 0x2,
    dgTitles = 0x4,
    dgIndicator = 0x8,
    dgColumnResize = 0x10,
    dgColLines = 0x20,
    dgRowLines = 0x40,
    dgTabs = 0x80,
    dgRowSelect = 0x100,
    dgAlwaysShowSelection = 0x200,
    dgConfirmDelete = 0x400,
    dgCancelOnExit = 0x800,
    dgMultiSelect = 0x1000,
};
using TDBGridOptions = int;
constexpr TDBGridOptions kDefaultGridOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize |
                                               dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
                                               dgCancelOnExit;

// States of a cell being drawn.
enum TGridDrawStateFlag { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
using TGridDrawState = int;

// The data grid: shows the records of a data source's dataset in rows and
// its fields in columns, with a title row and an indicator column, and
// edits them in place. It reads only the rows it paints (the dataset's
// view is read by position), so it stays fast on millions of records.
//
// Grid coordinates: column 0 is the indicator column when shown, row 0 the
// title row when shown; data column i is grid column i + IndicatorOffset().
// Rectangles are right/bottom exclusive in the platform's manner where the
// virtual hooks pass them (QRect holds them inclusive as usual).
//
// The hooks a derived grid replaces are virtual: GetClientRect, Paint,
// DrawCell, DrawColumnCell, ColEnter, MouseDown/MouseUp, KeyDown/KeyPress,
// Repaint, TitleClick. Errors from the dataset in the grid's own handlers
// go to the application's error report.
class TDBGrid : public QAbstractScrollArea, private TColumnsGrid
{
    Q_OBJECT

public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;

    TDBGridColumns* Columns() { return &m_columns; }
    const TDBGridColumns* Columns() const { return &m_columns; }

    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions options);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void SetDefaultDrawing(bool on) { m_defaultDrawing = on; }

    const TFont& Font() const { return m_font; }
    void SetFont(const TFont& font);
    const TFont& TitleFont() const { return m_titleFont; }
    void SetTitleFont(const TFont& font);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(TColor color);

    // Row heights follow the fonts: data rows the grid font's text height
    // plus 3, the title row the title font's plus 4.
    int DefaultRowHeight() const;
    int TitleRowHeight() const;
    int GridLineWidth() const { return 1; }

    int IndicatorOffset() const { return (m_options & dgIndicator) ? 1 : 0; }
    int TitleOffset() const { return (m_options & dgTitles) ? 1 : 0; }
    int ColCount() const { return m_columns.Count() + IndicatorOffset(); }

    // The current data column (index into Columns) and its field.
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int index);
    TField* SelectedField() const;
    // The current grid column (indicator counted).
    int Col() const { return m_selectedIndex + IndicatorOffset(); }
    void SetCol(int col) { SetSelectedIndex(col - IndicatorOffset()); }
    // The first scrolled-in grid column (after the fixed indicator column).
    int LeftCol() const { return m_leftCol; }
    void SetLeftCol(int col);
    // Data columns fully visible right of the fixed column.
    int VisibleColCount() const;
    int VisibleRowCount() const;
    // View position of the first data row shown.
    int TopRow() const { return m_topRow; }
    // Scrolls the rows so that view position `position` comes first, as far
    // as the rows below it allow; the current row stays in view.
    void SetTopRow(int position);

    // The rectangle of a cell in viewport coordinates (empty when not shown).
    QRect CellRect(int col, int row) const;
    // The cell under a point: grid column and row, -1 outside.
    void MouseCoord(int x, int y, int& col, int& row) const;

    // Title buttons: a press and release over the same title cell reports a
    // title click (OnTitleBtnClick with the data column and its field).
    bool TitleButtons() const { return m_titleButtons; }
    void SetTitleButtons(bool on);
    std::function<void(TDBGrid*, int dataCol, TField*)> OnTitleBtnClick;
    // May refuse a press on a title button.
    std::function<void(TDBGrid*, int dataCol, TField*, bool& enabled)> OnCheckButton;
    std::function<void(TDBGrid*)> OnColEnter;
    std::function<void(TDBGrid*, QPainter&, const QRect&, int dataCol, TColumn*, TGridDrawState)>
        OnDrawColumnCell;

    // The rows area: the base client area (the whole viewport).
    virtual QRect GetClientRect() const;
    // Invalidates and updates the whole grid.
    virtual void Repaint();
    // Re-lays out columns and rows (after column or font changes).
    virtual void LayoutChanged();
    void InvalidateRow(int row);
    void InvalidateTitles();
    void InvalidateCell(int col, int row);

    // Rows marked as chosen, by view position (ascending): painted as the
    // selected row is, whether the grid has focus or not. The marks go when
    // the view changes as a whole (reopened, filtered, re-sorted) and when
    // the user presses a mouse button on a row.
    const std::vector<int>& SelectedRows() const { return m_selectedRows; }
    void SelectRows(std::vector<int> positions);
    void ClearSelectedRows();

    // Whether the user is dragging a column border.
    bool Sizing() const { return m_sizingColumn >= 0; }

    // The in-place editor, when shown.
    bool EditorMode() const;
    void SetEditorMode(bool on);

protected:
    // Paints every cell; derived grids paint more around it.
    virtual void Paint(QPainter& p);
    virtual void DrawCell(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state);
    virtual void DrawColumnCell(QPainter& p, const QRect& rect, int dataCol, TColumn* column,
                                TGridDrawState state);
    void DefaultDrawColumnCell(QPainter& p, const QRect& rect, int dataCol, TColumn* column,
                               TGridDrawState state);
    void DefaultDrawTitleCell(QPainter& p, const QRect& rect, int dataCol);
    void DrawIndicatorCell(QPainter& p, const QRect& rect, int row);
    virtual void ColEnter();
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void KeyDown(int& key, Qt::KeyboardModifiers shift);
    virtual void KeyPress(QChar& key);
    // A completed title-button click.
    virtual void TitleClick(int dataCol, TField* field);
    // Data link notices.
    virtual void LinkActive(bool active);
    virtual void DataChanged();
    virtual void Scrolled(int distance);
    virtual void EditingChanged();

    // View position of the data row being painted; -1 outside a data row.
    int PaintingPosition() const { return m_paintPosition; }
    // The painter of the current paint event, or null outside painting.
    QPainter* Canvas() const { return m_canvas; }
    // Paints a region at once: inside a paint event on its painter,
    // otherwise by scheduling it.
    void RequestPaint(const QRect& rect);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The columns' view of the grid.
    TDataSet* ColumnsDataSet() const override { return DataSet(); }
    const TFont& ColumnsFont() const override { return Font(); }
    const TFont& ColumnsTitleFont() const override { return TitleFont(); }
    TColor ColumnsColor() const override { return Color(); }
    bool ColumnsShowTitles() const override { return (Options() & dgTitles) != 0; }
    void ColumnsChanged() override { LayoutChanged(); }

    class Link;
    friend class Link;

    int viewRowCount() const;
    int rowOfPosition(int position) const;
    int dataColumnX(int dataCol) const;
    void ensureCurrentVisible();
    void updateScrollBars();
    void moveToPosition(int position);
    void moveColumn(int delta);
    void showEditor(const QString& initialText, bool selectAll);
    void hideEditor(bool commit);
    void commitEditor();
    bool canEditCell() const;
    void deleteCurrentRecord();

    // Holds the data source; a source that goes leaves none.
    std::unique_ptr<Link> m_link;
    TDBGridColumns m_columns;
    TDBGridOptions m_options = kDefaultGridOptions;
    bool m_readOnly = false;
    bool m_defaultDrawing = true;
    TFont m_font;
    TFont m_titleFont;
    TColor m_color = clWindow;
    TColor m_fixedColor = clBtnFace;
    int m_selectedIndex = 0;
    std::vector<int> m_selectedRows;
    int m_leftCol = 0;
    int m_topRow = 0;
    bool m_titleButtons = false;
    bool m_settingScrollBars = false; // the grid moves its bars to its own position

    int m_pressedTitle = -1; // data column of a title button being pressed
    int m_sizingColumn = -1; // data column whose right border is dragged
    int m_sizingStartX = 0;
    int m_sizingStartWidth = 0;
    QPointer<QLineEdit> m_editor;
    QPainter* m_canvas = nullptr;
    int m_paintPosition = -1;
};

// The grid of the component pack: title buttons on by name.
class TRxDBGrid : public TDBGrid
{
    Q_OBJECT

public:
    explicit TRxDBGrid(QWidget* parent = nullptr) : TDBGrid(parent) {}
};
