#pragma once

#include <QVariant>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

class MemoryTable;

// Walks what `Owner` gives by index (its operator[]), from `at` on.
template <class Owner, class Value> class IndexIterator
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;

    IndexIterator(const Owner* owner, size_t at) : m_owner(owner), m_at(at) {}
    Value operator*() const { return (*m_owner)[m_at]; }
    IndexIterator& operator++()
    {
        ++m_at;
        return *this;
    }
    bool operator==(const IndexIterator& o) const { return m_at == o.m_at; }
    bool operator!=(const IndexIterator& o) const { return m_at != o.m_at; }

private:
    const Owner* m_owner;
    size_t m_at;
};

// The rows of a report as it is shown, kept compactly: a report of a large
// log has hundreds of thousands of rows, which as QVariants would cost
// several times their worth. Values come back equal to those appended and
// of the same type (numbers as doubles, texts as strings). Rows are as wide
// as the first one appended (the report's columns): a shorter row reads
// null past its end, a longer one is cut. Copies share the rows until one
// of them changes.
class ReportRows
{
public:
    // One row: its values by column.
    class Row
    {
    public:
        Row(const MemoryTable* table, int row, size_t width)
            : m_table(table), m_row(row), m_width(width)
        {
        }
        QVariant operator[](size_t column) const;
        // As operator[]; throws std::out_of_range past the row's width.
        QVariant at(size_t column) const;
        // The UTF-8 bytes of a column that holds text, without a QString;
        // false for any other value.
        bool textBytes(size_t column, std::string_view* bytes) const;
        size_t size() const { return m_width; }

        // The row's values in column order.
        using const_iterator = IndexIterator<Row, QVariant>;
        const_iterator begin() const { return const_iterator(this, 0); }
        const_iterator end() const { return const_iterator(this, m_width); }

    private:
        const MemoryTable* m_table;
        int m_row;
        size_t m_width;
    };

    using const_iterator = IndexIterator<ReportRows, Row>;

    ReportRows();
    ReportRows(std::initializer_list<std::vector<QVariant>> rows);
    ReportRows(const std::vector<std::vector<QVariant>>& rows);
    ~ReportRows();
    ReportRows(const ReportRows&);
    ReportRows& operator=(const ReportRows&);
    ReportRows(ReportRows&&) noexcept;
    ReportRows& operator=(ReportRows&&) noexcept;

    void push_back(const std::vector<QVariant>& row);
    void reserve(size_t rows);
    void clear();
    // Gives back the room kept for more rows (call when all are appended).
    void compact();

    size_t size() const;
    bool empty() const { return size() == 0; }
    Row operator[](size_t row) const;
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    // Makes the rows this object's own before a change.
    void detach();

    std::shared_ptr<MemoryTable> m_table; // null while no row was appended
    size_t m_width = 0;
    size_t m_reserved = 0; // rows to make room for
};
