#include "controls/dzListView.h"
#include "controls/dzStringlist.h"

#include "PaintedTestUtil.h"

#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace kl;
using namespace kl::test;

namespace {

QStringList Captions(const TdzListView& L, int Column = 0)
{
    QStringList R;
    for (int i = 0; i < L.ItemCount(); ++i)
        R << (Column == 0 ? L.Item(i)->Caption() : L.Item(i)->SubItems().value(Column - 1));
    return R;
}

QList<QIcon> SmallImages()
{
    QList<QIcon> Images;
    for (const QColor& C : {QColor(200, 40, 40), QColor(40, 160, 40), QColor(40, 80, 200)}) {
        QPixmap P(16, 16);
        P.fill(Qt::transparent);
        QPainter Paint(&P);
        Paint.setBrush(C);
        Paint.setPen(C.darker());
        Paint.drawEllipse(2, 2, 11, 11);
        Images << QIcon(P);
    }
    return Images;
}

// A list as the statistics and import windows fill it.
std::unique_ptr<TdzListView> SampleList(const QList<QIcon>* Images = nullptr)
{
    auto L = std::make_unique<TdzListView>();
    L->setObjectName(QStringLiteral("lvSample"));
    L->SetSmallImages(Images);
    L->AddColumn(QStringLiteral("Name"), 140);
    L->AddColumn(QStringLiteral("Datum"), 100);
    L->AddColumn(QStringLiteral("Stunden"), 80);
    struct Row { const char* Name; const char* Date; const char* Hours; int Image; };
    for (const Row& R : {Row{"Item 10", "03.11.2011", "7,5", 0}, Row{"Item 2", "15.01.2012", "12", 1},
                         Row{"Item 1", "01.02.2012", "3", 2}, Row{"Item 20", "28.12.2011", "", 0}}) {
        TListviewDataItem* D = L->AddDataitem(QString::fromUtf8(R.Name), QStringLiteral("{%1}").arg(R.Name),
                                              0, R.Image);
        D->item->AddSubItem(QString::fromUtf8(R.Date));
        D->item->AddSubItem(QString::fromUtf8(R.Hours));
    }
    L->resize(420, 220);
    return L;
}

void ClickHeader(TdzListView& L, int Column)
{
    QHeaderView* H = L.header();
    const QPoint At(H->sectionViewportPosition(Column) + H->sectionSize(Column) / 2, H->height() / 2);
    QTest::mouseClick(H->viewport(), Qt::LeftButton, {}, At);
}

QPoint CheckBoxCentre(TdzListView& L, TListItem* Item)
{
    QStyleOptionViewItem O;
    O.initFrom(L.viewport());
    O.rect = L.visualItemRect(Item);
    O.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    O.text = Item->Caption();
    return L.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &O, &L).center();
}

} // namespace

TEST(NaturalCompare, Cases)
{
    struct Case { const char* A; const char* B; int Sign; };
    for (const Case& C : {Case{"Item 2", "Item 10", -1}, Case{"Item 10", "Item 2", 1}, Case{"a1", "a1b", 0},
                          Case{"abc", "abc", 0}, Case{"15.01.2012", "03.11.2011", 1},
                          Case{"01.02.2012", "15.01.2012", 1},
                          // digit runs beyond 64 bits
                          Case{"x99999999999999999999", "x100000000000000000000", -1},
                          Case{"v007", "v7", 0}, Case{"a", "b", -1}, Case{"Projekt 3 Phase 12", "Projekt 3 Phase 9", 1}}) {
        const int R = NaturalCompare(QString::fromUtf8(C.A), QString::fromUtf8(C.B));
        EXPECT_EQ((R > 0) - (R < 0), C.Sign) << C.A << " / " << C.B;
    }
    EXPECT_EQ(NaturalCompare(QStringLiteral("01.02.2012"), QStringLiteral("15.01.2012")), 17);  // days apart
}

TEST(TdzListView, HeaderClicksSortAndFlipTheArrow)
{
    const QList<QIcon> Images = SmallImages();
    auto L = SampleList(&Images);
    L->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(L.get(), 30000));
    const QStringList Asc{QStringLiteral("Item 1"), QStringLiteral("Item 2"), QStringLiteral("Item 10"),
                          QStringLiteral("Item 20")};
    QStringList Desc = Asc;
    std::reverse(Desc.begin(), Desc.end());
    int Clicks = 0;
    L->OnColumnClick = [&](TdzListView*, int Column) {
        EXPECT_EQ(Column, 0);
        ++Clicks;
    };
    for (int Round = 0; Round < 4; ++Round) {
        ClickHeader(*L, 0);
        const bool Descending = Round % 2 == 0;
        EXPECT_EQ(Captions(*L), Descending ? Desc : Asc) << Round;
        EXPECT_EQ(L->SortArrowColumn(), 0);
        EXPECT_EQ(L->SortArrowDown(), Descending);
        // Qt's header draws AscendingOrder as the down arrow.
        EXPECT_EQ(L->header()->sortIndicatorOrder(), Descending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    EXPECT_EQ(Clicks, 4);
    L->OnColumnClick = nullptr;
    // A new column starts descending; dates by date.
    ClickHeader(*L, 1);
    EXPECT_EQ(Captions(*L, 1), (QStringList{QStringLiteral("01.02.2012"), QStringLiteral("15.01.2012"),
                                            QStringLiteral("28.12.2011"), QStringLiteral("03.11.2011")}));
    EXPECT_EQ(L->CurrentCol, 1);
    ClickHeader(*L, 1);
    EXPECT_EQ(Captions(*L, 1).first(), QStringLiteral("03.11.2011"));
    // Data items travel with their rows.
    for (int i = 0; i < L->ItemCount(); ++i)
        EXPECT_EQ(L->GetDataitem(i)->Caption(), L->Item(i)->Caption());
    // Without column sort a click only reports.
    L->ColumnSort = false;
    const QStringList Before = Captions(*L);
    ClickHeader(*L, 0);
    EXPECT_EQ(Captions(*L), Before);
}

TEST(TdzListView, EqualTextsOrderedByImage)
{
    TdzListView L;
    L.AddColumn(QStringLiteral("Name"));
    L.AddDataitem(QStringLiteral("a1b"), {}, 0, 2);
    L.AddDataitem(QStringLiteral("a1"), {}, 0, 1);
    L.AddDataitem(QStringLiteral("a0"), {}, 0, 5);
    L.Sort(0, false);
    EXPECT_EQ(Captions(L), (QStringList{QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("a1b")}));
    L.Sort(0, true);
    EXPECT_EQ(Captions(L), (QStringList{QStringLiteral("a1b"), QStringLiteral("a1"), QStringLiteral("a0")}));
}

TEST(TdzListView, CheckBoxesToggleBySpaceAndClick)
{
    auto L = SampleList();
    L->SetCheckboxes(true);
    L->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(L.get(), 30000));
    QList<TListItem*> Toggled;
    L->OnToggle = [&](TdzListView*, TListItem* I) { Toggled << I; };
    TListItem* Second = L->Item(1);
    L->setFocus();
    L->SetSelectedDataitem(Second->Data());
    QTest::keyClick(L->viewport(), Qt::Key_Space);
    EXPECT_TRUE(Second->Checked());
    EXPECT_TRUE(Second->Data()->Checked());
    QTest::keyClick(L->viewport(), Qt::Key_Space);
    EXPECT_FALSE(Second->Checked());
    TListItem* Third = L->Item(2);
    QTest::mouseClick(L->viewport(), Qt::LeftButton, {}, CheckBoxCentre(*L, Third));
    EXPECT_TRUE(Third->Checked());
    EXPECT_EQ(Toggled, (QList<TListItem*>{Second, Second, Third}));
    // A click on the text selects and toggles nothing.
    QTest::mouseClick(L->viewport(), Qt::LeftButton, {}, L->visualItemRect(L->Item(0)).center());
    EXPECT_FALSE(L->Item(0)->Checked());
    EXPECT_EQ(Toggled.size(), 3);
    EXPECT_EQ(L->CheckCount(), 1);
    L->CheckAll();
    EXPECT_EQ(L->CheckCount(), 4);
    L->UncheckAll();
    EXPECT_EQ(L->CheckCount(), 0);
    // Without check boxes nothing is reported.
    L->SetCheckboxes(false);
    QTest::keyClick(L->viewport(), Qt::Key_Space);
    EXPECT_EQ(Toggled.size(), 3);
}

TEST(TdzListView, DataItemsFindAndSelect)
{
    TdzListView L;
    L.AddColumn(QStringLiteral("Name"));
    TListviewDataItem* A = L.AddDataitem(QStringLiteral("Anna Berger"), QStringLiteral("{A}"), 1, 0);
    TListviewDataItem* B = L.AddDataitem(QStringLiteral("Bernd Adler"), QStringLiteral("{B}"), 2, 0);
    TListviewDataItem* A2 = L.AddDataitem(QStringLiteral("Anna Zweit"), QStringLiteral("{A}"), 1, 0);
    TListviewDataItem* Top = L.AddDataitem(QStringLiteral("Oben"), QStringLiteral("{T}"), 3, 0, true, 0);
    EXPECT_EQ(L.GetDataitem(0), Top);
    EXPECT_EQ(L.IndexOfDataitem(A2), 3);
    EXPECT_EQ(A->Caption(), A->item->Caption());
    EXPECT_TRUE(A->Active());
    EXPECT_EQ(A->Color(), TColor(-1));
    EXPECT_EQ(L.FindDataitem(QStringLiteral("{A}")), A2);  // the one further down
    A->guid1 = QStringLiteral("{G1}");
    EXPECT_EQ(L.FindDataitem(QStringLiteral("{A}"), QStringLiteral("{G1}")), A);
    EXPECT_EQ(L.FindDataitem(QString()), nullptr);
    EXPECT_EQ(L.FindDataitemByName(QStringLiteral("anna*")), A2);
    EXPECT_EQ(L.FindDataitemByName(QStringLiteral("*adler")), B);
    EXPECT_EQ(L.FindItemByName(QStringLiteral("ANNA*"), 2), A2->item);
    L.SetSelectedGuid(QStringLiteral("{B}"));
    EXPECT_EQ(L.SelectedDataitem(), B);
    EXPECT_EQ(L.SelectedGuid(), QStringLiteral("{B}"));
    L.SetSelectedGuid(QStringLiteral("{unbekannt}"));
    EXPECT_EQ(L.SelectedDataitem(), nullptr);
    EXPECT_EQ(L.SelectedGuid(), QString());
    B->SetCaption(QStringLiteral("Bernd Neu"));
    EXPECT_EQ(B->item->Caption(), QStringLiteral("Bernd Neu"));
    L.DeleteDataitem(B);
    EXPECT_EQ(L.ItemCount(), 3);
    EXPECT_EQ(L.FindDataitem(QStringLiteral("{B}")), nullptr);
    L.Delete(0);
    EXPECT_EQ(L.GetDataitem(0), A);
    L.Clear();
    EXPECT_EQ(L.ItemCount(), 0);
}

TEST(TdzListView, GroupsAndRendering)
{
    const QList<QIcon> Images = SmallImages();
    auto L = SampleList(&Images);
    L->AddGroup(QStringLiteral("Aktuelle Projekte"), 1);
    L->AddGroup(QStringLiteral("Abgeschlossen"), 2, 2);
    EXPECT_EQ(L->GetGroupname(2), QStringLiteral("Abgeschlossen"));
    EXPECT_EQ(L->GetGroupname(7), QString());
    for (int i = 0; i < L->ItemCount(); ++i)
        L->Item(i)->SetGroupID(i < 2 ? 1 : 2);
    L->SetGroupViewEnabled(true);
    EXPECT_TRUE(L->GroupViewEnabled());
    ASSERT_NE(L->GroupHeaderItem(1), nullptr);
    EXPECT_EQ(L->GroupHeaderItem(1)->childCount(), 2);
    EXPECT_EQ(L->GroupHeaderItem(2)->textAlignment(0) & Qt::AlignHCenter, Qt::AlignHCenter);
    L->GetDataitem(0)->SetFontStyle(fsBold);
    L->GetDataitem(1)->SetColor(clRed);
    L->Sort(0, false);  // up arrow
    // Within its group each row keeps the sorted order.
    EXPECT_EQ(L->GroupHeaderItem(1)->child(0)->text(0), QStringLiteral("Item 2"));
    EXPECT_EQ(L->GroupHeaderItem(1)->child(1)->text(0), QStringLiteral("Item 10"));
    L->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(L.get(), 30000));
    EXPECT_TRUE(SaveScreenshot(*L, QStringLiteral("dzListView_groups")));
    L->RemoveGroup(2);
    EXPECT_EQ(L->GetGroupname(2), QString());
    L->SetGroupViewEnabled(false);
    EXPECT_EQ(L->topLevelItemCount(), 4);
    EXPECT_EQ(L->ItemCount(), 4);
}

TEST(TdzListView, SaveToHtmlEscapesAndDashes)
{
    QTemporaryDir Dir;
    TdzListView L;
    L.setObjectName(QStringLiteral("lvExport"));
    L.AddColumn(QStringLiteral("Name <b>"));
    L.AddColumn(QStringLiteral("Notiz"));
    TListviewDataItem* D = L.AddDataitem(QStringLiteral("Müller & \"Söhne\""), {}, 0, 0);
    D->item->AddSubItem(QString());
    TListviewDataItem* E = L.AddDataitem(QStringLiteral("<script>x</script>"), {}, 0, 0);
    E->item->AddSubItem(QStringLiteral("€ 5"));
    const QString Target = Dir.filePath(QStringLiteral("neu/liste.txt"));
    ASSERT_TRUE(L.SaveToHTML(Target, true, false));
    QFile F(Dir.filePath(QStringLiteral("neu/liste.html")));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Text = QString::fromLatin1(F.readAll());
    const QStringList Lines = Text.split(QStringLiteral("\r\n"));
    const QStringList Expected{
        "<html>", "<head>", "<title>HTML-Ansicht: lvExport</title>", "</head>",
        "<table border=\"1\" bordercolor=\"#000000\">", "<tr>", "<td><b><center>Name &lt;b&gt;</center></b></td>",
        "<td><b><center>Notiz</center></b></td>", "</tr>", "<tr>", "<td>M&#252;ller &amp; &quot;S&#246;hne&quot;</td>",
        "<td>-</td>", "</tr>", "<tr>", "<td>&lt;script&gt;x&lt;/script&gt;</td>", "<td>&#8364; 5</td>", "</tr>",
        "</table>", "</html>", ""};
    EXPECT_EQ(Lines, Expected);
    EXPECT_FALSE(QFile::exists(Target));
    // Without centring the captions stand alone; a folder that cannot be made fails.
    ASSERT_TRUE(L.SaveToHTML(Dir.filePath(QStringLiteral("b.html")), false, false));
    QFile G(Dir.filePath(QStringLiteral("b.html")));
    ASSERT_TRUE(G.open(QIODevice::ReadOnly));
    EXPECT_TRUE(G.readAll().contains("<td><b>Notiz</b></td>"));
    QFile Blocker(Dir.filePath(QStringLiteral("datei")));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    EXPECT_FALSE(L.SaveToHTML(Dir.filePath(QStringLiteral("datei/x.html")), false, false));
}

TEST(TdzStringlist, KeysAndFields)
{
    TdzStringlist L;
    L.AddGuid(QStringLiteral("{1}"), QStringLiteral("Projekte"));
    L.AddGuidTokens(QStringLiteral("{2}"), {QStringLiteral("x"), QStringLiteral("ABC"), QStringLiteral("\"a;b\"")});
    EXPECT_EQ(L.Strings(1), QStringLiteral("{2}=x;ABC;\"a;b\""));
    EXPECT_EQ(L.IndexOfGuid(QStringLiteral("{2}")), 1);
    EXPECT_EQ(L.FindByGuid(QStringLiteral("{1}")), QStringLiteral("Projekte"));
    EXPECT_EQ(L.FindNameByGuid(QStringLiteral("{2}")), QStringLiteral("x"));
    EXPECT_EQ(L.FindTokenByGuid(QStringLiteral("{2}"), 2), QStringLiteral("ABC"));
    EXPECT_EQ(L.FindTokenByGuid(QStringLiteral("{2}"), 3), QStringLiteral("a;b"));
    EXPECT_EQ(L.FindByGuid(QStringLiteral("{9}")), QString());
    EXPECT_EQ(L.IndexOfToken(2, QStringLiteral("abc")), 1);
    EXPECT_EQ(L.IndexOfToken(1, QStringLiteral("{1}=projekte")), 0);
    EXPECT_EQ(L.IndexOfToken(2, QStringLiteral("zzz")), -1);
    L.DeleteByGuid(QStringLiteral("{1}"));
    EXPECT_EQ(L.Count(), 1);
    L.DeleteByGuid(QStringLiteral("{1}"));
    EXPECT_EQ(L.Count(), 1);
}
