#pragma once

#include "data/sql/SqlRewriter.h"
#include "data/sql/SqlStatement.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Eager aggregation: a grouped query that joins one large table with small
// ones is split so that the large table is grouped first, by the columns of
// it that the rest of the query uses, and only those groups are joined:
//
//   select Site, Name, sum(BytesIN) as BytesIN, count(*) as Times
//   from ip.db b, history.dbf a, users.db c
//   where a.IP_Number=b.IP and b.UserCode=c.Code and a."Date">='29.06.1999'
//   group by Site, Name
// reads, in file order,
//   SELECT "a"."SITE", "a"."IP_NUMBER", BytesIN
//   FROM history.dbf a WHERE (a."Date">='29.06.1999')
// groups those rows by (SITE, IP_NUMBER) into a table of partial results
// (lsq_a0 = sum of BytesIN, lsq_a1 = count), and runs
//   SELECT Site, Name, sum("a".lsq_a0) as BytesIN, sum("a".lsq_a1) as Times
//   FROM ip.db b, "lsq_groups" AS "a", users.db c
//   WHERE (a.IP_Number=b.IP) AND (b.UserCode=c.Code)
//   group by Site, Name
// so that a million log records are read once in file order and never
// sorted. Sums of partial sums, counts and extremes give the same answer
// (sum, total, count, min, max): a group of the large table joins the same
// rows of the small ones as each of its records.
//
// Only a plain shape is split: tables joined by commas, GROUP BY, no
// HAVING, DISTINCT, subqueries or window functions, aggregates whose
// arguments use the large table alone, names that resolve to one table.
// Small tables may also be joined by LEFT [OUTER] JOIN ... ON, as long as
// the large table is never the joined (right) side: the ON conditions stay
// with their joins in the outer statement, and the large table's columns
// in them are keys, so that each group finds the same rows of the small
// tables, or none, as each of its records.

// The name the outer statement gives the table of partial results.
extern const char* const kGroupsTableName;

struct GroupPushdown
{
    enum Aggregate { Sum, Total, Count, CountAll, Min, Max };

    QString innerSql;                  // keys, then one argument per aggregate but CountAll
    QStringList keys;                  // column names of the large table, in innerSql's order
    std::vector<Aggregate> aggregates; // partial column lsq_aN for aggregate N
    QString outerSql;                  // names kGroupsTableName for the large table
    // Per argument: the large table's columns (numbers of its source's
    // columns) that it adds up, when it is a column or a sum of columns
    // holding numbers; else empty.
    std::vector<std::vector<int>> argumentColumns;
    // When every argument is such a sum: "SELECT * FROM <large> [WHERE
    // ...]", the records to group, whose keys and arguments can be read
    // from the table itself. Else empty.
    QString innerRecordsSql;
};

// The split of `st`, or nullopt when the statement does not qualify.
// `large` indexes the reference of st.tables to group first.
std::optional<GroupPushdown>
pushDownGrouping(const SqlStatement& st, const std::vector<SqlTableBinding>& bindings, int large);
