#pragma once

#include "data/Field.h"
#include "data/TableFile.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataSource;
class FilterExpression;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
using TLocateOptions = int;

// A saved position of a dataset: the record's handle, valid while the
// dataset stays open (closing forgets every bookmark).
struct TBookmark
{
    qint64 generation = -1;
    int row = -1;
    bool isNull() const { return generation < 0; }
};

// A dataset with the engine's cursor model over the records of a table file.
//
// The dataset holds handles (record numbers of its table file), not copies
// of records: its view is the list of handles after filter and order, and
// values are read from the file on demand. A view can also be read by
// position without moving the cursor (ViewCount, ViewValue), so a grid over a
// million records reads only the rows it paints.
//
// Subclasses (TTable, TQuery) say where the records come from by
// implementing loadRecords(). Every failure throws EDatabaseError. Data
// sources linked to the dataset are told of its changes unless controls are
// disabled (DisableControls/EnableControls are counted).
class TDataSet : public QObject
{
    Q_OBJECT

public:
    explicit TDataSet(QObject* parent = nullptr);
    ~TDataSet() override;

    // --- fields ---------------------------------------------------------
    // Declares a persistent field. Declared data fields restrict the dataset
    // to them; without any, every field of the source is a field. Calculated
    // and lookup fields follow the data fields. Only while closed.
    TField* AddField(const QString& name, TFieldType type, int size = 0, TFieldKind kind = fkData);
    // Fields of the open dataset; the declared fields while closed. Default
    // fields exist only while the dataset is open: keep their names, not
    // pointers, across a close.
    int FieldCount() const;
    TField* Field(int index) const;
    TField* FindField(const QString& name) const;
    // Throws "<dataset>: Поле '<name>' не найдено" when there is none.
    TField* FieldByName(const QString& name) const;
    QStringList FieldNames() const;

    // --- state and cursor -----------------------------------------------
    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return m_state; }

    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const;
    // 1-based position of the current record in the view; 0 when empty.
    int RecNo() const;
    void SetRecNo(int recNo);
    int RecordCount() const;

    // Re-reads the records (posting a pending edit first) and stays on the
    // current record when it is still there.
    void Refresh();

    // --- editing --------------------------------------------------------
    bool CanModify() const;
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Whether a field was set since Edit, Insert or Append; false outside
    // edit and insert mode.
    bool Modified() const;
    // Leaves edit or insert mode, as moving to another record does: the
    // controls' pending edits are written, then the record is posted when a
    // field was set and cancelled when none was (a new record left untouched
    // is dropped, not stored blank). Post stores even an untouched record.
    void CheckBrowseMode();
    // Asks the linked controls to write their pending edits into the fields.
    void UpdateRecord();
    // Writes data fields of the record `row` (a record handle) in one step,
    // as Edit, setting them and Post would, without moving the cursor or
    // reading the record into an edit buffer: for work over many records.
    // Values are converted as SetValue converts them; fields that already
    // hold theirs are not written; BeforePost does not run. Returns false
    // when another program cut the record from the file (nothing written).
    // Throws EDatabaseError when a value does not fit or the record cannot
    // be written; the record then stays as it was.
    bool WriteRow(int row, const std::vector<std::pair<TField*, QVariant>>& values);

    // --- filter ---------------------------------------------------------
    QString Filter() const { return m_filterText; }
    // Parses the text at once; a text that does not parse throws and the
    // previous filter stays in force.
    void SetFilter(const QString& text);
    // Throws the error SetFilter would throw on the open dataset when the
    // text cannot apply to its fields. A closed dataset knows its fields when
    // data fields were declared (they are then the open field list); else
    // nothing is checked until it opens.
    void CheckFilter(const QString& text) const;
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered);

    // --- bookmarks and search -------------------------------------------
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark) const;
    void FreeBookmark(TBookmark& bookmark) { bookmark = TBookmark(); }

    // Moves to the first record of the view whose fields (names separated by
    // ';') match the values (one value, or a list for several fields).
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options);
    // The same over the view positions from `from` up to `to` (excluded)
    // only, for a caller that knows no record outside them matches first (an
    // incremental search: a record that begins with a text begins with its
    // prefixes too). Positions are clamped to the view.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options,
                int from, int to);
    // The result fields of the first record matching exactly; null when none.
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues,
                    const QString& resultFields);

    // --- controls -------------------------------------------------------
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Runs with the dataset's state as dsCalcFields for each record whose
    // calculated fields are needed.
    std::function<void(TDataSet*)> OnCalcFields;
    // A further test of each record for the view while filtering is on,
    // after the filter expression passed it (row: the record's handle, whose
    // values ViewValueOfRow reads). Install it before SetFilter or Open,
    // which build the view with it.
    std::function<bool(const TDataSet& dataSet, int row)> OnFilterRecord;
    // Run before a record is posted and before one is deleted. Throwing
    // (EAbort to stay silent) stops the operation; the dataset stays as it
    // was (a post leaves the record in edit or insert mode).
    std::function<void(TDataSet*)> BeforePost;
    std::function<void(TDataSet*)> BeforeDelete;

    // --- random access to the view ---------------------------------------
    int ViewCount() const { return Active() ? int(m_view.size()) : 0; }
    // The value of a field in the record at a view position (0-based),
    // without moving the cursor. Calculated and lookup fields are computed.
    QVariant ViewValue(int position, const TField* field) const;
    // 0-based view position of the current record; -1 when empty. While a
    // record is inserted, the view holds it at this position too.
    int CurrentPosition() const;
    // The value of a field in a record given by its handle (record number).
    QVariant ViewValueOfRow(int row, const TField* field) const;
    // The record handles of the view, in its order (a copy).
    std::vector<int> ViewRows() const { return Active() ? m_view : std::vector<int>(); }
    // While a view drawing a row: field reads (Value, DisplayText) refer to
    // the record at this view position until it is called with -1. Used by
    // grids painting rows without moving the cursor.
    void SetDisplayPosition(int position) const;

    // The table file the records come from (null while closed).
    TableFile* Table() const { return m_table.get(); }

    // Name used in messages: the object name.
    QString Name() const { return objectName(); }

signals:
    // Another program shrank or replaced the table file: the records it no
    // longer holds have left the dataset (records: what the file holds now).
    // Emitted once for each time the loss is noticed.
    void tableShrunk(const QString& fileName, int records);
    // The records' values may have changed: a record was written, deleted or
    // read anew, or the dataset opened or closed. Datasets whose lookup
    // fields read from this one follow it (their controls are told even
    // while this dataset's own controls are disabled).
    void contentChanged();

protected:
    // Where the records come from: sets the table file and the record
    // numbers in the source's own order (before the filter). Called on open
    // with a null table, and on refresh with the table in use, which the
    // subclass may keep (re-reading its records) or replace.
    virtual void loadRecords(std::shared_ptr<TableFile>& table, std::vector<int>& rows) = 0;
    // Called after the dataset closed.
    virtual void releaseRecords() {}
    // Whether records may be edited, inserted and deleted.
    virtual bool sourceCanModify() const { return m_table && !m_table->isReadOnly(); }
    // Orders the view (tables order by their index field names).
    virtual void orderRows(std::vector<int>& rows) const { Q_UNUSED(rows); }

    void checkActive() const;
    [[noreturn]] void raise(const QString& message) const;

private:
    friend class TField;
    friend class TDataSource;

    // Field values of the active record, for TField.
    QVariant fieldValue(const TField* field) const;
    void setFieldValue(TField* field, const QVariant& value);

    std::vector<TField*> fieldList() const;
    void bindFields();
    void buildView();
    bool rowPassesFilter(int row) const;
    // Whether the view is narrowed: filtering on, with an expression or a test.
    bool filtering() const { return m_filtered && (m_filter || OnFilterRecord); }
    // Whether data fields were declared: then they are the open field list.
    bool declaresDataFields() const;
    void moveTo(int pos, bool notify);
    int activeRow() const;
    QVariant dataValue(int row, const TField* field) const;
    QVariant calcValue(int row, const TField* field) const;
    // A calculated field with its own function, computed alone for a record.
    QVariant calcAlone(int row, const TField* field) const;
    void computeCalcFields(int row) const;
    QVariant lookupValue(int row, const TField* field) const;
    int positionOfRow(int row) const;
    bool valueMatches(const TField* field, const QVariant& stored, const QVariant& wanted,
                      TLocateOptions options) const;
    void reload(bool keepPosition);
    // Drops the records that the table file lost to another program, when
    // it has noticed such a loss since the last call.
    void followTable();
    // Asks for followTable() from the event loop (readers that are const,
    // such as painting, notice the loss but must not change the view).
    void queueFollowTable() const;
    // Starts a new record before the current one, or after the last.
    void beginInsert(bool atEnd);
    // Writes the record being edited or inserted (Post after UpdateRecord).
    void postRecord();
    void installFilter(const QString& text);
    // A record just written that the filter no longer passes leaves the
    // view: at once, or when the controls are enabled again (a pass over the
    // view under DisableControls then walks on undisturbed).
    void noteWrittenRow(int row);
    // Sweeps the records that left out of the view; whether any were
    // marked (the caller tells the controls).
    bool dropRowsThatLeft();
    // A dataset that lookup fields read from changed: their values are read anew.
    void lookupSourceChanged();

    // Notifications to linked data sources.
    void notifyDataSetChanged();
    void notifyScrolled(int distance);
    void notifyRecordChanged(TField* field);
    void notifyStateChanged();
    void notifyActiveChanged();
    void notifyUpdateData();

    std::vector<std::unique_ptr<TField>> m_declared; // persistent fields
    std::vector<std::unique_ptr<TField>>
        m_defaultFields;                            // while open, without declared data fields
    std::vector<TField*> m_fields;                  // fields of the open dataset
    mutable QHash<QString, TField*> m_fieldsByName; // FindField's answers while open
    std::vector<int> m_sourceField; // per field: column in the table file, -1 if not stored
    std::vector<TDataSource*> m_dataSources;

    std::shared_ptr<TableFile> m_table;
    quint64 m_seenShrinks = 0; // m_table->shrinkCount() the view follows
    mutable bool m_followQueued = false;
    std::vector<int> m_rows; // record numbers from the source, in its order
    std::vector<int> m_view; // record numbers after filter and order
    int m_pos = 0;           // current position in m_view
    bool m_bof = true;
    bool m_eof = true;
    TDataSetState m_state = dsInactive;
    qint64 m_generation = 0;

    // Edit/insert buffer: the values set since Edit or Insert; fields not
    // set read through to the record being edited (null while inserting).
    std::vector<QVariant> m_buffer;
    std::vector<char> m_modified;
    int m_editRow = -1;  // record being edited
    int m_insertPos = 0; // view position of the record being inserted

    // Calculated and lookup values of the record m_calcRow.
    mutable std::vector<QVariant> m_calcValues;
    mutable int m_calcRow = -1;
    mutable bool m_calcValid = false;
    // Record that field reads refer to while computing or reading a view row.
    mutable int m_readRow = -1;
    mutable bool m_readOverride = false;

    QString m_filterText;
    std::unique_ptr<FilterExpression> m_filter;
    bool m_filtered = false;
    std::vector<char> m_leftFilter; // per record number: written, no longer passes
    int m_leftCount = 0;

    int m_disableCount = 0;
    bool m_activeChangedWhileDisabled = false;
};
