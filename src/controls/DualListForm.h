#pragma once

#include "controls/DualListDialog.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>

class QLabel;
class QPushButton;

// One list of the two-list chooser. A drag that starts on a selected entry
// and ends over the other list moves the selected entries there.
class TDualListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TDualListBox(QWidget* parent = nullptr);

    void SetPartner(TDualListBox* partner) { m_partner = partner; }

signals:
    // The user dropped this list's selected entries on the partner.
    void draggedToPartner();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<TDualListBox> m_partner;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_dragging = false;
};

// The window of TDualListDialog. Object names: SrcLabel, SrcList, DstLabel,
// DstList, IncBtn (">"), IncAllBtn (">>"), ExclBtn ("<"), ExclAllBtn ("<<"),
// OkBtn, CancelBtn, HelpBtn.
class TDualListForm : public QDialog
{
    Q_OBJECT

public:
    explicit TDualListForm(QWidget* parent = nullptr);

    void SetLists(const TStringEntries& left, const TStringEntries& right, bool sorted);
    TStringEntries LeftEntries() const;
    TStringEntries RightEntries() const;
    void SetCaptions(const QString& title, const QString& left, const QString& right);
    void SetShowHelp(bool on);

    TDualListBox* SrcList() const { return m_src; }
    TDualListBox* DstList() const { return m_dst; }

private:
    // Moves the selected entries (or all) from one list to the end of the other.
    void moveEntries(TDualListBox* from, TDualListBox* to, bool all);
    void updateButtons();
    static TStringEntries entriesOf(const QListWidget* list);
    static void fill(QListWidget* list, const TStringEntries& entries, bool sorted);

    QLabel* m_srcLabel;
    QLabel* m_dstLabel;
    TDualListBox* m_src;
    TDualListBox* m_dst;
    QPushButton* m_inc;
    QPushButton* m_incAll;
    QPushButton* m_excl;
    QPushButton* m_exclAll;
    QPushButton* m_help;
};
