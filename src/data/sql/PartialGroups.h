#pragma once

#include "data/MemoryTable.h"
#include "data/sql/GroupInput.h"
#include "data/sql/SqlGroupPushdown.h"

#include <memory>

// Groups the rows of the inner part of a GroupPushdown (`input`: the key
// columns, then one argument per aggregate but count(*)) as SQLite's GROUP
// BY and aggregates would, in one pass with a hash table. Returns the keys (fields `keyFields`) and
// one partial result per aggregate (fields lsq_a0, lsq_a1, ...): sums and totals ftFloat, counts
// ftLargeint, extremes typed as their argument.
//
// Keys compare as GROUP BY compares them: NULLs together, numbers by value,
// text bytewise. Sums follow sum(): NULL when no value is, integers summed
// as integers, anything else as a real. Throws EDatabaseError.
std::shared_ptr<MemoryTable> groupRows(GroupInput& input, const GroupPushdown& plan,
                                       const std::vector<TableFieldDef>& keyFields);

// The groups of groupRows built in steps: several threads each group a
// consecutive range of the rows, and the parts are appended in order.
class PartialGroups
{
public:
    // `plan` must outlive the groups.
    explicit PartialGroups(const GroupPushdown& plan);
    ~PartialGroups();
    PartialGroups(const PartialGroups&) = delete;
    PartialGroups& operator=(const PartialGroups&) = delete;

    // Groups every row of `input`, as rows following those added before.
    void add(GroupInput& input);
    // Makes a group of every row of `input`, whose keys are known to differ
    // from one another (a table of totals merged by them): none is looked
    // up. Only while there are no groups; nothing may be added or appended
    // after it.
    void addDistinct(GroupInput& input);
    // Adds the groups of `later`, made from rows that follow all of these:
    // the groups come out in the same order, with the same keys, counts and
    // extremes as if its rows had been added here, and the same sums while
    // exact() holds.
    void append(const PartialGroups& later);
    // Whether every sum so far added whole numbers below 2^53 only (the
    // log's byte counts and seconds): such sums do not depend on where the
    // rows were split. When false, appended parts may differ from one pass
    // in the last bits of a sum.
    bool exact() const;
    // The number of groups.
    size_t size() const;

    // The table groupRows gives; `input` names the fields the extremes
    // come from. Ends the grouping: the groups' index is freed for the
    // table's room, and nothing may be added or appended after it.
    std::shared_ptr<MemoryTable> table(GroupInput& input,
                                       const std::vector<TableFieldDef>& keyFields);

private:
    void addRows(GroupInput& input, bool distinct);

    struct State;
    std::unique_ptr<State> d;
};
