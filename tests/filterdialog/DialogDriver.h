#pragma once

// Driving the filter dialog as a user does, and reading its lines back.

#include "controls/Panel.h"
#include "filterdialog/FilterDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <functional>

template <class T = QWidget> inline T* control(const TFormFltr& form, const char* prefix, int line)
{
    return form.PanelFilter->findChild<T*>(QLatin1String(prefix) + QString::number(line),
                                           Qt::FindDirectChildrenOnly);
}

inline QComboBox* list(const TFormFltr& form, const char* prefix, int line)
{
    return control<QComboBox>(form, prefix, line);
}

inline QLineEdit* edit(const TFormFltr& form, int line)
{
    return control<QLineEdit>(form, "Edit", line);
}

inline QPushButton* clearButton(const TFormFltr& form, int line)
{
    return control<QPushButton>(form, "Button", line);
}

inline QString firstWord(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

// A line as "connective|field|operator|value": the connective's text
// without blanks ("-" on line 1, which has none), the field's label, the
// operator's token.
inline QString lineState(const TFormFltr& form, int line)
{
    QString box = QStringLiteral("-");
    if (QComboBox* b = list(form, "Box", line))
        box = b->currentText().trimmed();
    return QStringList{box, list(form, "Field", line)->currentText(),
                       firstWord(list(form, "Func", line)->currentText()), edit(form, line)->text()}
        .join(QLatin1Char('|'));
}

inline QStringList shownLines(const TFormFltr& form)
{
    QStringList out;
    for (int line = 1; line <= form.LineCount(); ++line)
        out << lineState(form, line);
    return out;
}

// Enabled state of a line's controls as five letters (connective, field,
// operator, value, clear button): E enabled, d disabled, - none.
inline QString enabledState(const TFormFltr& form, int line)
{
    QString out;
    for (const char* prefix : {"Box", "Field", "Func", "Edit", "Button"}) {
        const QWidget* w = control(form, prefix, line);
        out += !w ? QLatin1Char('-') : w->isEnabled() ? QLatin1Char('E') : QLatin1Char('d');
    }
    return out;
}

// Chooses an item of a drop-down list with the keyboard, as a user does:
// every step is a pick of its own.
inline bool choose(QComboBox* combo, const std::function<bool(const QString&)>& wanted)
{
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->currentIndex() >= 0 && wanted(combo->currentText()))
            return true;
        QTest::keyClick(combo, Qt::Key_Down);
    }
    return combo->currentIndex() >= 0 && wanted(combo->currentText());
}

// Replaces the text of a value box by typing (Latin letters, digits, signs).
inline void typeValue(QLineEdit* box, const QString& text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// Runs a script of user actions on the dialog:
//   pick N LABEL   choose the field LABEL in line N
//   op N TOKEN     choose the operator TOKEN in line N
//   box N TEXT     choose the connective TEXT ("И", "ИЛИ") in line N
//   type N TEXT    type TEXT into line N's value box (the rest of the command)
//   add | clear N | tick | ok | enter    click "Добавить", a clear button,
//                  "Убрать фильтр", "ОК", or press Enter in the value box
inline bool runScript(TFormFltr& form, const QStringList& script)
{
    for (const QString& command : script) {
        const QString verb = command.section(QLatin1Char(' '), 0, 0);
        const int line = command.section(QLatin1Char(' '), 1, 1).toInt();
        const QString arg = command.section(QLatin1Char(' '), 2);
        bool ok = true;
        if (verb == QLatin1String("pick"))
            ok = choose(list(form, "Field", line), [&](const QString& t) { return t == arg; });
        else if (verb == QLatin1String("op"))
            ok = choose(list(form, "Func", line),
                        [&](const QString& t) { return firstWord(t) == arg; });
        else if (verb == QLatin1String("box"))
            ok = choose(list(form, "Box", line),
                        [&](const QString& t) { return t.trimmed() == arg; });
        else if (verb == QLatin1String("type"))
            typeValue(edit(form, line), arg);
        else if (verb == QLatin1String("add"))
            QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        else if (verb == QLatin1String("clear"))
            QTest::mouseClick(clearButton(form, line), Qt::LeftButton);
        else if (verb == QLatin1String("tick"))
            QTest::mouseClick(form.BoxFilter, Qt::LeftButton);
        else if (verb == QLatin1String("ok"))
            QTest::mouseClick(form.OKBtn, Qt::LeftButton);
        else if (verb == QLatin1String("enter"))
            QTest::keyClick(edit(form, 1), Qt::Key_Return);
        else
            ok = false;
        if (!ok) {
            qWarning("script step failed: %s", qPrintable(command));
            return false;
        }
    }
    return true;
}
