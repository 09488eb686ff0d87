#pragma once

#include "data/FilterSource.h"

#include <QString>
#include <cstdint>
#include <vector>

// The compiled form of a filter expression: a tree of nodes kept in one
// vector, with literals already converted to the form they are compared in.
// Evaluating it reads each referenced field once per comparison and
// allocates nothing beyond what FilterRecord::filterValue returns.

enum class FilterCompare : std::uint8_t { Equal, NotEqual, Less, Greater, GreaterEqual, LessEqual };

// How a comparison reads the field's value. Every class but Text compares a
// number (FilterNode::number).
enum class FilterValueClass : std::uint8_t {
    Text,     // QString, trailing blanks (codes <= 32) dropped, compared by character codes
    Number,   // double
    Boolean,  // 0 or 1
    Date,     // julian day
    DateTime, // julian day * 86400000 + milliseconds of the day (exact in a double)
    Time,     // milliseconds of the day
};

struct FilterNode
{
    enum class Kind : std::uint8_t {
        And,       // all children true (left to right, stops at the first false)
        Or,        // some child true (stops at the first true)
        Not,       // the one child false
        IsNull,    // the field's value is null
        IsNotNull, // the field's value is not null
        Compare,   // field op literal
    };
    Kind kind = Kind::Compare;
    FilterCompare op = FilterCompare::Equal;
    FilterValueClass valueClass = FilterValueClass::Text;
    // Text with = or <>: the literal ended in '*' (removed from text), so only
    // the start of the value is compared.
    bool prefix = false;
    // The result for a null value: true only for a text compared = ''.
    bool nullMatches = false;
    int field = -1;     // IsNull, IsNotNull, Compare
    int firstChild = 0; // And, Or, Not: children are children[firstChild ..]
    int childCount = 0; //   .. firstChild + childCount - 1
    double number = 0;  // the literal of every class but Text
    QString text;       // the literal of Text, trailing blanks dropped
};

class FilterProgram
{
public:
    // Adds a node; returns its index.
    int add(FilterNode node);
    // Adds a node over the given child nodes (And, Or, Not); returns its index.
    int addParent(FilterNode::Kind kind, const std::vector<int>& children);
    void setRoot(int node) { m_root = node; }

    bool evaluate(const FilterRecord& record) const { return evaluate(m_root, record); }

private:
    bool evaluate(int node, const FilterRecord& record) const;
    static bool compare(const FilterNode& node, const QVariant& value);

    std::vector<FilterNode> m_nodes;
    std::vector<int> m_children;
    int m_root = -1;
};
