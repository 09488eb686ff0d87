// TDataSet: moving the cursor over the view, and bookmarks.
#include "data/DataSet.h"
#include "data/DataSetRows.h"
#include "data/DatabaseError.h"

#include <algorithm>

using namespace DataSetRows;

// moveTo sets the position without a range check, so pos must be a valid view position. Cached
// calculated values stay valid only if they belong to the record that is now current. The notice
// carries the signed distance moved.
void TDataSet::moveTo(int pos, bool notify)
{
    const int distance = pos - m_pos;
    m_pos = pos;
    m_calcValid = m_calcValid && m_calcRow == (m_view.empty() ? kNoRow : m_view[size_t(m_pos)]);
    if (notify)
        notifyScrolled(distance);
}

// First and Last post pending edits and let the view follow a shrunk table before moving, so they
// land on a record that still exists. An empty view sets both BOF and EOF.
void TDataSet::First()
{
    checkActive();
    CheckBrowseMode();
    m_table->checkSize();
    followTable();
    if (!m_view.empty())
        moveTo(0, true);
    m_bof = true;
    m_eof = m_view.empty();
}

void TDataSet::Last()
{
    checkActive();
    CheckBrowseMode();
    m_table->checkSize();
    followTable();
    if (!m_view.empty())
        moveTo(int(m_view.size()) - 1, true);
    m_eof = true;
    m_bof = m_view.empty();
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

// MoveBy returns how far it actually moved, clamped at the ends of the view. Example: on 5 records
// at position 3, MoveBy(4) moves 1, returns 1 and sets EOF.
int TDataSet::MoveBy(int distance)
{
    checkActive();
    CheckBrowseMode();
    followTable();
    if (distance == 0)
        return 0;
    if (m_view.empty()) {
        m_bof = m_eof = true;
        return 0;
    }
    const int last = int(m_view.size()) - 1;
    // The sum is taken in 64 bits, so a distance near the int limits cannot overflow.
    const int target = int(std::clamp<qint64>(qint64(m_pos) + distance, 0, last));
    const int moved = target - m_pos;
    if (moved != distance) {
        // Ran into an end: the flag says so, the cursor stays on the edge record.
        if (distance > 0)
            m_eof = true;
        else
            m_bof = true;
    }
    // A move that reached its target clears both flags. A clamped move clears only the flag of the
    // end it moved away from.
    if (moved != 0) {
        if (distance > 0)
            m_bof = false;
        else
            m_eof = false;
        if (moved == distance) {
            m_bof = false;
            m_eof = false;
        }
        moveTo(target, true);
    }
    return moved;
}

// A bookmark pairs the current table row with m_generation, which Open and Close both increment,
// so a bookmark taken before a reopen is rejected. An empty view gives a null bookmark.
TBookmark TDataSet::GetBookmark() const
{
    checkActive();
    TBookmark b;
    if (!m_view.empty()) {
        b.generation = m_generation;
        b.row = m_view[size_t(m_pos)];
    }
    return b;
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    return Active() && !bookmark.isNull() && bookmark.generation == m_generation &&
           positionOfRow(bookmark.row) >= 0;
}

// Raises when the generation differs or the record is no longer in the view.
void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    checkActive();
    CheckBrowseMode();
    const int pos = bookmark.generation == m_generation ? positionOfRow(bookmark.row) : -1;
    if (pos < 0)
        raise(formatMessage("%s: запись не найдена", Name()));
    moveTo(pos, true);
    m_bof = m_eof = false;
}
