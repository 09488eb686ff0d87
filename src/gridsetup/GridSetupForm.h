#pragma once

#include "controls/DualListDialog.h"
#include "controls/SpeedBar.h"
#include "data/Field.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class TAdDBGrid;
class TColorComboBox;
class TColumn;
class TFontComboBox;
class TFormAutoSize;

enum TFontStyle { fsBold, fsItalic, fsUnderline };

// The formatting toolbar of one grid. The form itself is never shown: it
// only holds the toolbar GridSpeedBar and its helpers. AttachGridSetup docks
// the toolbar above the grid, inside the grid's container, and installs the
// form's column-enter and key-down callbacks in the grid.
//
// The toolbar sets the font name, size, style and colour and the alignment
// of the grid's selected column, or of all columns while BoxAll is ticked;
// renames the selected column's title; and runs the column chooser, which
// shows and orders the dataset's fields as columns (ColumnChooser.cpp).
//
// Ownership: the grid owns the form (a hidden window child of the grid) and
// the form owns its toolbar wherever it is docked: destroying the form
// takes the toolbar with it. The toolbar's controls are the form's working
// parts, so a toolbar destroyed with the container it is docked in takes
// the form with it too.
class TAdGridSetupForm : public QWidget
{
    Q_OBJECT

public:
    explicit TAdGridSetupForm(QWidget* owner = nullptr);
    ~TAdGridSetupForm() override;

    // The grid served; set once by AttachGridSetup. The form is the grid's
    // child, but it may also serve a grid that is not its owner.
    QPointer<TAdDBGrid> FGrid;

    // --- controls --------------------------------------------------------------------------
    TSpeedBar* GridSpeedBar = nullptr;
    TFontComboBox* FontBox = nullptr;
    QComboBox* BoxSize = nullptr;
    TColorComboBox* BoxFon = nullptr;
    TColorComboBox* BoxFontColor = nullptr;
    QCheckBox* BoxAll = nullptr;
    TSpeedItem* SBBold = nullptr;
    TSpeedItem* SBItalic = nullptr;
    TSpeedItem* SBUnderLine = nullptr;
    TSpeedItem* SBAlignLeft = nullptr;
    TSpeedItem* SBCenterAlign = nullptr;
    TSpeedItem* SBAlignRight = nullptr;
    TSpeedItem* SBtnSetup = nullptr;
    TSpeedItem* SBtnHeader = nullptr;
    TDualListDialog* ListFields = nullptr;
    TFormAutoSize* FormAutoSize1 = nullptr;
    QMenu* PopupSpeedBar = nullptr;
    QAction* PSetup = nullptr;
    QAction* PHide = nullptr;

    // --- operations ------------------------------------------------------------------------
    // Loads the toolbar from the selected column without changing any column.
    void UpdateFromColumn();
    // The keyboard shortcuts (Ctrl with B, I, U, L, Y, R, T, [, ], Left,
    // Right); a key handled is set to 0.
    void FormKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    // Flips the style in each target column's cell font, each on its own.
    void SetFontStyle(TFontStyle style);
    void SetAlignment(TAlignment alignment);
    // The largest of start and every column's cell-font size.
    int MaxFontSize(int start) const;
    // The column cell-font height of the largest magnitude, at least start's.
    int MaxFontHeight(int start) const;

    // --- column chooser --------------------------------------------------------------------
    // Shown: the fields of the columns, titled as the columns are; Hidden:
    // the other visible fields of the open dataset. Entries carry TField*.
    void GetDualList(TStringEntries& shown, TStringEntries& hidden);
    // Deletes the columns whose titles are not wanted; leaves in wanted the
    // entries that have no column.
    void DelColumns(TStringEntries& wanted);
    // A new column per entry: bound to the entry's field, titled with its text.
    void AddColumns(const TStringEntries& wanted);
    // Moves the column titled as entry i to position i.
    void OrderColumns(const TStringEntries& order);
    // The first column whose title equals title, Latin letters compared
    // without regard to case; null when none.
    TColumn* ColumnByTitle(const QString& title) const;

    // --- handlers --------------------------------------------------------------------------
    void FontBoxChange();
    void BoxSizeChange();
    // Lets only backspace, escape and digits reach the size box.
    void BoxSizeKeyPress(QChar& key);
    void BoxFonChange();
    void BoxFontColorChange();
    void SBBoldClick();
    void SBItalicClick();
    void SBUnderLineClick();
    void SBAlignLeftClick();
    void SBCenterAlignClick();
    void SBAlignRightClick();
    void SBtnSetupClick();
    void SBtnHeaderClick();
    void PSetupClick();
    void PHideClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Builds the controls with their design values (GridSetupFormDesign.cpp).
    void createControls();
    TColumn* selectedColumn() const;
    // All columns while BoxAll is ticked, else the selected one.
    std::vector<TColumn*> targetColumns() const;
    void repaintGrid();
    // Size step of the keyboard: false when the key is to pass on.
    bool sizeStep(int step);
    bool widthStep(int step);

    // The toolbar, followed wherever it is docked.
    QPointer<TSpeedBar> m_bar;
    QMetaObject::Connection m_barDestroyed;
    // The size box's edit line, whose keys are filtered.
    QPointer<QLineEdit> m_sizeEdit;
};

// Gives the grid its setup form: creates it, loads it from the current
// column, installs its callbacks and docks its toolbar above the grid.
TAdGridSetupForm* AttachGridSetup(TAdDBGrid* grid);

// Lets the grids' "Настройка" command attach the toolbar.
void installGridSetup();
