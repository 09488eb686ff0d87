#pragma once

#include "report/ReportCharts.h"

#include <QWidget>
#include <functional>
#include <optional>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPainter;
class QPushButton;
class QSpinBox;
class QStackedWidget;

enum class TrafficChartKind { People, Sites, Daily };

// The charts of the report in force: the staff members and the sites with
// the most traffic (stacked incoming and outgoing bars) and the traffic per
// day. The bars come from the report's rows as its grid shows them; the
// per-day series from a grouping of its own. Both are asked for through the
// sources the owner gives, and only when a chart is drawn: a hidden tab
// costs the report nothing. Without rows the tab says so in one line.
class TrafficCharts : public QWidget
{
    Q_OBJECT

public:
    // The rows of the report in force (with the report's columns), or none
    // when no report is built.
    using RowsSource = std::function<std::optional<ReportTable>()>;
    // The per-day traffic of the report's period.
    using DailySource = std::function<DailyTraffic()>;

    explicit TrafficCharts(QWidget* parent = nullptr);
    ~TrafficCharts() override;

    void setSources(RowsSource rows, DailySource daily);
    // The report's rows changed (thresholds, filter, order): the bars are
    // drawn again.
    void rowsChanged();
    // The report was built again (or closed): the per-day series too.
    void reportChanged();

    TrafficChartKind currentKind() const;
    void setCurrentKind(TrafficChartKind kind);
    // The chart as it is drawn now; null while the tab shows its message.
    QChart* currentChart() const;
    // The one-line message shown in place of the charts ("" while charts show).
    QString message() const;

    // A new chart of a kind as the controls set it (null without rows); the
    // caller owns it.
    QChart* makeChart(TrafficChartKind kind);
    // Draws the chart of a kind into a rectangle (printing, saving); nothing
    // without rows.
    void renderChart(TrafficChartKind kind, QPainter& painter, const QRectF& target);
    // Whether there are rows to draw.
    bool hasCharts();
    // Reads what the charts are drawn from now (the per-day series too), so
    // that drawing them later cannot fail on reading. Throws EDatabaseError.
    void prepare();
    // Writes the current chart at its shown size (640 x 400 at least) as a
    // PNG or SVG picture. Throws EDatabaseError when the file cannot be
    // written (the target stays as it was).
    enum class ImageFormat { Png, Svg };
    void saveImage(const QString& path, ImageFormat format);

    QComboBox* ChartKind = nullptr;
    QLabel* TopCountLabel = nullptr;
    QSpinBox* TopCount = nullptr; // how many bars: 5 to 50
    QLabel* PersonLabel = nullptr;
    QComboBox* Person = nullptr; // "все", then the staff members
    QLabel* DailyStyleLabel = nullptr;
    QComboBox* DailyStyle = nullptr;   // "Линия", "Столбцы"
    QPushButton* SaveButton = nullptr; // "Сохранить как картинку..."
    QStackedWidget* Pages = nullptr;
    QLabel* Message = nullptr;
    QChartView* ChartView = nullptr;

signals:
    // A bar was clicked: its field (NAME or SITE) and label.
    void barClicked(const QString& field, const QString& label);

protected:
    void showEvent(QShowEvent* event) override;

private:
    const ReportTable* rows();
    const DailyTraffic& daily();
    // The person chosen, "" for all.
    QString person() const;
    void fillPeople();
    // Draws the current chart when the widget is shown, else on showing.
    void redraw();
    void draw();
    void updateControls();

    RowsSource m_rowsSource;
    DailySource m_dailySource;
    std::optional<std::optional<ReportTable>> m_rows; // outer: read yet
    std::optional<DailyTraffic> m_daily;
    bool m_dirty = true;
    bool m_fillingPeople = false;
};
