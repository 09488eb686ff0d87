#pragma once

class QPainter;
class QRect;

// A data-aware control that can draw itself showing another record of its
// dataset than the current one. The control grid draws its rows that are
// not the current record with it; controls without it are drawn as they are.
class RecordPainter
{
public:
    virtual ~RecordPainter() = default;

    // Draws the control into rect (the control's size, in the painter's
    // coordinates) showing the record at the given view position of its
    // dataset. Must not throw and must not move the dataset.
    virtual void paintRecord(QPainter& painter, const QRect& rect, int position) const = 0;

protected:
    RecordPainter() = default;
    RecordPainter(const RecordPainter&) = default;
    RecordPainter& operator=(const RecordPainter&) = default;
};
