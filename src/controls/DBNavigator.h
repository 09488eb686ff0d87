#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QToolButton;
class TDataSource;

enum TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh,
};

// A row of buttons that move through and edit the dataset of a data source:
// first, prior, next, last, insert, delete, edit, post, cancel, refresh.
// VisibleButtons chooses which are shown; they share the width equally.
//
// A button is enabled when its action makes sense in the dataset's state
// (moves when there is a record in that direction, insert and delete when the
// dataset can be changed and, for delete, is not empty, post and cancel while
// editing). Delete asks "Удалить запись?" with OK and Cancel first while
// ConfirmDelete is set (the default); Cancel keeps the record.
//
// The buttons take no focus, so an edit keeps its focus and its pending text
// is posted with the record. Errors of an action go to the application's
// error report.
class TDBNavigator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kButtonCount = nbRefresh + 1;

    explicit TDBNavigator(QWidget* parent = nullptr);
    ~TDBNavigator() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    std::vector<TNavigateBtn> VisibleButtons() const;
    void SetVisibleButtons(const std::vector<TNavigateBtn>& buttons);
    bool ConfirmDelete() const { return m_confirmDelete; }
    void SetConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);

    // The button widget (for layout and tests).
    QToolButton* button(TNavigateBtn which) const { return m_buttons[size_t(which)]; }

    // Performs a button's action as a click does, without the error report:
    // errors throw. Runs BeforeAction first and OnClick after.
    void BtnClick(TNavigateBtn which);

    // Asks a question and returns whether the user answered OK. The default
    // shows a message box; tests replace it.
    using Confirmation = std::function<bool(QWidget* parent, const QString& question)>;
    void setConfirmation(Confirmation confirmation) { m_confirmation = std::move(confirmation); }

    // Before a button's action; throwing cancels it.
    std::function<void(TNavigateBtn)> BeforeAction;
    // After a button's action.
    std::function<void(TNavigateBtn)> OnClick;

    QSize sizeHint() const override;

private:
    class Link;

    void updateButtons();
    bool confirm(const QString& question);

    std::unique_ptr<Link> m_link;
    std::array<QToolButton*, kButtonCount> m_buttons{};
    std::array<bool, kButtonCount> m_visible{};
    bool m_confirmDelete = true;
    bool m_flat = false;
    Confirmation m_confirmation;
};
