#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QListWidget;
class QListWidgetItem;
class TDualListForm;

// An entry of a string list: its text and the object it stands for (not
// owned; null when none).
struct TStringEntry
{
    QString text;
    void* object = nullptr;
};
using TStringEntries = QList<TStringEntry>;

// The two-list chooser: a modal dialog with a left list (List1) and a right
// list (List2). ">" and ">>" move the selected or all entries from the left
// list to the right one, "<" and "<<" back; a double click or a drag moves
// the entries too. Moved entries are appended at the end of the other list
// and keep their objects. Both lists allow several selected entries. "OK"
// confirms and leaves the lists as the user made them, "Отмена" leaves them
// as they were.
class TDualListDialog : public QObject
{
    Q_OBJECT

public:
    explicit TDualListDialog(QObject* parent = nullptr);

    QString Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    QString Label1Caption() const { return m_label1; }
    void SetLabel1Caption(const QString& caption) { m_label1 = caption; }
    QString Label2Caption() const { return m_label2; }
    void SetLabel2Caption(const QString& caption) { m_label2 = caption; }
    // Lists sorted by text (false: kept in the order given).
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool on) { m_sorted = on; }
    bool ShowHelp() const { return m_showHelp; }
    void SetShowHelp(bool on) { m_showHelp = on; }

    TStringEntries List1;
    TStringEntries List2;

    // Shows the dialog; true when the user confirmed.
    bool Execute(QWidget* parent = nullptr);

private:
    QString m_title;
    QString m_label1;
    QString m_label2;
    bool m_sorted = false;
    bool m_showHelp = true;
};
