/*
 * Shows charts of the traffic report inside a widget: a bar of controls above a stacked page that
 * holds either a message or the chart view. Data arrive lazily through the two callbacks given to
 * setSources. The report rows are cached until rowsChanged, and the per-day traffic until
 * reportChanged; the per-day traffic is computed only when the daily chart or prepare() asks for
 * it. Each control change goes through redraw(), which marks the chart dirty and draws only while
 * the widget is visible, with showEvent catching up later. renderChart and saveImage build a
 * separate chart off-screen for printing and image files.
 */
#include "charts/TrafficCharts.h"

#include "charts/ChartBuilder.h"
#include "controls/ErrorReport.h"
#include "controls/WaitCursor.h"
#include "data/DatabaseError.h"
#include "report/ReportExport.h"

#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHorizontalStackedBarSeries>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QSvgGenerator>
#include <QVBoxLayout>

namespace {

// The first entry of the person list. Index 0 stands for everyone, and person() returns "" for it.
const char* const kAllPeople = "все";

// `count` is used only by the two top kinds. The daily title appends ": person" only when a person
// is chosen.
QString chartTitle(TrafficChartKind kind, const ReportPeriod& period, int count,
                   const QString& person)
{
    const QString days = periodText(period);
    switch (kind) {
    case TrafficChartKind::People:
        return QStringLiteral("Сотрудники с наибольшим трафиком (первые %1), %2")
            .arg(count)
            .arg(days);
    case TrafficChartKind::Sites:
        return QStringLiteral("Сайты с наибольшим трафиком (первые %1), %2").arg(count).arg(days);
    case TrafficChartKind::Daily:
        return QStringLiteral("Трафик по дням, %1%2")
            .arg(days, person.isEmpty() ? QString() : QStringLiteral(": ") + person);
    }
    // Reached only for a value outside the enum, such as an out-of-range cast.
    return QString();
}

// The field whose bars a chart kind draws.
QString barField(TrafficChartKind kind)
{
    // Both the people chart and the daily chart map to NAME.
    return kind == TrafficChartKind::Sites ? QStringLiteral("SITE") : QStringLiteral("NAME");
}

} // namespace

TrafficCharts::TrafficCharts(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);

    auto* kindLabel = new QLabel(QStringLiteral("Диаграмма:"), this);
    ChartKind = new QComboBox(this);
    ChartKind->setObjectName(QStringLiteral("ChartKind"));
    ChartKind->addItems({QStringLiteral("Сотрудники с наибольшим трафиком"),
                         QStringLiteral("Сайты с наибольшим трафиком"),
                         QStringLiteral("Трафик по дням")});
    kindLabel->setBuddy(ChartKind);
    TopCountLabel = new QLabel(QStringLiteral("Показать первых:"), this);
    TopCount = new QSpinBox(this);
    TopCount->setObjectName(QStringLiteral("TopCount"));
    // Between 5 and 50 bars, starting at 10.
    TopCount->setRange(5, 50);
    TopCount->setValue(10);
    TopCountLabel->setBuddy(TopCount);
    PersonLabel = new QLabel(QStringLiteral("Сотрудник:"), this);
    Person = new QComboBox(this);
    Person->setObjectName(QStringLiteral("Person"));
    Person->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Person->addItem(QString::fromUtf8(kAllPeople));
    PersonLabel->setBuddy(Person);
    DailyStyleLabel = new QLabel(QStringLiteral("Вид:"), this);
    DailyStyle = new QComboBox(this);
    DailyStyle->setObjectName(QStringLiteral("DailyStyle"));
    DailyStyle->addItems({QStringLiteral("Линия"), QStringLiteral("Столбцы")});
    DailyStyleLabel->setBuddy(DailyStyle);
    SaveButton = new QPushButton(QStringLiteral("Сохранить как картинку..."), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    // Save sits after the stretch, so it stays at the right edge while the other controls pack to
    // the left.
    for (QWidget* w :
         std::initializer_list<QWidget*>{kindLabel, ChartKind, TopCountLabel, TopCount, PersonLabel,
                                         Person, DailyStyleLabel, DailyStyle})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(SaveButton);

    // The stacked pages are Message first and ChartView second; draw() switches between them.
    Pages = new QStackedWidget(this);
    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setAlignment(Qt::AlignCenter);
    // The message may quote the user's filter text: never read as markup.
    Message->setTextFormat(Qt::PlainText);
    ChartView = new QChartView(this);
    ChartView->setObjectName(QStringLiteral("ChartView"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    Pages->addWidget(Message);
    Pages->addWidget(ChartView);
    layout->addWidget(Pages, 1);

    // Changing the kind also shows or hides the kind-specific controls, because redraw() calls
    // updateControls().
    connect(ChartKind, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
    connect(TopCount, &QSpinBox::valueChanged, this, [this] { redraw(); });
    // fillPeople clears and refills this list, which fires currentIndexChanged several times. The
    // flag suppresses those intermediate redraws.
    connect(Person, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_fillingPeople)
            redraw();
    });
    connect(DailyStyle, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
    // Shows the controls for the starting kind, which is the people chart at index 0.
    updateControls();
    Message->setText(QStringLiteral("Отчёт не сформирован"));
}

TrafficCharts::~TrafficCharts() = default;

// New sources invalidate both caches and the person list at once.
void TrafficCharts::setSources(RowsSource rows, DailySource daily)
{
    m_rowsSource = std::move(rows);
    m_dailySource = std::move(daily);
    reportChanged();
}

void TrafficCharts::rowsChanged()
{
    // Only the row cache is dropped. The per-day data and the person list are kept.
    m_rows.reset();
    redraw();
}

void TrafficCharts::reportChanged()
{
    // Dropping the daily data first makes fillPeople keep only the chosen person as a placeholder
    // entry, so the selection survives until the daily data are computed again.
    m_daily.reset();
    fillPeople();
    rowsChanged();
}

TrafficChartKind TrafficCharts::currentKind() const
{
    // An empty combo box reports -1, which is clamped to the first kind.
    return TrafficChartKind(std::max(0, ChartKind->currentIndex()));
}

void TrafficCharts::setCurrentKind(TrafficChartKind kind)
{
    ChartKind->setCurrentIndex(int(kind));
}

QChart* TrafficCharts::currentChart() const
{
    return Pages->currentWidget() == ChartView ? ChartView->chart() : nullptr;
}

QString TrafficCharts::message() const
{
    return Pages->currentWidget() == Message ? Message->text() : QString();
}

const ReportTable* TrafficCharts::rows()
{
    // m_rows is a nested optional. An empty outer value means the source has not been asked yet;
    // an empty inner value means it gave no table, or there is no source. Either way the answer is
    // cached until rowsChanged.
    if (!m_rows)
        m_rows = m_rowsSource ? m_rowsSource() : std::optional<ReportTable>();
    return *m_rows ? &**m_rows : nullptr;
}

const DailyTraffic& TrafficCharts::daily()
{
    if (!m_daily) {
        WaitCursor wait;
        m_daily = m_dailySource ? m_dailySource() : DailyTraffic();
        // Refills the person list from the new data, keeping the chosen person when they are still
        // present.
        fillPeople();
    }
    return *m_daily;
}

bool TrafficCharts::hasCharts()
{
    const ReportTable* table = rows();
    return table && !table->rows.empty();
}

void TrafficCharts::prepare()
{
    // Computes the daily data ahead of time only when there are rows to chart.
    if (hasCharts())
        daily();
}

QString TrafficCharts::person() const
{
    return Person->currentIndex() > 0 ? Person->currentText() : QString();
}

void TrafficCharts::fillPeople()
{
    // The list keeps the chosen person while the new report has them.
    const QString chosen = person();
    m_fillingPeople = true;
    Person->clear();
    Person->addItem(QString::fromUtf8(kAllPeople));
    if (m_daily) {
        Person->addItems(m_daily->people);
        // indexOf returns -1 for an absent person, so the index becomes 0, "все". A person at
        // position 2 of the list lands at index 3, after the "все" entry.
        Person->setCurrentIndex(std::max(0, int(m_daily->people.indexOf(chosen)) + 1));
    } else if (!chosen.isEmpty()) {
        // Without daily data the chosen person stays as the only other entry, so person() keeps
        // returning them.
        Person->addItem(chosen);
        Person->setCurrentIndex(1);
    }
    m_fillingPeople = false;
}

QChart* TrafficCharts::makeChart(TrafficChartKind kind)
{
    const ReportTable* table = rows();
    // A null result is turned into an explanatory message by draw().
    if (!table || table->rows.empty())
        return nullptr;
    if (kind == TrafficChartKind::Daily) {
        const DailyTraffic& days = daily();
        // Style index 1 is "Столбцы", which draws columns instead of a line.
        return buildDailyChart(days, person(), DailyStyle->currentIndex() == 1,
                               chartTitle(kind, table->period, 0, person()));
    }
    // The title counts the bars drawn: fewer than asked when fewer exist.
    const std::vector<TrafficBar> bars = topTraffic(*table, barField(kind), TopCount->value());
    return buildTopChart(bars, chartTitle(kind, table->period, int(bars.size()), QString()));
}

void TrafficCharts::renderChart(TrafficChartKind kind, QPainter& painter, const QRectF& target)
{
    QChart* chart = makeChart(kind);
    if (!chart)
        return;
    // A chart draws through a scene of its own, laid out at most 1000 units
    // wide and scaled to the target: on a printer's pages its text keeps the
    // size it has next to the plot.
    const qreal scale = std::max<qreal>(1, target.width() / 1000);
    const QSizeF layout = target.size() / scale;
    // addItem gives the scene ownership of the chart, so the chart is destroyed together with the
    // scene on return.
    QGraphicsScene scene;
    scene.addItem(chart);
    chart->resize(layout);
    scene.setSceneRect(QRectF(QPointF(0, 0), layout));
    scene.render(&painter, target, scene.sceneRect());
}

void TrafficCharts::saveImage(const QString& path, ImageFormat format)
{
    // Images are at least 640×400 even when the view is small or was never shown.
    const QSize size = ChartView->size().expandedTo(QSize(640, 400));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QRectF target(QPointF(0, 0), QSizeF(size));
    if (format == ImageFormat::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(target);
        svg.setTitle(ChartKind->currentText());
        // The painter ends with this block, finishing the SVG output before the bytes are written.
        QPainter painter(&svg);
        renderChart(currentKind(), painter, target);
    } else {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderChart(currentKind(), painter, target);
        }
        image.save(&buffer, "PNG");
    }
    writeReportFile(path, bytes);
}

void TrafficCharts::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Any redraw requested while the widget was hidden is done now.
    if (m_dirty)
        draw();
}

void TrafficCharts::redraw()
{
    // Nothing is built while the widget is hidden; the flag defers the work to showEvent.
    m_dirty = true;
    updateControls();
    if (isVisible())
        draw();
}

void TrafficCharts::updateControls()
{
    const bool daily = currentKind() == TrafficChartKind::Daily;
    TopCountLabel->setVisible(!daily);
    TopCount->setVisible(!daily);
    PersonLabel->setVisible(daily);
    Person->setVisible(daily);
    DailyStyleLabel->setVisible(daily);
    DailyStyle->setVisible(daily);
}

void TrafficCharts::draw()
{
    // The flag is cleared before building, so a failure is not retried on every show.
    m_dirty = false;
    QChart* old = ChartView->chart();
    QChart* chart = nullptr;
    QString failure;
    // Errors raised by the sources become a message in the widget instead of leaving the widget
    // with a stale chart.
    try {
        chart = makeChart(currentKind());
    } catch (const std::exception& e) {
        failure = QStringLiteral("Диаграмма не построена: ") + errorMessage(e);
    }
    if (!chart) {
        // After a failure the rows are not asked for again, since that query could throw a second
        // time.
        const ReportTable* table = failure.isEmpty() ? rows() : nullptr;
        Message->setText(
            !failure.isEmpty() ? failure
            : !table           ? QStringLiteral("Отчёт не сформирован: нажмите «Сформировать» "
                                                          "на вкладке «Отчёт по трафику»")
            : table->filter.isEmpty()
                ? QStringLiteral("За период %1 трафика нет").arg(periodText(table->period))
                : QStringLiteral("Нет строк отчёта: все строки скрыты фильтром (%1)")
                      .arg(table->filter));
        Pages->setCurrentWidget(Message);
        SaveButton->setEnabled(false);
        // QChartView::setChart releases the previous chart without deleting it. The view first
        // gets an empty chart, and only then is the old one deleted.
        ChartView->setChart(new QChart);
        delete old;
        return;
    }
    ChartView->setChart(chart);
    delete old;
    Pages->setCurrentWidget(ChartView);
    SaveButton->setEnabled(true);
    // A click on a top chart's bar is translated into its field and name through the axis-held
    // names, and emitted as barClicked. The connection is tied to the series, which the chart
    // owns, so the captured chart pointer is live whenever the lambda runs.
    if (currentKind() != TrafficChartKind::Daily) {
        const TrafficChartKind kind = currentKind();
        for (QAbstractSeries* series : chart->series())
            if (auto* bars = qobject_cast<QHorizontalStackedBarSeries*>(series))
                connect(bars, &QAbstractBarSeries::clicked, this,
                        [this, kind, chart](int index, QBarSet*) {
                            if (const std::optional<QString> name = topChartBarName(*chart, index))
                                emit barClicked(barField(kind), *name);
                        });
    }
}
