/*
 * Tests LocateMemo, which stores each search text with the position it was found at (-1 for
 * nowhere). Asked about a text for a view of given size, it either knows the answer outright or
 * gives the range to search. A remembered text, or a remembered prefix found nowhere, is known.
 * Otherwise the longest remembered prefix gives the start, the lowest position among remembered
 * longer texts gives the end (that record itself matching), and the view size is the end when
 * there is none.
 */
#include "grid/LocateMemo.h"

#include <QtTest>

// The bounds an incremental search's memo gives for a text.
class TestLocateMemo : public QObject
{
    Q_OBJECT

private slots:
    void bounds_data()
    {
        QTest::addColumn<QStringList>("texts"); // "text=position" remembered in order
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("toMatches");
        // A view of 100 records.
        QTest::newRow("nothing remembered") << QStringList{} << "ab" << false << 0 << 100 << false;
        QTest::newRow("searched before")
            << QStringList{"a=3", "ab=7"} << "ab" << true << 7 << 0 << false;
        QTest::newRow("found nowhere before")
            << QStringList{"ab=-1"} << "ab" << true << -1 << 0 << false;
        QTest::newRow("longer: from the prefix's record")
            << QStringList{"a=3", "ab=7"} << "abc" << false << 7 << 100 << false;
        QTest::newRow("a prefix found nowhere")
            << QStringList{"a=3", "ab=-1"} << "abc" << true << -1 << 0 << false;
        QTest::newRow("shorter: up to the longer text's record")
            << QStringList{"a=3", "abc=40"} << "ab" << false << 3 << 40 << true;
        QTest::newRow("shorter, the longer found nowhere")
            << QStringList{"a=3", "abc=-1"} << "ab" << false << 3 << 100 << false;
        // All three longer texts are equally near; the lowest position, 40, is the end.
        QTest::newRow("the nearest longer text")
            << QStringList{"abd=60", "abc=40", "abe=50"} << "ab" << false << 0 << 40 << true;
        QTest::newRow("the nearest prefix")
            << QStringList{"abc=40", "a=3", "ab=20"} << "abcd" << false << 40 << 100 << false;
        // "A" and "AB" are not prefixes of "abc", since case counts here.
        QTest::newRow("prefixes compare exactly")
            << QStringList{"A=3", "AB=-1"} << "abc" << false << 0 << 100 << false;
        QTest::newRow("other texts say nothing")
            << QStringList{"x=-1", "b=9", "ac=5"} << "ab" << false << 0 << 100 << false;
    }
    void bounds()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, text);
        QFETCH(bool, known);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, toMatches);
        LocateMemo memo;
        for (const QString& t : texts)
            memo.remember(t.section('=', 0, 0), t.section('=', 1).toInt());
        const LocateMemo::Bounds b = memo.bounds(text, 100);
        QCOMPARE(b.known, known);
        QCOMPARE(b.from, from);
        // When the answer is known, only from counts.
        if (!known) {
            QCOMPARE(b.to, to);
            QCOMPARE(b.toMatches, toMatches);
        }
    }

    void rememberingAgainReplaces()
    {
        LocateMemo memo;
        memo.remember("ab", 7);
        memo.remember("ab", 2);
        // The second remember replaces the first, so there is one entry and its position is 2;
        // clear forgets it.
        QCOMPARE(memo.size(), size_t(1));
        QCOMPARE(memo.bounds("ab", 100).from, 2);
        memo.clear();
        QCOMPARE(memo.bounds("ab", 100).known, false);
    }
};

QTEST_GUILESS_MAIN(TestLocateMemo)
#include "tst_locatememo.moc"
