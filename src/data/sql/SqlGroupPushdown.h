#pragma once

#include "data/sql/SqlRewriter.h"
#include "data/sql/SqlStatement.h"

#include <QString>
#include <vector>

// Eager aggregation: a grouped query that joins one large table with small
// ones is rewritten so that the large table is grouped first, by the columns
// of it that the rest of the query uses, and only those groups are joined:
//
//   select Site, Name, sum(BytesIN) as BytesIN, count(*) as Times
//   from ip.db b, history.dbf a, users.db c
//   where a.IP_Number=b.IP and b.UserCode=c.Code and a."Date">='29.06.1999'
//   group by Site, Name
// becomes
//   select Site, Name, sum(a.lsq_a0) as BytesIN, sum(a.lsq_a1) as Times
//   from ip.db b,
//        (select a.SITE, a.IP_NUMBER, sum(BytesIN) as lsq_a0, count(*) as lsq_a1
//         from history.dbf a where (a."Date">='29.06.1999')
//         group by a.SITE, a.IP_NUMBER) as a,
//        users.db c
//   where (a.IP_Number=b.IP) and (b.UserCode=c.Code)
//   group by Site, Name
//
// so that a million log records never reach SQLite's sorter: the module
// delivers the inner grouping itself. Sums of partial sums, counts and
// extremes give the same answer (sum, total, count, min, max; a group of
// the large table joins the same rows of the small ones as each of its
// records).
//
// Only a plain shape is rewritten: tables joined by commas, GROUP BY, no
// HAVING, DISTINCT, subqueries or window functions, aggregates whose
// arguments use the large table alone, names that resolve to one table.
// Returns the rewritten text in the same dialect (to be translated as any
// statement), or an empty string when the statement does not qualify.
// `large` indexes the reference of st.tables to group first.
QString pushDownGrouping(const SqlStatement& st, const std::vector<SqlTableBinding>& bindings,
                         int large);
