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
