#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TDataSet;
class TFormAutoSize;
class TPanel;
namespace FilterText {
struct ConditionLine;
struct LineFill;
} // namespace FilterText

// The filter dialog "Установка фильтра": edits the filter of one dataset as
// up to nine condition lines (connective, field, operator, value), opened
// on the dataset's current filter text and writing a new one on "ОК".
//
// Lines: line n has the controls "Box<n>" (connective, none on line 1),
// "Field<n>", "Func<n>", "Edit<n>" and "Button<n>" (clear), children of
// PanelFilter, reached by name through AdFindComponent; a name that does
// not exist is skipped silently. The number of lines shown is never stored:
// it follows from the form's Height (114 for one line, 32 more per line),
// and the lines below are cut off by the form's edge. A hidden line is
// always empty.
//
// Ownership: the dialog lives for one call of ShowFilterDialog; it only
// refers to its dataset (FDataSet), which must outlive it.
//
// Errors: SetFilterString and SetDlgFilterStr throw the dataset's
// field-not-found error for a filter text naming a field the dataset does
// not have. OKBtnClick throws what the dataset refuses, and its own error
// for a number field's value that is no number (before the dataset is
// touched), after setting ModalResult back to none, so the dialog stays
// open. The handlers that the controls call go through the application's
// error report, except FieldChange, which swallows errors.
class TFormFltr : public QDialog
{
    Q_OBJECT

public:
    // Modal results of the form's buttons.
    enum { mrNone = 0, mrOk = 1, mrCancel = 2 };

    // Form height with one line shown, height added per line, line count.
    static constexpr int kBaseHeight = 114;
    static constexpr int kLineStep = 32;
    static constexpr int kMaxLines = 9;

    explicit TFormFltr(QWidget* parent = nullptr);
    ~TFormFltr() override;

    // The dataset whose filter is edited; set before the dialog opens.
    TDataSet* FDataSet = nullptr;

    // Controls outside the condition lines.
    TPanel* PanelBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QCheckBox* BoxFilter = nullptr;
    TPanel* PanelFilter = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* BtnAdd = nullptr;
    TFormAutoSize* FormAutoSize1 = nullptr;

    // The form's height as its outer window height on the platform it was
    // designed for: the client height plus that platform's dialog caption and
    // borders (kFrameHeight). Kept apart from the window manager's own
    // decorations, so that the line count never depends on them.
    static constexpr int kFrameHeight = 25;
    int Height() const;
    void SetHeight(int height);
    // The number of lines shown: (Height - 114) div 32 + 1.
    int LineCount() const;

    // mrNone keeps the dialog open after a button's handler; the OK and
    // Cancel buttons set their result before their handler runs.
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result) { m_modalResult = result; }

    // The direct windowed child of PanelFilter named so (Latin letters
    // without regard to case); null for an empty name or none.
    QWidget* AdFindComponent(const QString& name) const;
    // Enables or disables the line's five controls; the operator list is
    // only ever disabled here.
    void UpdateLine(int line, bool enabled);
    // Enables a connective list, makes it a tab stop and selects "    И".
    void UpdateBox(QComboBox* box);
    // Enables an operator list, makes it a tab stop and selects "  =  равно"
    // when it shows no text.
    void UpdateBoxFunc(QComboBox* box);
    // Empties the line; disables Func1 on line 1, the whole line on others.
    void ClearLine(int line);
    // Moves the lines below `line` up by one (selections and value texts).
    void ReplaceFilterStr(int line);
    // Fills the field lists with the dataset's visible data fields.
    void SetFields();

    // The clause of a line; empty when the line is incomplete.
    QString GetFilterWord(int line) const;
    // Splits the dataset's filter text into lines (at most nine). A text in
    // the form the dialog writes comes back with its values as typed.
    void SetFilterString();
    // Shows line `line` and fills it from a line text.
    void SetDlgFilterStr(int line, const QString& text);
    // Shows line `line` and fills it from the pieces of one condition.
    void SetDlgFilterStr(int line, const FilterText::LineFill& fill);

    // Handlers; sender is the control (a field list's or clear button's tag
    // gives its line).
    void FormCreate(QObject* sender);
    void FormActivate(QObject* sender);
    void FieldChange(QObject* sender);
    void BtnAddClick(QObject* sender);
    void ButtonClick(QObject* sender);
    void OKBtnClick(QObject* sender);
    void AdEnter(QObject* sender);
    void AdExit(QObject* sender);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildButtonPanel();
    void buildFilterPanel();
    void buildLine(int line);
    void buildTabOrder();
    void okClicked();
    QComboBox* lineList(const char* prefix, int line) const;
    // The condition the controls of a line hold.
    FilterText::ConditionLine lineCondition(int line) const;
    // Throws when a complete line among the first `lines` has a value that
    // is no number for a number field; the message names the field.
    void checkNumbers(int lines) const;
    QWidget* lineControl(const char* prefix, int line) const;

    int m_modalResult = mrNone;
};

// Opens the dialog modally on a dataset: fills the field lists and the lines
// from its filter text, then runs the dialog. The form is freed in every
// case; an error while opening (a filter naming a field the dataset does not
// have) ends it and passes on to the caller.
void ShowFilterDialog(TDataSet* DataSet);

// Makes the grids' "Фильтр" command open this dialog.
void installFilterDialog();
