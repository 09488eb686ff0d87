#pragma once

#include "data/DataSet.h"
#include "data/sql/LocalSql.h"

#include <QStringList>
#include <functional>
#include <optional>

// A dataset over the result of one local SQL statement. DatabaseName is the
// directory that table names in the text are relative to. With RequestLive,
// a single-table "select *" result is live: its records are records of the
// table file, and edits are written through to it. Other results are
// read-only.
class TQuery : public TDataSet
{
    Q_OBJECT

public:
    explicit TQuery(QObject* parent = nullptr);

    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& dir);

    // The statement as lines. Changing it closes the query.
    QStringList SQL() const { return m_sql; }
    void SetSQL(const QStringList& lines);
    void ClearSQL() { SetSQL(QStringList()); }
    void AddSQL(const QString& line);
    // The lines joined, each ending with a line break.
    QString SQLText() const;
    // Sets the lines from a text, split at its line breaks.
    void SetSQLText(const QString& text);

    // Where the statement's table files come from (a TableCache's opener,
    // say); by default each open opens them anew.
    void SetTableOpener(TableOpener opener) { m_opener = std::move(opener); }

    // What runs the statement when the query opens: runLocalSql by default;
    // a window may run it on another thread and show its progress.
    using Runner = std::function<LocalSqlResult(const QString& directory, const QString& sql,
                                                bool live, const TableOpener& opener)>;
    void SetRunner(Runner runner) { m_runner = std::move(runner); }
    // Opens the query on `result`, the result of its current text computed
    // beforehand (on another thread, say), instead of running the text.
    void OpenResult(LocalSqlResult result);

    bool RequestLive() const { return m_requestLive; }
    void SetRequestLive(bool live);
    // Whether the open result is live (editable through to the table file).
    bool Live() const { return m_live; }

    // Reads the statement's shape (one SELECT over table files) without
    // running it; a refused text throws. The engine judges the rest at open.
    void Prepare();
    bool Prepared() const { return m_prepared; }
    void UnPrepare() { m_prepared = false; }

protected:
    void loadRecords(std::shared_ptr<TableFile>& table, std::vector<int>& rows) override;
    void releaseRecords() override { m_live = false; }
    bool sourceCanModify() const override { return m_live && TDataSet::sourceCanModify(); }

private:
    QString m_databaseName;
    QStringList m_sql;
    TableOpener m_opener;
    Runner m_runner;
    std::optional<LocalSqlResult> m_ready; // for the next open, from OpenResult
    bool m_requestLive = false;
    bool m_live = false;
    bool m_prepared = false;
};
