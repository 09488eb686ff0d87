#include "controls/DualListDialog.h"
#include "controls/DualListForm.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

// The two-list chooser: moving entries with buttons, double clicks and drags.
class TestDualListDialog : public QObject
{
    Q_OBJECT

    int m_objects[6] = {0, 1, 2, 3, 4, 5};

    TStringEntries entries(std::initializer_list<int> which)
    {
        TStringEntries out;
        const char* names[] = {"Альфа", "Бета", "Гамма", "Дельта", "Эпсилон", "Дзета"};
        for (int i : which)
            out.append({QString::fromUtf8(names[i]), &m_objects[i]});
        return out;
    }

    static QStringList texts(const TStringEntries& list)
    {
        QStringList out;
        for (const TStringEntry& e : list)
            out << e.text;
        return out;
    }

    static QList<int> objects(const TStringEntries& list)
    {
        QList<int> out;
        for (const TStringEntry& e : list)
            out << *static_cast<int*>(e.object);
        return out;
    }

    static void select(QListWidget* list, const QStringList& which)
    {
        list->clearSelection();
        for (const QString& t : which)
            list->findItems(t, Qt::MatchExactly).first()->setSelected(true);
    }

    // Runs the dialog; act works on its open window, then OK or Cancel.
    static bool run(TDualListDialog& dialog, const std::function<void(TDualListForm*)>& act,
                    bool ok)
    {
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TDualListForm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            act(form);
            QTest::mouseClick(form->findChild<QPushButton*>(ok ? "OkBtn" : "CancelBtn"),
                              Qt::LeftButton);
        });
        timer.start(0);
        const bool result = dialog.Execute();
        timer.stop();
        return result;
    }

private slots:
    void windowShowsCaptionsAndLists()
    {
        TDualListDialog dialog;
        dialog.SetTitle(QStringLiteral("Настройка таблицы"));
        dialog.SetLabel1Caption(QStringLiteral("&Показывать"));
        dialog.SetLabel2Caption(QStringLiteral("&Не показывать"));
        dialog.SetShowHelp(false);
        dialog.List1 = entries({2, 0});
        dialog.List2 = entries({1});
        QString title;
        QStringList labels, left, right;
        bool help = true;
        QVERIFY(run(
            dialog,
            [&](TDualListForm* form) {
                title = form->windowTitle();
                labels << form->findChild<QLabel*>("SrcLabel")->text()
                       << form->findChild<QLabel*>("DstLabel")->text();
                left = texts(form->LeftEntries());
                right = texts(form->RightEntries());
                help = !form->findChild<QPushButton*>("HelpBtn")->isHidden();
                QCOMPARE(form->findChild<QLabel*>("SrcLabel")->buddy(),
                         static_cast<QWidget*>(form->SrcList()));
            },
            true));
        QCOMPARE(title, QStringLiteral("Настройка таблицы"));
        QCOMPARE(labels, QStringList({"&Показывать", "&Не показывать"}));
        QCOMPARE(left, QStringList({"Гамма", "Альфа"})); // in the order given
        QCOMPARE(right, QStringList({"Бета"}));
        QVERIFY(!help);
    }

    // Each way of moving: selected entries go to the end of the other list
    // with their objects; the lists come back only on OK.
    void moving_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("right");
        QTest::addColumn<QList<int>>("rightObjects");
        QTest::newRow(">") << ">" << QStringList{"Альфа", "Дельта"}
                           << QStringList{"Эпсилон", "Бета", "Гамма"} << QList<int>{4, 1, 2};
        QTest::newRow(">>") << ">>" << QStringList{}
                            << QStringList{"Эпсилон", "Альфа", "Бета", "Гамма", "Дельта"}
                            << QList<int>{4, 0, 1, 2, 3};
        QTest::newRow("<") << "<" << QStringList{"Альфа", "Бета", "Гамма", "Дельта", "Эпсилон"}
                           << QStringList{} << QList<int>{};
        QTest::newRow("<<") << "<<" << QStringList{"Альфа", "Бета", "Гамма", "Дельта", "Эпсилон"}
                            << QStringList{} << QList<int>{};
        QTest::newRow("double click") << "double" << QStringList{"Альфа", "Бета", "Дельта"}
                                      << QStringList{"Эпсилон", "Гамма"} << QList<int>{4, 2};
        QTest::newRow("drag") << "drag" << QStringList{"Альфа", "Дельта"}
                              << QStringList{"Эпсилон", "Бета", "Гамма"} << QList<int>{4, 1, 2};
        QTest::newRow("drag dropped outside")
            << "drag outside" << QStringList{"Альфа", "Бета", "Гамма", "Дельта"}
            << QStringList{"Эпсилон"} << QList<int>{4};
    }
    void moving()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, left);
        QFETCH(QStringList, right);
        QFETCH(QList<int>, rightObjects);
        TDualListDialog dialog;
        dialog.List1 = entries({0, 1, 2, 3});
        dialog.List2 = entries({4});
        const auto button = [](TDualListForm* form, const char* name) {
            QTest::mouseClick(form->findChild<QPushButton*>(name), Qt::LeftButton);
        };
        QVERIFY(run(
            dialog,
            [&](TDualListForm* form) {
                TDualListBox* src = form->SrcList();
                TDualListBox* dst = form->DstList();
                select(src, {"Бета", "Гамма"});
                select(dst, {"Эпсилон"});
                if (how == QLatin1String(">")) {
                    button(form, "IncBtn");
                } else if (how == QLatin1String(">>")) {
                    button(form, "IncAllBtn");
                } else if (how == QLatin1String("<")) {
                    button(form, "ExclBtn");
                } else if (how == QLatin1String("<<")) {
                    button(form, "ExclAllBtn");
                } else if (how == QLatin1String("double")) {
                    const QRect r =
                        src->visualItemRect(src->findItems("Гамма", Qt::MatchExactly)[0]);
                    // A double click: press, release, double-click press, release.
                    QTest::mouseClick(src->viewport(), Qt::LeftButton, {}, r.center());
                    QTest::mouseDClick(src->viewport(), Qt::LeftButton, {}, r.center());
                    QTest::mouseRelease(src->viewport(), Qt::LeftButton, {}, r.center());
                } else {
                    // Press on a selected entry, drag over the other list (or
                    // away from both), release.
                    const QRect r =
                        src->visualItemRect(src->findItems("Бета", Qt::MatchExactly)[0]);
                    QTest::mousePress(src->viewport(), Qt::LeftButton, {}, r.center());
                    const QPoint target =
                        how == QLatin1String("drag")
                            ? src->viewport()->mapFrom(form, dst->geometry().center())
                            : src->viewport()->mapFrom(form, QPoint(form->width() / 2, 2));
                    QTest::mouseMove(src->viewport(), r.center() + QPoint(0, 20));
                    QTest::mouseMove(src->viewport(), target);
                    QTest::mouseRelease(src->viewport(), Qt::LeftButton, {}, target);
                }
            },
            true));
        QCOMPARE(texts(dialog.List1), left);
        QCOMPARE(texts(dialog.List2), right);
        QCOMPARE(objects(dialog.List2), rightObjects);
    }

    void cancelKeepsTheLists()
    {
        TDualListDialog dialog;
        dialog.List1 = entries({0, 1});
        dialog.List2 = entries({2});
        QVERIFY(!run(
            dialog,
            [](TDualListForm* form) {
                QTest::mouseClick(form->findChild<QPushButton*>("IncAllBtn"), Qt::LeftButton);
            },
            false));
        QCOMPARE(texts(dialog.List1), QStringList({"Альфа", "Бета"}));
        QCOMPARE(texts(dialog.List2), QStringList({"Гамма"}));
    }

    // The move buttons are enabled only when there is something to move.
    void buttonsFollowTheLists()
    {
        TDualListForm form;
        form.SetLists(entries({0}), {}, false);
        auto enabled = [&](const char* name) {
            return form.findChild<QPushButton*>(name)->isEnabled();
        };
        QVERIFY(!enabled("IncBtn") && enabled("IncAllBtn"));
        QVERIFY(!enabled("ExclBtn") && !enabled("ExclAllBtn"));
        form.SrcList()->item(0)->setSelected(true);
        QVERIFY(enabled("IncBtn"));
        QTest::mouseClick(form.findChild<QPushButton*>("IncBtn"), Qt::LeftButton);
        QVERIFY(!enabled("IncAllBtn") && enabled("ExclAllBtn") && enabled("ExclBtn"));
    }

    void sortedLists()
    {
        TDualListForm form;
        form.SetLists(entries({2, 0, 1}), entries({4, 3}), true);
        QCOMPARE(texts(form.LeftEntries()), QStringList({"Альфа", "Бета", "Гамма"}));
        QCOMPARE(texts(form.RightEntries()), QStringList({"Дельта", "Эпсилон"}));
    }
};

QTEST_MAIN(TestDualListDialog)
#include "tst_duallistdialog.moc"
