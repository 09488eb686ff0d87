/*
 * Implements the query's properties and how it opens. The directory and live-mode setters refuse
 * to change while the query is open. Every change to the text goes through SetSQL, which closes
 * the query and clears the prepared flag. When the dataset opens, loadRecords takes its records
 * from one of three sources, in this order: a result handed to OpenResult, the custom runner, or
 * runLocalSql.
 */
#include "data/sql/Query.h"

#include "data/DatabaseError.h"
#include "data/sql/LocalSql.h"
#include "data/sql/SqlStatement.h"

TQuery::TQuery(QObject* parent) : TDataSet(parent) {}

void TQuery::SetDatabaseName(const QString& dir)
{
    if (Active())
        raise(formatMessage("%s: нельзя изменить каталог открытого запроса", Name()));
    m_databaseName = dir;
}

void TQuery::SetSQL(const QStringList& lines)
{
    // The open records came from the old text, so they are dropped before the text changes.
    Close();
    m_prepared = false;
    m_sql = lines;
}

void TQuery::AddSQL(const QString& line)
{
    QStringList lines = m_sql;
    lines << line;
    SetSQL(lines);
}

QString TQuery::SQLText() const
{
    QString text;
    for (const QString& line : m_sql)
        text += line + QLatin1Char('\n');
    return text;
}

void TQuery::SetSQLText(const QString& text)
{
    QString t = text;
    // Each CRLF is replaced before any lone CR, so "\r\n" becomes one line break and not two.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // One trailing break is dropped so that SQLText gives the text back: "a\nb\n" becomes lines a
    // and b, and SQLText rebuilds "a\nb\n". An empty text gives no lines, but "\n" gives one empty
    // line.
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    SetSQL(t.isEmpty() && text.isEmpty() ? QStringList() : t.split(QLatin1Char('\n')));
}

void TQuery::SetRequestLive(bool live)
{
    if (Active())
        raise(formatMessage("%s: нельзя изменить режим открытого запроса", Name()));
    m_requestLive = live;
}

void TQuery::Prepare()
{
    // The statement's shape is read here; the engine judges the rest at open.
    parseSqlStatement(SQLText());
    m_prepared = true;
}

void TQuery::OpenResult(LocalSqlResult result)
{
    Close();
    m_ready = std::move(result);
    try {
        Open();
    } catch (...) {
        m_ready.reset();
        throw;
    }
    m_ready.reset();
}

void TQuery::loadRecords(std::shared_ptr<TableFile>& table, std::vector<int>& rows)
{
    LocalSqlResult result;
    if (m_ready) {
        result = std::move(*m_ready);
        m_ready.reset();
    } else if (m_runner) {
        result = m_runner(m_databaseName, SQLText(), m_requestLive, m_opener);
    } else {
        result = runLocalSql(m_databaseName, SQLText(), m_requestLive, m_opener);
    }
    table = std::move(result.table);
    rows = std::move(result.rows);
    // The result is live only when live mode was requested and the result reports base records.
    m_live = m_requestLive && result.baseRecords;
    m_prepared = true;
}
