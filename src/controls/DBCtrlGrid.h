#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>

class QScrollBar;
class TDataSource;

enum TDBCtrlGridBorder { gbNone, gbRaised };

// A column of RowCount panels, each PanelWidth x PanelHeight, showing one
// record of the data source's dataset each, with a scroll bar beside them.
//
// The controls of a row are placed on panel(), the live panel: it holds the
// data-aware controls bound to the same data source and sits on the row of
// the current record. The other rows show their records drawn: controls that
// are RecordPainters (TDBEdit, TDBLookupComboBox) draw the value of the
// row's record, other controls are drawn as they are.
//
// The rows scroll with the dataset so that the current record stays in
// view. Clicking a row, the scroll bar, the wheel and the keys Up, Down,
// PageUp, PageDown, Home and End (the last two with Ctrl inside a control)
// move the dataset; Escape cancels an edit. Errors of these go to the error
// report.
//
// OnEnter runs when the focus of the grid's window enters the grid or any of
// its controls from outside, OnExit when it leaves them; focus moving among
// the grid's own controls, and other windows taking the focus (a message box,
// a drop-down list), run neither, so the two always alternate.
class TDBCtrlGrid : public QFrame
{
    Q_OBJECT

public:
    explicit TDBCtrlGrid(QWidget* parent = nullptr);
    ~TDBCtrlGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    int RowCount() const { return m_rowCount; }
    void SetRowCount(int rows);
    int PanelWidth() const { return m_panelWidth; }
    void SetPanelWidth(int width);
    int PanelHeight() const { return m_panelHeight; }
    void SetPanelHeight(int height);
    TDBCtrlGridBorder PanelBorder() const { return m_panelBorder; }
    void SetPanelBorder(TDBCtrlGridBorder border);
    bool ShowFocus() const { return m_showFocus; }
    void SetShowFocus(bool show);

    // The live panel: parent of the row's controls.
    QWidget* panel() const;
    // The row of the current record (0 when there is none).
    int PanelIndex() const { return m_panelRow; }
    // The view position shown in the first row.
    int topPosition() const { return m_top; }
    // The view position of the record shown at a point of the grid; -1 none.
    int positionAt(const QPoint& point) const;
    // The rectangle of a row in the grid's coordinates.
    QRect rowRect(int row) const;

    std::function<void(QObject* sender)> OnEnter;
    std::function<void(QObject* sender)> OnExit;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void entered();
    void exited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Link;
    class LivePanel;
    friend class LivePanel;

    int recordCount() const;
    int currentPosition() const;
    void followDataSet();
    void placePanel();
    void syncScrollBar();
    void scrollBarMoved(int value);
    void moveTo(int position);
    void moveBy(int distance);
    void focusChanged();
    bool containsFocus() const;
    void paintRowRecord(QPainter& painter, const QRect& row, int position) const;
    void drawPanelFrame(QPainter& painter, const QRect& rect, bool current) const;

    std::unique_ptr<Link> m_link;
    LivePanel* m_panel = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    int m_rowCount = 3;
    int m_panelWidth = 200;
    int m_panelHeight = 72;
    TDBCtrlGridBorder m_panelBorder = gbRaised;
    bool m_showFocus = true;
    int m_top = 0;      // view position of the first row
    int m_panelRow = 0; // row of the live panel
    bool m_syncing = false;
    bool m_focusInside = false;
    QMetaObject::Connection m_focusConnection;
};
