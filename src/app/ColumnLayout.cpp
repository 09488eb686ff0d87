#include "app/ColumnLayout.h"

#include "controls/DBGrid.h"
#include "controls/DBGridColumns.h"
#include "controls/FormStorage.h"

#include <QPointer>
#include <QStringList>
#include <optional>
#include <vector>

QString columnLayoutText(const TDBGrid& grid)
{
    QStringList parts;
    for (int i = 0; i < grid.Columns()->Count(); ++i) {
        const TColumn* column = grid.Columns()->Items(i);
        parts << QStringLiteral("%1:%2:%3")
                     .arg(column->FieldName())
                     .arg(column->Width())
                     .arg(column->Visible() ? 1 : 0);
    }
    return parts.join(QLatin1Char(','));
}

bool applyColumnLayout(TDBGrid& grid, const QString& text)
{
    struct Stored
    {
        QString field;
        int width;
        bool shown;
    };
    std::vector<Stored> stored;
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != grid.Columns()->Count())
        return false;
    QStringList seen;
    for (const QString& part : parts) {
        const QStringList f = part.split(QLatin1Char(':'));
        bool widthOk = false;
        const int width = f.size() == 3 ? f[1].toInt(&widthOk) : 0;
        if (f.size() != 3 || !widthOk || width < 0 ||
            (f[2] != QLatin1String("0") && f[2] != QLatin1String("1")))
            return false;
        if (seen.contains(f[0], Qt::CaseInsensitive))
            return false;
        seen << f[0];
        stored.push_back({f[0], width, f[2] == QLatin1String("1")});
    }
    // Every stored name must be a column of the grid (the counts are equal
    // and the names distinct, so the two sets are then the same).
    auto indexOf = [&grid](const QString& field) {
        for (int i = 0; i < grid.Columns()->Count(); ++i)
            if (grid.Columns()->Items(i)->FieldName().compare(field, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    for (const Stored& s : stored)
        if (indexOf(s.field) < 0)
            return false;
    for (int target = 0; target < int(stored.size()); ++target) {
        const int from = indexOf(stored[size_t(target)].field);
        if (from != target)
            grid.Columns()->Move(from, target);
        TColumn* column = grid.Columns()->Items(target);
        column->SetWidth(stored[size_t(target)].width);
        column->SetVisible(stored[size_t(target)].shown);
    }
    return true;
}

void storeColumnLayout(TFormStorage& storage, TDBGrid* grid)
{
    // A save pass may run while the window is being destroyed.
    QPointer<TDBGrid> g(grid);
    storage.addStoredProperty(
        grid->objectName() + QStringLiteral(".Layout"),
        [g]() -> std::optional<QString> {
            if (!g)
                return std::nullopt;
            return columnLayoutText(*g);
        },
        [g](const QString& text) {
            if (g)
                applyColumnLayout(*g, text);
        });
}
